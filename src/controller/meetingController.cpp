/*
 * Runs a meeting on the status changes of the join flow: joining subscribes to the participants
 * and sets up the UI manager, in progress opens the media and builds the windows, and
 * reconnecting, failing or ending takes all of this down. In between, the roster says who belongs
 * in which window, the two rows show or hide them, and the outcome goes to the sink as reports. A
 * report sent through sendSettling also starts a timer, whose end re-places the windows and raises
 * the controller's window. The roster is not reset, so the next meeting starts from the same slots
 * and pop-up users.
 */
#include "controller/meetingController.h"

#include "commands.h"
#include "common/log.h"
#include "common/windowHelpers.h"
#include "controller/shareController.h"
#include "fieldReader.h"
#include "form/shareDialog.h"
#include "form/videoDialog.h"
#include "reports.h"
#include "sdk/resultCodes.h"

#include <QGuiApplication>
#include <QJsonValue>
#include <QStringList>
#include <QTimerEvent>

#include <string>
#include <vector>

namespace {

// Each report starts its own timer and none is restarted, so three reports in a row give three
// relayouts, each about 2 s after its report.
const int settleMs = 2000;
// Requested media states of "mediaController" and its report.
const int mediaOn = 1;
const int mediaOff = 2;
// Meeting service: leave only the local user, or end the meeting for everybody.
const int leaveOnly = 0;
const int endForAll = 1;

QString phoneField(const QJsonValue& element)
{
    return FieldReader(element.toObject()).text(command::field::phone);
}

} // namespace

MeetingController::MeetingController(ReportSink& sink, SDKInterfaceWrap* holder, int joinWatchMs)
    : joinFlow(holder), sink(sink), holder(holder), joinWatchMs(joinWatchMs)
{
    joinFlow.SetUIEvent(this);
}

MeetingController::~MeetingController()
{
    // The flow has held a pointer to this object since the constructor; it is taken back first, so
    // that no status can start _enter or _reset during the teardown.
    joinFlow.SetUIEvent(nullptr);
    // The SDK must not call a controller that is gone, nor keep drawing into its windows.
    participantsListener.clear();
    _deleteSlotWindows();
    _deletePopWindows();
}

int MeetingController::joinMeeting(const JoinMeetingInfo& info)
{
    // The service is fetched once and kept for later joins. A failed fetch leaves the pointer
    // null, so the next join asks again.
    if (!meetingService) {
        meetingService = holder->GetMeetingService();
        if (!meetingService) {
            return resultCode::controllerServiceMissing;
        }
    }
    // Set before Join, because isMyself and _addUser compare participants with it as soon as they
    // arrive.
    myPhone = info.phone;
    // The pointers from c_str() point into these two strings, so they are named locals that last
    // beyond Join; a temporary would leave meetingId dangling during the call.
    const std::wstring number = info.meetingNum.toStdWString();
    const std::wstring meetingId = info.meetingId.toStdWString();
    joinParam.meetingNumber = meetingNumberFromText(number.c_str());
    joinParam.meetingId = meetingId.c_str();
    joinParam.videoOff = info.isVideoOff;
    joinParam.audioOff = info.isAudioOff;
    const int code = joinFlow.Join(&joinParam);
    // The text lives only for the call.
    joinParam.meetingId = nullptr;
    return code;
}

// Nothing is torn down here: the windows go when onJoinFlowStatus receives a status that leads to
// _reset.
void MeetingController::leaveMeeting(const QByteArray& leaveType)
{
    if (!meetingService) {
        return;
    }
    if (leaveType == command::leave::leaveMeeting.data()) {
        meetingService->Leave(leaveOnly);
    } else if (leaveType == command::leave::endMeeting.data()) {
        meetingService->Leave(endForAll);
    }
}

