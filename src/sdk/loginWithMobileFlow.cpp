#include "sdk/loginWithMobileFlow.h"

#include "common/log.h"
#include "sdk/resultCodes.h"

CSDKLoginWithMobileFlow::CSDKLoginWithMobileFlow(SDKInterfaceWrap* holder) : holder(holder) {}

int CSDKLoginWithMobileFlow::Login(KUVSDK::LoginParam* record)
{
    if (!authService) {
        authService = holder->GetAuthService();
    }
    if (!authService) {
        writeLog(logError, "[ERROR][%s(%d)] No authentication service", fileNameOf(__FILE__), __LINE__);
        return resultCode::serviceMissing;
    }
    return authService->Login(record);
}
