#pragma once

// The Windows screen as GDI gives it: BitBlt from the screen's device context into a bitmap of
// our own. Windows only (screenGrabWin32.cpp); a grab belongs to the thread that made it.

#include <QImage>

#include <memory>

class ScreenGrab final
{
public:
    // For areas of that size.
    ScreenGrab(int width, int height);
    ~ScreenGrab();
    ScreenGrab(const ScreenGrab&) = delete;
    ScreenGrab& operator=(const ScreenGrab&) = delete;

    bool ready() const;
    // The area whose top left corner is at (left, top) of the screen, as it is now; a null
    // picture when the screen cannot be read. The picture shares the grab's memory until the
    // next take.
    QImage take(int left, int top);

private:
    struct Gdi;
    std::unique_ptr<Gdi> gdi;
    int width;
    int height;
};
