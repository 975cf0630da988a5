#pragma once

// Window services of the host OS: look-up by title, rectangles, placement, z-order and the
// foreground. Free of Qt. Handles are the native ones (HWND on Windows, the X11 window id).

#include <cstdint>
#include <string>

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

class Windows
{
public:
    virtual ~Windows() = default;

    // The top-level window whose title is exactly this UTF-8 text, or 0.
    virtual WindowHandle findWindowByTitle(const std::string& title) = 0;

    // Screen rectangle of the window, its frame included; false for an unknown window.
    virtual bool windowRect(WindowHandle window, Rect* rect) = 0;

    // The window's own drawing area, at (0, 0); false for an unknown window.
    virtual bool clientRect(WindowHandle window, Rect* rect) = 0;

    // First placement: to the bottom of the z-order, without activating the window.
    virtual void placeAtBottom(WindowHandle window, int x, int y, int width, int height) = 0;

    // Moving placement: position and size only, the z-order untouched.
    virtual void moveWindow(WindowHandle window, int x, int y, int width, int height) = 0;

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

    // The primary screen's size in pixels (on X11 the display's default screen); false when the
    // OS tells none.
    virtual bool screenSize(Size* size) = 0;
};

// The process-wide window services: the platform's own back end unless a test installed another.
Windows& windows();

// Installs a back end (tests); null restores the platform's.
void setWindows(Windows* replacement);

} // namespace kuvos
