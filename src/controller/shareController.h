#pragma once

#include "sdk/sdkEventBases.h"
#include "sdk/sdkSubscription.h"

#include "kuvsdk/kuvsdk.h"

#include <QString>

#include <memory>
#include <string>

class ShareDialog;
class ShareOwner;

// The local screen share and the dialog that shows a remote participant's share. Monitors are
// named by their position in the desktop's list of display monitors. The SDK's share statuses
// say when the local share really started and ended and when another participant's share
// begins and ends; the dialog is shown for the latter. Everything runs on the GUI thread.
class ShareController final : public MeetingShareCtrlEventBase
{
public:
    explicit ShareController(ShareOwner* owner);

    // Creates the dialog over the outer window, takes the SDK's share objects and picks up a
    // share that already runs: the local user's is stopped, another participant's is shown.
    void setup(KUVSDK::ICustomizedUIMgr* uiMgr, KUVSDK::IMeetingService* meetingService,
               const QString& outerWndName);

    // Status 0 stops the local share, any other starts sharing the monitor at that position.
    // 0, or 5 without the SDK's share controller, 13 when the SDK allows no share now, 1000
    // while another participant shares, 1001 when that monitor is shared already, 1002 for no
    // monitor at the position, else the SDK's code.
    int shareControl(int status, int index);
    int startShare(int index);
    int stopShare();

    // Whether the local share runs on a monitor that is no longer there.
    bool isShareDisplayGone();
    // A share runs: the local one or another participant's shown in the dialog.
    bool isSharing() const { return sharing; }

    // The dialog, for the relayout, which places it in its moving form together with the video
    // windows; null before the set-up.
    ShareDialog* dialog() const { return shareDialog.get(); }
    // The sharer leaving ends the share that the dialog shows.
    void onUserLeft(unsigned int userid);

    void onSharingStatus(int status, unsigned int userid) override;

private:
    void showRemoteShare(unsigned int userid);

    bool sharing = false;
    bool selfSharing = false;
    int monitorIndex = -1;
    unsigned int sharerUserId = 0;
    std::wstring monitorName;
    ShareOwner* owner;
    KUVSDK::IMeetingShareController* shareCtrl = nullptr;
    KUVSDK::IMeetingAuxController* auxController = nullptr;
    std::shared_ptr<ShareDialog> shareDialog;
    // Last, so it is taken back first when the controller goes: the SDK must not report to a
    // controller that is gone.
    SdkSubscription<KUVSDK::IMeetingShareController> shareListener;

    ShareController(const ShareController&) = delete;
    ShareController& operator=(const ShareController&) = delete;
};
