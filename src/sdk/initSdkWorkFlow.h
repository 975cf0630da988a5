#pragma once

// Initialises the SDK and reports success once its network connection is there.

#include "sdk/sdkEventBases.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

class CInitSDKWorkFlowUIEvent
{
public:
    virtual void onInitSDKResult(int code) = 0;
};

class CInitSDKWorkFlow final : public NetworkConnectionHandlerBase
{
public:
    explicit CInitSDKWorkFlow(SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance());

    void onNetworkConnected() override;

    virtual ~CInitSDKWorkFlow() = default;
    CInitSDKWorkFlow(const CInitSDKWorkFlow&) = delete;
    CInitSDKWorkFlow& operator=(const CInitSDKWorkFlow&) = delete;

    // Null detaches the listener.
    void SetUIEvent(CInitSDKWorkFlowUIEvent* listener);
    // A failure reaches the listener before it is returned; success only when the connection
    // comes (or at once when waitForConnection is false).
    int Init(KUVSDK::InitParam* record, bool waitForConnection);
    // 0, or 2 when the SDK was not initialised.
    int CleanUp();

    // Success is reported once per process. Only tests may allow another report.
    static void resetInitResultOnceFlagForTests();

private:
    CInitSDKWorkFlowUIEvent* listener = nullptr;
    SDKInterfaceWrap* holder;
};
