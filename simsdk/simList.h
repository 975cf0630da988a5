#pragma once

// A list handed out by the simulated SDK; refilled by its owner before it is handed out again.

#include "simObject.h"

#include <vector>

#include "kuvsdk/kuvTypes.h"

template <class T> class SimList final : public KUVSDK::IList<T>, public SimObject
{
public:
    SimList() : SimObject("List") {}

    int GetCount() override;
    T GetItem(int index) override;

    void assign(std::vector<T> values) { items = std::move(values); }

private:
    std::vector<T> items;
};
