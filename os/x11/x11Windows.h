#pragma once

#include "kuvos/windows.h"

#include <memory>
#include <mutex>

namespace kuvos {

struct X11Connection;

// Window services over X11 (xcb with its EWMH and ICCCM helpers), on a connection of its own
// opened at the first call. Without a display every call fails safely: 0, false or nothing.
// A window manager that follows EWMH gives the frame, the minimised state and the foreground;
// without one the windows are taken as they are.
class X11Windows final : public Windows
{
public:
    X11Windows();
    ~X11Windows() override;
    X11Windows(const X11Windows&) = delete;
    X11Windows& operator=(const X11Windows&) = delete;

    WindowHandle findWindowByTitle(const std::string& title) override;
    bool windowRect(WindowHandle window, Rect* rect) override;
    bool clientRect(WindowHandle window, Rect* rect) override;
    void placeAtBottom(WindowHandle window, int x, int y, int width, int height) override;
    void moveWindow(WindowHandle window, int x, int y, int width, int height) override;
    // Sent together with one flush; each window's frame is read once and kept.
    void moveWindows(const std::vector<Placement>& placements) override;
    WindowHandle keptWindowByTitle(const std::string& title) override;
    // Counts what the server reports of the stacking, the active window and the windows' states;
    // without a window manager every call is a change.
    std::uint64_t changeCount() override;
    bool isMinimized(WindowHandle window) override;
    bool isVisible(WindowHandle window) override;
    bool isChild(WindowHandle window) override;
    void restore(WindowHandle window) override;
    void minimize(WindowHandle window) override;
    WindowHandle foregroundWindow() override;
    bool isOwnedByCaller(WindowHandle window) override;
    void setForeground(WindowHandle window) override;
    void bringToTop(WindowHandle window) override;
    bool screenSize(Size* size) override;
    // The screen's active RandR monitors by name; empty without RandR 1.5.
    std::vector<std::wstring> monitorNames() override;
    // Under one server grab, with the requests sent together.
    DesktopView view(const std::vector<std::string>& titles) override;

private:
    // The open connection, opened or reopened when needed; null without a display.
    X11Connection* connection();

    std::mutex mutex;
    std::unique_ptr<X11Connection> link;
};

} // namespace kuvos
