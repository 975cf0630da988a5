// The meeting SDK's declarations as the agent relies on them: every operation at its position
// in its interface and every record at its defaults.

#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "kuvsdk/kuvsdk.h"

using namespace KUVSDK;

namespace {

// Slot index of a virtual operation, read from the pointer-to-member representation of the
// Itanium C++ ABI that GCC uses on Linux and MinGW alike: 1 + byte offset in the table.
template <class C, class F> int slotOf(F C::*member)
{
    struct Representation
    {
        std::ptrdiff_t pointer;
        std::ptrdiff_t adjustment;
    };
    static_assert(sizeof(member) == sizeof(Representation), "unexpected member pointer layout");
    Representation r;
    std::memcpy(&r, &member, sizeof r);
    if ((r.pointer & 1) == 0) {
        return -1;
    }
    return static_cast<int>((r.pointer - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

struct Slot
{
    const char* name;
    int actual;
    int expected;
};

TEST(SdkInterface, OperationsSitAtTheirPositions)
{
    const Slot table[] = {
        {"IAuthService::SetEvent", slotOf(&IAuthService::SetEvent), 0},
        {"IAuthService::Auth", slotOf(&IAuthService::Auth), 1},
        {"IAuthService::Login", slotOf(&IAuthService::Login), 2},
        {"IMeetingService::SetEvent", slotOf(&IMeetingService::SetEvent), 0},
        {"IMeetingService::Join", slotOf(&IMeetingService::Join), 1},
        {"IMeetingService::Leave", slotOf(&IMeetingService::Leave), 4},
        {"IMeetingService::GetAuxController", slotOf(&IMeetingService::GetAuxController), 15},
        {"IMeetingService::GetShareController", slotOf(&IMeetingService::GetShareController), 20},
        {"IMeetingService::GetAudioController", slotOf(&IMeetingService::GetAudioController), 21},
        {"IMeetingService::GetParticipantsController", slotOf(&IMeetingService::GetParticipantsController),
         26},
        {"IMeetingParticipantsController::SetEvent", slotOf(&IMeetingParticipantsController::SetEvent), 0},
        {"IMeetingParticipantsController::GetUserByUserId",
         slotOf(&IMeetingParticipantsController::GetUserByUserId), 2},
        {"IUserInfo::IsVideoOn", slotOf(&IUserInfo::IsVideoOn), 4},
        {"IUserInfo::IsAudioMuted", slotOf(&IUserInfo::IsAudioMuted), 5},
        {"IUserInfo::IsMySelf", slotOf(&IUserInfo::IsMySelf), 7},
        {"IUserInfo::GetUserName", slotOf(&IUserInfo::GetUserName), 12},
        {"IMeetingAudioController::MuteAudio", slotOf(&IMeetingAudioController::MuteAudio), 3},
        {"IMeetingAudioController::UnMuteAudio", slotOf(&IMeetingAudioController::UnMuteAudio), 4},
        {"IMeetingVideoController::StopVideo", slotOf(&IMeetingVideoController::StopVideo), 1},
        {"IMeetingVideoController::StartVideo", slotOf(&IMeetingVideoController::StartVideo), 2},
        {"ICustomizedUIMgr::Init", slotOf(&ICustomizedUIMgr::Init), 0},
        {"ICustomizedUIMgr::CreateVideoContainer", slotOf(&ICustomizedUIMgr::CreateVideoContainer), 2},
        {"ICustomizedUIMgr::DestroyAllVideoContainers", slotOf(&ICustomizedUIMgr::DestroyAllVideoContainers),
         4},
        {"ICustomizedUIMgr::CreateShareRender", slotOf(&ICustomizedUIMgr::CreateShareRender), 5},
        {"ICustomizedUIMgr::DestroyAllShareRenders", slotOf(&ICustomizedUIMgr::DestroyAllShareRenders), 7},
        {"ICustomizedVideoContainer::CreateVideoElement",
         slotOf(&ICustomizedVideoContainer::CreateVideoElement), 1},
        {"ICustomizedVideoContainer::Show", slotOf(&ICustomizedVideoContainer::Show), 4},
        {"ICustomizedVideoContainer::Resize", slotOf(&ICustomizedVideoContainer::Resize), 6},
        {"ICustomizedVideoContainer::Release", slotOf(&ICustomizedVideoContainer::Release), 8},
        {"IVideoRenderElement::SetRect", slotOf(&IVideoRenderElement::SetRect), 2},
        {"IVideoRenderElement::Show", slotOf(&IVideoRenderElement::Show), 3},
        {"IVideoRenderElement::ShowNameLabel", slotOf(&IVideoRenderElement::ShowNameLabel), 7},
        {"IVideoRenderElement::Release", slotOf(&IVideoRenderElement::Release), 8},
        {"INormalVideoRenderElement::Subscribe", slotOf(&INormalVideoRenderElement::Subscribe), 9},
        {"IShareRenderElement::Show", slotOf(&IShareRenderElement::Show), 1},
        {"IShareRenderElement::Hide", slotOf(&IShareRenderElement::Hide), 2},
        {"IShareRenderElement::SetUserId", slotOf(&IShareRenderElement::SetUserId), 3},
        {"IShareRenderElement::SetRect", slotOf(&IShareRenderElement::SetRect), 5},
        {"IShareRenderElement::SetViewMode", slotOf(&IShareRenderElement::SetViewMode), 6},
        {"IMeetingShareController::SetEvent", slotOf(&IMeetingShareController::SetEvent), 0},
        {"IMeetingShareController::StartMonitorShare", slotOf(&IMeetingShareController::StartMonitorShare),
         2},
        {"IMeetingShareController::StopShare", slotOf(&IMeetingShareController::StopShare), 10},
        {"IMeetingShareController::GetSharingUserList", slotOf(&IMeetingShareController::GetSharingUserList),
         18},
        {"IMeetingShareController::CanStartShare", slotOf(&IMeetingShareController::CanStartShare), 22},
        {"IMeetingAuxController::EnableComputerSound", slotOf(&IMeetingAuxController::EnableComputerSound),
         2},
        {"ISettingService::GetAudioSettings", slotOf(&ISettingService::GetAudioSettings), 3},
        {"ISettingService::GetVideoSettings", slotOf(&ISettingService::GetVideoSettings), 4},
        {"IAudioSettingContext::GetMicList", slotOf(&IAudioSettingContext::GetMicList), 0},
        {"IAudioSettingContext::SelectMic", slotOf(&IAudioSettingContext::SelectMic), 1},
        {"IAudioSettingContext::GetSpeakerList", slotOf(&IAudioSettingContext::GetSpeakerList), 2},
        {"IAudioSettingContext::SelectSpeaker", slotOf(&IAudioSettingContext::SelectSpeaker), 3},
        {"IAudioSettingContext::EnableAutoJoinAudio", slotOf(&IAudioSettingContext::EnableAutoJoinAudio), 4},
        {"IAudioSettingContext::EnableMuteMicOnJoin", slotOf(&IAudioSettingContext::EnableMuteMicOnJoin), 14},
        {"IAudioSettingContext::GetTestAudioDeviceHelper",
         slotOf(&IAudioSettingContext::GetTestAudioDeviceHelper), 18},
        {"IAudioSettingContext::SetMicVolume", slotOf(&IAudioSettingContext::SetMicVolume), 19},
        {"IAudioSettingContext::SetSpeakerVolume", slotOf(&IAudioSettingContext::SetSpeakerVolume), 21},
        {"IAudioSettingContext::SetEvent", slotOf(&IAudioSettingContext::SetEvent), 23},
        {"IVideoSettingContext::GetCameraList", slotOf(&IVideoSettingContext::GetCameraList), 0},
        {"IVideoSettingContext::SelectCamera", slotOf(&IVideoSettingContext::SelectCamera), 1},
        {"IVideoSettingContext::EnableMirror", slotOf(&IVideoSettingContext::EnableMirror), 2},
        {"IVideoSettingContext::EnableHideNoVideoUsers",
         slotOf(&IVideoSettingContext::EnableHideNoVideoUsers), 8},
        {"IVideoSettingContext::EnableAutoStartVideo", slotOf(&IVideoSettingContext::EnableAutoStartVideo),
         12},
        {"IVideoSettingContext::GetTestVideoDeviceHelper",
         slotOf(&IVideoSettingContext::GetTestVideoDeviceHelper), 22},
        {"IVideoSettingContext::SetEvent", slotOf(&IVideoSettingContext::SetEvent), 23},
        {"ITestVideoDeviceHelper::SetEvent", slotOf(&ITestVideoDeviceHelper::SetEvent), 0},
        {"ITestVideoDeviceHelper::SetVideoPreviewParentWnd",
         slotOf(&ITestVideoDeviceHelper::SetVideoPreviewParentWnd), 1},
        {"ITestVideoDeviceHelper::StartPreview", slotOf(&ITestVideoDeviceHelper::StartPreview), 2},
        {"ITestVideoDeviceHelper::StopPreview", slotOf(&ITestVideoDeviceHelper::StopPreview), 3},
        {"ITestVideoDeviceHelper::RotateCamera", slotOf(&ITestVideoDeviceHelper::RotateCamera), 4},
        {"ITestAudioDeviceHelper::SetEvent", slotOf(&ITestAudioDeviceHelper::SetEvent), 0},
        {"ITestAudioDeviceHelper::StartMicRecording", slotOf(&ITestAudioDeviceHelper::StartMicRecording), 1},
        {"ITestAudioDeviceHelper::StopMicTest", slotOf(&ITestAudioDeviceHelper::StopMicTest), 2},
        {"ITestAudioDeviceHelper::PlayMicRecording", slotOf(&ITestAudioDeviceHelper::PlayMicRecording), 3},
        {"ITestAudioDeviceHelper::StartSpeakerTest", slotOf(&ITestAudioDeviceHelper::StartSpeakerTest), 4},
        {"ITestAudioDeviceHelper::StopSpeakerTest", slotOf(&ITestAudioDeviceHelper::StopSpeakerTest), 5},
        {"IDeviceInfo::GetDeviceId", slotOf(&IDeviceInfo::GetDeviceId), 0},
        {"IDeviceInfo::GetDeviceName", slotOf(&IDeviceInfo::GetDeviceName), 1},
        {"INetworkConnectionHelper::RegisterNetworkConnectionHandler",
         slotOf(&INetworkConnectionHelper::RegisterNetworkConnectionHandler), 0},
        {"INetworkConnectionHelper::UnRegisterNetworkConnectionHandler",
         slotOf(&INetworkConnectionHelper::UnRegisterNetworkConnectionHandler), 1},
        // The last operation of each listener interface fixes its size.
        {"IAuthServiceEvent", slotOf(&IAuthServiceEvent::onCredentialExpired), 3},
        {"IMeetingServiceEvent", slotOf(&IMeetingServiceEvent::onMeetingTopicChanged), 4},
        {"IMeetingAudioCtrlEvent", slotOf(&IMeetingAudioCtrlEvent::onActiveSpeakerChanged), 1},
        {"IMeetingVideoCtrlEvent", slotOf(&IMeetingVideoCtrlEvent::onVideoQualityChanged), 4},
        {"IMeetingChatCtrlEvent", slotOf(&IMeetingChatCtrlEvent::onChatPermissionChanged), 1},
        {"IMeetingParticipantsCtrlEvent::onUserJoin", slotOf(&IMeetingParticipantsCtrlEvent::onUserJoin), 0},
        {"IMeetingParticipantsCtrlEvent::onUserLeft", slotOf(&IMeetingParticipantsCtrlEvent::onUserLeft), 1},
        {"IMeetingParticipantsCtrlEvent", slotOf(&IMeetingParticipantsCtrlEvent::onCoHostChanged), 5},
        {"IMeetingShareCtrlEvent::onSharingStatus", slotOf(&IMeetingShareCtrlEvent::onSharingStatus), 0},
        {"IMeetingShareCtrlEvent", slotOf(&IMeetingShareCtrlEvent::onShareFailed), 3},
        {"INetworkConnectionHandler", slotOf(&INetworkConnectionHandler::onProxyRequired), 2},
        {"ICustomizedVideoContainerEvent", slotOf(&ICustomizedVideoContainerEvent::onSubscribeFailed), 4},
        {"ITestVideoDeviceHelperEvent", slotOf(&ITestVideoDeviceHelperEvent::onPreviewWindowMissing), 2},
        {"IVideoSettingContextEvent", slotOf(&IVideoSettingContextEvent::onCameraListChanged), 0},
        {"ITestAudioDeviceHelperEvent", slotOf(&ITestAudioDeviceHelperEvent::onAudioDeviceSelectionNeeded),
         3},
        {"IAudioSettingContextEvent", slotOf(&IAudioSettingContextEvent::onSpeakerListChanged), 1},
        {"IKUVIMMassgeEvent", slotOf(&IKUVIMMassgeEvent::onUnreadCountChanged), 6},
    };
    for (const Slot& slot : table) {
        EXPECT_EQ(slot.actual, slot.expected) << slot.name;
    }
}

TEST(SdkInterface, RecordsStartAtTheirDefaults)
{
    const InitParam init;
    EXPECT_EQ(init.logFileSizeMb, 5);
    EXPECT_EQ(init.languageId, 0u);
    EXPECT_FALSE(init.enableLogging);
    EXPECT_FALSE(init.enableCustomizedUI);
    EXPECT_EQ(init.serverDomain, nullptr);
    const LoginParam login;
    EXPECT_EQ(login.loginKind, 0u);
    EXPECT_EQ(login.token, nullptr);
    const JoinParam join;
    EXPECT_EQ(join.meetingNumber, 0);
    EXPECT_FALSE(join.videoOff);
    EXPECT_FALSE(join.audioOff);
}

} // namespace
