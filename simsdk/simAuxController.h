#pragma once

// Options of the local share.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimAuxController final : public KUVSDK::IMeetingAuxController, public SimObject
{
public:
    SimAuxController();

    bool IsAuxAvailable() override;
    int GetAuxOptions() override;
    int EnableComputerSound(bool enabled) override;
    bool IsComputerSoundEnabled() override;

private:
    bool computerSound = false;
};
