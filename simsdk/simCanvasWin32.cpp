#include "simCanvas.h"

#include <QPainter>

#include <windows.h>

#include <algorithm>
#include <memory>

// The Windows canvas: a child window of a class of our own, painted with GDI from a copy of
// what it shows, so that Windows can have it painted again whenever it is uncovered.

struct SimCanvas::Surface
{
    HWND window = nullptr;
    // What the window shows, always of the window's size.
    QImage content;

    void paint(HDC dc) const
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = content.width();
        // Negative: the rows run from the top, as a QImage's do.
        info.bmiHeader.biHeight = -content.height();
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        StretchDIBits(dc, 0, 0, content.width(), content.height(), 0, 0, content.width(), content.height(),
                      content.constBits(), &info, DIB_RGB_COLORS, SRCCOPY);
    }
};

namespace {

const wchar_t canvasClassName[] = L"KUVSimCanvas";

int widthOf(const KUVSDK::Rect& area)
{
    return std::max(1, area.right - area.left);
}

int heightOf(const KUVSDK::Rect& area)
{
    return std::max(1, area.bottom - area.top);
}

// The module of the simulated SDK, which owns the window class.
HINSTANCE thisModule()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&thisModule), &module);
    return module;
}

SimCanvas::Surface* surfaceOf(HWND window)
{
    return reinterpret_cast<SimCanvas::Surface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK canvasProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SimCanvas::Surface* surface = surfaceOf(window);
    switch (message) {
    case WM_NCHITTEST:
        // The mouse belongs to the caller's window beneath, as on X11 where the canvas selects
        // no input.
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        if (surface) {
            surface->paint(dc);
        }
        EndPaint(window, &paint);
        return 0;
    }
    case WM_NCDESTROY:
        // The caller's window took the canvas with it.
        if (surface) {
            surface->window = nullptr;
        }
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool canvasClassRegistered()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = canvasProc;
        windowClass.hInstance = thisModule();
        windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
        windowClass.lpszClassName = canvasClassName;
        return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

QImage blankOfSize(int width, int height)
{
    QImage blank(width, height, QImage::Format_RGB32);
    blank.fill(Qt::black);
    return blank;
}

} // namespace

SimCanvas::SimCanvas(KUVSDK::WindowHandle parent, const KUVSDK::Rect& area)
{
    const HWND parentWindow = static_cast<HWND>(parent);
    if (!parentWindow || !IsWindow(parentWindow) || !canvasClassRegistered()) {
        return;
    }
    const HWND window =
        CreateWindowExW(0, canvasClassName, L"", WS_CHILD | WS_CLIPSIBLINGS, area.left, area.top,
                        widthOf(area), heightOf(area), parentWindow, nullptr, thisModule(), nullptr);
    if (!window) {
        return;
    }
    surface = std::make_unique<Surface>();
    surface->window = window;
    surface->content = blankOfSize(widthOf(area), heightOf(area));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(surface.get()));
}

SimCanvas::~SimCanvas()
{
    if (surface && surface->window) {
        SetWindowLongPtrW(surface->window, GWLP_USERDATA, 0);
        DestroyWindow(surface->window);
    }
}

void SimCanvas::setArea(const KUVSDK::Rect& area)
{
    if (!surface || !surface->window) {
        return;
    }
    QImage resized = blankOfSize(widthOf(area), heightOf(area));
    QPainter(&resized).drawImage(0, 0, surface->content);
    surface->content = resized;
    SetWindowPos(surface->window, nullptr, area.left, area.top, widthOf(area), heightOf(area),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void SimCanvas::setShown(bool shown)
{
    if (!surface || !surface->window) {
        return;
    }
    ShowWindow(surface->window, shown ? SW_SHOWNA : SW_HIDE);
}

void SimCanvas::draw(const QImage& picture, int x, int y)
{
    if (!surface || !surface->window || picture.isNull()) {
        return;
    }
    QPainter(&surface->content).drawImage(x, y, picture);
    if (HDC dc = GetDC(surface->window)) {
        surface->paint(dc);
        ReleaseDC(surface->window, dc);
    }
}
