#pragma once

// A desktop held in memory for tests: the test creates windows and sets the foreground, the
// code under test works on them through the window services, and the test reads back what
// was done. Free of Qt.

#include "kuvos/windows.h"

#include <iosfwd>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kuvos {

// Who a window belongs to, seen from the code under test.
enum class WindowOwner
{
    caller,       // the calling thread
    otherThread,  // another thread of this process
    otherProcess, // another program
};

// A window as a test describes it. An empty client rectangle is taken as (0, 0) with the
// window rectangle's size.
struct MemoryWindow
{
    std::string title;
    Rect windowRect;
    Rect clientRect;
    bool minimized = false;
    bool visible = true;
    bool child = false;
    WindowOwner owner = WindowOwner::caller;
};

// One changing call on the services, as recorded; the coordinates only for the placements.
struct WindowCall
{
    enum Kind
    {
        placeAtBottom,
        moveWindow,
        restore,
        minimize,
        setForeground,
        bringToTop,
    };
    Kind kind = placeAtBottom;
    WindowHandle window = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const WindowCall& other) const;
    bool operator!=(const WindowCall& other) const { return !(*this == other); }
};

std::ostream& operator<<(std::ostream& out, const WindowCall& call);

// The calls change the windows as the desktop would: a placement sets the window rectangle
// (and the client rectangle to its size), the first placement sends the window to the bottom
// of the z-order, bringToTop to its top, restore and minimize change the minimised state
// (restore also shows the window), setForeground makes the window the foreground. Nothing
// else moves the foreground. Calls on unknown windows are recorded and change nothing.
// Safe to use from several threads.
class MemoryDesktop final : public Windows
{
public:
    MemoryDesktop() = default;
    MemoryDesktop(const MemoryDesktop&) = delete;
    MemoryDesktop& operator=(const MemoryDesktop&) = delete;

    // A new window on top of the z-order.
    WindowHandle addWindow(const MemoryWindow& window);
    void removeWindow(WindowHandle window);

    // Replaces a window's description (the z-order stays); false for an unknown window.
    bool updateWindow(WindowHandle window, const MemoryWindow& description);
    std::optional<MemoryWindow> window(WindowHandle window) const;

    // What the test sets as the foreground, 0 for none; it need not be a known window.
    void setForegroundWindow(WindowHandle window);

    // The screen that screenSize tells; none (the default) makes it fail.
    void setScreenSize(std::optional<Size> size);
    // The monitors, in enumeration order. A new desktop has one, named as Windows names the
    // first display.
    void addMonitor(const std::wstring& name);
    // Removes the first monitor of that name; false when there is none.
    bool removeMonitor(const std::wstring& name);

    std::vector<WindowCall> calls() const;
    void clearCalls();

    // The windows from the top of the z-order to its bottom.
    std::vector<WindowHandle> zOrder() const;

    WindowHandle findWindowByTitle(const std::string& title) override;
    bool windowRect(WindowHandle window, Rect* rect) override;
    bool clientRect(WindowHandle window, Rect* rect) override;
    void placeAtBottom(WindowHandle window, int x, int y, int width, int height) override;
    void moveWindow(WindowHandle window, int x, int y, int width, int height) override;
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
    std::vector<std::wstring> monitorNames() override;

private:
    struct Entry
    {
        WindowHandle handle = 0;
        MemoryWindow window;
    };

    // Entries are kept in z-order, the top first.
    std::vector<Entry>::iterator find(WindowHandle window);
    std::vector<Entry>::const_iterator find(WindowHandle window) const;
    void place(WindowCall::Kind kind, WindowHandle window, int x, int y, int width, int height);
    void record(WindowCall::Kind kind, WindowHandle window);

    mutable std::mutex mutex;
    std::vector<Entry> entries;
    std::vector<WindowCall> recorded;
    WindowHandle foreground = 0;
    std::optional<Size> screen;
    std::vector<std::wstring> monitors{L"\\\\.\\DISPLAY1"};
    WindowHandle nextHandle = 0x1000;
};

} // namespace kuvos
