// The Win32 window services on real windows, under Wine or Windows.

#include "check.h"
#include "titleCases.h"
#include "waitFor.h"

#include "kuvos/windows.h"
#include "win32/win32Windows.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

namespace {

const wchar_t className[] = L"KuvWindowTest";

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// waitFor with this thread's messages handled between the polls, for up to 15 s.
bool waitWithMessages(const std::function<bool()>& condition)
{
    return waitFor(condition, std::chrono::seconds(15), [] {
        pumpMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    });
}

void registerClass()
{
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassW(&windowClass);
}

std::wstring widen(const std::string& utf8)
{
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], length);
    return wide;
}

// Titles unique to this run.
std::string title(const std::string& base)
{
    return base + " " + std::to_string(GetCurrentProcessId());
}

HWND createWindow(const std::string& utf8Title, DWORD style, int x, int y, int width, int height,
                  HWND parent = nullptr)
{
    HWND window = CreateWindowExW(0, className, widen(utf8Title).c_str(), style, x, y, width, height, parent,
                                  nullptr, GetModuleHandleW(nullptr), nullptr);
    CHECK(window != nullptr);
    if (window && (style & WS_CHILD) == 0) {
        ShowWindow(window, SW_SHOWNORMAL);
        UpdateWindow(window);
    }
    pumpMessages();
    return window;
}

kuvos::WindowHandle handle(HWND window)
{
    return reinterpret_cast<kuvos::WindowHandle>(window);
}

// Whether upper comes before lower in the z-order of their siblings.
bool isAbove(HWND upper, HWND lower)
{
    for (HWND next = GetWindow(upper, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT)) {
        if (next == lower) {
            return true;
        }
    }
    return false;
}

bool rectIs(kuvos::Windows& services, HWND window, int left, int top, int right, int bottom)
{
    kuvos::Rect rect;
    return services.windowRect(handle(window), &rect) && rect.left == left && rect.top == top &&
           rect.right == right && rect.bottom == bottom;
}

void checkFindByTitle(kuvos::Windows& services)
{
    const std::string name = title("KUV class room");
    HWND exact = createWindow(name, WS_OVERLAPPEDWINDOW, 100, 100, 400, 300);
    HWND longer = createWindow(name + " 2", WS_OVERLAPPEDWINDOW, 120, 120, 400, 300);
    HWND wide = createWindow(title("\xE8\xAF\xBE\xE5\xA0\x82 \xE2\x80\x93 B"), WS_OVERLAPPEDWINDOW, 140, 140,
                             400, 300);
    HWND child = createWindow(title("KUV child"), WS_CHILD | WS_VISIBLE, 5, 5, 50, 50, exact);

    CHECK(services.findWindowByTitle(name) == handle(exact));
    CHECK(services.findWindowByTitle(name + " 2") == handle(longer));
    CHECK(services.findWindowByTitle(title("KUV class")) == 0);
    CHECK(services.findWindowByTitle(name + " 22") == 0);
    CHECK(services.findWindowByTitle(title("\xE8\xAF\xBE\xE5\xA0\x82 \xE2\x80\x93 B")) == handle(wide));
    CHECK(services.findWindowByTitle(title("KUV child")) == 0);
    CHECK(services.findWindowByTitle(std::string("KUV\xff\xfe")) == 0);
    CHECK(services.findWindowByTitle(name + std::string(1, '\0') + "tail") == 0);

    CHECK(services.isChild(handle(child)));
    CHECK(!services.isChild(handle(exact)));
    CHECK(services.isVisible(handle(child)));

    DestroyWindow(longer);
    CHECK(services.findWindowByTitle(name + " 2") == 0);
    DestroyWindow(exact);
    DestroyWindow(wide);
}

