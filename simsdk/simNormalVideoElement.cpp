#include "simNormalVideoElement.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"

SimNormalVideoElement::SimNormalVideoElement() : SimVideoElement(KUVSDK::VideoElementNormal) {}

int SimNormalVideoElement::Subscribe(unsigned int userId)
{
    SimCall call(this, 9, "Subscribe", {{QStringLiteral("userId"), static_cast<qint64>(userId)}});
    if (call.refused()) {
        return call.refuse();
    }
    SimMeetingService* meeting = SimState::instance().meetingService;
    if (!meeting || !meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    if (!meeting->presentUser(userId)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    subscribed = userId;
    return call.code(KUVSDK::ErrSuccess);
}

int SimNormalVideoElement::Unsubscribe()
{
    SimCall call(this, 10, "Unsubscribe");
    if (call.refused()) {
        return call.refuse();
    }
    if (subscribed == 0) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    subscribed = 0;
    return call.code(KUVSDK::ErrSuccess);
}

unsigned int SimNormalVideoElement::GetSubscribedUserId()
{
    SimCall call(this, 11, "GetSubscribedUserId");
    if (call.refused()) {
        return call.refuseNumber();
    }
    return call.number(subscribed);
}
