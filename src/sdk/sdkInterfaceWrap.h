#pragma once

// The single holder of the meeting SDK's services. It initialises and cleans up the SDK,
// creates each service on first request, listens to the services and controllers it creates
// and passes their events on to its listener pools.

#include "sdk/eventSinkPool.h"
#include "sdk/sdkEventBases.h"

#include "kuvsdk/kuvsdk.h"

// One listener for several in-meeting interfaces through a single pool; each event reaches it
// through the base of the event's kind.
class ISDKInMeetingServiceMgrEvent : public KUVSDK::IMeetingServiceEvent,
                                     public KUVSDK::IMeetingAudioCtrlEvent,
                                     public KUVSDK::IMeetingParticipantsCtrlEvent,
                                     public KUVSDK::IMeetingVideoCtrlEvent
{
};

// Instant messages are not used: the holder never registers for them, and their base does nothing.
class SDKInterfaceWrap final : public KUVSDK::IAuthServiceEvent,
                               public KUVSDK::IMeetingServiceEvent,
                               public KUVSDK::IMeetingChatCtrlEvent,
                               public KUVSDK::IMeetingAudioCtrlEvent,
                               public KUVSDK::IMeetingVideoCtrlEvent,
                               public KUVSDK::IMeetingParticipantsCtrlEvent,
                               public IMMessageEventBase
{
public:
    // The process-wide holder, created on first use and destroyed at process exit.
    static SDKInterfaceWrap* Instance();

    // The system uses Instance(); a separate holder exists only in tests.
    SDKInterfaceWrap() = default;
    virtual ~SDKInterfaceWrap();
    SDKInterfaceWrap(const SDKInterfaceWrap&) = delete;
    SDKInterfaceWrap& operator=(const SDKInterfaceWrap&) = delete;

    int InitSDK(KUVSDK::InitParam* record);
    int CleanUPSDK();

    KUVSDK::INetworkConnectionHelper* GetNetworkConnectionHelper();
    KUVSDK::IAuthService* GetAuthService();
    KUVSDK::IMeetingService* GetMeetingService();
    KUVSDK::ISettingService* GetSettingService();
    KUVSDK::IMeetingParticipantsController* GetParticipantsController();
    KUVSDK::IMeetingChatController* GetChatController();
    KUVSDK::IMeetingVideoController* GetVideoController();

    void AddAuthServiceEventSink(KUVSDK::IAuthServiceEvent* sink);
    void RemoveAuthServiceEventSink(KUVSDK::IAuthServiceEvent* sink);
    void AddMeetingServiceEventSink(KUVSDK::IMeetingServiceEvent* sink);
    void RemoveMeetingServiceEventSink(KUVSDK::IMeetingServiceEvent* sink);
    void AddInMeetingServiceMgrEventSink(ISDKInMeetingServiceMgrEvent* sink);
    void RemoveInMeetingServiceMgrEventSink(ISDKInMeetingServiceMgrEvent* sink);
    void AddChatCtrlEventSink(KUVSDK::IMeetingChatCtrlEvent* sink);
    void RemoveChatCtrlEventSink(KUVSDK::IMeetingChatCtrlEvent* sink);
    void AddVideoCtrlEventSink(KUVSDK::IMeetingVideoCtrlEvent* sink);
    void RemoveVideoCtrlEventSink(KUVSDK::IMeetingVideoCtrlEvent* sink);
    void AddParticipantsCtrlEventSink(KUVSDK::IMeetingParticipantsCtrlEvent* sink);
    void RemoveParticipantsCtrlEventSink(KUVSDK::IMeetingParticipantsCtrlEvent* sink);

    void onAuthResult(int result) override;
    void onLoginStatus(int status) override;
    void onSessionEnded() override;
    void onCredentialExpired() override;

    void onMeetingStatusChanged(int status, int result) override;
    void onNetworkQualityWarning(int level) override;
    void onMeetingNotice(int kind, int value, int detail) override;
    void onHostChanged(unsigned int userId) override;
    void onMeetingTopicChanged(const wchar_t* topic) override;

    void onChatMessage(unsigned int senderId, const wchar_t* text) override;
    void onChatPermissionChanged(int permission) override;

    void onUserAudioStatusChanged(unsigned int userId) override;
    void onActiveSpeakerChanged(unsigned int userId) override;

    void onUserVideoStatusChanged(unsigned int userId, int status) override;
    void onSpotlightChanged(unsigned int userId, bool spotlighted) override;
    void onActiveVideoUserChanged(unsigned int userId) override;
    void onHostRequestedVideo(unsigned int userId) override;
    void onVideoQualityChanged(int quality) override;

    void onUserJoin(unsigned int userId) override;
    void onUserLeft(unsigned int userId) override;
    void onHostUserChanged(unsigned int userId) override;
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override;
    void onHandStatusChanged(unsigned int userId, bool raised) override;
    void onCoHostChanged(unsigned int userId, bool isCoHost) override;

private:
    // Every event passes here on its way to a pool. The SDK calls back on the GUI thread (its
    // contract, which the simulated SDK keeps too), and nothing its listeners touch is locked
    // against other threads: debug and sanitizer builds stop at an event from any other.
    template <class Sink, class Call> static void fanOut(EventSinkPool<Sink>& pool, Call&& call);

    template <class Controller, class Listener>
    Controller* controllerOf(Controller*& kept, Controller* (KUVSDK::IMeetingService::*handOut)(),
                             Listener* listener);

    EventSinkPool<KUVSDK::IAuthServiceEvent> authServiceEventPool;
    EventSinkPool<KUVSDK::IMeetingServiceEvent> meetingServiceEventPool;
    EventSinkPool<ISDKInMeetingServiceMgrEvent> inMeetingServiceMgrEventPool;
    EventSinkPool<KUVSDK::IMeetingChatCtrlEvent> chatCtrlEventPool;
    EventSinkPool<KUVSDK::IMeetingVideoCtrlEvent> videoCtrlEventPool;
    EventSinkPool<KUVSDK::IMeetingParticipantsCtrlEvent> participantsCtrlEventPool;
    KUVSDK::IAuthService* authService = nullptr;
    KUVSDK::IMeetingService* meetingService = nullptr;
    KUVSDK::INetworkConnectionHelper* networkConnectionHelper = nullptr;
    KUVSDK::ISettingService* settingService = nullptr;
    bool initialised = false;
    KUVSDK::IMeetingChatController* chatController = nullptr;
    KUVSDK::IMeetingParticipantsController* participantsController = nullptr;
    KUVSDK::IMeetingVideoController* videoController = nullptr;
};
