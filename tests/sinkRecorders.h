/*
 * Turns listener callbacks into lines of text, so a suite can compare the events heard, and their
 * order, with a list of strings. AggregateRecorder takes them through the one combined interface
 * and PoolRecorder through five separate ones; each override hands its name and arguments to note,
 * which appends one line. Given the same log, the two recorders show in one sequence which route
 * delivered an event first. The log belongs to the caller and is written without a lock.
 */
#pragma once

// Listeners that write every event they hear to one log, for the suites of the fan-out and of
// the holder.

#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

#include <sstream>
#include <string>
#include <vector>

// Records the events that reach it through the aggregate pool, tagged "aggregate".
class AggregateRecorder final : public ISDKInMeetingServiceMgrEvent
{
public:
    // The log is borrowed: it must outlive the recorder and every event still delivered to it.
    explicit AggregateRecorder(std::vector<std::string>* log) : log(log) {}

    // PoolRecorder has a callback of the same name; only the leading word tells the two apart, as
    // in "aggregate onMeetingStatusChanged 3 0" and "meeting onMeetingStatusChanged 3 0".
    void onMeetingStatusChanged(int status, int result) override
    {
        note("onMeetingStatusChanged", status, result);
    }
    void onNetworkQualityWarning(int level) override { note("onNetworkQualityWarning", level); }
    void onMeetingNotice(int kind, int value, int detail) override
    {
        note("onMeetingNotice", kind, value, detail);
    }
    void onHostChanged(unsigned int userId) override { note("onHostChanged", userId); }
    void onMeetingTopicChanged(const wchar_t* topic) override
    {
        // Logs 1 for a text and 0 for null. The pointer itself, put into this narrow stream, would
        // at best print an address, which can differ from run to run.
        note("onMeetingTopicChanged", topic != nullptr);
    }
    void onUserAudioStatusChanged(unsigned int userId) override { note("onUserAudioStatusChanged", userId); }
    void onActiveSpeakerChanged(unsigned int userId) override { note("onActiveSpeakerChanged", userId); }
    void onUserJoin(unsigned int userId) override { note("onUserJoin", userId); }
    void onUserLeft(unsigned int userId) override { note("onUserLeft", userId); }
    void onHostUserChanged(unsigned int userId) override { note("onHostUserChanged", userId); }
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override
    {
        note("onUserNameChanged", userId, name != nullptr);
    }
    void onHandStatusChanged(unsigned int userId, bool raised) override
    {
        // A bool prints as 1 or 0, so user 7 with a raised hand gives "aggregate
        // onHandStatusChanged 7 1".
        note("onHandStatusChanged", userId, raised);
    }
    void onCoHostChanged(unsigned int userId, bool isCoHost) override
    {
        note("onCoHostChanged", userId, isCoHost);
    }
    void onUserVideoStatusChanged(unsigned int userId, int status) override
    {
        note("onUserVideoStatusChanged", userId, status);
    }
    void onSpotlightChanged(unsigned int userId, bool spotlighted) override
    {
        note("onSpotlightChanged", userId, spotlighted);
    }
    void onActiveVideoUserChanged(unsigned int userId) override { note("onActiveVideoUserChanged", userId); }
    void onHostRequestedVideo(unsigned int userId) override { note("onHostRequestedVideo", userId); }
    void onVideoQualityChanged(int quality) override { note("onVideoQualityChanged", quality); }

private:
    // Joins the name and the values with single blanks: "onMeetingNotice" with 1, 2 and 3 gives
    // "aggregate onMeetingNotice 1 2 3". The values use the stream's default formatting, so each
    // type passed here needs an output operator.
    template <class... A> void note(const char* op, A... values)
    {
        std::ostringstream line;
        line << "aggregate " << op;
        ((line << ' ' << values), ...);
        log->push_back(line.str());
    }

    std::vector<std::string>* log;
};

