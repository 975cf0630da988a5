/*
 * Keeps the state of one simulated meeting in a single object, which SDK callers drive through the
 * interface overrides and which controllers and video elements query through the plain accessors.
 * SimNormalVideoElement::Subscribe(), for example, asks inMeeting() first and presentUser() next.
 * The user lists and self hold raw pointers, so a SimUserInfo record has to outlive any scheduled
 * delivery that captured it.
 */
#pragma once

// The meeting: joining and leaving as the scenario says, the participants present, and the
// controllers that it hands out.

#include "simObject.h"
#include "simScenario.h"

#include <QElapsedTimer>

#include <string>
#include <vector>

#include "kuvsdk/kuvObjects.h"

class SimParticipantsController;
class SimAudioController;
class SimVideoController;
class SimChatController;
class SimShareController;
class SimAuxController;
class SimUserInfo;

class SimMeetingService final : public KUVSDK::IMeetingService, public SimObject
{
public:
    SimMeetingService();

    int SetEvent(KUVSDK::IMeetingServiceEvent* listener) override;
    int Join(const KUVSDK::JoinParam* param) override;
    int StartMeeting(const KUVSDK::JoinParam* param) override;
    int GetMeetingStatus() override;
    int Leave(int kind) override;
    int LockMeeting() override;
    int UnlockMeeting() override;
    bool IsMeetingLocked() override;
    long long GetMeetingNumber() override;
    const wchar_t* GetMeetingTopic() override;
    KUVSDK::IMeetingVideoController* GetVideoController() override;
    KUVSDK::IMeetingChatController* GetChatController() override;
    unsigned int GetElapsedSeconds() override;
    bool IsHostUser() override;
    const wchar_t* GetMeetingPassword() override;
    KUVSDK::IMeetingAuxController* GetAuxController() override;
    int SetMeetingTopic(const wchar_t* topic) override;
    int GetConnectionQuality() override;
    int SetMuteAllOnEntry(bool mute) override;
    bool IsRecording() override;
    KUVSDK::IMeetingShareController* GetShareController() override;
    KUVSDK::IMeetingAudioController* GetAudioController() override;
    const wchar_t* GetInviteLink() override;
    int SetAllowRename(bool allowed) override;
    bool IsRenameAllowed() override;
    const wchar_t* GetMeetingId() override;
    KUVSDK::IMeetingParticipantsController* GetParticipantsController() override;

    // SimObject's flag is private, so isReleased() turns true only if this override also calls the
    // base version.
    void markReleased() override;

    // For the controllers.
    bool inMeeting() const { return status == KUVSDK::MeetingInProgress; }
    // An event noted under epoch 3 and due when the counter reads 4 belongs to an earlier join or
    // leave.
    unsigned int currentEpoch() const { return epoch; }
    // Null when the id is not among those present; Subscribe() and RenameUser() turn that into
    // ErrInvalidArgument.
    SimUserInfo* presentUser(unsigned int userId) const;
    // LowerAllHands() dereferences presentUser() for every id returned here, so each id must
    // resolve to a record.
    std::vector<unsigned int> presentUserIds() const;
    // The local participant's record, from entering the meeting on, present or not yet.
    SimUserInfo* selfRecord() const { return self; }
    SimShareController* shareController() const { return share; }

private:
    void scheduleStatuses(const QVector<SimStep>& steps);
    void enterMeeting();
    void endMeeting();

    KUVSDK::IMeetingServiceEvent* listener = nullptr;
    SimParticipantsController* participants;
    SimAudioController* audio;
    SimVideoController* video;
    SimChatController* chat;
    SimShareController* share;
    SimAuxController* aux;

    // While this is anything but MeetingInProgress, Subscribe() and LowerAllHands() answer
    // ErrNotInMeeting.
    int status = KUVSDK::MeetingIdle;
    // Counts joins and leaves; events of an earlier one are dropped.
    unsigned int epoch = 0;
    bool inSession = false;
    long long meetingNumber = 0;
    std::wstring meetingId;
    std::wstring topic;
    std::wstring password;
    std::wstring inviteLink;
    bool joinVideoOff = false;
    bool joinAudioOff = false;
    bool locked = false;
    bool muteAllOnEntry = false;
    bool renameAllowed = true;
    QElapsedTimer sinceEntered;
    std::vector<SimUserInfo*> users;
    std::vector<SimUserInfo*> present;
    // Starts null, so it has to be tested before its id is read, as GetMySelfUser() does.
    SimUserInfo* self = nullptr;
};
