#include "controller/meetingController.h"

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
#include <QMutexLocker>
#include <QTimerEvent>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

const int windowCount = 6;
const int settleMs = 2000;
// A phone is the start of the display name, at least this long.
const int phoneLength = 11;
// Requested media states of "mediaController" and its report.
const int mediaOn = 1;
const int mediaOff = 2;
// Meeting service: leave only the local user, or end the meeting for everybody.
const int leaveOnly = 0;
const int endForAll = 1;

QString phoneField(const QJsonValue& element)
{
    return FieldReader(element.toObject()).text(QStringLiteral("phone"));
}

} // namespace

MeetingController::MeetingController(SDKInterfaceWrap* holder, int joinWatchMs)
    : joinFlow(holder), holder(holder), joinWatchMs(joinWatchMs)
{
    joinFlow.SetUIEvent(this);
}

MeetingController::~MeetingController()
{
    joinFlow.SetUIEvent(nullptr);
    // The SDK must not call a controller that is gone, nor keep drawing into its windows.
    if (participantsCtrl) {
        participantsCtrl->SetEvent(nullptr);
    }
    _deleteSlotWindows();
    _deletePopWindows();
}

int MeetingController::joinMeeting(const JoinMeetingInfo& info)
{
    if (!meetingService) {
        meetingService = holder->GetMeetingService();
        if (!meetingService) {
            return resultCode::controllerServiceMissing;
        }
    }
    myPhone = info.phone;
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

void MeetingController::leaveMeeting(const QByteArray& leaveType)
{
    if (!meetingService) {
        return;
    }
    if (leaveType == "leaveMeeting") {
        meetingService->Leave(leaveOnly);
    } else if (leaveType == "endMeeting") {
        meetingService->Leave(endForAll);
    }
}

void MeetingController::mediaControl(const QJsonObject& json)
{
    const FieldReader fields(json);
    int audio = fields.toInt(QStringLiteral("audio"));
    int video = fields.toInt(QStringLiteral("video"));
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
    emit sendMsg(report::mediaStatus(audio, video));
}

void MeetingController::relayoutWindows()
{
    // A burst of moves is answered with one relayout once the burst has been read, at the
    // outer window's place then: one per move would hold the agent for seconds.
    if (relayoutPending) {
        return;
    }
    relayoutPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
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
    if (share && found) {
        placements.emplace_back(share->nativeHandle(), ShareDialog::placement(outer));
    }
    std::vector<VideoDialog*> moved;
    {
        QMutexLocker lock(&slotWindowsMutex);
        std::copy_if(slotWindows.begin(), slotWindows.end(), std::back_inserter(moved),
                     [](VideoDialog* window) { return window->isVisible(); });
    }
    {
        QMutexLocker lock(&popWindowsMutex);
        std::copy_if(popWindows.begin(), popWindows.end(), std::back_inserter(moved),
                     [](VideoDialog* window) { return window->isVisible(); });
    }
    if (found) {
        for (VideoDialog* window : moved) {
            placements.emplace_back(window->nativeHandle(), window->placement(outer, false));
        }
    }
    placeMoving(placements);
    // The pictures follow their windows.
    if (share) {
        if (found) {
            share->placedAt(placements.front().second);
        } else {
            share->resizeShare();
        }
    }
    for (std::size_t i = 0; i < moved.size(); ++i) {
        if (found) {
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

void MeetingController::reportShareDialog(unsigned int userId, bool shown)
{
    startTimer(settleMs, Qt::CoarseTimer);
    const QJsonObject dialog = report::showShareDlg(shown, phoneOf(userId));
    if (!shown) {
        reportAllPopUsers();
    }
    emit sendMsg(dialog);
}

bool MeetingController::isMyself(unsigned int userId)
{
    return phoneOf(userId) == myPhone;
}

void MeetingController::onJoinFlowStatus(int status, int iResult)
{
    emit meetingStatus(static_cast<KUVSDK::MeetingStatus>(status), iResult);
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

void MeetingController::onNetworkQualityWarning(int) {}

void MeetingController::onMeetingNotice(int, int, int) {}

void MeetingController::onHostChanged(unsigned int) {}

void MeetingController::onRenderUserChanged(KUVSDK::IVideoRenderElement*, unsigned int) {}

void MeetingController::onRenderContentChanged(KUVSDK::IVideoRenderElement*, int) {}

void MeetingController::onContainerWindowMessage(KUVSDK::WindowHandle, unsigned int, unsigned int, int) {}

void MeetingController::onContainerDestroyed(KUVSDK::ICustomizedVideoContainer*) {}

void MeetingController::onSubscribeFailed(KUVSDK::IVideoRenderElement*, unsigned int, int) {}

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

void MeetingController::onHostUserChanged(unsigned int) {}

void MeetingController::onUserNameChanged(unsigned int, const wchar_t*) {}

void MeetingController::onHandStatusChanged(unsigned int, bool) {}

void MeetingController::onCoHostChanged(unsigned int, bool) {}

void MeetingController::timerEvent(QTimerEvent* event)
{
    writeLog(logInfo, "[INFO][%s(%d)] timeEvent", fileNameOf(__FILE__), __LINE__);
    const int id = event->timerId();
    killTimer(id);
    if (id == joinWatchTimerId) {
        // Qt gives a freed id to the next timer: kept, it would take every later settle timer
        // for the watch.
        joinWatchTimerId = 0;
        // The joining status was followed by no other within the limit.
        if (joinWatchArmed) {
            emit meetingStatus(KUVSDK::MeetingFailed, 1);
        }
    } else {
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
    if (participantsCtrl) {
        participantsCtrl->SetEvent(this);
    }
    if (!uiMgr) {
        const int code = KUV_CreateCustomizedUIMgr(&uiMgr);
        if (code != 0) {
            reportError(code, QStringLiteral("获取自定义ui管理失败"),
                        QStringLiteral("KUV_CreateCustomizedUIMgr"));
        }
    }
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
    shareController->setup(uiMgr, meetingService, outerWndName);
    _openOwnMedia();
    _createPopWindows();
    _createSlotWindows();
    reportAllPopUsers();
    reportShowUsers();
}

void MeetingController::_reset()
{
    writeLog(logInfo, "[INFO][%s(%d)] _reset", fileNameOf(__FILE__), __LINE__);
    shareController.reset();
    videoCtrl = nullptr;
    audioCtrl = nullptr;
    if (participantsCtrl) {
        participantsCtrl->SetEvent(nullptr);
        participantsCtrl = nullptr;
    }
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
        QGuiApplication::sync();
    }
}

void MeetingController::_openOwnMedia()
{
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
    emit sendMsg(report::errInfo(code, message, function));
}

void MeetingController::sendSettling(const QJsonObject& report)
{
    startTimer(settleMs, Qt::CoarseTimer);
    emit sendMsg(report);
}

// --- Roster and pop-up users -----------------------------------------------------------------

void MeetingController::setShowUsers(const MsgInfo& msg)
{
    {
        QMutexLocker lock(&slotUsersMutex);
        const QMap<int, QString> previous = slotUsers;
        slotUsers.clear();
        QStringList newcomers;
        for (const QJsonValue& element : msg.dataList) {
            const QString phone = phoneField(element);
            const int slot = previous.key(phone, -1);
            if (slot != -1) {
                slotUsers.insert(slot, phone);
            } else {
                newcomers.append(phone);
            }
        }
        // Free slots are filled from the lowest, with the newcomers taken from the end.
        for (int slot = 0; slot < windowCount && !newcomers.isEmpty(); ++slot) {
            if (!slotUsers.contains(slot)) {
                slotUsers.insert(slot, newcomers.takeLast());
            }
        }
    }
    reportShowUsers();
}

void MeetingController::reportShowUsers()
{
    QJsonArray entries;
    {
        QMutexLocker lock(&slotUsersMutex);
        if (slotUsers.isEmpty()) {
            return;
        }
        for (int slot = 0; slot < windowCount; ++slot) {
            const auto it = slotUsers.constFind(slot);
            if (it == slotUsers.constEnd()) {
                hideSlot(slot);
            } else {
                entries.append(report::userEntry(it.value(), slot, showUserInSlot(it.value(), slot)));
            }
        }
    }
    sendSettling(report::showUsers(entries));
}

void MeetingController::setPopUsers(const MsgInfo& msg)
{
    hideAllPopWindows();
    {
        QMutexLocker lock(&popUserListMutex);
        popUserList.clear();
        for (const QJsonValue& element : msg.dataList) {
            popUserList.append(phoneField(element));
        }
    }
    if (!shareRunning()) {
        reportAllPopUsers();
    }
}

void MeetingController::reportAllPopUsers()
{
    QJsonArray entries;
    {
        QMutexLocker lock(&popUserListMutex);
        if (popUserList.isEmpty()) {
            return;
        }
        for (const QString& phone : qAsConst(popUserList)) {
            entries.append(popEntry(phone));
        }
    }
    sendSettling(report::popUsers(entries));
}

void MeetingController::addPopUser(const MsgInfo& msg)
{
    const QString phone = FieldReader(msg.data).text(QStringLiteral("phone"));
    {
        QMutexLocker lock(&popUserListMutex);
        if (popUserList.contains(phone)) {
            return;
        }
        popUserList.append(phone);
    }
    if (!shareRunning() && isPopUser(phone)) {
        sendSettling(report::popUsers(QJsonArray{popEntry(phone)}));
    }
}

void MeetingController::removePopUser(const MsgInfo& msg)
{
    const QString phone = FieldReader(msg.data).text(QStringLiteral("phone"));
    {
        QMutexLocker lock(&popUserListMutex);
        const int at = popUserList.indexOf(phone);
        if (at == -1) {
            return;
        }
        popUserList.removeAt(at);
    }
    if (hidePopUser(phone)) {
        reportPopHidden(phone);
    }
}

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
    // Another device signed in with the local user's phone is not shown.
    if (phone == myPhone && !myself) {
        return;
    }
    if (myself) {
        myUserId = userId;
        _openOwnMedia();
    }
    writeLog(logInfo, "[INFO][%s(%d)] _addUser %d %s", fileNameOf(__FILE__), __LINE__,
             static_cast<int>(userId), phone.toUtf8().constData());
    {
        QMutexLocker lock(&userIdsMutex);
        userIds.insert(phone, userId);
    }
    const int slot = slotOf(phone);
    if (slot != -1 && showUserInSlot(phone, slot)) {
        sendSettling(report::showUser(phone, slot, true));
    }
    if (isPopUser(phone)) {
        sendSettling(report::popUsers(QJsonArray{popEntry(phone)}));
    }
}

void MeetingController::_removeUser(unsigned int userId)
{
    QString phone;
    {
        QMutexLocker lock(&userIdsMutex);
        for (auto it = userIds.begin(); it != userIds.end(); ++it) {
            if (it.value() == userId) {
                phone = it.key();
                userIds.erase(it);
                break;
            }
        }
    }
    const int slot = slotOf(phone);
    if (slot != -1) {
        hideSlot(slot);
        sendSettling(report::showUser(phone, slot, false));
    }
    if (isPopUser(phone) && hidePopUser(phone)) {
        reportPopHidden(phone);
    }
}

unsigned int MeetingController::userIdOf(const QString& phone)
{
    QMutexLocker lock(&userIdsMutex);
    return userIds.value(phone, 0);
}

int MeetingController::slotOf(const QString& phone)
{
    QMutexLocker lock(&slotUsersMutex);
    return slotUsers.key(phone, -1);
}

QString MeetingController::phoneOf(unsigned int userId)
{
    KUVSDK::IUserInfo* user = participantsCtrl ? participantsCtrl->GetUserByUserId(userId) : nullptr;
    const wchar_t* name = user ? user->GetUserName() : nullptr;
    if (!name) {
        return QString();
    }
    const QString displayName = QString::fromWCharArray(name);
    return displayName.size() >= phoneLength ? displayName.left(phoneLength) : QString();
}

bool MeetingController::isPopUser(const QString& phone)
{
    QMutexLocker lock(&popUserListMutex);
    return popUserList.contains(phone);
}

// --- Windows ---------------------------------------------------------------------------------

void MeetingController::_createPopWindows()
{
    QMutexLocker lock(&popWindowsMutex);
    createWindows(popWindows, true);
}

void MeetingController::_createSlotWindows()
{
    QMutexLocker lock(&slotWindowsMutex);
    createWindows(slotWindows, false);
}

void MeetingController::createWindows(QList<VideoDialog*>& windows, bool popUp)
{
    // A second entry without an end in between keeps the windows it has: a second set would
    // pile up unplaced windows with the same titles and indexes.
    if (!windows.isEmpty()) {
        return;
    }
    for (int i = 0; i < windowCount; ++i) {
        VideoDialog* window = new VideoDialog(popUp);
        window->setOuterWndName(outerWndName);
        window->applyWindowFlags();
        window->show();
        window->setIndex(i);
        window->setWindowTitle(popUp ? QStringLiteral("p%1").arg(i) : QString::number(i));
        const int code = window->createContainer(uiMgr);
        if (code != 0) {
            reportError(code, QStringLiteral("创建摄像头容器失败"),
                        popUp ? QStringLiteral("showVideo") : QStringLiteral("createVideo"));
        }
        window->hide();
        windows.append(window);
    }
}

bool MeetingController::showUserInSlot(const QString& phone, int index)
{
    const unsigned int userId = userIdOf(phone);
    if (userId == 0) {
        return false;
    }
    QMutexLocker lock(&slotWindowsMutex);
    if (index < 0 || index >= slotWindows.size()) {
        return false;
    }
    VideoDialog* window = slotWindows.at(index);
    const int code = window->showUser(userId);
    if (code != 0) {
        reportError(code, QStringLiteral("显示摄像头失败"), QStringLiteral("showVideo"));
    }
    window->show();
    return true;
}

void MeetingController::hideSlot(int index)
{
    QMutexLocker lock(&slotWindowsMutex);
    if (index >= 0 && index < slotWindows.size() && slotWindows.at(index)->isVisible()) {
        slotWindows.at(index)->hide();
    }
}

std::pair<bool, int> MeetingController::showPopUser(const QString& phone)
{
    const unsigned int userId = userIdOf(phone);
    if (userId == 0) {
        return {false, -1};
    }
    QMutexLocker lock(&popWindowsMutex);
    for (VideoDialog* window : qAsConst(popWindows)) {
        if (window->hasPhone(phone) || !window->isVisible()) {
            window->setPhone(phone);
            const int code = window->showUser(userId);
            if (code != 0) {
                reportError(code, QStringLiteral("显示摄像头失败"), QStringLiteral("showVideo"));
            }
            window->show();
            return {true, window->getIndex()};
        }
    }
    return {false, -1};
}

bool MeetingController::hidePopUser(const QString& phone)
{
    QMutexLocker lock(&popWindowsMutex);
    for (VideoDialog* window : qAsConst(popWindows)) {
        if (window->hasPhone(phone) && window->isVisible()) {
            window->hide();
            return true;
        }
    }
    return false;
}

void MeetingController::hideAllPopWindows()
{
    QMutexLocker lock(&popWindowsMutex);
    for (VideoDialog* window : qAsConst(popWindows)) {
        window->hide();
    }
}

void MeetingController::_deleteSlotWindows()
{
    QMutexLocker lock(&slotWindowsMutex);
    qDeleteAll(slotWindows);
    slotWindows.clear();
}

void MeetingController::_deletePopWindows()
{
    QMutexLocker lock(&popWindowsMutex);
    qDeleteAll(popWindows);
    popWindows.clear();
}
