#pragma once

#include "controller/roster.h"
#include "controller/shareOwner.h"
#include "controller/videoRow.h"
#include "joinMeetingInfo.h"
#include "msgInfo.h"
#include "reportSink.h"
#include "sdk/joinMeetingFlow.h"
#include "sdk/sdkEventBases.h"
#include "sdk/sdkInterfaceWrap.h"
#include "sdk/sdkSubscription.h"

#include "kuvsdk/kuvsdk.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <utility>

class ShareController;

// Runs one meeting for the controller: joins through the join flow, forwards every status
// change, and in custom-interface mode builds the meeting's own presentation over the
// controller's window: the SDK's customized UI manager, a row of six slot windows (the roster)
// and a row of six pop-up windows (the pop-up users), and the local user's media.
//
// The rules of who is seen where are the roster's; the two rows of windows show and hide; this
// class runs the meeting's course between them and the SDK and reports what they return.
// Participants are named by their phone, the first 11 characters of their display name.
//
// Everything runs on the GUI thread. The five collections (slot map, pop-up list and user ids
// in the roster, the windows of each row) keep their mutexes with them, so that any reader
// sees each one whole; no operation holds two, so they need no order.
class MeetingController final : public QObject,
                                public CSDKJoinMeetingFlowUIEventBase,
                                public CustomizedVideoContainerEventBase,
                                public MeetingParticipantsCtrlEventBase,
                                public ShareOwner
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

    bool isMyself(unsigned int userId) override;
    // The share dialog was shown or hidden for this sharer; hiding it brings the pop-up users
    // back.
    void reportShareDialog(unsigned int userId, bool shown) override;

    // The join flow's status changes; its other events are not used.
    void onJoinFlowStatus(int status, int iResult) override;

    // Participants arriving and leaving; the other participant events are not used, and the
    // video container events, whose base does nothing, are never registered.
    void onUserJoin(unsigned int userId) override;
    void onUserLeft(unsigned int userId) override;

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
    QString phoneOf(unsigned int userId);

    // The windows, with the SDK's failures reported.
    void _createPopWindows();
    void _createSlotWindows();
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
    // Registered at joining, taken back at the end and when the controller goes: the SDK must
    // not call a controller that is gone.
    SdkSubscription<KUVSDK::IMeetingParticipantsController> participantsListener;
    KUVSDK::ICustomizedUIMgr* uiMgr = nullptr;
    KUVSDK::IMeetingAudioController* audioCtrl = nullptr;
    KUVSDK::IMeetingVideoController* videoCtrl = nullptr;
    std::shared_ptr<ShareController> shareController;
    // Kept from one meeting to the next; only the commands replace the slots and the list.
    Roster roster;
    VideoRow slotWindows{false};
    VideoRow popWindows{true};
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
