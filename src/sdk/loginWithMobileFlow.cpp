#include "sdk/loginWithMobileFlow.h"

#include "common/log.h"

CSDKLoginWithMobileFlow::CSDKLoginWithMobileFlow(SDKInterfaceWrap* holder) : holder(holder) {}

int CSDKLoginWithMobileFlow::Login(KUVSDK::LoginParam* record)
{
    if (!authService) {
        authService = holder->GetAuthService();
    }
    if (!authService) {
        writeLog(0, "[ERROR][%s(%d)] No authentication service", fileNameOf(__FILE__), __LINE__);
        return 7;
    }
    return authService->Login(record);
}
