#include "simMeetingService.h"

#include "simAudioController.h"
#include "simAuxController.h"
#include "simCall.h"
#include "simChatController.h"
#include "simParticipantsController.h"
#include "simShareController.h"
#include "simState.h"
#include "simTrace.h"
#include "simUserInfo.h"
#include "simVideoController.h"

#include <QString>

#include <algorithm>

SimMeetingService::SimMeetingService() : SimObject("MeetingService")
{
    SimState& state = SimState::instance();
    participants = state.adopt(new SimParticipantsController(this));
    audio = state.adopt(new SimAudioController(this));
    video = state.adopt(new SimVideoController(this));
    chat = state.adopt(new SimChatController(this));
    share = state.adopt(new SimShareController(this));
    aux = state.adopt(new SimAuxController());
    topic = state.scenario().meetingTopic.toStdWString();
}

void SimMeetingService::markReleased()
{
    SimObject::markReleased();
    SimObject* parts[] = {participants, audio, video, chat, share, aux};
    for (SimObject* part : parts) {
        part->markReleased();
    }
    for (SimUserInfo* user : users) {
        user->markReleased();
    }
}

int SimMeetingService::SetEvent(KUVSDK::IMeetingServiceEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

namespace {

QJsonObject joinArgs(const KUVSDK::JoinParam* param)
{
    if (!param) {
        return {};
    }
    return {{QStringLiteral("meetingNumber"), static_cast<qint64>(param->meetingNumber)},
            {QStringLiteral("meetingId"), SimTrace::text(param->meetingId)},
            {QStringLiteral("userName"), SimTrace::text(param->userName)},
            {QStringLiteral("password"), SimTrace::masked(param->password)},
            {QStringLiteral("parentWindow"), simPointer(param->parentWindow)},
            {QStringLiteral("joinFlags"), static_cast<qint64>(param->joinFlags)},
            {QStringLiteral("videoOff"), param->videoOff},
            {QStringLiteral("audioOff"), param->audioOff}};
}

} // namespace

int SimMeetingService::Join(const KUVSDK::JoinParam* param)
{
    SimCall call(this, 1, "Join", joinArgs(param));
    if (call.refused()) {
        return call.refuse();
    }
    SimState& state = SimState::instance();
    const SimScenario& scenario = state.scenario();
    if (!param) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    if (scenario.joinRequiresLogin && state.loginStatus != KUVSDK::LoginSucceeded) {
        return call.code(KUVSDK::ErrNotAuthenticated);
    }
    if (inSession) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    if (scenario.joinResult != 0) {
        return call.code(scenario.joinResult);
    }
    inSession = true;
    meetingNumber = param->meetingNumber;
    meetingId = param->meetingId ? param->meetingId : L"";
    password = param->password ? param->password : L"";
    inviteLink = L"https://meet.invalid/j/" + std::to_wstring(meetingNumber);
    joinVideoOff = param->videoOff;
    joinAudioOff = param->audioOff;
    ++epoch;
    scheduleStatuses(scenario.meetingStatuses);
    return call.code(KUVSDK::ErrSuccess);
}

int SimMeetingService::StartMeeting(const KUVSDK::JoinParam* param)
{
    SimCall call(this, 2, "StartMeeting", joinArgs(param));
    if (call.refused()) {
        return call.refuse();
    }
    // Only hosts with a licence may start meetings; the simulated account is none.
    return call.code(KUVSDK::ErrNoPermission);
}

void SimMeetingService::scheduleStatuses(const QVector<SimStep>& steps)
{
    SimState& state = SimState::instance();
    const unsigned int scheduledIn = epoch;
    int at = 0;
    for (const SimStep& step : steps) {
        at += step.delay;
        const int value = step.value;
        const int result = step.extra;
        state.schedule(at, "IMeetingServiceEvent", 0, "onMeetingStatusChanged",
                       {{QStringLiteral("status"), value}, {QStringLiteral("result"), result}},
                       [this, scheduledIn, value, result]() -> SimDelivery {
                           if (isReleased() || scheduledIn != epoch) {
                               return {};
                           }
                           status = value;
                           if (value == KUVSDK::MeetingInProgress) {
                               enterMeeting();
                           } else if (value >= KUVSDK::MeetingReconnecting || value == KUVSDK::MeetingIdle) {
                               endMeeting();
                           }
                           KUVSDK::IMeetingServiceEvent* target = listener;
                           if (!target) {
                               return {};
                           }
                           return
                               [target, value, result]() { target->onMeetingStatusChanged(value, result); };
                       });
    }
}

void SimMeetingService::enterMeeting()
{
    SimState& state = SimState::instance();
    sinceEntered.start();
    users.clear();
    present.clear();
    self = nullptr;
    const unsigned int scheduledIn = epoch;
    for (const SimParticipant& p : state.scenario().participants) {
        SimUserInfo* user = state.adopt(new SimUserInfo(p.userId, p.name, p.self, p.host));
        user->videoOn = p.self ? !joinVideoOff : p.videoOn;
        user->audioMuted = p.self ? joinAudioOff : p.audioMuted;
        users.push_back(user);
        if (p.self) {
            self = user;
        }
        const unsigned int userId = p.userId;
        state.schedule(p.joinDelay, "IMeetingParticipantsCtrlEvent", 0, "onUserJoin",
                       {{QStringLiteral("userId"), static_cast<qint64>(userId)}},
                       [this, scheduledIn, user, userId]() -> SimDelivery {
                           if (isReleased() || scheduledIn != epoch) {
                               return {};
                           }
                           if (std::find(present.begin(), present.end(), user) == present.end()) {
                               present.push_back(user);
                           }
                           KUVSDK::IMeetingParticipantsCtrlEvent* target = participants->listener();
                           if (!target) {
                               return {};
                           }
                           return [target, userId]() { target->onUserJoin(userId); };
                       });
        if (p.leaveDelay < 0) {
            continue;
        }
        state.schedule(p.leaveDelay, "IMeetingParticipantsCtrlEvent", 1, "onUserLeft",
                       {{QStringLiteral("userId"), static_cast<qint64>(userId)}},
                       [this, scheduledIn, user, userId]() -> SimDelivery {
                           if (isReleased() || scheduledIn != epoch) {
                               return {};
                           }
                           const auto it = std::find(present.begin(), present.end(), user);
                           if (it == present.end()) {
                               return {};
                           }
                           share->sharerLeft(userId);
                           // The record stays readable while the listener hears of the departure.
                           auto leave = [this, scheduledIn, user]() {
                               if (scheduledIn == epoch) {
                                   present.erase(std::remove(present.begin(), present.end(), user),
                                                 present.end());
                               }
                           };
                           KUVSDK::IMeetingParticipantsCtrlEvent* target = participants->listener();
                           if (!target) {
                               leave();
                               return {};
                           }
                           return [target, userId, leave]() {
                               target->onUserLeft(userId);
                               leave();
                           };
                       });
    }
    // The local user is in the meeting once it is entered; its arrival is still reported.
    if (self) {
        present.push_back(self);
    }
    share->scheduleRemoteShares();
}

void SimMeetingService::endMeeting()
{
    inSession = false;
    present.clear();
    share->clear();
    video->clearSpotlight();
}

int SimMeetingService::GetMeetingStatus()
{
    SimCall call(this, 3, "GetMeetingStatus");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(status);
}

int SimMeetingService::Leave(int kind)
{
    SimCall call(this, 4, "Leave", {{QStringLiteral("kind"), kind}});
    if (call.refused()) {
        return call.refuse();
    }
    if (kind != KUVSDK::LeaveMeeting && kind != KUVSDK::EndMeeting) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    if (!inSession) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    ++epoch;
    const SimScenario& scenario = SimState::instance().scenario();
    scheduleStatuses(kind == KUVSDK::EndMeeting ? scenario.endStatuses : scenario.leaveStatuses);
    return call.code(KUVSDK::ErrSuccess);
}

int SimMeetingService::LockMeeting()
{
    SimCall call(this, 5, "LockMeeting");
    if (call.refused()) {
        return call.refuse();
    }
    if (!inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    locked = true;
    return call.code(KUVSDK::ErrSuccess);
}

int SimMeetingService::UnlockMeeting()
{
    SimCall call(this, 6, "UnlockMeeting");
    if (call.refused()) {
        return call.refuse();
    }
    if (!inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    locked = false;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimMeetingService::IsMeetingLocked()
{
    SimCall call(this, 7, "IsMeetingLocked");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(locked);
}

long long SimMeetingService::GetMeetingNumber()
{
    SimCall call(this, 8, "GetMeetingNumber");
    if (call.refused()) {
        return call.number64(call.refusedWithNull() ? 0 : call.refusedCode());
    }
    return call.number64(inSession ? meetingNumber : 0);
}

const wchar_t* SimMeetingService::GetMeetingTopic()
{
    SimCall call(this, 9, "GetMeetingTopic");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(topic.c_str());
}

KUVSDK::IMeetingVideoController* SimMeetingService::GetVideoController()
{
    SimCall call(this, 10, "GetVideoController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingVideoController>();
    }
    return call.object<KUVSDK::IMeetingVideoController>(video);
}

KUVSDK::IMeetingChatController* SimMeetingService::GetChatController()
{
    SimCall call(this, 11, "GetChatController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingChatController>();
    }
    return call.object<KUVSDK::IMeetingChatController>(chat);
}

unsigned int SimMeetingService::GetElapsedSeconds()
{
    SimCall call(this, 12, "GetElapsedSeconds");
    if (call.refused()) {
        return call.refuseNumber();
    }
    const bool counting = inMeeting() && sinceEntered.isValid();
    return call.number(counting ? static_cast<unsigned int>(sinceEntered.elapsed() / 1000) : 0u);
}

bool SimMeetingService::IsHostUser()
{
    SimCall call(this, 13, "IsHostUser");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(inMeeting() && self && self->isHost());
}

const wchar_t* SimMeetingService::GetMeetingPassword()
{
    SimCall call(this, 14, "GetMeetingPassword");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.secret(password.c_str());
}

KUVSDK::IMeetingAuxController* SimMeetingService::GetAuxController()
{
    SimCall call(this, 15, "GetAuxController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingAuxController>();
    }
    return call.object<KUVSDK::IMeetingAuxController>(aux);
}

int SimMeetingService::SetMeetingTopic(const wchar_t* value)
{
    SimCall call(this, 16, "SetMeetingTopic", {{QStringLiteral("topic"), SimTrace::text(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!value) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    topic = value;
    if (!inMeeting()) {
        return call.code(KUVSDK::ErrSuccess);
    }
    const QString text = QString::fromStdWString(topic);
    SimState::instance().schedule(
        0, "IMeetingServiceEvent", 4, "onMeetingTopicChanged", {{QStringLiteral("topic"), text}},
        [this]() -> SimDelivery {
            KUVSDK::IMeetingServiceEvent* target = isReleased() ? nullptr : listener;
            if (!target) {
                return {};
            }
            return [this, target]() { target->onMeetingTopicChanged(topic.c_str()); };
        });
    return call.code(KUVSDK::ErrSuccess);
}

int SimMeetingService::GetConnectionQuality()
{
    SimCall call(this, 17, "GetConnectionQuality");
    if (call.refused()) {
        return call.refuse();
    }
    // 0 is unknown, 5 excellent.
    return call.code(inMeeting() ? 5 : 0);
}

int SimMeetingService::SetMuteAllOnEntry(bool mute)
{
    SimCall call(this, 18, "SetMuteAllOnEntry", {{QStringLiteral("mute"), mute}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!inMeeting() || !self || !self->isHost()) {
        return call.code(KUVSDK::ErrNoPermission);
    }
    muteAllOnEntry = mute;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimMeetingService::IsRecording()
{
    SimCall call(this, 19, "IsRecording");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(false);
}

KUVSDK::IMeetingShareController* SimMeetingService::GetShareController()
{
    SimCall call(this, 20, "GetShareController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingShareController>();
    }
    return call.object<KUVSDK::IMeetingShareController>(share);
}

KUVSDK::IMeetingAudioController* SimMeetingService::GetAudioController()
{
    SimCall call(this, 21, "GetAudioController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingAudioController>();
    }
    return call.object<KUVSDK::IMeetingAudioController>(audio);
}

const wchar_t* SimMeetingService::GetInviteLink()
{
    SimCall call(this, 22, "GetInviteLink");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(inSession ? inviteLink.c_str() : L"");
}

int SimMeetingService::SetAllowRename(bool allowed)
{
    SimCall call(this, 23, "SetAllowRename", {{QStringLiteral("allowed"), allowed}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!inMeeting() || !self || !self->isHost()) {
        return call.code(KUVSDK::ErrNoPermission);
    }
    renameAllowed = allowed;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimMeetingService::IsRenameAllowed()
{
    SimCall call(this, 24, "IsRenameAllowed");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(renameAllowed);
}

const wchar_t* SimMeetingService::GetMeetingId()
{
    SimCall call(this, 25, "GetMeetingId");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(meetingId.c_str());
}

KUVSDK::IMeetingParticipantsController* SimMeetingService::GetParticipantsController()
{
    SimCall call(this, 26, "GetParticipantsController");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IMeetingParticipantsController>();
    }
    return call.object<KUVSDK::IMeetingParticipantsController>(participants);
}

SimUserInfo* SimMeetingService::presentUser(unsigned int userId) const
{
    for (SimUserInfo* user : present) {
        if (user->id() == userId) {
            return user;
        }
    }
    return nullptr;
}

std::vector<unsigned int> SimMeetingService::presentUserIds() const
{
    std::vector<unsigned int> ids;
    for (SimUserInfo* user : present) {
        ids.push_back(user->id());
    }
    return ids;
}
