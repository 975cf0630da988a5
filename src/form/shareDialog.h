#pragma once

#include "kuvos/windows.h"

#include "kuvsdk/kuvsdk.h"

#include "form/moveNoticeFilter.h"

#include <QDialog>
#include <QRect>
#include <QString>

// A borderless tool window over the lower four fifths of the outer window (the controller's),
// in which the SDK draws another participant's shared screen through one share render element.
// Like the video windows it takes no input, but unlike them it leaves the outer window's
// z-order to the placements.
class ShareDialog final : public QDialog
{
public:
    ShareDialog();

    // Shows the dialog, gives it its flags, title and first placement, creates the share
    // render element over its client area and hides it again: 0, or the SDK's code; 13 without
    // a UI manager.
    int setUp(KUVSDK::ICustomizedUIMgr* uiMgr, const QString& title);
    // Shows the dialog with the sharer's screen.
    void showShare(unsigned int userId);
    void hideShare();
    // The layout rule: full width of the outer window, its lower four fifths. The moving form
    // keeps the z-order, the first placement sends the dialog to the bottom. Skipped while no
    // window has the outer window's title.
    void place(bool moving);
    // Where the layout rule puts the dialog over the outer window's rectangle.
    static QRect placement(const kuvos::Rect& outer);
    // A relayout placed the dialog there together with the video windows: the shared screen
    // follows.
    void placedAt(const QRect& rect);
    // Fits the element to the dialog's client area.
    void resizeShare();

    kuvos::WindowHandle nativeHandle();

protected:
    bool event(QEvent* e) override;

private:
    KUVSDK::Rect clientArea() const;

    QString outerWndName;
    // Where the last placement put the window, empty before the first: the window system is
    // told so before each show, or it would first show the window where it places dialogs.
    QRect placed;
    MoveNoticeFilter moveNotices;
    // Made by the UI manager, which also destroys it.
    KUVSDK::IShareRenderElement* shareElement = nullptr;

    Q_DISABLE_COPY(ShareDialog)
};