// The report starts from the requested values, and a failed SDK call flips its own value: audio 1
// with a non-zero code from UnMuteAudio is reported as 2. A request that matches the current state
// makes no call and is reported as requested. While either media controller is missing, nothing is
// changed and no report is sent.
void MeetingController::mediaControl(const QJsonObject& json)
{
    const FieldReader fields(json);
    int audio = fields.toInt(command::field::audio);
    int video = fields.toInt(command::field::video);
    if (!audioCtrl || !videoCtrl) {
        return;
    }
    // Without the local user's record the current states are unknown: both requests apply.
    int currentAudio = 0;
    int currentVideo = 0;
    KUVSDK::IUserInfo* me = participantsCtrl ? participantsCtrl->GetUserByUserId(myUserId) : nullptr;
    if (me) {
        currentAudio = me->IsAudioMuted() ? mediaOff : mediaOn;
        currentVideo = me->IsVideoOn() ? mediaOn : mediaOff;
    }
    if (audio == mediaOn && currentAudio != mediaOn) {
        const int code = audioCtrl->UnMuteAudio(myUserId);
        if (code != 0) {
            audio = mediaOff;
            writeLog(logInfo, "[INFO][%s(%d)] UnMuteAudio Error: %d", fileNameOf(__FILE__), __LINE__, code);
        }
    } else if (audio == mediaOff && currentAudio != mediaOff) {
        const int code = audioCtrl->MuteAudio(myUserId, true);
        if (code != 0) {
            audio = mediaOn;
            writeLog(logInfo, "[INFO][%s(%d)] MuteAudio Error: %d", fileNameOf(__FILE__), __LINE__, code);
        }
    }
    if (video == mediaOn && currentVideo != mediaOn) {
        const int code = videoCtrl->StartVideo();
        if (code != 0) {
            video = mediaOff;
            writeLog(logInfo, "[INFO][%s(%d)] UnmuteVideo Error: %d", fileNameOf(__FILE__), __LINE__, code);
        }
    } else if (video == mediaOff && currentVideo != mediaOff) {
        const int code = videoCtrl->StopVideo();
        if (code != 0) {
            video = mediaOn;
            writeLog(logInfo, "[INFO][%s(%d)] MuteVideo Error: %d", fileNameOf(__FILE__), __LINE__, code);
        }
    }
    sink.sendMsg(report::mediaStatus(audio, video));
}

void MeetingController::relayoutWindows()
{
    // A burst of moves is answered with one relayout once the burst has been read, at the
    // outer window's place then: one per move would hold the agent for seconds.
    if (relayoutPending) {
        return;
    }
    relayoutPending = true;
    // With this object as the context, Qt drops the queued call if the controller is destroyed
    // before it runs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the relayout, so that a move arriving while it runs queues another
            // one instead of being swallowed.
            relayoutPending = false;
            relayoutNow();
        },
        Qt::QueuedConnection);
}

void MeetingController::relayoutNow()
{
    // One look at the controller's window, every placement sent at once and one raise: window
    // by window, each would cost its own round trips to the window system.
    kuvos::Rect outer;
    const bool found = outerWindowRect(outerWndName, &outer);
    ShareDialog* share = shareController ? shareController->dialog() : nullptr;
    std::vector<std::pair<kuvos::WindowHandle, QRect>> placements;
    // The share dialog, if there is one, takes entry 0 and the video windows follow in the order
    // of moved. The code after placeMoving finds each rectangle by this order.
    if (share && found) {
        placements.emplace_back(share->nativeHandle(), ShareDialog::placement(outer));
    }
    std::vector<VideoDialog*> moved = slotWindows.visibleWindows();
    const std::vector<VideoDialog*> popUps = popWindows.visibleWindows();
    moved.insert(moved.end(), popUps.begin(), popUps.end());
    if (found) {
        for (VideoDialog* window : moved) {
            placements.emplace_back(window->nativeHandle(), window->placement(outer, false));
        }
    }
    placeMoving(placements);
    // The pictures follow their windows.
    if (share) {
        if (found) {
            // The dialog's own rectangle: share and found together put it in first, so the list is
            // not empty here.
            share->placedAt(placements.front().second);
        } else {
            share->resizeShare();
        }
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
        if (found) {
            // With a share dialog and two visible windows the list is dialog, first, second, so
            // moved[0] takes entry 1; without a dialog it takes entry 0.
            moved[i]->placedAt(placements[i + (share ? 1 : 0)].second);
        } else {
            moved[i]->resizeVideo();
        }
    }
    raiseOuterWindow(outerWndName);
}

