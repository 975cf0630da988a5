#pragma once

#include "joinMeetingInfo.h"
#include "msgInfo.h"
#include "reportSink.h"
#include "sdk/joinMeetingFlow.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class ShareController;
class VideoDialog;

// Runs one meeting for the controller: joins through the join flow, forwards every status
// change, and in custom-interface mode builds the meeting's own presentation over the
// controller's window: the SDK's customized UI manager, a row of six slot windows (the roster)
// and a row of six pop-up windows (the pop-up users), and the local user's media.
//
// Participants are named by their phone, the first 11 characters of their display name.
//
// Everything runs on the GUI thread. Each of the five collections has its own mutex; when two
// are held together the slot map comes before the user ids and the slot windows, the pop-up
// list before the user ids and the pop-up windows, and the user ids are never held while
// another is taken.
class MeetingController final : public QObject,
                                public CSDKJoinMeetingForLoginUserFlowUIEvent,
                                public KUVSDK::ICustomizedVideoContainerEvent,
                                public KUVSDK::IMeetingParticipantsCtrlEvent
{
    Q_OBJECT

public:
    // Reports go to sink, which outlives the controller. A join stuck in the joining status
    // for joinWatchMs is reported as failed.
    explicit MeetingController(ReportSink& sink, SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance(),
                               int joinWatchMs = 60000);
    ~MeetingController() override;

    void setCustomMode(bool value) { customMode = value; }
    void setOuterWndName(const QString& title) { outerWndName = title; }

    // The join's immediate result: 0, the SDK's code, 7 when the flow has no meeting service,
    // -1 when the SDK gives no meeting service at all.
    int joinMeeting(const JoinMeetingInfo& info);
    // "leaveMeeting" leaves, "endMeeting" ends the meeting for everybody; anything else does
    // nothing.
    void leaveMeeting(const QByteArray& leaveType);
    // Turns the local audio and video on (1) or off (2) and reports what they now are.
    void mediaControl(const QJsonObject& json);
    // Re-places the visible windows over the controller's window after it moved, once the
    // commands read so far have been handled: a burst of calls gives one relayout.
    void relayoutWindows();

    // The roster and the pop-up users.
    void setShowUsers(const MsgInfo& msg);
    void setPopUsers(const MsgInfo& msg);
    void addPopUser(const MsgInfo& msg);
    void removePopUser(const MsgInfo& msg);

    // Screen sharing: 5 while no share controller runs in the meeting.
    int shareControl(int status, int index);
    bool isShareDisplayGone() const;

    bool isMyself(unsigned int userId);
    // The share dialog was shown or hidden for this sharer; hiding it brings the pop-up users
    // back.
    void reportShareDialog(unsigned int userId, bool shown);

    // The join flow's status changes.
    void onJoinFlowStatus(int status, int iResult) override;
    void onNetworkQualityWarning(int level) override;
    void onMeetingNotice(int kind, int value, int detail) override;
    void onHostChanged(unsigned int userId) override;

    // Video container events: never registered, nothing to do.
    void onRenderUserChanged(KUVSDK::IVideoRenderElement* element, unsigned int userId) override;
    void onRenderContentChanged(KUVSDK::IVideoRenderElement* element, int content) override;
    void onContainerWindowMessage(KUVSDK::WindowHandle window, unsigned int message, unsigned int wParam,
                                  int lParam) override;
    void onContainerDestroyed(KUVSDK::ICustomizedVideoContainer* container) override;
    void onSubscribeFailed(KUVSDK::IVideoRenderElement* element, unsigned int userId, int error) override;

    // Participants arriving and leaving.
    void onUserJoin(unsigned int userId) override;
    void onUserLeft(unsigned int userId) override;
    void onHostUserChanged(unsigned int userId) override;
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override;
    void onHandStatusChanged(unsigned int userId, bool raised) override;
    void onCoHostChanged(unsigned int userId, bool isCoHost) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // The meeting's course.
    void _prepare();
    void _enter();
    void _reset();
    void _openOwnMedia();
    void reportError(int code, const QString& message, const QString& function);
    // Every report that may change what is shown starts a settle timer: once the windows have
    // settled they are re-placed and the controller's window is raised above them.
    void sendSettling(const QJsonObject& report);
    // The relayout itself: the share dialog, then every visible slot and pop-up window.
    void relayoutNow();
    // Whether a share keeps the pop-up windows to itself.
    bool shareRunning() const;

    // Roster and pop-up users.
    void _addUser(unsigned int userId);
    void _removeUser(unsigned int userId);
    void reportShowUsers();
    void reportAllPopUsers();
    QJsonObject popEntry(const QString& phone);
    void reportPopHidden(const QString& phone);
    unsigned int userIdOf(const QString& phone);
    int slotOf(const QString& phone);
    QString phoneOf(unsigned int userId);
    bool isPopUser(const QString& phone);

    // The windows.
    void _createPopWindows();
    void _createSlotWindows();
    void createWindows(QList<VideoDialog*>& windows, bool popUp);
    bool showUserInSlot(const QString& phone, int index);
    void hideSlot(int index);
    std::pair<bool, int> showPopUser(const QString& phone);
    bool hidePopUser(const QString& phone);
    void hideAllPopWindows();
    void _deleteSlotWindows();
    void _deletePopWindows();

    CSDKJoinMeetingForLoginUserFlow joinFlow;
    KUVSDK::IMeetingService* meetingService = nullptr;
    KUVSDK::IMeetingParticipantsController* participantsCtrl = nullptr;
    KUVSDK::ICustomizedUIMgr* uiMgr = nullptr;
    KUVSDK::IMeetingAudioController* audioCtrl = nullptr;
    KUVSDK::IMeetingVideoController* videoCtrl = nullptr;
    std::shared_ptr<ShareController> shareController;
    QMutex slotUsersMutex;
    QMap<int, QString> slotUsers;
    QMutex popUserListMutex;
    QStringList popUserList;
    QMutex slotWindowsMutex;
    QList<VideoDialog*> slotWindows;
    QMutex popWindowsMutex;
    QList<VideoDialog*> popWindows;
    QMutex userIdsMutex;
    QMap<QString, unsigned int> userIds;
    KUVSDK::JoinParam joinParam;
    int joinWatchTimerId = 0; // 0: the watch does not run
    bool relayoutPending = false;
    bool joinWatchArmed = false;
    unsigned int myUserId = 0;
    QString myPhone;
    QString outerWndName;
    bool customMode = false;
    ReportSink& sink;
    SDKInterfaceWrap* holder;
    int joinWatchMs;

    Q_DISABLE_COPY(MeetingController)
};
