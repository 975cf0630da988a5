#include "sdk/authSdkWorkFlow.h"

#include "agentExit.h"
#include "common/log.h"
#include "sdk/resultCodes.h"

CAuthSDKWorkFlow::CAuthSDKWorkFlow(SDKInterfaceWrap* holder) : holder(holder) {}

CAuthSDKWorkFlow::~CAuthSDKWorkFlow()
{
    listener = nullptr;
    authService = nullptr;
    holder->RemoveAuthServiceEventSink(this);
}

void CAuthSDKWorkFlow::onAuthResult(int result)
{
    if (listener) {
        listener->onAuthSDKResult(result);
    }
}

void CAuthSDKWorkFlow::onLoginStatus(int status)
{
    if (listener) {
        listener->onLoginResult(status);
    }
}

void CAuthSDKWorkFlow::onSessionEnded()
{
    writeLog(logInfo, "[INFO][%s(%d)] The SDK ended the session: exit", fileNameOf(__FILE__), __LINE__);
    exitAgent(0);
}

void CAuthSDKWorkFlow::SetUIEvent(CAuthSDKWorkFlowUIEvent* listener)
{
    this->listener = listener;
}

int CAuthSDKWorkFlow::Auth(KUVSDK::AuthParam* record)
{
    if (!authService) {
        authService = holder->GetAuthService();
        // Joined even without a service, so a service created later still reaches this flow.
        holder->AddAuthServiceEventSink(this);
    }
    if (!authService) {
        writeLog(logError, "[ERROR][%s(%d)] No authentication service", fileNameOf(__FILE__), __LINE__);
        return resultCode::serviceMissing;
    }
    return authService->Auth(record);
}