int MeetingController::shareControl(int status, int index)
{
    return shareController ? shareController->shareControl(status, index) : resultCode::noShareController;
}

bool MeetingController::isShareDisplayGone() const
{
    return shareController && shareController->isShareDisplayGone();
}

bool MeetingController::shareRunning() const
{
    return shareController && shareController->isSharing();
}

// Hiding the dialog shows and reports the pop-up users, including those that setPopUsers and
// addPopUser only noted during the share, before the dialog's own report goes out. The settle
// timer is started here as well, since that report is sent directly and there may be no pop-up
// users to report.
void MeetingController::reportShareDialog(unsigned int userId, bool shown)
{
    startTimer(settleMs, Qt::CoarseTimer);
    const QJsonObject dialog = report::showShareDlg(shown, phoneOf(userId));
    if (!shown) {
        reportAllPopUsers();
    }
    sink.sendMsg(dialog);
}

bool MeetingController::isMyself(unsigned int userId)
{
    // Compares phones, not user ids, so any participant whose name carries the local phone counts
    // as the local user. An unknown participant has an empty phone, which matches only while
    // myPhone is empty too.
    return phoneOf(userId) == myPhone;
}

void MeetingController::onJoinFlowStatus(int status, int iResult)
{
    sink.onMeetingStatus(static_cast<KUVSDK::MeetingStatus>(status), iResult);
    // Any status ends the wait. This comes before the switch because _prepare arms the watch again
    // for a joining status. The timer itself runs on and finds the flag cleared.
    joinWatchArmed = false;
    switch (status) {
    case KUVSDK::MeetingJoining:
        _prepare();
        break;
    case KUVSDK::MeetingInProgress:
        _enter();
        break;
    case KUVSDK::MeetingReconnecting:
    case KUVSDK::MeetingFailed:
    case KUVSDK::MeetingEnded:
        _reset();
        break;
    default:
        break;
    }
}

void MeetingController::onUserJoin(unsigned int userId)
{
    writeLog(logInfo, "[INFO][%s(%d)] onUserJoin %d", fileNameOf(__FILE__), __LINE__,
             static_cast<int>(userId));
    if (customMode) {
        _addUser(userId);
    }
}

void MeetingController::onUserLeft(unsigned int userId)
{
    writeLog(logInfo, "[INFO][%s(%d)] onUserLeft %d", fileNameOf(__FILE__), __LINE__,
             static_cast<int>(userId));
    if (customMode) {
        if (shareController) {
            shareController->onUserLeft(userId);
        }
        _removeUser(userId);
    }
}

void MeetingController::timerEvent(QTimerEvent* event)
{
    writeLog(logInfo, "[INFO][%s(%d)] timeEvent", fileNameOf(__FILE__), __LINE__);
    const int id = event->timerId();
    // Qt timers repeat until they are killed; this makes each of them fire once.
    killTimer(id);
    if (id == joinWatchTimerId) {
        // Qt gives a freed id to the next timer: kept, it would take every later settle timer
        // for the watch.
        joinWatchTimerId = 0;
        // The joining status was followed by no other within the limit.
        if (joinWatchArmed) {
            // Goes to the sink alone, not through onJoinFlowStatus, so what _prepare set up stays
            // in place and a late in-progress status can still enter the meeting.
            sink.onMeetingStatus(KUVSDK::MeetingFailed, 1);
        }
    } else {
        // Any id but the watch's is taken for a settle timer, so another kind of timer on this
        // object would need its own branch.
        relayoutNow();
        raiseOuterWindow(outerWndName);
    }
}

