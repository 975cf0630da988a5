#pragma once

// Do-nothing bases of the SDK's listener interfaces: a listener derives from the base and
// overrides only the events it acts on. They live on the agent's side because the interface
// declarations are the SDK's own (a vendor build takes the vendor's headers in their place).
// One base per interface, each operation in the interface's order; they stay in one header
// like the interfaces they follow.

#include "kuvsdk/kuvsdk.h"

class AuthServiceEventBase : public KUVSDK::IAuthServiceEvent
{
public:
    void onAuthResult(int) override {}
    void onLoginStatus(int) override {}
    void onSessionEnded() override {}
    void onCredentialExpired() override {}
};

class MeetingServiceEventBase : public KUVSDK::IMeetingServiceEvent
{
public:
    void onMeetingStatusChanged(int, int) override {}
    void onNetworkQualityWarning(int) override {}
    void onMeetingNotice(int, int, int) override {}
    void onHostChanged(unsigned int) override {}
    void onMeetingTopicChanged(const wchar_t*) override {}
};

class MeetingParticipantsCtrlEventBase : public KUVSDK::IMeetingParticipantsCtrlEvent
{
public:
    void onUserJoin(unsigned int) override {}
    void onUserLeft(unsigned int) override {}
    void onHostUserChanged(unsigned int) override {}
    void onUserNameChanged(unsigned int, const wchar_t*) override {}
    void onHandStatusChanged(unsigned int, bool) override {}
    void onCoHostChanged(unsigned int, bool) override {}
};

class MeetingShareCtrlEventBase : public KUVSDK::IMeetingShareCtrlEvent
{
public:
    void onSharingStatus(int, unsigned int) override {}
    void onShareLockChanged(int) override {}
    void onShareContentChanged(unsigned int) override {}
    void onShareFailed(int) override {}
};

class NetworkConnectionHandlerBase : public KUVSDK::INetworkConnectionHandler
{
public:
    void onNetworkConnected() override {}
    void onNetworkDisconnected(int) override {}
    void onProxyRequired(int) override {}
};

class CustomizedVideoContainerEventBase : public KUVSDK::ICustomizedVideoContainerEvent
{
public:
    void onRenderUserChanged(KUVSDK::IVideoRenderElement*, unsigned int) override {}
    void onRenderContentChanged(KUVSDK::IVideoRenderElement*, int) override {}
    void onContainerWindowMessage(KUVSDK::WindowHandle, unsigned int, unsigned int, int) override {}
    void onContainerDestroyed(KUVSDK::ICustomizedVideoContainer*) override {}
    void onSubscribeFailed(KUVSDK::IVideoRenderElement*, unsigned int, int) override {}
};

class TestVideoDeviceHelperEventBase : public KUVSDK::ITestVideoDeviceHelperEvent
{
public:
    void onNoCameraFound() override {}
    void onCameraBusy() override {}
    void onPreviewWindowMissing() override {}
};

class VideoSettingContextEventBase : public KUVSDK::IVideoSettingContextEvent
{
public:
    void onCameraListChanged(int) override {}
};

class TestAudioDeviceHelperEventBase : public KUVSDK::ITestAudioDeviceHelperEvent
{
public:
    void onVolumeLevels(unsigned int, unsigned int) override {}
    void onAudioDeviceMissing(int) override {}
    void onAudioTestStatus(int, int) override {}
    void onAudioDeviceSelectionNeeded() override {}
};

class AudioSettingContextEventBase : public KUVSDK::IAudioSettingContextEvent
{
public:
    void onMicListChanged(int) override {}
    void onSpeakerListChanged(int) override {}
};

class IMMessageEventBase : public KUVSDK::IKUVIMMassgeEvent
{
public:
    void onMessageReceived(const wchar_t*, const wchar_t*) override {}
    void onMessageSent(int, int) override {}
    void onMessagingConnected() override {}
    void onMessagingDisconnected(int) override {}
    void onContactOnline(const wchar_t*) override {}
    void onContactOffline(const wchar_t*) override {}
    void onUnreadCountChanged(int) override {}
};
