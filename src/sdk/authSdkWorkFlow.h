#pragma once

// Authenticates the application and relays the authentication and login results that reach
// it through the holder's authentication pool.

#include "sdk/sdkEventBases.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

class CAuthSDKWorkFlowUIEvent
{
public:
    virtual void onAuthSDKResult(int code) = 0;
    virtual void onLoginResult(int status) = 0;
};

class CAuthSDKWorkFlow final : public AuthServiceEventBase
{
public:
    explicit CAuthSDKWorkFlow(SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance());

    void onAuthResult(int result) override;
    void onLoginStatus(int status) override;
    // The session is gone; the process ends at once.
    void onSessionEnded() override;

    virtual ~CAuthSDKWorkFlow();
    CAuthSDKWorkFlow(const CAuthSDKWorkFlow&) = delete;
    CAuthSDKWorkFlow& operator=(const CAuthSDKWorkFlow&) = delete;

    // Null detaches the listener.
    void SetUIEvent(CAuthSDKWorkFlowUIEvent* listener);
    // The service's immediate result, or 7 when there is no authentication service.
    int Auth(KUVSDK::AuthParam* record);

private:
    CAuthSDKWorkFlowUIEvent* listener = nullptr;
    KUVSDK::IAuthService* authService = nullptr;
    SDKInterfaceWrap* holder;
};