void MeetingController::_prepare()
{
    if (!customMode) {
        return;
    }
    // A joining status again while the watch runs starts it afresh.
    if (joinWatchTimerId != 0) {
        killTimer(joinWatchTimerId);
    }
    joinWatchTimerId = startTimer(joinWatchMs, Qt::CoarseTimer);
    joinWatchArmed = true;
    participantsCtrl = meetingService->GetParticipantsController();
    // The cast picks the participants base of this multiply derived object, whose address can
    // differ from that of the object itself.
    participantsListener.listen(participantsCtrl, static_cast<KUVSDK::IMeetingParticipantsCtrlEvent*>(this));
    if (!uiMgr) {
        const int code = KUV_CreateCustomizedUIMgr(&uiMgr);
        if (code != 0) {
            reportError(code, QStringLiteral("获取自定义ui管理失败"),
                        QStringLiteral("KUV_CreateCustomizedUIMgr"));
        }
    }
    // A failure is only logged and the join goes on. A manager still held from an earlier joining
    // status is initialised again rather than created anew.
    if (!uiMgr || uiMgr->Init() != 0) {
        writeLog(logError, "[ERROR][%s(%d)] 初如化CustomUIMgr失败", fileNameOf(__FILE__), __LINE__);
    }
}

void MeetingController::_enter()
{
    if (!customMode) {
        return;
    }
    audioCtrl = meetingService->GetAudioController();
    videoCtrl = holder->GetVideoController();
    shareController = std::make_shared<ShareController>(this);
    // The manager made in _prepare is shared by the share controller and both window rows, which
    // is why _reset lets go of all three before destroying it.
    shareController->setup(uiMgr, meetingService, outerWndName);
    _openOwnMedia();
    _createPopWindows();
    _createSlotWindows();
    // The windows must exist by now: both reports show the users in them and state whether that
    // worked.
    reportAllPopUsers();
    reportShowUsers();
}

// Undoes _enter and _prepare, and also runs for a join that fails before _enter. It leaves
// meetingService, the roster, myPhone and myUserId as they are.
void MeetingController::_reset()
{
    writeLog(logInfo, "[INFO][%s(%d)] _reset", fileNameOf(__FILE__), __LINE__);
    // From here on shareRunning is false and shareControl answers with noShareController.
    shareController.reset();
    videoCtrl = nullptr;
    audioCtrl = nullptr;
    participantsListener.clear();
    participantsCtrl = nullptr;
    // The windows release their containers and elements while the UI manager that made them
    // still exists; after it has gone they would be stale.
    _deleteSlotWindows();
    _deletePopWindows();
    if (uiMgr) {
        uiMgr->DestroyAllVideoContainers();
        uiMgr->DestroyAllShareRenders();
        KUV_DestroyCustomizedUIMgr(uiMgr);
        uiMgr = nullptr;
    }
    // The window system may hold the deleted windows' destruction back until it has something
    // else to do (on X11 until the next event arrives), which in a quiet agent can be never:
    // they must be gone from the desktop when the meeting is over.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // Skipped under a plain QCoreApplication, where there is no window system to wait for.
        QGuiApplication::sync();
    }
}

void MeetingController::_openOwnMedia()
{
    // Called from both _enter and _addUser, because the local user may arrive before or after the
    // media controllers are there. The call that comes too early returns here, and the later one
    // does the work.
    if (!myUserId || !audioCtrl || !videoCtrl || !participantsCtrl) {
        return;
    }
    KUVSDK::IUserInfo* me = participantsCtrl->GetUserByUserId(myUserId);
    if (!me) {
        return;
    }
    if (me->IsAudioMuted()) {
        audioCtrl->UnMuteAudio(myUserId);
    }
    if (!me->IsVideoOn()) {
        videoCtrl->StartVideo();
    }
}

void MeetingController::reportError(int code, const QString& message, const QString& function)
{
    sink.sendMsg(report::errInfo(code, message, function));
}