// Listens on the five single-interface pools and tags each event with its pool.
class PoolRecorder final : public KUVSDK::IAuthServiceEvent,
                           public KUVSDK::IMeetingServiceEvent,
                           public KUVSDK::IMeetingChatCtrlEvent,
                           public KUVSDK::IMeetingVideoCtrlEvent,
                           public KUVSDK::IMeetingParticipantsCtrlEvent
{
public:
    explicit PoolRecorder(std::vector<std::string>* log) : log(log) {}

    // The auth events have no counterpart in AggregateRecorder, and addMeetingSinks does not
    // subscribe to them, so a suite must add this recorder to that pool itself.
    void onAuthResult(int result) override { note("auth", "onAuthResult", result); }
    void onLoginStatus(int status) override { note("auth", "onLoginStatus", status); }
    // Without values the line ends at the name: "auth onSessionEnded".
    void onSessionEnded() override { note("auth", "onSessionEnded"); }
    void onCredentialExpired() override { note("auth", "onCredentialExpired"); }

    void onMeetingStatusChanged(int status, int result) override
    {
        note("meeting", "onMeetingStatusChanged", status, result);
    }
    void onNetworkQualityWarning(int level) override { note("meeting", "onNetworkQualityWarning", level); }
    void onMeetingNotice(int kind, int value, int detail) override
    {
        note("meeting", "onMeetingNotice", kind, value, detail);
    }
    void onHostChanged(unsigned int userId) override { note("meeting", "onHostChanged", userId); }
    void onMeetingTopicChanged(const wchar_t* topic) override
    {
        note("meeting", "onMeetingTopicChanged", topic != nullptr);
    }

    void onChatMessage(unsigned int senderId, const wchar_t* text) override
    {
        // The sender is kept but the message is not, so two different texts from one sender give
        // the same line.
        note("chat", "onChatMessage", senderId, text != nullptr);
    }
    void onChatPermissionChanged(int permission) override
    {
        note("chat", "onChatPermissionChanged", permission);
    }

    void onUserVideoStatusChanged(unsigned int userId, int status) override
    {
        note("video", "onUserVideoStatusChanged", userId, status);
    }
    void onSpotlightChanged(unsigned int userId, bool spotlighted) override
    {
        note("video", "onSpotlightChanged", userId, spotlighted);
    }
    void onActiveVideoUserChanged(unsigned int userId) override
    {
        note("video", "onActiveVideoUserChanged", userId);
    }
    void onHostRequestedVideo(unsigned int userId) override { note("video", "onHostRequestedVideo", userId); }
    void onVideoQualityChanged(int quality) override { note("video", "onVideoQualityChanged", quality); }

    void onUserJoin(unsigned int userId) override { note("participants", "onUserJoin", userId); }
    void onUserLeft(unsigned int userId) override { note("participants", "onUserLeft", userId); }
    // This and the meeting pool's onHostChanged are separate callbacks, so a test must expect the
    // exact tag and name.
    void onHostUserChanged(unsigned int userId) override
    {
        note("participants", "onHostUserChanged", userId);
    }
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override
    {
        note("participants", "onUserNameChanged", userId, name != nullptr);
    }
    void onHandStatusChanged(unsigned int userId, bool raised) override
    {
        note("participants", "onHandStatusChanged", userId, raised);
    }
    void onCoHostChanged(unsigned int userId, bool isCoHost) override
    {
        note("participants", "onCoHostChanged", userId, isCoHost);
    }

private:
    // The tag is a literal in each override and is not derived from the interface, so a new
    // override must pass the right one. Pool "video", op "onSpotlightChanged", user 7 and true
    // give "video onSpotlightChanged 7 1".
    template <class... A> void note(const char* pool, const char* op, A... values)
    {
        std::ostringstream line;
        line << pool << ' ' << op;
        ((line << ' ' << values), ...);
        log->push_back(line.str());
    }

    std::vector<std::string>* log;
};

// Adds the aggregate recorder to its pool and the pool recorder to the four meeting pools.
void addMeetingSinks(SDKInterfaceWrap& holder, AggregateRecorder* aggregate, PoolRecorder* pools);
