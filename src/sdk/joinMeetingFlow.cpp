#include "sdk/joinMeetingFlow.h"

#include "common/log.h"
#include "sdk/resultCodes.h"

#include <cwchar>

CSDKJoinMeetingForLoginUserFlow::CSDKJoinMeetingForLoginUserFlow(SDKInterfaceWrap* holder) : holder(holder) {}

CSDKJoinMeetingForLoginUserFlow::~CSDKJoinMeetingForLoginUserFlow()
{
    listener = nullptr;
    meetingService = nullptr;
    holder->RemoveMeetingServiceEventSink(this);
}

void CSDKJoinMeetingForLoginUserFlow::onMeetingStatusChanged(int status, int result)
{
    if (listener) {
        listener->onJoinFlowStatus(status, result);
    }
}

void CSDKJoinMeetingForLoginUserFlow::SetUIEvent(CSDKJoinMeetingForLoginUserFlowUIEvent* listener)
{
    this->listener = listener;
}

int CSDKJoinMeetingForLoginUserFlow::Join(KUVSDK::JoinParam* record)
{
    if (!meetingService) {
        meetingService = holder->GetMeetingService();
        if (!meetingService) {
            writeLog(logError, "[ERROR][%s(%d)] No meeting service", fileNameOf(__FILE__), __LINE__);
            return resultCode::serviceMissing;
        }
        holder->AddMeetingServiceEventSink(this);
    }
    return meetingService->Join(record);
}

std::int64_t meetingNumberFromText(const wchar_t* text)
{
    if (!text) {
        return 0;
    }
    return std::wcstoll(text, nullptr, 10);
}