void MeetingController::sendSettling(const QJsonObject& report)
{
    startTimer(settleMs, Qt::CoarseTimer);
    sink.sendMsg(report);
}

// --- Roster and pop-up users -----------------------------------------------------------------

namespace {

// An element that is not a JSON object is read as an empty object, not dropped, so the phones
// after it keep their positions in the list.
QStringList phonesOf(const QJsonArray& list)
{
    QStringList phones;
    for (const QJsonValue& element : list) {
        phones.append(phoneField(element));
    }
    return phones;
}

} // namespace

void MeetingController::setShowUsers(const MsgInfo& msg)
{
    roster.assignSlots(phonesOf(msg.dataList));
    reportShowUsers();
}

// Brings the slot windows in line with the roster while it builds the report. With only slots 0
// and 2 assigned, the report has two entries and every other slot is hidden. An assigned user who
// is not in the meeting still gets an entry, marked as not shown. With no assignment at all, no
// window is touched and nothing is sent.
void MeetingController::reportShowUsers()
{
    const QMap<int, QString> assigned = roster.slotAssignment();
    if (assigned.isEmpty()) {
        return;
    }
    QJsonArray entries;
    for (int slot = 0; slot < Roster::slotCount; ++slot) {
        const auto it = assigned.constFind(slot);
        if (it == assigned.constEnd()) {
            hideSlot(slot);
        } else {
            entries.append(report::userEntry(it.value(), slot, showUserInSlot(it.value(), slot)));
        }
    }
    sendSettling(report::showUsers(entries));
}

void MeetingController::setPopUsers(const MsgInfo& msg)
{
    // Done before the list is replaced, so that users missing from the new list do not stay on
    // screen.
    hideAllPopWindows();
    roster.setPopUsers(phonesOf(msg.dataList));
    // During a share the new list is only stored; reportShareDialog shows it once the share dialog
    // is hidden.
    if (!shareRunning()) {
        reportAllPopUsers();
    }
}

void MeetingController::reportAllPopUsers()
{
    const QStringList phones = roster.popUsers();
    if (phones.isEmpty()) {
        return;
    }
    QJsonArray entries;
    for (const QString& phone : phones) {
        entries.append(popEntry(phone));
    }
    sendSettling(report::popUsers(entries));
}

void MeetingController::addPopUser(const MsgInfo& msg)
{
    const QString phone = FieldReader(msg.data).text(command::field::phone);
    if (!roster.addPopUser(phone)) {
        return;
    }
    if (!shareRunning()) {
        sendSettling(report::popUsers(QJsonArray{popEntry(phone)}));
    }
}

void MeetingController::removePopUser(const MsgInfo& msg)
{
    const QString phone = FieldReader(msg.data).text(command::field::phone);
    if (!roster.removePopUser(phone)) {
        return;
    }
    // A phone that had no window to hide leaves the list without a report.
    if (hidePopUser(phone)) {
        reportPopHidden(phone);
    }
}

// Building the entry is what shows the user, so it must be called once per report. The pair is
// (shown, index): a user who is not in the meeting gives (false, -1), hence an entry with index
// -1.
QJsonObject MeetingController::popEntry(const QString& phone)
{
    const std::pair<bool, int> shown = showPopUser(phone);
    return report::userEntry(phone, shown.second, shown.first);
}

void MeetingController::reportPopHidden(const QString& phone)
{
    sendSettling(report::popUsers(QJsonArray{report::removedUserEntry(phone)}));
}

