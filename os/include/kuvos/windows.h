#pragma once

// Window services of the host OS: look-up by title, rectangles, placement, z-order and the
// foreground. Free of Qt. Handles are the native ones (HWND on Windows, the X11 window id).

#include <cstdint>
#include <string>
#include <vector>

namespace kuvos {

using WindowHandle = std::uintptr_t; // 0: no window

struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
};

struct Size
{
    int width = 0;
    int height = 0;
};

// A moving placement of one window.
struct Placement
{
    WindowHandle window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// A top-level window found by its title, with what the foreground rules ask of it.
struct TitledWindow
{
    WindowHandle window = 0; // 0: no top-level window has the title
    bool minimized = false;
    bool visible = false;
    bool child = false;
};

// One look at the desktop: the window of each title asked for, and the foreground with its
// owner, taken together so that a back end can ask for everything at once.
struct DesktopView
{
    std::vector<TitledWindow> windows; // in the order of the titles
    WindowHandle foreground = 0;       // 0: none
    bool foregroundIsCallers = false;  // isOwnedByCaller of the foreground
};

class Windows
{
public:
    virtual ~Windows() = default;

    // The topmost top-level window whose title matches this UTF-8 text, or 0. Titles match as
    // the desktop's own search compares them: without regard to letter case (Unicode simple
    // case folding).
    virtual WindowHandle findWindowByTitle(const std::string& title) = 0;

    // Screen rectangle of the window, its frame included; false for an unknown window.
    virtual bool windowRect(WindowHandle window, Rect* rect) = 0;

    // The window's own drawing area, at (0, 0); false for an unknown window.
    virtual bool clientRect(WindowHandle window, Rect* rect) = 0;

    // First placement: to the bottom of the z-order, without activating the window.
    virtual void placeAtBottom(WindowHandle window, int x, int y, int width, int height) = 0;

    // Moving placement: position and size only, the z-order untouched.
    virtual void moveWindow(WindowHandle window, int x, int y, int width, int height) = 0;

    // Moving placements of several windows, in order, sent together. The default moves them
    // one by one.
    virtual void moveWindows(const std::vector<Placement>& placements);

    // findWindowByTitle, except that the window found last for the title may be given again
    // without a search while it lives and keeps a matching title: for callers that look the
    // same window up very often and can tell when it failed them (its rectangle is not read).
    // The default searches every time.
    virtual WindowHandle keptWindowByTitle(const std::string& title);

    virtual bool isMinimized(WindowHandle window) = 0;
    virtual bool isVisible(WindowHandle window) = 0;
    virtual bool isChild(WindowHandle window) = 0;
    virtual void restore(WindowHandle window) = 0;
    virtual void minimize(WindowHandle window) = 0;

    // The window that has the foreground, or 0 when none has.
    virtual WindowHandle foregroundWindow() = 0;

    // Whether the window belongs to the caller: on Windows to the calling thread, elsewhere
    // to this process.
    virtual bool isOwnedByCaller(WindowHandle window) = 0;

    virtual void setForeground(WindowHandle window) = 0;
    virtual void bringToTop(WindowHandle window) = 0;

    // The device names of the display monitors, in the order the desktop enumerates them,
    // read anew at each call; empty when the desktop cannot tell.
    virtual std::vector<std::wstring> monitorNames() = 0;

    // findWindowByTitle for each title, the found window's state, and the foreground with its
    // owner. The default asks the calls above one by one.
    virtual DesktopView view(const std::vector<std::string>& titles);

    // A number that stays the same only while nothing that bears on the foreground rules has
    // changed on the desktop: the stacking, the foreground, a window shown, hidden, minimised,
    // restored or gone, or one of the caller's own requests of that kind. The default gives a
    // new number at every call (anything may have changed).
    virtual std::uint64_t changeCount();

    // The primary screen's size in pixels (on X11 the display's default screen); false when the
    // OS tells none.
    virtual bool screenSize(Size* size) = 0;
};

// The process-wide window services: the platform's own back end unless a test installed another.
Windows& windows();

// Installs a back end (tests); null restores the platform's.
void setWindows(Windows* replacement);

} // namespace kuvos
