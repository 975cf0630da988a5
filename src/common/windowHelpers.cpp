#include "common/windowHelpers.h"

kuvos::WindowHandle findWindowByTitle(const QString& title)
{
    if (title.isEmpty()) {
        return 0;
    }
    return kuvos::windows().findWindowByTitle(title.toStdString());
}

void bringWindowToFront(kuvos::WindowHandle window)
{
    kuvos::Windows& services = kuvos::windows();
    if (window == 0 || !services.isVisible(window) || services.isChild(window)) {
        return;
    }
    if (services.isMinimized(window)) {
        services.restore(window);
    }
    // Taking the foreground from another program's window would steal the user's focus.
    const kuvos::WindowHandle foreground = services.foregroundWindow();
    if (foreground == 0 || services.isOwnedByCaller(foreground)) {
        services.setForeground(window);
        services.bringToTop(window);
    }
}

void raiseOuterWindow(const QString& title)
{
    const kuvos::WindowHandle window = findWindowByTitle(title);
    if (window != 0 && !kuvos::windows().isMinimized(window)) {
        bringWindowToFront(window);
    }
}

bool outerWindowRect(const QString& title, kuvos::Rect* rect)
{
    const kuvos::WindowHandle window = findWindowByTitle(title);
    return window != 0 && kuvos::windows().windowRect(window, rect);
}

void placeFirst(kuvos::WindowHandle window, int x, int y, int width, int height)
{
    if (window != 0) {
        kuvos::windows().placeAtBottom(window, x, y, width, height);
    }
}

void placeMoving(kuvos::WindowHandle window, int x, int y, int width, int height)
{
    if (window != 0) {
        kuvos::windows().moveWindow(window, x, y, width, height);
    }
}

void placeFirst(kuvos::WindowHandle window, const QRect& rect)
{
    placeFirst(window, rect.x(), rect.y(), rect.width(), rect.height());
}

void placeMoving(kuvos::WindowHandle window, const QRect& rect)
{
    placeMoving(window, rect.x(), rect.y(), rect.width(), rect.height());
}

QString annotationWindowTitle()
{
    return QStringLiteral("Annotation Content Render Window");
}

void minimizeAnnotationWindow()
{
    const kuvos::WindowHandle window = findWindowByTitle(annotationWindowTitle());
    if (window != 0) {
        kuvos::windows().minimize(window);
    }
}
