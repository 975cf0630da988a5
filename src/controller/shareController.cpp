/*
 * Starts and stops the share of a local monitor and shows another participant's share in a dialog.
 * setup comes first: it makes the dialog that the handling of statuses and departures relies on,
 * and registers for the SDK's statuses. startShare and stopShare set sharing from the SDK's return
 * code, while selfSharing changes only in onSharingStatus and showRemoteShare. The two flags
 * together tell a local share from a remote one.
 */
#include "controller/shareController.h"

#include "common/log.h"
#include "controller/shareOwner.h"
#include "form/shareDialog.h"
#include "sdk/resultCodes.h"

#include "kuvos/windows.h"

#include <vector>

namespace {

// The monitors' device names, read anew each time: monitors come and go.
std::vector<std::wstring> monitorList()
{
    return kuvos::windows().monitorNames();
}

} // namespace

ShareController::ShareController(ShareOwner* owner) : owner(owner) {}

void ShareController::setup(KUVSDK::ICustomizedUIMgr* uiMgr, KUVSDK::IMeetingService* meetingService,
                            const QString& outerWndName)
{
    // Made before the early returns below, so the dialog exists even without a meeting service or
    // share controller.
    shareDialog = std::make_shared<ShareDialog>();
    shareDialog->setUp(uiMgr, outerWndName);
    if (!meetingService) {
        return;
    }
    auxController = meetingService->GetAuxController();
    shareCtrl = meetingService->GetShareController();
    if (!shareCtrl) {
        return;
    }
    shareListener.listen(shareCtrl, this);
    KUVSDK::IUserIdList* sharers = shareCtrl->GetSharingUserList();
    if (!sharers || sharers->GetCount() <= 0) {
        return;
    }
    // Only the first sharer counts, as the dialog shows one share at a time.
    const unsigned int first = sharers->GetItem(0);
    writeLog(logInfo, "[INFO][%s(%d)] init %d", fileNameOf(__FILE__), __LINE__, static_cast<int>(first));
    if (owner->isMyself(first)) {
        stopShare();
    } else {
        showRemoteShare(first);
    }
}

int ShareController::shareControl(int status, int index)
{
    return status == 0 ? stopShare() : startShare(index);
}

int ShareController::startShare(int index)
{
    if (!shareCtrl) {
        return resultCode::noShareController;
    }
    // Asked before the flags are looked at, so unavailable wins over remoteShareRuns and
    // alreadyShared.
    if (!shareCtrl->CanStartShare()) {
        writeLog(logInfo, "[INFO][%s(%d)] Can not StartShare", fileNameOf(__FILE__), __LINE__);
        return resultCode::unavailable;
    }
    if (sharing && !selfSharing) {
        return resultCode::remoteShareRuns;
    }
    // Changing monitors is a stop followed by a start: with monitor 0 shared, index 1 ends that
    // share first. If the stop fails, its code is returned and monitorIndex still names the old
    // monitor.
    if (selfSharing) {
        if (index == monitorIndex) {
            return resultCode::alreadyShared;
        }
        const int code = stopShare();
        if (code != 0) {
            return code;
        }
    }
    monitorIndex = index;
    if (auxController) {
        auxController->EnableComputerSound(true);
    }
    const std::vector<std::wstring> monitors = monitorList();
    // A negative position, taken as unsigned, is beyond every list.
    if (static_cast<unsigned int>(index) >= monitors.size()) {
        return resultCode::noSuchMonitor;
    }
    const std::wstring& name = monitors[static_cast<unsigned int>(index)];
    const int code = shareCtrl->StartMonitorShare(name.c_str());
    if (code == 0) {
        sharing = true;
    }
    // Kept for isShareDisplayGone, which needs the name because a position can pass to another
    // monitor when one is unplugged.
    monitorName = name;
    return code;
}

int ShareController::stopShare()
{
    if (!shareCtrl) {
        return resultCode::noShareController;
    }
    const int code = shareCtrl->StopShare();
    if (code == 0) {
        sharing = false;
    }
    return code;
}

bool ShareController::isShareDisplayGone()
{
    if (!sharing || !selfSharing) {
        return false;
    }
    for (const std::wstring& name : monitorList()) {
        if (name == monitorName) {
            return false;
        }
    }
    return true;
}

// A departure and ShareOtherEnded can both arrive for one share. With no new share in between, the
// second finds sharing false here or the dialog hidden there, so the hiding is reported once.
void ShareController::onUserLeft(unsigned int userid)
{
    if (!sharing || userid != sharerUserId) {
        return;
    }
    shareDialog->hideShare();
    owner->reportShareDialog(userid, false);
    sharing = false;
}

void ShareController::onSharingStatus(int status, unsigned int userid)
{
    writeLog(logInfo, "[INFO][%s(%d)] onSharingStatus status = %d, userid=%d", fileNameOf(__FILE__), __LINE__,
             status, static_cast<int>(userid));
    switch (status) {
    case KUVSDK::ShareSelfStarted:
        sharing = true;
        selfSharing = true;
        break;
    case KUVSDK::ShareSelfEnded:
        sharing = false;
        selfSharing = false;
        break;
    case KUVSDK::ShareOtherStarted:
    case KUVSDK::ShareOtherResumed:
        showRemoteShare(userid);
        break;
    case KUVSDK::ShareOtherEnded:
        // With the dialog hidden, sharing is left alone, since it may then stand for the local
        // share.
        if (shareDialog->isVisible()) {
            shareDialog->hideShare();
            owner->reportShareDialog(userid, false);
            sharing = false;
        }
        break;
    default:
        break;
    }
}

void ShareController::showRemoteShare(unsigned int userid)
{
    // The share on display stays: a further start or resume neither replaces the picture nor
    // changes sharerUserId.
    if (shareDialog->isVisible()) {
        return;
    }
    shareDialog->showShare(userid);
    owner->reportShareDialog(userid, true);
    sharing = true;
    selfSharing = false;
    sharerUserId = userid;
}
