#include "form/videoDialog.h"

#include "common/log.h"
#include "common/windowGeometry.h"
#include "common/windowHelpers.h"
#include "sdk/resultCodes.h"

#include <QEvent>

namespace {

// Slot and pop-up windows split the outer window's width in six; the preview has a fixed size
// (cornerWidth, cornerHeight).
const int rowCount = 6;
// Asks the SDK to release an object together with what it holds.
const int releaseAll = 1;

} // namespace

VideoDialog::VideoDialog(bool popUp) : QDialog(nullptr, Qt::WindowFlags()), popUp(popUp)
{
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::NoFocus);
}

VideoDialog::~VideoDialog()
{
    // The container first: the SDK expects its elements to go with or after it.
    if (container) {
        container->Release(releaseAll);
        container = nullptr;
    }
    if (renderElement) {
        renderElement->Release(releaseAll);
        renderElement = nullptr;
    }
}

void VideoDialog::setOuterWndName(const QString& title)
{
    outerWndName = title;
    writeLog(logInfo, "[INFO][%s(%d)] setOuterWndName: %s", fileNameOf(__FILE__), __LINE__,
             title.toUtf8().constData());
}

void VideoDialog::applyWindowFlags()
{
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowShadeButtonHint | Qt::Popup | Qt::Tool);
}

void VideoDialog::setIndex(int value)
{
    index = value;
    place(false, false);
}

void VideoDialog::place(bool corner, bool moving)
{
    kuvos::Rect outer;
    if (outerWindowRect(outerWndName, &outer)) {
        placed = placement(outer, corner);
        if (moving) {
            placeMoving(nativeHandle(), placed);
        } else {
            placeFirst(nativeHandle(), placed);
        }
    }
    resizeVideo();
    raiseOuterWindow(outerWndName);
}

QRect VideoDialog::placement(const kuvos::Rect& outer, bool corner) const
{
    const int w = corner ? cornerWidth : outer.width() / rowCount;
    const int h = corner ? cornerHeight : w * 9 / 16;
    const int x = corner ? outer.right - w : outer.left + index * w;
    const int y = (popUp || corner) ? outer.top + h : outer.top;
    return QRect(x, y, w, h);
}

void VideoDialog::placedAt(const QRect& rect)
{
    placed = rect;
    resizeVideo();
}

int VideoDialog::createContainer(KUVSDK::ICustomizedUIMgr* uiMgr)
{
    if (container) {
        return KUVSDK::ErrSuccess;
    }
    if (!uiMgr) {
        return resultCode::unavailable;
    }
    const int code = uiMgr->CreateVideoContainer(
        &container, reinterpret_cast<KUVSDK::WindowHandle>(nativeHandle()), clientArea());
    if (code != KUVSDK::ErrSuccess) {
        writeLog(logError, "[ERROR][%s(%d)] CreateVideoContainer %d", fileNameOf(__FILE__), __LINE__, code);
        return code;
    }
    if (!container) {
        return resultCode::unavailable;
    }
    return container->Show();
}

int VideoDialog::showUser(unsigned int userId)
{
    if (!renderElement) {
        if (!container) {
            return resultCode::unavailable;
        }
        KUVSDK::IVideoRenderElement* element = nullptr;
        const int code = container->CreateVideoElement(&element, KUVSDK::VideoElementNormal);
        if (code != KUVSDK::ErrSuccess) {
            return code;
        }
        renderElement = dynamic_cast<KUVSDK::INormalVideoRenderElement*>(element);
        if (!renderElement) {
            return resultCode::unavailable;
        }
    }
    const int code = renderElement->Subscribe(userId);
    if (code != KUVSDK::ErrSuccess) {
        return code;
    }
    renderElement->ShowNameLabel(false);
    renderElement->SetRect(clientArea());
    return renderElement->Show();
}

void VideoDialog::resizeVideo()
{
    const KUVSDK::Rect area = clientArea();
    if (container) {
        container->Resize(area);
    }
    if (renderElement) {
        renderElement->SetRect(area);
    }
}

kuvos::WindowHandle VideoDialog::nativeHandle()
{
    return windowGeometry::osHandle(winId());
}

bool VideoDialog::event(QEvent* e)
{
    // Mouse, keys, focus, enter and leave are swallowed: the window is only a picture.
    const QEvent::Type type = e->type();
    if (type >= QEvent::MouseButtonPress && type <= QEvent::Leave) {
        return true;
    }
    // A dialog that Qt has no position for is centred on the screen as it shows; the
    // placements go around Qt, so it is given the last one before it shows.
    if (type == QEvent::Show && !placed.isEmpty()) {
        setGeometry(placed);
    }
    if (type == QEvent::WinIdChange) {
        moveNotices.watch(windowHandle());
    }
    QWidget::event(e);
    // A placement's new size may reach the window only after the placement (X11 applies it
    // later): the video follows the size the window really has.
    if (type == QEvent::Resize) {
        resizeVideo();
    }
    // Whatever happened to this window, the controller's window stays in front of it; the
    // events of one turn (a relayout moves every window) give one raise.
    raiseOuterWindowSoon(outerWndName);
    return true;
}

KUVSDK::Rect VideoDialog::clientArea() const
{
    return windowGeometry::sdkRect(rect());
}
