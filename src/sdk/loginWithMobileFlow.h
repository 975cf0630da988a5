#pragma once

// Logs in with the controller's token. Its result arrives as the authentication service's
// login-status event, through the authentication flow.

#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

class CSDKLoginWithMobileFlow final
{
public:
    explicit CSDKLoginWithMobileFlow(SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance());
    virtual ~CSDKLoginWithMobileFlow() = default;
    CSDKLoginWithMobileFlow(const CSDKLoginWithMobileFlow&) = delete;
    CSDKLoginWithMobileFlow& operator=(const CSDKLoginWithMobileFlow&) = delete;

    // The service's immediate result, or 7 when there is no authentication service.
    int Login(KUVSDK::LoginParam* record);

private:
    KUVSDK::IAuthService* authService = nullptr;
    SDKInterfaceWrap* holder;
};
