#pragma once

// Reports the network connection to its one handler, as the scenario says.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimNetworkHelper final : public KUVSDK::INetworkConnectionHelper, public SimObject
{
public:
    SimNetworkHelper();

    int RegisterNetworkConnectionHandler(KUVSDK::INetworkConnectionHandler* handler) override;
    int UnRegisterNetworkConnectionHandler() override;
    int SetProxy(const wchar_t* proxy) override;

private:
    KUVSDK::INetworkConnectionHandler* handler = nullptr;
};
