#include "screenGrab.h"

#include <windows.h>

struct ScreenGrab::Gdi
{
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;
};

ScreenGrab::ScreenGrab(int width, int height) : gdi(std::make_unique<Gdi>()), width(width), height(height)
{
    gdi->screen = GetDC(nullptr);
    gdi->memory = gdi->screen ? CreateCompatibleDC(gdi->screen) : nullptr;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Negative: the rows run from the top, as a QImage's do.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    gdi->bitmap =
        gdi->memory ? CreateDIBSection(gdi->memory, &info, DIB_RGB_COLORS, &gdi->bits, nullptr, 0) : nullptr;
    if (gdi->bitmap) {
        gdi->previous = SelectObject(gdi->memory, gdi->bitmap);
    }
}

ScreenGrab::~ScreenGrab()
{
    if (gdi->bitmap) {
        SelectObject(gdi->memory, gdi->previous);
        DeleteObject(gdi->bitmap);
    }
    if (gdi->memory) {
        DeleteDC(gdi->memory);
    }
    if (gdi->screen) {
        ReleaseDC(nullptr, gdi->screen);
    }
}

bool ScreenGrab::ready() const
{
    return gdi->bitmap != nullptr;
}

QImage ScreenGrab::take(int left, int top)
{
    if (!ready() || !BitBlt(gdi->memory, 0, 0, width, height, gdi->screen, left, top, SRCCOPY | CAPTUREBLT)) {
        return QImage();
    }
    GdiFlush();
    return QImage(static_cast<const uchar*>(gdi->bits), width, height, width * 4, QImage::Format_RGB32);
}
