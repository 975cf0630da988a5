/*
 * Answers the video calls of a simulated meeting and turns successful changes into listener
 * events. A public SDK method builds a SimCall with its position and name, returns the refusal if
 * there is one, then checks its conditions, changes state and returns a code through the same call
 * object. Events are not raised inline: they go to SimState as a function that picks the listener
 * when it runs. The video flag is kept in the participant's record obtained from the meeting, the
 * spotlighted id and the listener in this object.
 */
#include "simVideoController.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"
#include "simUserInfo.h"

namespace {

// Values of onUserVideoStatusChanged.
constexpr int VideoStatusOff = 0;
constexpr int VideoStatusOn = 1;

} // namespace

SimVideoController::SimVideoController(SimMeetingService* meeting)
    : SimObject("VideoController"), meeting(meeting)
{
}

int SimVideoController::SetEvent(KUVSDK::IMeetingVideoCtrlEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Scheduled events read this field when they run, so one scheduled earlier goes to the new
    // listener, and null drops it.
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoController::StopVideo()
{
    return setVideo(1, "StopVideo", false);
}

int SimVideoController::StartVideo()
{
    return setVideo(2, "StartVideo", true);
}

// Asking for the state already in force succeeds without an event: of two StartVideo calls in a
// row, the second returns ErrSuccess and schedules nothing.
int SimVideoController::setVideo(int position, const char* op, bool on)
{
    SimCall call(this, position, op);
    if (call.refused()) {
        return call.refuse();
    }
    SimUserInfo* self = meeting->selfRecord();
    // The record may be null, so this test must come before videoOn is read.
    if (!meeting->inMeeting() || !self) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    if (self->videoOn == on) {
        return call.code(KUVSDK::ErrSuccess);
    }
    self->videoOn = on;
    // The id is copied so that the scheduled function does not need the record later.
    const unsigned int userId = self->id();
    const int status = on ? VideoStatusOn : VideoStatusOff;
    SimState::instance().schedule(
        0, "IMeetingVideoCtrlEvent", 0, "onUserVideoStatusChanged",
        {{QStringLiteral("userId"), static_cast<qint64>(userId)}, {QStringLiteral("status"), status}},
        [this, userId, status]() -> SimDelivery {
            KUVSDK::IMeetingVideoCtrlEvent* target = isReleased() ? nullptr : listener;
            if (!target) {
                return {};
            }
            return [target, userId, status]() { target->onUserVideoStatusChanged(userId, status); };
        });
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoController::SpotlightUser(unsigned int userId)
{
    SimCall call(this, 3, "SpotlightUser", {{QStringLiteral("userId"), static_cast<qint64>(userId)}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    // Checked after the meeting test, so an unknown id outside a meeting gives ErrNotInMeeting,
    // not ErrInvalidArgument.
    if (!meeting->presentUser(userId)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // One id is kept, so a new spotlight replaces the former one. The same id is not filtered out:
    // repeating the call schedules the event again.
    spotlighted = userId;
    SimState::instance().schedule(
        0, "IMeetingVideoCtrlEvent", 1, "onSpotlightChanged",
        {{QStringLiteral("userId"), static_cast<qint64>(userId)}, {QStringLiteral("spotlighted"), true}},
        [this, userId]() -> SimDelivery {
            KUVSDK::IMeetingVideoCtrlEvent* target = isReleased() ? nullptr : listener;
            if (!target) {
                return {};
            }
            return [target, userId]() { target->onSpotlightChanged(userId, true); };
        });
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoController::ClearSpotlight()
{
    SimCall call(this, 4, "ClearSpotlight");
    if (call.refused()) {
        return call.refuse();
    }
    // Zero means that nobody is spotlighted, so a second clear in a row returns ErrWrongUsage.
    if (spotlighted == 0) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    spotlighted = 0;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimVideoController::IsMyVideoOn()
{
    SimCall call(this, 5, "IsMyVideoOn");
    if (call.refused()) {
        return call.refuseFlag();
    }
    SimUserInfo* self = meeting->selfRecord();
    return call.flag(meeting->inMeeting() && self && self->videoOn);
}
