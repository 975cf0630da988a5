/*
 * Looks participants up in SimMeetingService on every request and keeps no records of its own,
 * just the listener and one reusable id list. RenameUser() changes the record immediately, then
 * queues the listener's notice through SimState, so the caller has its result before the notice is
 * built.
 */
#include "simParticipantsController.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"
#include "simTrace.h"
#include "simUserInfo.h"

// The id list is passed to SimState through adopt(), and this class does not delete it.
SimParticipantsController::SimParticipantsController(SimMeetingService* meeting)
    : SimObject("ParticipantsController"), meeting(meeting),
      idList(SimState::instance().adopt(new SimList<unsigned int>()))
{
}

int SimParticipantsController::SetEvent(KUVSDK::IMeetingParticipantsCtrlEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Null is accepted and clears the listener; a rename notice that falls due afterwards delivers
    // nothing.
    eventListener = value;
    return call.code(KUVSDK::ErrSuccess);
}

KUVSDK::IUserIdList* SimParticipantsController::GetParticipantsList()
{
    SimCall call(this, 1, "GetParticipantsList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IUserIdList>();
    }
    // The same list object is refilled on every call, so a caller that kept the pointer from an
    // earlier call sees its contents change.
    idList->assign(meeting->presentUserIds());
    return call.object<KUVSDK::IUserIdList>(idList);
}

KUVSDK::IUserInfo* SimParticipantsController::GetUserByUserId(unsigned int userId)
{
    SimCall call(this, 2, "GetUserByUserId", {{QStringLiteral("userId"), static_cast<qint64>(userId)}});
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IUserInfo>();
    }
    return call.object<KUVSDK::IUserInfo>(meeting->presentUser(userId));
}

KUVSDK::IUserInfo* SimParticipantsController::GetMySelfUser()
{
    SimCall call(this, 3, "GetMySelfUser");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IUserInfo>();
    }
    SimUserInfo* self = meeting->selfRecord();
    // The local record can exist before its user is present; going through presentUser() gives
    // null until then.
    return call.object<KUVSDK::IUserInfo>(self ? meeting->presentUser(self->id()) : nullptr);
}

int SimParticipantsController::RenameUser(unsigned int userId, const wchar_t* name)
{
    SimCall call(this, 4, "RenameUser",
                 {{QStringLiteral("userId"), static_cast<qint64>(userId)},
                  {QStringLiteral("name"), SimTrace::text(name)}});
    if (call.refused()) {
        return call.refuse();
    }
    SimUserInfo* user = meeting->presentUser(userId);
    // The order matters: name is tested for null before its first character is read. An empty name
    // is refused like an unknown id.
    if (!user || !name || !*name) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    user->rename(name);
    SimState::instance().schedule(
        0, "IMeetingParticipantsCtrlEvent", 3, "onUserNameChanged",
        {{QStringLiteral("userId"), static_cast<qint64>(userId)},
         {QStringLiteral("name"), SimTrace::text(name)}},
        [this, user, userId]() -> SimDelivery {
            // Looked up when the notice falls due, so a listener set after the rename still
            // receives it.
            KUVSDK::IMeetingParticipantsCtrlEvent* target = isReleased() ? nullptr : eventListener;
            if (!target) {
                return {};
            }
            // The name comes from the record, because the caller's string may be gone by the time
            // this runs.
            return [target, user, userId]() { target->onUserNameChanged(userId, user->name()); };
        });
    return call.code(KUVSDK::ErrSuccess);
}

int SimParticipantsController::LowerAllHands()
{
    SimCall call(this, 5, "LowerAllHands");
    if (call.refused()) {
        return call.refuse();
    }
    if (!meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    // These ids were just taken from those present, which is why the lookup is used without a null
    // test. No event is scheduled for the lowered hands.
    for (unsigned int userId : meeting->presentUserIds()) {
        meeting->presentUser(userId)->handRaised = false;
    }
    return call.code(KUVSDK::ErrSuccess);
}
