#include "sdk/sdkInterfaceWrap.h"

#include "common/log.h"
#include "sdk/resultCodes.h"

using namespace KUVSDK;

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
    authServiceEventPool.deliver([=](IAuthServiceEvent* sink) { sink->onAuthResult(result); });
}

void SDKInterfaceWrap::onLoginStatus(int status)
{
    authServiceEventPool.deliver([=](IAuthServiceEvent* sink) { sink->onLoginStatus(status); });
}

void SDKInterfaceWrap::onSessionEnded()
{
    authServiceEventPool.deliver([](IAuthServiceEvent* sink) { sink->onSessionEnded(); });
}

void SDKInterfaceWrap::onCredentialExpired()
{
    authServiceEventPool.deliver([](IAuthServiceEvent* sink) { sink->onCredentialExpired(); });
}

void SDKInterfaceWrap::onMeetingStatusChanged(int status, int result)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingStatusChanged(status, result); });
    meetingServiceEventPool.deliver(
        [=](IMeetingServiceEvent* sink) { sink->onMeetingStatusChanged(status, result); });
}

void SDKInterfaceWrap::onNetworkQualityWarning(int level)
{
    meetingServiceEventPool.deliver(
        [=](IMeetingServiceEvent* sink) { sink->onNetworkQualityWarning(level); });
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onNetworkQualityWarning(level); });
}

void SDKInterfaceWrap::onMeetingNotice(int kind, int value, int detail)
{
    meetingServiceEventPool.deliver(
        [=](IMeetingServiceEvent* sink) { sink->onMeetingNotice(kind, value, detail); });
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingNotice(kind, value, detail); });
}

void SDKInterfaceWrap::onHostChanged(unsigned int userId)
{
    meetingServiceEventPool.deliver([=](IMeetingServiceEvent* sink) { sink->onHostChanged(userId); });
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostChanged(userId); });
}

void SDKInterfaceWrap::onMeetingTopicChanged(const wchar_t* topic)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onMeetingTopicChanged(topic); });
}

void SDKInterfaceWrap::onChatMessage(unsigned int senderId, const wchar_t* text)
{
    chatCtrlEventPool.deliver([=](IMeetingChatCtrlEvent* sink) { sink->onChatMessage(senderId, text); });
}

void SDKInterfaceWrap::onChatPermissionChanged(int permission)
{
    chatCtrlEventPool.deliver(
        [=](IMeetingChatCtrlEvent* sink) { sink->onChatPermissionChanged(permission); });
}

void SDKInterfaceWrap::onUserAudioStatusChanged(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserAudioStatusChanged(userId); });
}

void SDKInterfaceWrap::onActiveSpeakerChanged(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onActiveSpeakerChanged(userId); });
}

void SDKInterfaceWrap::onUserVideoStatusChanged(unsigned int userId, int status)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserVideoStatusChanged(userId, status); });
    videoCtrlEventPool.deliver(
        [=](IMeetingVideoCtrlEvent* sink) { sink->onUserVideoStatusChanged(userId, status); });
}

void SDKInterfaceWrap::onSpotlightChanged(unsigned int userId, bool spotlighted)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onSpotlightChanged(userId, spotlighted); });
    videoCtrlEventPool.deliver(
        [=](IMeetingVideoCtrlEvent* sink) { sink->onSpotlightChanged(userId, spotlighted); });
}

void SDKInterfaceWrap::onActiveVideoUserChanged(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onActiveVideoUserChanged(userId); });
    videoCtrlEventPool.deliver([=](IMeetingVideoCtrlEvent* sink) { sink->onActiveVideoUserChanged(userId); });
}

void SDKInterfaceWrap::onHostRequestedVideo(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostRequestedVideo(userId); });
    videoCtrlEventPool.deliver([=](IMeetingVideoCtrlEvent* sink) { sink->onHostRequestedVideo(userId); });
}

void SDKInterfaceWrap::onVideoQualityChanged(int quality)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onVideoQualityChanged(quality); });
    videoCtrlEventPool.deliver([=](IMeetingVideoCtrlEvent* sink) { sink->onVideoQualityChanged(quality); });
}

void SDKInterfaceWrap::onUserJoin(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserJoin(userId); });
    participantsCtrlEventPool.deliver([=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserJoin(userId); });
}

void SDKInterfaceWrap::onUserLeft(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserLeft(userId); });
    participantsCtrlEventPool.deliver([=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserLeft(userId); });
}

void SDKInterfaceWrap::onHostUserChanged(unsigned int userId)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHostUserChanged(userId); });
    participantsCtrlEventPool.deliver(
        [=](IMeetingParticipantsCtrlEvent* sink) { sink->onHostUserChanged(userId); });
}

void SDKInterfaceWrap::onUserNameChanged(unsigned int userId, const wchar_t* name)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onUserNameChanged(userId, name); });
    participantsCtrlEventPool.deliver(
        [=](IMeetingParticipantsCtrlEvent* sink) { sink->onUserNameChanged(userId, name); });
}

void SDKInterfaceWrap::onHandStatusChanged(unsigned int userId, bool raised)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onHandStatusChanged(userId, raised); });
    participantsCtrlEventPool.deliver(
        [=](IMeetingParticipantsCtrlEvent* sink) { sink->onHandStatusChanged(userId, raised); });
}

void SDKInterfaceWrap::onCoHostChanged(unsigned int userId, bool isCoHost)
{
    inMeetingServiceMgrEventPool.deliver(
        [=](ISDKInMeetingServiceMgrEvent* sink) { sink->onCoHostChanged(userId, isCoHost); });
    participantsCtrlEventPool.deliver(
        [=](IMeetingParticipantsCtrlEvent* sink) { sink->onCoHostChanged(userId, isCoHost); });
}
