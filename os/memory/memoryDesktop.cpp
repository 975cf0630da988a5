#include "memory/memoryDesktop.h"

#include "common/titleMatch.h"

#include <algorithm>
#include <ostream>

namespace kuvos {
namespace {

const char* kindName(WindowCall::Kind kind)
{
    switch (kind) {
    case WindowCall::placeAtBottom:
        return "placeAtBottom";
    case WindowCall::moveWindow:
        return "moveWindow";
    case WindowCall::restore:
        return "restore";
    case WindowCall::minimize:
        return "minimize";
    case WindowCall::setForeground:
        return "setForeground";
    case WindowCall::bringToTop:
        return "bringToTop";
    }
    return "unknown";
}

bool isEmpty(const Rect& rect)
{
    return rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0;
}

MemoryWindow normalised(MemoryWindow window)
{
    if (isEmpty(window.clientRect)) {
        window.clientRect = Rect{0, 0, window.windowRect.width(), window.windowRect.height()};
    }
    return window;
}

} // namespace

bool WindowCall::operator==(const WindowCall& other) const
{
    return kind == other.kind && window == other.window && x == other.x && y == other.y &&
           width == other.width && height == other.height;
}

std::ostream& operator<<(std::ostream& out, const WindowCall& call)
{
    out << kindName(call.kind) << "(0x" << std::hex << call.window << std::dec;
    if (call.kind == WindowCall::placeAtBottom || call.kind == WindowCall::moveWindow) {
        out << ", " << call.x << ", " << call.y << ", " << call.width << ", " << call.height;
    }
    return out << ")";
}

WindowHandle MemoryDesktop::addWindow(const MemoryWindow& window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const WindowHandle handle = nextHandle;
    nextHandle += 0x10;
    entries.insert(entries.begin(), Entry{handle, normalised(window)});
    return handle;
}

void MemoryDesktop::removeWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    if (it != entries.end()) {
        entries.erase(it);
    }
    if (foreground == window) {
        foreground = 0;
    }
}

bool MemoryDesktop::updateWindow(WindowHandle window, const MemoryWindow& description)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    if (it == entries.end()) {
        return false;
    }
    it->window = normalised(description);
    return true;
}

std::optional<MemoryWindow> MemoryDesktop::window(WindowHandle window) const
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    if (it == entries.end()) {
        return std::nullopt;
    }
    return it->window;
}

void MemoryDesktop::setForegroundWindow(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    foreground = window;
}

void MemoryDesktop::setScreenSize(std::optional<Size> size)
{
    std::lock_guard<std::mutex> lock(mutex);
    screen = size;
}

std::vector<WindowCall> MemoryDesktop::calls() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return recorded;
}

void MemoryDesktop::clearCalls()
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.clear();
}

std::vector<WindowHandle> MemoryDesktop::zOrder() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<WindowHandle> order;
    order.reserve(entries.size());
    for (const Entry& entry : entries) {
        order.push_back(entry.handle);
    }
    return order;
}

WindowHandle MemoryDesktop::findWindowByTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Like the desktop's own search: top-level windows only, the topmost match first.
    for (const Entry& entry : entries) {
        if (!entry.window.child && titleMatches(entry.window.title, title)) {
            return entry.handle;
        }
    }
    return 0;
}

bool MemoryDesktop::windowRect(WindowHandle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    if (it == entries.end()) {
        return false;
    }
    *rect = it->window.windowRect;
    return true;
}

bool MemoryDesktop::clientRect(WindowHandle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    if (it == entries.end()) {
        return false;
    }
    *rect = it->window.clientRect;
    return true;
}

void MemoryDesktop::placeAtBottom(WindowHandle window, int x, int y, int width, int height)
{
    place(WindowCall::placeAtBottom, window, x, y, width, height);
}

void MemoryDesktop::moveWindow(WindowHandle window, int x, int y, int width, int height)
{
    place(WindowCall::moveWindow, window, x, y, width, height);
}

bool MemoryDesktop::isMinimized(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    return it != entries.end() && it->window.minimized;
}

bool MemoryDesktop::isVisible(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    return it != entries.end() && it->window.visible;
}

bool MemoryDesktop::isChild(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    return it != entries.end() && it->window.child;
}

void MemoryDesktop::restore(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    record(WindowCall::restore, window);
    const auto it = find(window);
    if (it != entries.end()) {
        it->window.minimized = false;
        it->window.visible = true;
    }
}

void MemoryDesktop::minimize(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    record(WindowCall::minimize, window);
    const auto it = find(window);
    if (it != entries.end()) {
        it->window.minimized = true;
    }
}

WindowHandle MemoryDesktop::foregroundWindow()
{
    std::lock_guard<std::mutex> lock(mutex);
    return foreground;
}

bool MemoryDesktop::isOwnedByCaller(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = find(window);
    return it != entries.end() && it->window.owner == WindowOwner::caller;
}

void MemoryDesktop::setForeground(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    record(WindowCall::setForeground, window);
    if (find(window) != entries.end()) {
        foreground = window;
    }
}

void MemoryDesktop::bringToTop(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    record(WindowCall::bringToTop, window);
    const auto it = find(window);
    if (it != entries.end()) {
        std::rotate(entries.begin(), it, it + 1);
    }
}

void MemoryDesktop::addMonitor(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    monitors.push_back(name);
}

bool MemoryDesktop::removeMonitor(const std::wstring& name)
{
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = std::find(monitors.begin(), monitors.end(), name);
    if (it == monitors.end()) {
        return false;
    }
    monitors.erase(it);
    return true;
}

std::vector<std::wstring> MemoryDesktop::monitorNames()
{
    std::lock_guard<std::mutex> lock(mutex);
    return monitors;
}

std::vector<MemoryDesktop::Entry>::iterator MemoryDesktop::find(WindowHandle window)
{
    return std::find_if(entries.begin(), entries.end(),
                        [window](const Entry& entry) { return entry.handle == window; });
}

std::vector<MemoryDesktop::Entry>::const_iterator MemoryDesktop::find(WindowHandle window) const
{
    return std::find_if(entries.begin(), entries.end(),
                        [window](const Entry& entry) { return entry.handle == window; });
}

bool MemoryDesktop::screenSize(Size* size)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!screen) {
        return false;
    }
    *size = *screen;
    return true;
}

void MemoryDesktop::place(WindowCall::Kind kind, WindowHandle window, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex);
    recorded.push_back(WindowCall{kind, window, x, y, width, height});
    const auto it = find(window);
    if (it == entries.end()) {
        return;
    }
    it->window.windowRect = Rect{x, y, x + width, y + height};
    it->window.clientRect = Rect{0, 0, width, height};
    if (kind == WindowCall::placeAtBottom) {
        std::rotate(it, it + 1, entries.end());
    }
}

void MemoryDesktop::record(WindowCall::Kind kind, WindowHandle window)
{
    WindowCall call;
    call.kind = kind;
    call.window = window;
    recorded.push_back(call);
}

} // namespace kuvos
