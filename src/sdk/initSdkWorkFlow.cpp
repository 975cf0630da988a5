#include "sdk/initSdkWorkFlow.h"

#include "common/log.h"

#include <atomic>

namespace {

// Set while no success has been reported in this process.
std::atomic<bool> initResultPending{true};

} // namespace

CInitSDKWorkFlow::CInitSDKWorkFlow(SDKInterfaceWrap* holder) : holder(holder) {}

void CInitSDKWorkFlow::onNetworkConnected()
{
    if (listener && initResultPending.exchange(false)) {
        listener->onInitSDKResult(0);
    }
}

void CInitSDKWorkFlow::SetUIEvent(CInitSDKWorkFlowUIEvent* listener)
{
    this->listener = listener;
}

int CInitSDKWorkFlow::Init(KUVSDK::InitParam* record, bool waitForConnection)
{
    const int result = holder->InitSDK(record);
    if (result != 0) {
        if (listener) {
            listener->onInitSDKResult(result);
        }
        return result;
    }
    if (!waitForConnection) {
        if (listener) {
            listener->onInitSDKResult(0);
        }
        return 0;
    }
    if (KUVSDK::INetworkConnectionHelper* helper = holder->GetNetworkConnectionHelper()) {
        helper->RegisterNetworkConnectionHandler(this);
    } else {
        writeLog(logError,
                 "[ERROR][%s(%d)] No network connection helper: the initialisation result will not come",
                 fileNameOf(__FILE__), __LINE__);
    }
    return 0;
}

int CInitSDKWorkFlow::CleanUp()
{
    if (KUVSDK::INetworkConnectionHelper* helper = holder->GetNetworkConnectionHelper()) {
        helper->UnRegisterNetworkConnectionHandler();
    }
    return holder->CleanUPSDK();
}

void CInitSDKWorkFlow::resetInitResultOnceFlagForTests()
{
    initResultPending = true;
}