// The shared table of title cases, against the system's own search.
void checkTitleCases(kuvos::Windows& services)
{
    for (const TitleCase& c : titleCases) {
        if (!c.onWindows) {
            continue;
        }
        HWND window = createWindow(title(c.windowTitle), WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
        const kuvos::WindowHandle expected = c.found ? handle(window) : 0;
        check::that(services.findWindowByTitle(title(c.searched)) == expected, c.name, __FILE__, __LINE__);
        check::that(services.view({title(c.searched)}).windows.front().window == expected, c.name, __FILE__,
                    __LINE__);
        DestroyWindow(window);
    }
}

void checkRectsAndPlacement(kuvos::Windows& services)
{
    HWND lower = createWindow(title("KUV lower"), WS_POPUP | WS_VISIBLE, 50, 50, 200, 100);
    HWND placed = createWindow(title("KUV placed"), WS_POPUP | WS_VISIBLE, 60, 60, 200, 100);
    HWND framed = createWindow(title("KUV framed"), WS_OVERLAPPEDWINDOW, 300, 200, 500, 400);
    CHECK(isAbove(placed, lower));

    services.placeAtBottom(handle(placed), 640, 180, 320, 180);
    CHECK(rectIs(services, placed, 640, 180, 960, 180 + 180));
    CHECK(isAbove(lower, placed));
    CHECK(GetWindow(placed, GW_HWNDLAST) == placed);
    kuvos::Rect drawing;
    CHECK(services.clientRect(handle(placed), &drawing));
    CHECK_EQ(drawing.left, 0);
    CHECK_EQ(drawing.top, 0);
    CHECK_EQ(drawing.right, 320);
    CHECK_EQ(drawing.bottom, 180);

    services.moveWindow(handle(placed), 10, 20, 300, 168);
    CHECK(rectIs(services, placed, 10, 20, 310, 188));
    CHECK(isAbove(lower, placed));

    services.bringToTop(handle(placed));
    CHECK(waitWithMessages([&] { return isAbove(placed, lower); }));

    // A framed window's rectangle holds its frame; its drawing area is smaller.
    services.moveWindow(handle(framed), 300, 200, 500, 400);
    CHECK(rectIs(services, framed, 300, 200, 800, 600));
    CHECK(services.clientRect(handle(framed), &drawing));
    CHECK_EQ(drawing.left, 0);
    CHECK_EQ(drawing.top, 0);
    CHECK(drawing.right > 0 && drawing.right < 500);
    CHECK(drawing.bottom > 0 && drawing.bottom < 400);

    kuvos::Rect untouched{1, 2, 3, 4};
    DestroyWindow(lower);
    CHECK(!services.windowRect(handle(lower), &untouched));
    CHECK(!services.clientRect(handle(lower), &untouched));
    CHECK_EQ(untouched.left, 1);
    CHECK_EQ(untouched.bottom, 4);
    DestroyWindow(placed);
    DestroyWindow(framed);
}

void checkMinimising(kuvos::Windows& services)
{
    HWND window = createWindow(title("KUV minimise"), WS_OVERLAPPEDWINDOW, 200, 200, 400, 300);
    CHECK(!services.isMinimized(handle(window)));
    CHECK(services.isVisible(handle(window)));

    ShowWindow(window, SW_MINIMIZE);
    CHECK(waitWithMessages([&] { return services.isMinimized(handle(window)); }));
    CHECK(services.isVisible(handle(window)));

    services.restore(handle(window));
    CHECK(waitWithMessages([&] { return !services.isMinimized(handle(window)); }));

    services.minimize(handle(window));
    CHECK(waitWithMessages([&] { return services.isMinimized(handle(window)); }));
    CHECK(IsWindow(window) != FALSE);

    ShowWindow(window, SW_HIDE);
    CHECK(!services.isVisible(handle(window)));
    DestroyWindow(window);
    CHECK(!services.isVisible(handle(window)));
    CHECK(!services.isMinimized(handle(window)));
}

void checkForegroundAndOwnership(kuvos::Windows& services)
{
    HWND ours = createWindow(title("KUV ours"), WS_OVERLAPPEDWINDOW, 100, 100, 300, 200);
    CHECK(services.isOwnedByCaller(handle(ours)));
    CHECK(!services.isOwnedByCaller(0));

    // A window of another thread, which keeps handling its messages until told to stop.
    std::atomic<HWND> foreign{nullptr};
    std::atomic<DWORD> foreignThread{0};
    std::thread other([&] {
        HWND window =
            CreateWindowExW(0, className, widen(title("KUV other thread")).c_str(), WS_OVERLAPPEDWINDOW, 150,
                            150, 300, 200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        foreignThread = GetCurrentThreadId();
        foreign = window;
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            DispatchMessageW(&message);
        }
        DestroyWindow(window);
    });
    CHECK(waitWithMessages([&] { return foreign.load() != nullptr; }));
    CHECK(services.findWindowByTitle(title("KUV other thread")) == handle(foreign.load()));
    CHECK(!services.isOwnedByCaller(handle(foreign.load())));

    services.setForeground(handle(ours));
    CHECK(waitWithMessages([&] { return services.foregroundWindow() == handle(ours); }));

    PostThreadMessageW(foreignThread, WM_QUIT, 0, 0);
    other.join();
    DestroyWindow(ours);
}

// The screen size against the screen device context's own resolution.
void checkScreenSize(kuvos::Win32Windows& services)
{
    kuvos::Size size;
    CHECK(services.screenSize(&size));
    HDC screen = GetDC(nullptr);
    CHECK_EQ(size.width, GetDeviceCaps(screen, HORZRES));
    CHECK_EQ(size.height, GetDeviceCaps(screen, VERTRES));
    ReleaseDC(nullptr, screen);
    CHECK(size.width > 0 && size.height > 0);
}

BOOL CALLBACK addMonitorName(HMONITOR monitor, HDC, LPRECT, LPARAM names)
{
    MONITORINFOEXW info = {};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(monitor, &info);
    reinterpret_cast<std::vector<std::wstring>*>(names)->push_back(info.szDevice);
    return TRUE;
}

// The monitor list as the desktop enumerates it, with the names GetMonitorInfoW gives.
void checkMonitors(kuvos::Windows& services)
{
    std::vector<std::wstring> expected;
    EnumDisplayMonitors(nullptr, nullptr, addMonitorName, reinterpret_cast<LPARAM>(&expected));
    CHECK(sizeof(MONITORINFOEXW) == 104);
    const std::vector<std::wstring> names = services.monitorNames();
    CHECK(!names.empty());
    CHECK(names == expected);
    for (const std::wstring& name : names) {
        // Windows names displays like \\.\DISPLAY1.
        CHECK(name.rfind(L"\\\\.\\DISPLAY", 0) == 0);
    }
    // Read anew each time, the same while nothing changes.
    CHECK(services.monitorNames() == names);
}

} // namespace

int main()
{
    registerClass();
    kuvos::Win32Windows services;
    checkFindByTitle(services);
    checkTitleCases(services);
    checkRectsAndPlacement(services);
    checkMinimising(services);
    checkForegroundAndOwnership(services);
    checkScreenSize(services);
    checkMonitors(services);
    return check::finish("win32-windows");
}
