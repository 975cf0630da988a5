#include "win32/win32Windows.h"

#include "common/titleMatch.h"

#include <windows.h>

#include <string>

namespace kuvos {
namespace {

HWND hwndOf(WindowHandle window)
{
    return reinterpret_cast<HWND>(window);
}

WindowHandle handleOf(HWND window)
{
    return reinterpret_cast<WindowHandle>(window);
}

void copyRect(const RECT& from, Rect* to)
{
    to->left = from.left;
    to->top = from.top;
    to->right = from.right;
    to->bottom = from.bottom;
}

// False for text that is not UTF-8 or holds a NUL, which no window title can equal.
bool titleToUtf16(const std::string& text, std::wstring* wide)
{
    return text.find('\0') == std::string::npos && toUtf16(text, wide);
}

// EnumDisplayMonitors' callback: one device name per monitor, an empty one where the monitor
// cannot be asked, so that positions stay those of the enumeration.
BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM names)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    auto* list = reinterpret_cast<std::vector<std::wstring>*>(names);
    list->push_back(GetMonitorInfoW(monitor, &info) ? std::wstring(info.szDevice) : std::wstring());
    return TRUE;
}

} // namespace

Win32Windows::Win32Windows() = default;

Win32Windows::~Win32Windows() = default;

WindowHandle Win32Windows::findWindowByTitle(const std::string& title)
{
    std::wstring wide;
    if (!titleToUtf16(title, &wide)) {
        return 0;
    }
    return handleOf(FindWindowW(nullptr, wide.c_str()));
}

bool Win32Windows::windowRect(WindowHandle window, Rect* rect)
{
    RECT native;
    if (!GetWindowRect(hwndOf(window), &native)) {
        return false;
    }
    copyRect(native, rect);
    return true;
}

bool Win32Windows::clientRect(WindowHandle window, Rect* rect)
{
    RECT native;
    if (!GetClientRect(hwndOf(window), &native)) {
        return false;
    }
    copyRect(native, rect);
    return true;
}

void Win32Windows::placeAtBottom(WindowHandle window, int x, int y, int width, int height)
{
    SetWindowPos(hwndOf(window), HWND_BOTTOM, x, y, width, height, SWP_NOACTIVATE | SWP_NOSENDCHANGING);
}

void Win32Windows::moveWindow(WindowHandle window, int x, int y, int width, int height)
{
    MoveWindow(hwndOf(window), x, y, width, height, FALSE);
}

bool Win32Windows::isMinimized(WindowHandle window)
{
    return IsIconic(hwndOf(window)) != FALSE;
}

bool Win32Windows::isVisible(WindowHandle window)
{
    return IsWindowVisible(hwndOf(window)) != FALSE;
}

bool Win32Windows::isChild(WindowHandle window)
{
    return (static_cast<DWORD>(GetWindowLongW(hwndOf(window), GWL_STYLE)) & WS_CHILD) != 0;
}

void Win32Windows::restore(WindowHandle window)
{
    ShowWindow(hwndOf(window), SW_RESTORE);
}

void Win32Windows::minimize(WindowHandle window)
{
    // Despite its name CloseWindow only minimises.
    CloseWindow(hwndOf(window));
}

WindowHandle Win32Windows::foregroundWindow()
{
    return handleOf(GetForegroundWindow());
}

bool Win32Windows::isOwnedByCaller(WindowHandle window)
{
    const DWORD thread = GetWindowThreadProcessId(hwndOf(window), nullptr);
    return thread != 0 && thread == GetCurrentThreadId();
}

void Win32Windows::setForeground(WindowHandle window)
{
    SetForegroundWindow(hwndOf(window));
}

void Win32Windows::bringToTop(WindowHandle window)
{
    BringWindowToTop(hwndOf(window));
}

bool Win32Windows::screenSize(Size* size)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) {
        return false;
    }
    size->width = width;
    size->height = height;
    return true;
}

std::vector<std::wstring> Win32Windows::monitorNames()
{
    std::vector<std::wstring> names;
    EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&names));
    return names;
}

} // namespace kuvos
