/*
 * Simulates screen sharing in a meeting, both the local user's share and the remote ones the
 * scenario describes. Operations check their conditions and answer at once, while statuses for the
 * listener go through scheduleStatus, which queues an event with SimState and updates the list of
 * sharers when that event is delivered. Remote shares start and end after a delay or after a
 * watched call of a named operation. Queued statuses and watched actions remember the meeting's
 * epoch and do nothing once it has changed, so they cannot act on a later meeting.
 */
#include "simShareController.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"
#include "simTrace.h"
#include "simUserInfo.h"

#include <algorithm>

SimShareController::SimShareController(SimMeetingService* meeting)
    : SimObject("ShareController"), meeting(meeting),
      sharingList(SimState::instance().adopt(new SimList<unsigned int>()))
{
}

int SimShareController::SetEvent(KUVSDK::IMeetingShareCtrlEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Null is accepted and means no listener: statuses then still change the state, but nobody is
    // called.
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareController::StartWindowShare(KUVSDK::WindowHandle window)
{
    return startLocal(1, "StartWindowShare", {{QStringLiteral("window"), simPointer(window)}}, !window);
}

int SimShareController::StartMonitorShare(const wchar_t* monitorName)
{
    // Null and the empty string both count as missing. The null test comes first, so the second
    // test never reads through a null pointer.
    return startLocal(2, "StartMonitorShare", {{QStringLiteral("monitorName"), SimTrace::text(monitorName)}},
                      !monitorName || !*monitorName);
}

int SimShareController::StartWhiteboardShare()
{
    return startLocal(3, "StartWhiteboardShare", {}, false);
}

int SimShareController::StartPortionShare(KUVSDK::Rect area)
{
    // The area needs a positive width and height: left 10 with right 10 is rejected, right 11
    // passes.
    return startLocal(4, "StartPortionShare", {{QStringLiteral("area"), simRect(area)}},
                      area.right <= area.left || area.bottom <= area.top);
}

// Common path of the four Start operations. The order of the checks decides which code the caller
// sees: a bad argument comes before not being in a meeting, that before a locked or forbidden
// share, and that before a share already requested or running.
int SimShareController::startLocal(int position, const char* op, const QJsonObject& args,
                                   bool argumentMissing)
{
    SimCall call(this, position, op, args);
    if (call.refused()) {
        return call.refuse();
    }
    if (argumentMissing) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    SimUserInfo* self = meeting->selfRecord();
    if (!meeting->inMeeting() || !self) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    if (!SimState::instance().scenario().canStartShare || locked) {
        return call.code(KUVSDK::ErrUnavailable);
    }
    if (localStartRequested || localSharing) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    // Success only means the request was accepted. Until the status is delivered localSharing
    // stays false, so IsSharingOut answers false and PauseShare answers ErrWrongUsage.
    localStartRequested = true;
    // Numbers the start so that the status of an earlier, stopped one is recognised. After start,
    // stop, start the first event carries 1 while localStart is 2, and it is dropped even though
    // localStartRequested is true again.
    ++localStart;
    scheduleStatus(SimState::instance().scenario().shareStartDelay, KUVSDK::ShareSelfStarted, self->id());
    return call.code(KUVSDK::ErrSuccess);
}

void SimShareController::scheduleStatus(int delay, int status, unsigned int userId,
                                        std::function<void()> started)
{
    // Both numbers are copied now and compared at delivery, when the meeting or the local start
    // may be a different one.
    const unsigned int scheduledIn = meeting->currentEpoch();
    const unsigned int start = localStart;
    SimState::instance().schedule(
        delay, "IMeetingShareCtrlEvent", 0, "onSharingStatus",
        {{QStringLiteral("status"), status}, {QStringLiteral("userId"), static_cast<qint64>(userId)}},
        [this, scheduledIn, start, status, userId, started]() -> SimDelivery {
            // Checked before anything is changed, so an outdated event leaves neither a sharer in
            // the list nor a flag on a user.
            if (isReleased() || scheduledIn != meeting->currentEpoch()) {
                return {};
            }
            switch (status) {
            case KUVSDK::ShareSelfStarted:
                // A stop before the start was confirmed cancels it.
                if (start != localStart || !localStartRequested) {
                    return {};
                }
                localStartRequested = false;
                localSharing = true;
                setSharing(userId, true);
                break;
            case KUVSDK::ShareSelfEnded:
                // localSharing is not touched here: StopShare cleared it when it was called, and a
                // new share may have been requested since.
                setSharing(userId, false);
                break;
            case KUVSDK::ShareOtherStarted:
                setSharing(userId, true);
                break;
            case KUVSDK::ShareOtherEnded:
                setSharing(userId, false);
                break;
            default:
                break;
            }
            // Comes after the switch, so the sharer is already listed when the callback runs.
            // startRemote uses this to begin watching for the ending call only once the share is
            // on.
            if (started) {
                started();
            }
            // The listener is read at delivery, so one set after the status was scheduled still
            // hears it. It is not called here but returned as a call for SimState to make after
            // tracing the event.
            KUVSDK::IMeetingShareCtrlEvent* target = listener;
            if (!target) {
                return {};
            }
            return [target, status, userId]() { target->onSharingStatus(status, userId); };
        });
}

void SimShareController::setSharing(unsigned int userId, bool sharing)
{
    // Removing the id first means a repeated start does not list the user twice; it moves the user
    // to the end instead.
    sharers.erase(std::remove(sharers.begin(), sharers.end(), userId), sharers.end());
    if (sharing) {
        sharers.push_back(userId);
    }
    // A user who is not present has no record to flag, but the id stays in the list, so a share
    // may be known before its sharer is.
    if (SimUserInfo* user = meeting->presentUser(userId)) {
        user->sharing = sharing;
    }
}

void SimShareController::scheduleRemoteShares()
{
    SimUserInfo* self = meeting->selfRecord();
    for (const SimRemoteShare& share : SimState::instance().scenario().remoteShares) {
        // A share running at entry goes straight into the list without a start status; only its
        // end can still be scheduled.
        if (share.atEntry) {
            sharers.push_back(share.userId);
            // An entry share under the local user's own id counts as the local share, so
            // PauseShare and StopShare work on it without a Start call.
            localSharing = localSharing || (self && self->id() == share.userId);
            endRemote(share);
        } else if (share.startAfter.isEmpty()) {
            startRemote(share);
        } else {
            watchCall(share.startAfter, [this, share]() { startRemote(share); });
        }
    }
}

void SimShareController::startRemote(const SimRemoteShare& share)
{
    // With no ending call to wait for, both events are queued now, so endDelay counts from the
    // same moment as startDelay. A startDelay of 100 and an endDelay of 500 give a share of about
    // 400 ms.
    if (share.endAfter.isEmpty()) {
        scheduleStatus(share.startDelay, KUVSDK::ShareOtherStarted, share.userId);
        endRemote(share);
        return;
    }
    // The end waits for a call made while the share runs.
    scheduleStatus(share.startDelay, KUVSDK::ShareOtherStarted, share.userId,
                   [this, share]() { endRemote(share); });
}

void SimShareController::endRemote(const SimRemoteShare& share)
{
    if (share.endAfter.isEmpty()) {
        // A negative endDelay without an ending call schedules no end, and the share goes on until
        // something else ends it.
        if (share.endDelay >= 0) {
            scheduleStatus(share.endDelay, KUVSDK::ShareOtherEnded, share.userId);
        }
        return;
    }
    watchCall(share.endAfter, [this, share]() {
        // Here the delay counts from the watched call. A negative value becomes 0, because the
        // call itself already asks for the end.
        scheduleStatus(std::max(0, share.endDelay), KUVSDK::ShareOtherEnded, share.userId);
    });
}

void SimShareController::watchCall(const QString& name, std::function<void()> action)
{
    // A call after a leave, before the meeting's end is delivered, belongs to no meeting.
    const unsigned int watchedIn = meeting->currentEpoch();
    // The controller is passed as the owner so that clear() can drop its watches that have not
    // fired.
    SimState::instance().watchCall(name, this, [this, watchedIn, action]() {
        if (watchedIn == meeting->currentEpoch()) {
            action();
        }
    });
}

// Resets only what belongs to the running share; options such as the frame rate and sound keep
// their values. Statuses already queued are not removed here but are left to the epoch check in
// scheduleStatus.
void SimShareController::clear()
{
    SimState::instance().dropCallWatches(this);
    sharers.clear();
    localStartRequested = false;
    localSharing = false;
    paused = false;
}

void SimShareController::sharerLeft(unsigned int userId)
{
    SimUserInfo* self = meeting->selfRecord();
    // The local user is left out, since the end of a local share is reported as ShareSelfEnded by
    // StopShare. Even with delay 0 the status is queued, so the listener is not called from inside
    // this method.
    if (isSharing(userId) && !(self && self->id() == userId)) {
        scheduleStatus(0, KUVSDK::ShareOtherEnded, userId);
    }
}

bool SimShareController::isSharing(unsigned int userId) const
{
    return std::find(sharers.begin(), sharers.end(), userId) != sharers.end();
}

int SimShareController::PauseShare()
{
    SimCall call(this, 5, "PauseShare");
    if (call.refused()) {
        return call.refuse();
    }
    // Needs a share whose start has been confirmed, and a second pause in a row is an error.
    // ResumeShare mirrors this, so the two calls have to alternate.
    if (!localSharing || paused) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    paused = true;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareController::ResumeShare()
{
    SimCall call(this, 6, "ResumeShare");
    if (call.refused()) {
        return call.refuse();
    }
    if (!localSharing || !paused) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    paused = false;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimShareController::IsSharePaused()
{
    SimCall call(this, 7, "IsSharePaused");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(paused);
}

int SimShareController::SetShareFrameRate(int framesPerSecond)
{
    SimCall call(this, 8, "SetShareFrameRate", {{QStringLiteral("framesPerSecond"), framesPerSecond}});
    if (call.refused()) {
        return call.refuse();
    }
    // 1 and 30 are both allowed; 0 or 31 is rejected and the previous rate stays.
    if (framesPerSecond < 1 || framesPerSecond > 30) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    frameRate = framesPerSecond;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareController::GetShareFrameRate()
{
    SimCall call(this, 9, "GetShareFrameRate");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(frameRate);
}

int SimShareController::StopShare()
{
    SimCall call(this, 10, "StopShare");
    if (call.refused()) {
        return call.refuse();
    }
    SimUserInfo* self = meeting->selfRecord();
    // A start still waiting for its status can be stopped too. Its start status is then dropped at
    // delivery, while ShareSelfEnded is sent all the same.
    if (!self || (!localSharing && !localStartRequested)) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    // The share ends at once, so a new one may start before the status arrives.
    localStartRequested = false;
    localSharing = false;
    paused = false;
    scheduleStatus(SimState::instance().scenario().shareStopDelay, KUVSDK::ShareSelfEnded, self->id());
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareController::LockShare(bool value)
{
    SimCall call(this, 11, "LockShare", {{QStringLiteral("locked"), value}});
    if (call.refused()) {
        return call.refuse();
    }
    SimUserInfo* self = meeting->selfRecord();
    // Only the host may change the lock. It blocks later starts, the host's own included, but does
    // not end a share that is already running.
    if (!meeting->inMeeting() || !self || !self->isHost()) {
        return call.code(KUVSDK::ErrNoPermission);
    }
    locked = value;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimShareController::IsShareLocked()
{
    SimCall call(this, 12, "IsShareLocked");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(locked);
}

int SimShareController::EnableShareSound(bool enabled)
{
    SimCall call(this, 13, "EnableShareSound", {{QStringLiteral("enabled"), enabled}});
    if (call.refused()) {
        return call.refuse();
    }
    sound = enabled;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimShareController::IsShareSoundEnabled()
{
    SimCall call(this, 14, "IsShareSoundEnabled");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(sound);
}

int SimShareController::EnableOptimizeForVideo(bool enabled)
{
    SimCall call(this, 15, "EnableOptimizeForVideo", {{QStringLiteral("enabled"), enabled}});
    if (call.refused()) {
        return call.refuse();
    }
    optimizeForVideo = enabled;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimShareController::IsOptimizeForVideoEnabled()
{
    SimCall call(this, 16, "IsOptimizeForVideoEnabled");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(optimizeForVideo);
}

bool SimShareController::IsSharingOut()
{
    SimCall call(this, 17, "IsSharingOut");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(localSharing);
}

KUVSDK::IUserIdList* SimShareController::GetSharingUserList()
{
    SimCall call(this, 18, "GetSharingUserList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IUserIdList>();
    }
    // One list object serves every call and is refilled from the current sharers, so a pointer
    // kept from an earlier call shows the new contents.
    sharingList->assign(sharers);
    return call.object<KUVSDK::IUserIdList>(sharingList);
}

int SimShareController::ShowSharingToolbar(bool shown)
{
    SimCall call(this, 19, "ShowSharingToolbar", {{QStringLiteral("shown"), shown}});
    if (call.refused()) {
        return call.refuse();
    }
    toolbar = shown;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareController::SetMultiShare(bool allowed)
{
    SimCall call(this, 20, "SetMultiShare", {{QStringLiteral("allowed"), allowed}});
    if (call.refused()) {
        return call.refuse();
    }
    SimUserInfo* self = meeting->selfRecord();
    if (!meeting->inMeeting() || !self || !self->isHost()) {
        return call.code(KUVSDK::ErrNoPermission);
    }
    multiShare = allowed;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimShareController::IsMultiShare()
{
    SimCall call(this, 21, "IsMultiShare");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(multiShare);
}

// Tests the same scenario flag and lock as startLocal, so a new condition there belongs here too.
// startLocal also refuses while a local share is requested or running.
bool SimShareController::CanStartShare()
{
    SimCall call(this, 22, "CanStartShare");
    if (call.refused()) {
        return call.refuseFlag();
    }
    // Whether the meeting lets the local user share at all; a running share does not change it.
    return call.flag(meeting->inMeeting() && SimState::instance().scenario().canStartShare && !locked);
}
