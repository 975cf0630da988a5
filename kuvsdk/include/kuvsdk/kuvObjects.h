#pragma once

// Objects handed out by the meeting SDK. They belong to the SDK: callers never delete them;
// services go back through their destroy entry points, containers and elements through their
// own Release operation. None declares a destructor, so every operation's position in the
// table is its position in the declaration. No name is overloaded (see kuvEvents.h).

#include "kuvsdk/kuvEvents.h"
#include "kuvsdk/kuvTypes.h"

namespace KUVSDK {

class IDeviceInfo
{
public:
    virtual const wchar_t* GetDeviceId() = 0;
    virtual const wchar_t* GetDeviceName() = 0;
    virtual bool IsSelectedDevice() = 0;
};

typedef IList<IDeviceInfo*> IDeviceList;
typedef IList<unsigned int> IUserIdList;

class IAuthService
{
public:
    virtual int SetEvent(IAuthServiceEvent* listener) = 0;
    virtual int Auth(const AuthParam* param) = 0;
    virtual int Login(const LoginParam* param) = 0;
    virtual int Logout() = 0;
    virtual int GetAuthResult() = 0;
    virtual int GetLoginStatus() = 0;
};

class IUserInfo
{
public:
    virtual unsigned int GetUserId() = 0;
    virtual int GetRole() = 0;
    virtual bool IsHost() = 0;
    virtual bool IsInWaitingRoom() = 0;
    virtual bool IsVideoOn() = 0;
    virtual bool IsAudioMuted() = 0;
    virtual bool IsTalking() = 0;
    virtual bool IsMySelf() = 0;
    virtual bool IsRaisingHand() = 0;
    virtual int GetAudioKind() = 0;
    virtual bool IsSharing() = 0;
    virtual const wchar_t* GetAvatarPath() = 0;
    virtual const wchar_t* GetUserName() = 0;
};

class IMeetingParticipantsController
{
public:
    virtual int SetEvent(IMeetingParticipantsCtrlEvent* listener) = 0;
    virtual IUserIdList* GetParticipantsList() = 0;
    virtual IUserInfo* GetUserByUserId(unsigned int userId) = 0;
    virtual IUserInfo* GetMySelfUser() = 0;
    virtual int RenameUser(unsigned int userId, const wchar_t* name) = 0;
    virtual int LowerAllHands() = 0;
};

class IMeetingAudioController
{
public:
    virtual int SetEvent(IMeetingAudioCtrlEvent* listener) = 0;
    virtual int JoinComputerAudio() = 0;
    virtual int LeaveComputerAudio() = 0;
    virtual int MuteAudio(unsigned int userId, bool allowSelfUnmute) = 0;
    virtual int UnMuteAudio(unsigned int userId) = 0;
    virtual int SetMuteOnEntry(bool mute) = 0;
    virtual bool IsMuteOnEntry() = 0;
};

class IMeetingVideoController
{
public:
    virtual int SetEvent(IMeetingVideoCtrlEvent* listener) = 0;
    virtual int StopVideo() = 0;
    virtual int StartVideo() = 0;
    virtual int SpotlightUser(unsigned int userId) = 0;
    virtual int ClearSpotlight() = 0;
    virtual bool IsMyVideoOn() = 0;
};

class IMeetingChatController
{
public:
    virtual int SetEvent(IMeetingChatCtrlEvent* listener) = 0;
    virtual int SendChatTo(unsigned int receiverId, const wchar_t* text) = 0;
    virtual int SetChatPermission(int permission) = 0;
    virtual int GetChatPermission() = 0;
};

class IMeetingShareController
{
public:
    virtual int SetEvent(IMeetingShareCtrlEvent* listener) = 0;
    virtual int StartWindowShare(WindowHandle window) = 0;
    virtual int StartMonitorShare(const wchar_t* monitorName) = 0;
    virtual int StartWhiteboardShare() = 0;
    virtual int StartPortionShare(Rect area) = 0;
    virtual int PauseShare() = 0;
    virtual int ResumeShare() = 0;
    virtual bool IsSharePaused() = 0;
    virtual int SetShareFrameRate(int framesPerSecond) = 0;
    virtual int GetShareFrameRate() = 0;
    virtual int StopShare() = 0;
    virtual int LockShare(bool locked) = 0;
    virtual bool IsShareLocked() = 0;
    virtual int EnableShareSound(bool enabled) = 0;
    virtual bool IsShareSoundEnabled() = 0;
    virtual int EnableOptimizeForVideo(bool enabled) = 0;
    virtual bool IsOptimizeForVideoEnabled() = 0;
    virtual bool IsSharingOut() = 0;
    virtual IUserIdList* GetSharingUserList() = 0;
    virtual int ShowSharingToolbar(bool shown) = 0;
    virtual int SetMultiShare(bool allowed) = 0;
    virtual bool IsMultiShare() = 0;
    virtual bool CanStartShare() = 0;
};

// Extra options for a local share, set before each start.
class IMeetingAuxController
{
public:
    virtual bool IsAuxAvailable() = 0;
    virtual int GetAuxOptions() = 0;
    virtual int EnableComputerSound(bool enabled) = 0;
    virtual bool IsComputerSoundEnabled() = 0;
};

class IMeetingService
{
public:
    virtual int SetEvent(IMeetingServiceEvent* listener) = 0;
    virtual int Join(const JoinParam* param) = 0;
    virtual int StartMeeting(const JoinParam* param) = 0;
    virtual int GetMeetingStatus() = 0;
    virtual int Leave(int kind) = 0;
    virtual int LockMeeting() = 0;
    virtual int UnlockMeeting() = 0;
    virtual bool IsMeetingLocked() = 0;
    virtual long long GetMeetingNumber() = 0;
    virtual const wchar_t* GetMeetingTopic() = 0;
    virtual IMeetingVideoController* GetVideoController() = 0;
    virtual IMeetingChatController* GetChatController() = 0;
    virtual unsigned int GetElapsedSeconds() = 0;
    virtual bool IsHostUser() = 0;
    virtual const wchar_t* GetMeetingPassword() = 0;
    virtual IMeetingAuxController* GetAuxController() = 0;
    virtual int SetMeetingTopic(const wchar_t* topic) = 0;
    virtual int GetConnectionQuality() = 0;
    virtual int SetMuteAllOnEntry(bool mute) = 0;
    virtual bool IsRecording() = 0;
    virtual IMeetingShareController* GetShareController() = 0;
    virtual IMeetingAudioController* GetAudioController() = 0;
    virtual const wchar_t* GetInviteLink() = 0;
    virtual int SetAllowRename(bool allowed) = 0;
    virtual bool IsRenameAllowed() = 0;
    virtual const wchar_t* GetMeetingId() = 0;
    virtual IMeetingParticipantsController* GetParticipantsController() = 0;
};

class INetworkConnectionHelper
{
public:
    virtual int RegisterNetworkConnectionHandler(INetworkConnectionHandler* handler) = 0;
    virtual int UnRegisterNetworkConnectionHandler() = 0;
    virtual int SetProxy(const wchar_t* proxy) = 0;
};

class ITestVideoDeviceHelper
{
public:
    virtual int SetEvent(ITestVideoDeviceHelperEvent* listener) = 0;
    virtual int SetVideoPreviewParentWnd(WindowHandle parent, Rect area) = 0;
    virtual int StartPreview(const wchar_t* deviceId) = 0;
    virtual int StopPreview() = 0;
    virtual int RotateCamera(unsigned int step) = 0;
};

class ITestAudioDeviceHelper
{
public:
    virtual int SetEvent(ITestAudioDeviceHelperEvent* listener) = 0;
    virtual int StartMicRecording(const wchar_t* deviceId) = 0;
    virtual int StopMicTest() = 0;
    virtual int PlayMicRecording() = 0;
    virtual int StartSpeakerTest(const wchar_t* deviceId) = 0;
    virtual int StopSpeakerTest() = 0;
    virtual int SetLevelReportInterval(unsigned int milliseconds) = 0;
};

class IAudioSettingContext
{
public:
    virtual IDeviceList* GetMicList() = 0;
    virtual int SelectMic(const wchar_t* deviceId, const wchar_t* deviceName) = 0;
    virtual IDeviceList* GetSpeakerList() = 0;
    virtual int SelectSpeaker(const wchar_t* deviceId, const wchar_t* deviceName) = 0;
    virtual int EnableAutoJoinAudio(bool enabled) = 0;
    virtual bool IsAutoJoinAudioEnabled() = 0;
    virtual int EnableAutoAdjustMic(bool enabled) = 0;
    virtual bool IsAutoAdjustMicEnabled() = 0;
    virtual int EnableStereo(bool enabled) = 0;
    virtual bool IsStereoEnabled() = 0;
    virtual int EnableOriginalSound(bool enabled) = 0;
    virtual bool IsOriginalSoundEnabled() = 0;
    virtual int EnablePushToTalk(bool enabled) = 0;
    virtual bool IsPushToTalkEnabled() = 0;
    virtual int EnableMuteMicOnJoin(bool enabled) = 0;
    virtual bool IsMuteMicOnJoinEnabled() = 0;
    virtual int EnableEchoCancellation(bool enabled) = 0;
    virtual bool IsEchoCancellationEnabled() = 0;
    virtual ITestAudioDeviceHelper* GetTestAudioDeviceHelper() = 0;
    virtual int SetMicVolume(float* volume) = 0;
    virtual int GetMicVolume(float* volume) = 0;
    virtual int SetSpeakerVolume(float* volume) = 0;
    virtual int GetSpeakerVolume(float* volume) = 0;
    virtual int SetEvent(IAudioSettingContextEvent* listener) = 0;
};

class IVideoSettingContext
{
public:
    virtual IDeviceList* GetCameraList() = 0;
    virtual int SelectCamera(const wchar_t* deviceId) = 0;
    virtual int EnableMirror(bool enabled) = 0;
    virtual bool IsMirrorEnabled() = 0;
    virtual int EnableHDVideo(bool enabled) = 0;
    virtual bool IsHDVideoEnabled() = 0;
    virtual int EnableSmoothing(bool enabled) = 0;
    virtual bool IsSmoothingEnabled() = 0;
    virtual int EnableHideNoVideoUsers(bool enabled) = 0;
    virtual bool IsHideNoVideoUsersEnabled() = 0;
    virtual int EnableNameLabels(bool enabled) = 0;
    virtual bool IsNameLabelsEnabled() = 0;
    virtual int EnableAutoStartVideo(bool enabled) = 0;
    virtual bool IsAutoStartVideoEnabled() = 0;
    virtual int EnableLowLightBoost(bool enabled) = 0;
    virtual bool IsLowLightBoostEnabled() = 0;
    virtual int SetFrameRate(int framesPerSecond) = 0;
    virtual int GetFrameRate() = 0;
    virtual int EnableBeautyFilter(bool enabled) = 0;
    virtual bool IsBeautyFilterEnabled() = 0;
    virtual int SetResolution(int height) = 0;
    virtual int GetResolution() = 0;
    virtual ITestVideoDeviceHelper* GetTestVideoDeviceHelper() = 0;
    virtual int SetEvent(IVideoSettingContextEvent* listener) = 0;
};

class ISettingService
{
public:
    virtual int GetLanguage() = 0;
    virtual int SetLanguage(int languageId) = 0;
    virtual const wchar_t* GetVersion() = 0;
    virtual IAudioSettingContext* GetAudioSettings() = 0;
    virtual IVideoSettingContext* GetVideoSettings() = 0;
    virtual const wchar_t* GetLogFolder() = 0;
};

// A place in a video container where one participant's video is drawn. The elements of kind
// VideoElementNormal are INormalVideoRenderElement; callers narrow them with dynamic_cast.
class IVideoRenderElement
{
public:
    virtual int GetElementKind() = 0;
    virtual Rect GetRect() = 0;
    virtual int SetRect(Rect area) = 0;
    virtual int Show() = 0;
    virtual int Hide() = 0;
    virtual bool IsShown() = 0;
    virtual int SetBackgroundColor(unsigned int rgb) = 0;
    virtual int ShowNameLabel(bool shown) = 0;
    virtual int Release(int flags) = 0;
};

class INormalVideoRenderElement : public IVideoRenderElement
{
public:
    virtual int Subscribe(unsigned int userId) = 0;
    virtual int Unsubscribe() = 0;
    virtual unsigned int GetSubscribedUserId() = 0;
};

class ICustomizedVideoContainer
{
public:
    virtual int SetEvent(ICustomizedVideoContainerEvent* listener) = 0;
    virtual int CreateVideoElement(IVideoRenderElement** element, int kind) = 0;
    virtual int DestroyVideoElement(IVideoRenderElement* element) = 0;
    virtual int DestroyAllVideoElements() = 0;
    virtual int Show() = 0;
    virtual int Hide() = 0;
    virtual int Resize(Rect area) = 0;
    virtual IList<IVideoRenderElement*>* GetVideoElementList() = 0;
    virtual int Release(int flags) = 0;
};

// Draws another participant's shared screen into a window of the caller's.
class IShareRenderElement
{
public:
    virtual WindowHandle GetWindow() = 0;
    virtual int Show() = 0;
    virtual int Hide() = 0;
    virtual int SetUserId(unsigned int userId) = 0;
    virtual unsigned int GetUserId() = 0;
    virtual int SetRect(Rect area) = 0;
    virtual int SetViewMode(int mode) = 0;
    virtual int Release(int flags) = 0;
};

class ICustomizedUIMgr
{
public:
    virtual int Init() = 0;
    virtual int GetContainerCount() = 0;
    virtual int CreateVideoContainer(ICustomizedVideoContainer** container, WindowHandle parent,
                                     Rect area) = 0;
    virtual int DestroyVideoContainer(ICustomizedVideoContainer* container) = 0;
    virtual int DestroyAllVideoContainers() = 0;
    virtual int CreateShareRender(IShareRenderElement** element, WindowHandle parent, Rect area) = 0;
    virtual int DestroyShareRender(IShareRenderElement* element) = 0;
    virtual int DestroyAllShareRenders() = 0;
};

} // namespace KUVSDK
