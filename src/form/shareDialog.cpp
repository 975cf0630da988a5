#include "form/shareDialog.h"

#include "common/windowGeometry.h"
#include "common/windowHelpers.h"
#include "sdk/resultCodes.h"

#include <QEvent>

namespace {

// The dialog's height in tenths of the outer window's.
const int heightTenths = 8;
// Asks the element to keep the shared screen's own pixel size.
const int viewOriginalSize = 1;

} // namespace

ShareDialog::ShareDialog() : QDialog(nullptr, Qt::WindowFlags())
{
    setFocusPolicy(Qt::NoFocus);
}

int ShareDialog::setUp(KUVSDK::ICustomizedUIMgr* uiMgr, const QString& title)
{
    outerWndName = title;
    show();
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowShadeButtonHint | Qt::Popup | Qt::Tool);
    setWindowTitle(QStringLiteral("ShareDialog"));
    place(false);
    if (!uiMgr) {
        hideShare();
        return resultCode::unavailable;
    }
    const int code =
        uiMgr->CreateShareRender(&shareElement, windowGeometry::sdkHandle(nativeHandle()), clientArea());
    // The element exists but waits to be shown.
    if (code == KUVSDK::ErrCreatedHidden && shareElement) {
        shareElement->SetViewMode(viewOriginalSize);
        shareElement->Show();
    }
    hideShare();
    return code;
}

void ShareDialog::showShare(unsigned int userId)
{
    show();
    if (shareElement) {
        shareElement->SetUserId(userId);
        shareElement->Show();
    }
}

void ShareDialog::hideShare()
{
    hide();
    if (shareElement) {
        shareElement->SetUserId(0);
        shareElement->Hide();
    }
}

void ShareDialog::place(bool moving)
{
    kuvos::Rect outer;
    if (outerWindowRect(outerWndName, &outer)) {
        placed = placement(outer);
        if (moving) {
            placeMoving(nativeHandle(), placed);
        } else {
            placeFirst(nativeHandle(), placed);
        }
    }
    resizeShare();
    raiseOuterWindow(outerWndName);
}

QRect ShareDialog::placement(const kuvos::Rect& outer)
{
    const int h = outer.height() * heightTenths / 10;
    return QRect(outer.left, outer.bottom - h, outer.width(), h);
}

void ShareDialog::placedAt(const QRect& rect)
{
    placed = rect;
    resizeShare();
}

void ShareDialog::resizeShare()
{
    if (shareElement) {
        shareElement->SetRect(clientArea());
    }
}

kuvos::WindowHandle ShareDialog::nativeHandle()
{
    return windowGeometry::osHandle(winId());
}

bool ShareDialog::event(QEvent* e)
{
    // Mouse, keys, focus, enter and leave are swallowed: the dialog is only a picture.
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
    const bool handled = QWidget::event(e);
    // A placement's new size may reach the window only after the placement (X11 applies it
    // later): the shared screen follows the size the dialog really has.
    if (type == QEvent::Resize) {
        resizeShare();
    }
    return handled;
}

KUVSDK::Rect ShareDialog::clientArea() const
{
    return windowGeometry::sdkRect(rect());
}
