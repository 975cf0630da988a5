#include "common/windowHelpers.h"

#include <QCoreApplication>
#include <QSet>

namespace {

// bringWindowToFront on a window whose state and the foreground have already been read.
void bringToFront(kuvos::Windows& services, const kuvos::TitledWindow& window, const kuvos::DesktopView& view)
{
    if (window.window == 0 || !window.visible || window.child) {
        return;
    }
    if (window.minimized) {
        services.restore(window.window);
    }
    if (view.foreground == 0 || view.foregroundIsCallers) {
        services.setForeground(window.window);
        services.bringToTop(window.window);
    }
}

} // namespace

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
    if (title.isEmpty()) {
        return;
    }
    // Called after every placement of the agent's windows and at many events of them: while
    // nothing of the stacking, the foreground or the windows' states changed since the last
    // raise of the same window, the desktop is as that raise left it.
    static QString lastTitle;
    static std::uint64_t lastChanges = 0;
    static kuvos::Windows* lastServices = nullptr;
    kuvos::Windows& services = kuvos::windows();
    if (&services == lastServices && title == lastTitle && services.changeCount() == lastChanges) {
        return;
    }
    // One look at the desktop serves it.
    const kuvos::DesktopView view = services.view({title.toStdString()});
    const kuvos::TitledWindow& outer = view.windows.front();
    if (outer.window != 0 && !outer.minimized) {
        bringToFront(services, outer, view);
    }
    lastServices = &services;
    lastTitle = title;
    lastChanges = services.changeCount();
}

void raiseOuterWindowSoon(const QString& title)
{
    // Only the thread of the windows raises: no lock.
    static QSet<QString> pending;
    if (title.isEmpty() || pending.contains(title) || !QCoreApplication::instance()) {
        return;
    }
    pending.insert(title);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [title] {
            pending.remove(title);
            raiseOuterWindow(title);
        },
        Qt::QueuedConnection);
}

bool outerWindowRect(const QString& title, kuvos::Rect* rect)
{
    if (title.isEmpty()) {
        return false;
    }
    kuvos::Windows& services = kuvos::windows();
    const std::string name = title.toStdString();
    const kuvos::WindowHandle kept = services.keptWindowByTitle(name);
    if (kept == 0) {
        return false;
    }
    if (services.windowRect(kept, rect)) {
        return true;
    }
    // Gone before its end was reported: the title may be another window's by now.
    const kuvos::WindowHandle found = services.findWindowByTitle(name);
    return found != 0 && found != kept && services.windowRect(found, rect);
}

void placeMoving(const std::vector<std::pair<kuvos::WindowHandle, QRect>>& placements)
{
    std::vector<kuvos::Placement> batch;
    for (const auto& placement : placements) {
        if (placement.first != 0) {
            const QRect& r = placement.second;
            batch.push_back(kuvos::Placement{placement.first, r.x(), r.y(), r.width(), r.height()});
        }
    }
    if (!batch.empty()) {
        kuvos::windows().moveWindows(batch);
    }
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

bool watchOuterWindow(const QString& title)
{
    if (title.isEmpty()) {
        return false;
    }
    kuvos::Windows& services = kuvos::windows();
    const kuvos::DesktopView view =
        services.view({title.toStdString(), annotationWindowTitle().toStdString()});
    const kuvos::TitledWindow& outer = view.windows[0];
    const kuvos::TitledWindow& annotation = view.windows[1];
    if (outer.window == 0) {
        return false;
    }
    if (outer.minimized) {
        return true;
    }
    if (annotation.window != 0) {
        services.minimize(annotation.window);
    }
    bringToFront(services, outer, view);
    return true;
}
