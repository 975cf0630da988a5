#include "sdk/sdkInterfaceWrap.h"

#include "common/log.h"
#include "sdk/resultCodes.h"
#include "sdk/uiThread.h"

#include <QtGlobal>

#include <utility>

using namespace KUVSDK;

template <class Sink, class Call> void SDKInterfaceWrap::fanOut(EventSinkPool<Sink>& pool, Call&& call)
{
    Q_ASSERT_X(onUiThread(), "SDKInterfaceWrap",
               "an SDK event arrived on a thread other than the GUI thread");
    pool.deliver(std::forward<Call>(call));
}

SDKInterfaceWrap* SDKInterfaceWrap::Instance()
{
    static SDKInterfaceWrap holder;
    return &holder;
}

SDKInterfaceWrap::~SDKInterfaceWrap()
{
    CleanUPSDK();
}

int SDKInterfaceWrap::InitSDK(InitParam* record)
{
    if (initialised) {
        return 0;
    }
    const int result = KUV_InitSDK(record);
    initialised = result == 0;
    if (!initialised) {
        writeLog(logError, "[ERROR][%s(%d)] KUV_InitSDK failed: %d", fileNameOf(__FILE__), __LINE__, result);
    }
    return result;
}

int SDKInterfaceWrap::CleanUPSDK()
{
    if (!initialised) {
        return resultCode::notInitialised;
    }
    if (authService) {
        KUV_DestroyAuthService(authService);
        authService = nullptr;
    }
    if (settingService) {
        KUV_DestroySettingService(settingService);
        settingService = nullptr;
    }
    if (meetingService) {
        KUV_DestroyMeetingService(meetingService);
        meetingService = nullptr;
    }
    if (networkConnectionHelper) {
        KUV_DestroyNetworkConnectionHelper(networkConnectionHelper);
        networkConnectionHelper = nullptr;
    }
    // The controllers belong to the meeting service just destroyed; keeping them would make
    // the next controller getter register with a dead object.
    chatController = nullptr;
    participantsController = nullptr;
    videoController = nullptr;
    KUV_CleanUPSDK();
    initialised = false;
    return 0;
}

INetworkConnectionHelper* SDKInterfaceWrap::GetNetworkConnectionHelper()
{
    if (initialised && !networkConnectionHelper) {
        KUV_CreateNetworkConnectionHelper(&networkConnectionHelper);
    }
    return networkConnectionHelper;
}

IAuthService* SDKInterfaceWrap::GetAuthService()
{
    if (initialised && !authService) {
        KUV_CreateAuthService(&authService);
        if (authService) {
            authService->SetEvent(this);
        }
    }
    return authService;
}

IMeetingService* SDKInterfaceWrap::GetMeetingService()
{
    if (initialised && !meetingService) {
        KUV_CreateMeetingService(&meetingService);
        if (meetingService) {
            meetingService->SetEvent(this);
            GetParticipantsController();
            GetChatController();
        }
    }
    return meetingService;
}

ISettingService* SDKInterfaceWrap::GetSettingService()
{
    if (initialised && !settingService) {
        KUV_CreateSettingService(&settingService);
    }
    return settingService;
}

// A controller is asked of the meeting service once; the holder registers with it on every
// call, not only the first.
template <class Controller, class Listener>
Controller* SDKInterfaceWrap::controllerOf(Controller*& kept, Controller* (IMeetingService::*handOut)(),
                                           Listener* listener)
{
    if (!kept && initialised && meetingService) {
        kept = (meetingService->*handOut)();
    }
    if (kept) {
        kept->SetEvent(listener);
    }
    return kept;
}

IMeetingParticipantsController* SDKInterfaceWrap::GetParticipantsController()
{
    return controllerOf(participantsController, &IMeetingService::GetParticipantsController,
                        static_cast<IMeetingParticipantsCtrlEvent*>(this));
}

IMeetingChatController* SDKInterfaceWrap::GetChatController()
{
    return controllerOf(chatController, &IMeetingService::GetChatController,
                        static_cast<IMeetingChatCtrlEvent*>(this));
}

IMeetingVideoController* SDKInterfaceWrap::GetVideoController()
{
    return controllerOf(videoController, &IMeetingService::GetVideoController,
                        static_cast<IMeetingVideoCtrlEvent*>(this));
}

