#pragma once

#include "kuvos/windows.h"

#include "kuvsdk/kuvsdk.h"

#include "form/moveNoticeFilter.h"

#include <QDialog>
#include <QRect>
#include <QString>

// A borderless tool window laid over the outer window (the controller's) in which the SDK draws
// one participant's video: it holds one video container and, once somebody is shown, one
// render element bound to that participant. It takes no input: clicks and keys must never
// reach the SDK's drawing or pull the focus away from the controller.
class VideoDialog final : public QDialog
{
public:
    // Slot windows and the preview lie in the top row of the outer window; pop-up windows
    // one row lower.
    explicit VideoDialog(bool popUp);
    ~VideoDialog() override;

    // The size of the corner form (214 x 214 * 9 / 16).
    static constexpr int cornerWidth = 214;
    static constexpr int cornerHeight = 120;

    void setOuterWndName(const QString& title);
    void applyWindowFlags();
    // Sets the position in the row and gives the window its first placement.
    void setIndex(int value);
    int getIndex() const { return index; }
    bool isPopUp() const { return popUp; }

    // The layout rule: a sixth of the outer window's width at 16:9 (corner: 214 x 120 at its
    // right edge); the moving form keeps the z-order, the first placement sends the window to
    // the bottom. Skipped while no window has the outer window's title.
    void place(bool corner, bool moving);
    // Where the layout rule puts the window over the outer window's rectangle.
    QRect placement(const kuvos::Rect& outer, bool corner) const;
    // A relayout placed the window there together with the others: the video follows.
    void placedAt(const QRect& rect);

    // 0, or the SDK's code; 13 without a UI manager or when no container came back.
    int createContainer(KUVSDK::ICustomizedUIMgr* uiMgr);
    // Binds the render element (made on first use) to the user and starts showing: 0, or the
    // SDK's code; 13 without a container or when the element is not of the normal kind.
    int showUser(unsigned int userId);
    // Fits the container and the element to the window's client area.
    void resizeVideo();

    void setPhone(const QString& value) { phone = value; }
    bool hasPhone(const QString& value) const { return phone == value; }

    kuvos::WindowHandle nativeHandle();

protected:
    bool event(QEvent* e) override;

private:
    KUVSDK::Rect clientArea() const;

    KUVSDK::ICustomizedVideoContainer* container = nullptr;
    KUVSDK::INormalVideoRenderElement* renderElement = nullptr;
    QString outerWndName;
    // Where the last placement put the window, empty before the first: the window system is
    // told so before each show, or it would first show the window where it places dialogs.
    QRect placed;
    QString phone;
    MoveNoticeFilter moveNotices;
    bool popUp;
    int index = 0;

    Q_DISABLE_COPY(VideoDialog)
};
