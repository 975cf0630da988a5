/*
 * Answers the meeting's audio calls from state held in memory, without touching a sound device.
 * Each public method opens a SimCall and leaves through it when the call is refused, before any
 * state changes. MuteAudio and UnMuteAudio meet in setMuted, which changes the user's record at
 * once and schedules the listener's event separately, so a caller sees the new state before it
 * hears of it.
 */
#include "simAudioController.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"
#include "simUserInfo.h"

SimAudioController::SimAudioController(SimMeetingService* meeting)
    : SimObject("AudioController"), meeting(meeting)
{
}

int SimAudioController::SetEvent(KUVSDK::IMeetingAudioCtrlEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimAudioController::JoinComputerAudio()
{
    SimCall call(this, 1, "JoinComputerAudio");
    if (call.refused()) {
        return call.refuse();
    }
    if (!meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    // setMuted reads this flag when the target is the local user. Joining twice succeeds again and
    // schedules no event.
    computerAudio = true;
    return call.code(KUVSDK::ErrSuccess);
}

int SimAudioController::LeaveComputerAudio()
{
    SimCall call(this, 2, "LeaveComputerAudio");
    if (call.refused()) {
        return call.refuse();
    }
    if (!meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    computerAudio = false;
    return call.code(KUVSDK::ErrSuccess);
}

int SimAudioController::MuteAudio(unsigned int userId, bool allowSelfUnmute)
{
    SimCall call(this, 3, "MuteAudio",
                 {{QStringLiteral("userId"), static_cast<qint64>(userId)},
                  {QStringLiteral("allowSelfUnmute"), allowSelfUnmute}});
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(setMuted(userId, true));
}

int SimAudioController::UnMuteAudio(unsigned int userId)
{
    SimCall call(this, 4, "UnMuteAudio", {{QStringLiteral("userId"), static_cast<qint64>(userId)}});
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(setMuted(userId, false));
}

int SimAudioController::setMuted(unsigned int userId, bool muted)
{
    if (!meeting->inMeeting()) {
        return KUVSDK::ErrNotInMeeting;
    }
    // May be null, so it is tested before each dereference below.
    SimUserInfo* self = meeting->selfRecord();
    // The local participant's own audio can be switched before its arrival is reported.
    SimUserInfo* user = self && self->id() == userId ? self : meeting->presentUser(userId);
    if (!user) {
        return KUVSDK::ErrInvalidArgument;
    }
    // Muting skips this test. With a local user 7 who is not host, unmuting user 9 stops here,
    // while unmuting 7 goes on.
    if (!muted && user != self && !(self && self->isHost())) {
        // Only the host may unmute somebody else.
        return KUVSDK::ErrNoPermission;
    }
    // Tested before the unchanged case, so after LeaveComputerAudio even muting an already muted
    // self gives ErrWrongUsage.
    if (!computerAudio && user == self) {
        return KUVSDK::ErrWrongUsage;
    }
    // Success without an event: muting the same user twice reports one change.
    if (user->audioMuted == muted) {
        return KUVSDK::ErrSuccess;
    }
    user->audioMuted = muted;
    SimState::instance().schedule(
        0, "IMeetingAudioCtrlEvent", 0, "onUserAudioStatusChanged",
        {{QStringLiteral("userId"), static_cast<qint64>(userId)}}, [this, userId]() -> SimDelivery {
            // Read when the event is delivered, not when it is scheduled, so a listener replaced
            // in between gets the new one called, and a released controller calls nobody.
            KUVSDK::IMeetingAudioCtrlEvent* target = isReleased() ? nullptr : listener;
            if (!target) {
                return {};
            }
            return [target, userId]() { target->onUserAudioStatusChanged(userId); };
        });
    return KUVSDK::ErrSuccess;
}

int SimAudioController::SetMuteOnEntry(bool mute)
{
    SimCall call(this, 5, "SetMuteOnEntry", {{QStringLiteral("mute"), mute}});
    if (call.refused()) {
        return call.refuse();
    }
    muteOnEntry = mute;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimAudioController::IsMuteOnEntry()
{
    SimCall call(this, 6, "IsMuteOnEntry");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(muteOnEntry);
}
