#include "simChatController.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simTrace.h"

SimChatController::SimChatController(SimMeetingService* meeting)
    : SimObject("ChatController"), meeting(meeting)
{
}

int SimChatController::SetEvent(KUVSDK::IMeetingChatCtrlEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimChatController::SendChatTo(unsigned int receiverId, const wchar_t* text)
{
    SimCall call(this, 1, "SendChatTo",
                 {{QStringLiteral("receiverId"), static_cast<qint64>(receiverId)},
                  {QStringLiteral("text"), SimTrace::text(text)}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    // Receiver 0 is everybody.
    if (!text || !*text || (receiverId != 0 && !meeting->presentUser(receiverId))) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    return call.code(KUVSDK::ErrSuccess);
}

int SimChatController::SetChatPermission(int value)
{
    SimCall call(this, 2, "SetChatPermission", {{QStringLiteral("permission"), value}});
    if (call.refused()) {
        return call.refuse();
    }
    if (value < 0 || value > 3) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    permission = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimChatController::GetChatPermission()
{
    SimCall call(this, 3, "GetChatPermission");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(permission);
}