void SDKInterfaceWrap::AddAuthServiceEventSink(IAuthServiceEvent* sink)
{
    if (!authService) {
        GetAuthService();
    }
    authServiceEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveAuthServiceEventSink(IAuthServiceEvent* sink)
{
    authServiceEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::AddMeetingServiceEventSink(IMeetingServiceEvent* sink)
{
    meetingServiceEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveMeetingServiceEventSink(IMeetingServiceEvent* sink)
{
    meetingServiceEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::AddInMeetingServiceMgrEventSink(ISDKInMeetingServiceMgrEvent* sink)
{
    inMeetingServiceMgrEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveInMeetingServiceMgrEventSink(ISDKInMeetingServiceMgrEvent* sink)
{
    inMeetingServiceMgrEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::AddChatCtrlEventSink(IMeetingChatCtrlEvent* sink)
{
    chatCtrlEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveChatCtrlEventSink(IMeetingChatCtrlEvent* sink)
{
    chatCtrlEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::AddVideoCtrlEventSink(IMeetingVideoCtrlEvent* sink)
{
    videoCtrlEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveVideoCtrlEventSink(IMeetingVideoCtrlEvent* sink)
{
    videoCtrlEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::AddParticipantsCtrlEventSink(IMeetingParticipantsCtrlEvent* sink)
{
    participantsCtrlEventPool.AddSink(sink);
}

void SDKInterfaceWrap::RemoveParticipantsCtrlEventSink(IMeetingParticipantsCtrlEvent* sink)
{
    participantsCtrlEventPool.RemoveSink(sink);
}

void SDKInterfaceWrap::onAuthResult(int result)
{
    fanOut(authServiceEventPool, [=](IAuthServiceEvent* sink) { sink->onAuthResult(result); });
}

void SDKInterfaceWrap::onLoginStatus(int status)
{
    fanOut(authServiceEventPool, [=](IAuthServiceEvent* sink) { sink->onLoginStatus(status); });
}

void SDKInterfaceWrap::onSessionEnded()
{
    fanOut(authServiceEventPool, [](IAuthServiceEvent* sink) { sink->onSessionEnded(); });
}

void SDKInterfaceWrap::onCredentialExpired()
{
    fanOut(authServiceEventPool, [](IAuthServiceEvent* sink) { sink->onCredentialExpired(); });
}

void SDKInterfaceWrap::onMeetingStatusChanged(int status, int result)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingStatusChanged(status, result); });
    fanOut(meetingServiceEventPool,
           [=](IMeetingServiceEvent* sink) { sink->onMeetingStatusChanged(status, result); });
}

void SDKInterfaceWrap::onNetworkQualityWarning(int level)
{
    fanOut(meetingServiceEventPool,
           [=](IMeetingServiceEvent* sink) { sink->onNetworkQualityWarning(level); });
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onNetworkQualityWarning(level); });
}

void SDKInterfaceWrap::onMeetingNotice(int kind, int value, int detail)
{
    fanOut(meetingServiceEventPool,
           [=](IMeetingServiceEvent* sink) { sink->onMeetingNotice(kind, value, detail); });
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingNotice(kind, value, detail); });
}

void SDKInterfaceWrap::onHostChanged(unsigned int userId)
{
    fanOut(meetingServiceEventPool, [=](IMeetingServiceEvent* sink) { sink->onHostChanged(userId); });
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostChanged(userId); });
}

void SDKInterfaceWrap::onMeetingTopicChanged(const wchar_t* topic)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingTopicChanged(topic); });
}

void SDKInterfaceWrap::onChatMessage(unsigned int senderId, const wchar_t* text)
{
    fanOut(chatCtrlEventPool, [=](IMeetingChatCtrlEvent* sink) { sink->onChatMessage(senderId, text); });
}

void SDKInterfaceWrap::onChatPermissionChanged(int permission)
{
    fanOut(chatCtrlEventPool,
           [=](IMeetingChatCtrlEvent* sink) { sink->onChatPermissionChanged(permission); });
}

void SDKInterfaceWrap::onUserAudioStatusChanged(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserAudioStatusChanged(userId); });
}

void SDKInterfaceWrap::onActiveSpeakerChanged(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onActiveSpeakerChanged(userId); });
}

void SDKInterfaceWrap::onUserVideoStatusChanged(unsigned int userId, int status)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserVideoStatusChanged(userId, status); });
    fanOut(videoCtrlEventPool,
           [=](IMeetingVideoCtrlEvent* sink) { sink->onUserVideoStatusChanged(userId, status); });
}

void SDKInterfaceWrap::onSpotlightChanged(unsigned int userId, bool spotlighted)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onSpotlightChanged(userId, spotlighted); });
    fanOut(videoCtrlEventPool,
           [=](IMeetingVideoCtrlEvent* sink) { sink->onSpotlightChanged(userId, spotlighted); });
}

void SDKInterfaceWrap::onActiveVideoUserChanged(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onActiveVideoUserChanged(userId); });
    fanOut(videoCtrlEventPool, [=](IMeetingVideoCtrlEvent* sink) { sink->onActiveVideoUserChanged(userId); });
}

void SDKInterfaceWrap::onHostRequestedVideo(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostRequestedVideo(userId); });
    fanOut(videoCtrlEventPool, [=](IMeetingVideoCtrlEvent* sink) { sink->onHostRequestedVideo(userId); });
}

void SDKInterfaceWrap::onVideoQualityChanged(int quality)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onVideoQualityChanged(quality); });
    fanOut(videoCtrlEventPool, [=](IMeetingVideoCtrlEvent* sink) { sink->onVideoQualityChanged(quality); });
}

void SDKInterfaceWrap::onUserJoin(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserJoin(userId); });
    fanOut(participantsCtrlEventPool, [=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserJoin(userId); });
}

void SDKInterfaceWrap::onUserLeft(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserLeft(userId); });
    fanOut(participantsCtrlEventPool, [=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserLeft(userId); });
}

void SDKInterfaceWrap::onHostUserChanged(unsigned int userId)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostUserChanged(userId); });
    fanOut(participantsCtrlEventPool,
           [=](IMeetingParticipantsCtrlEvent* sink) { sink->onHostUserChanged(userId); });
}

void SDKInterfaceWrap::onUserNameChanged(unsigned int userId, const wchar_t* name)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserNameChanged(userId, name); });
    fanOut(participantsCtrlEventPool,
           [=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserNameChanged(userId, name); });
}

void SDKInterfaceWrap::onHandStatusChanged(unsigned int userId, bool raised)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHandStatusChanged(userId, raised); });
    fanOut(participantsCtrlEventPool,
           [=](IMeetingParticipantsCtrlEvent* sink) { sink->onHandStatusChanged(userId, raised); });
}

void SDKInterfaceWrap::onCoHostChanged(unsigned int userId, bool isCoHost)
{
    fanOut(inMeetingServiceMgrEventPool,
           [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onCoHostChanged(userId, isCoHost); });
    fanOut(participantsCtrlEventPool,
           [=](IMeetingParticipantsCtrlEvent* sink) { sink->onCoHostChanged(userId, isCoHost); });
}
