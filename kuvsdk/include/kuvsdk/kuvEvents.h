#pragma once

// Listener interfaces of the meeting SDK. Each is a list of pure operations without a
// destructor, so that the operation order alone fixes the layout. Overloaded names are avoided
// on purpose: some compilers group overloads in the table, which would move positions.
// The SDK calls every listener on the thread that runs the application's event loop, never
// inside the call that caused the event.

#include "kuvsdk/kuvTypes.h"

namespace KUVSDK {

class ICustomizedVideoContainer;
class IVideoRenderElement;

class IAuthServiceEvent
{
public:
    virtual void onAuthResult(int result) = 0;
    virtual void onLoginStatus(int status) = 0;
    // The account was signed in elsewhere or removed; the session is gone.
    virtual void onSessionEnded() = 0;
    virtual void onCredentialExpired() = 0;
};

class IMeetingServiceEvent
{
public:
    virtual void onMeetingStatusChanged(int status, int result) = 0;
    virtual void onNetworkQualityWarning(int level) = 0;
    virtual void onMeetingNotice(int kind, int value, int detail) = 0;
    virtual void onHostChanged(unsigned int userId) = 0;
    virtual void onMeetingTopicChanged(const wchar_t* topic) = 0;
};

class IMeetingAudioCtrlEvent
{
public:
    virtual void onUserAudioStatusChanged(unsigned int userId) = 0;
    virtual void onActiveSpeakerChanged(unsigned int userId) = 0;
};

class IMeetingVideoCtrlEvent
{
public:
    virtual void onUserVideoStatusChanged(unsigned int userId, int status) = 0;
    virtual void onSpotlightChanged(unsigned int userId, bool spotlighted) = 0;
    virtual void onActiveVideoUserChanged(unsigned int userId) = 0;
    virtual void onHostRequestedVideo(unsigned int userId) = 0;
    virtual void onVideoQualityChanged(int quality) = 0;
};

class IMeetingChatCtrlEvent
{
public:
    virtual void onChatMessage(unsigned int senderId, const wchar_t* text) = 0;
    virtual void onChatPermissionChanged(int permission) = 0;
};

class IMeetingParticipantsCtrlEvent
{
public:
    virtual void onUserJoin(unsigned int userId) = 0;
    virtual void onUserLeft(unsigned int userId) = 0;
    virtual void onHostUserChanged(unsigned int userId) = 0;
    virtual void onUserNameChanged(unsigned int userId, const wchar_t* name) = 0;
    virtual void onHandStatusChanged(unsigned int userId, bool raised) = 0;
    virtual void onCoHostChanged(unsigned int userId, bool isCoHost) = 0;
};

class IMeetingShareCtrlEvent
{
public:
    virtual void onSharingStatus(int status, unsigned int userId) = 0;
    virtual void onShareLockChanged(int locked) = 0;
    virtual void onShareContentChanged(unsigned int userId) = 0;
    virtual void onShareFailed(int reason) = 0;
};

class INetworkConnectionHandler
{
public:
    virtual void onNetworkConnected() = 0;
    virtual void onNetworkDisconnected(int reason) = 0;
    virtual void onProxyRequired(int kind) = 0;
};

class ICustomizedVideoContainerEvent
{
public:
    virtual void onRenderUserChanged(IVideoRenderElement* element, unsigned int userId) = 0;
    virtual void onRenderContentChanged(IVideoRenderElement* element, int content) = 0;
    virtual void onContainerWindowMessage(WindowHandle window, unsigned int message, unsigned int wParam,
                                          int lParam) = 0;
    virtual void onContainerDestroyed(ICustomizedVideoContainer* container) = 0;
    virtual void onSubscribeFailed(IVideoRenderElement* element, unsigned int userId, int error) = 0;
};

class ITestVideoDeviceHelperEvent
{
public:
    virtual void onNoCameraFound() = 0;
    virtual void onCameraBusy() = 0;
    virtual void onPreviewWindowMissing() = 0;
};

class IVideoSettingContextEvent
{
public:
    virtual void onCameraListChanged(int change) = 0;
};

class ITestAudioDeviceHelperEvent
{
public:
    virtual void onVolumeLevels(unsigned int micLevel, unsigned int speakerLevel) = 0;
    virtual void onAudioDeviceMissing(int kind) = 0;
    virtual void onAudioTestStatus(int kind, int status) = 0;
    virtual void onAudioDeviceSelectionNeeded() = 0;
};

class IAudioSettingContextEvent
{
public:
    virtual void onMicListChanged(int change) = 0;
    virtual void onSpeakerListChanged(int change) = 0;
};

// Instant messages between signed-in accounts.
class IKUVIMMassgeEvent
{
public:
    virtual void onMessageReceived(const wchar_t* from, const wchar_t* text) = 0;
    virtual void onMessageSent(int messageId, int result) = 0;
    virtual void onMessagingConnected() = 0;
    virtual void onMessagingDisconnected(int reason) = 0;
    virtual void onContactOnline(const wchar_t* contact) = 0;
    virtual void onContactOffline(const wchar_t* contact) = 0;
    virtual void onUnreadCountChanged(int count) = 0;
};

} // namespace KUVSDK