void MeetingController::_addUser(unsigned int userId)
{
    KUVSDK::IUserInfo* user = participantsCtrl ? participantsCtrl->GetUserByUserId(userId) : nullptr;
    if (!user) {
        return;
    }
    const QString phone = phoneOf(userId);
    const bool myself = user->IsMySelf();
    if (Roster::isOtherDevice(phone, myself, myPhone)) {
        return;
    }
    if (myself) {
        // Must be set first, since _openOwnMedia returns at once while the id is 0.
        myUserId = userId;
        _openOwnMedia();
    }
    writeLog(logInfo, "[INFO][%s(%d)] _addUser %d %s", fileNameOf(__FILE__), __LINE__,
             static_cast<int>(userId), phone.toUtf8().constData());
    // Has to precede the two steps below: showUserInSlot and showPopUser look the user id up in
    // the roster and give up when it is 0.
    roster.arrive(phone, userId);
    const int slot = roster.slotOf(phone);
    if (slot != -1 && showUserInSlot(phone, slot)) {
        sendSettling(report::showUser(phone, slot, true));
    }
    if (roster.isPopUser(phone)) {
        sendSettling(report::popUsers(QJsonArray{popEntry(phone)}));
    }
}

void MeetingController::_removeUser(unsigned int userId)
{
    // The phone comes from the roster's record, so it does not depend on the SDK still knowing a
    // participant who has left.
    const QString phone = roster.leave(userId);
    const int slot = roster.slotOf(phone);
    // Leaving empties the window but keeps the assignment: the slot is still found here, and
    // _addUser shows the user in it again on return.
    if (slot != -1) {
        hideSlot(slot);
        sendSettling(report::showUser(phone, slot, false));
    }
    if (roster.isPopUser(phone) && hidePopUser(phone)) {
        reportPopHidden(phone);
    }
}

// Empty when there is no participants controller, no such user or no name, so after _reset it is
// empty for everybody.
QString MeetingController::phoneOf(unsigned int userId)
{
    KUVSDK::IUserInfo* user = participantsCtrl ? participantsCtrl->GetUserByUserId(userId) : nullptr;
    const wchar_t* name = user ? user->GetUserName() : nullptr;
    return name ? Roster::phoneOf(QString::fromWCharArray(name)) : QString();
}

// --- Windows ---------------------------------------------------------------------------------

void MeetingController::_createPopWindows()
{
    for (const int code : popWindows.create(outerWndName, uiMgr)) {
        reportError(code, QStringLiteral("创建摄像头容器失败"), QStringLiteral("showVideo"));
    }
}

void MeetingController::_createSlotWindows()
{
    // Each returned code becomes one error report, and entering the meeting goes on regardless.
    for (const int code : slotWindows.create(outerWndName, uiMgr)) {
        reportError(code, QStringLiteral("创建摄像头容器失败"), QStringLiteral("createVideo"));
    }
}

bool MeetingController::showUserInSlot(const QString& phone, int index)
{
    const unsigned int userId = roster.userIdOf(phone);
    // The id is 0 for a user the roster does not know as present. The slot stays assigned, and
    // _addUser fills it on arrival.
    if (userId == 0) {
        return false;
    }
    const VideoRow::Shown shown = slotWindows.showAt(index, userId);
    if (shown.code != 0) {
        reportError(shown.code, QStringLiteral("显示摄像头失败"), QStringLiteral("showVideo"));
    }
    // A non-zero code is reported above but does not decide the answer; that is left to shown().
    return shown.shown();
}

void MeetingController::hideSlot(int index)
{
    slotWindows.hideAt(index);
}

std::pair<bool, int> MeetingController::showPopUser(const QString& phone)
{
    const unsigned int userId = roster.userIdOf(phone);
    if (userId == 0) {
        return {false, -1};
    }
    const VideoRow::Shown shown = popWindows.showPhone(phone, userId);
    if (shown.code != 0) {
        reportError(shown.code, QStringLiteral("显示摄像头失败"), QStringLiteral("showVideo"));
    }
    return {shown.shown(), shown.index};
}

bool MeetingController::hidePopUser(const QString& phone)
{
    return popWindows.hidePhone(phone);
}

void MeetingController::hideAllPopWindows()
{
    popWindows.hideAll();
}

void MeetingController::_deleteSlotWindows()
{
    // Runs in _reset and again in the destructor, so destroy has to accept a row that was already
    // destroyed or never created.
    slotWindows.destroy();
}

void MeetingController::_deletePopWindows()
{
    popWindows.destroy();
}
