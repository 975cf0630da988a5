#pragma once

// A window of the simulated SDK's own inside a window of the caller's, into which it draws
// pictures, as video SDKs do: drawing straight into the caller's window would compete with the
// caller's own painting of it. On X11 the caller's handle is an X window id (simCanvasX11.cpp);
// on Windows it is an HWND (simCanvasWin32.cpp). Where the handle is not a window of the
// platform (Qt's offscreen platform in tests) nothing is drawn.

#include <QImage>

#include <memory>

#include "kuvsdk/kuvTypes.h"

class SimCanvas final
{
public:
    // A child window covering `area` of the parent's client area, hidden until shown.
    SimCanvas(KUVSDK::WindowHandle parent, const KUVSDK::Rect& area);
    ~SimCanvas();
    SimCanvas(const SimCanvas&) = delete;
    SimCanvas& operator=(const SimCanvas&) = delete;

    void setArea(const KUVSDK::Rect& area);
    void setShown(bool shown);
    // Draws the picture with its top left corner at (x, y) of the canvas.
    void draw(const QImage& picture, int x, int y);

    // Whether pictures reach a screen at all.
    bool drawable() const { return surface != nullptr; }

    // The platform's window and what drawing into it needs, defined by the platform's source.
    struct Surface;

private:
    // Null when nothing is drawn.
    std::unique_ptr<Surface> surface;
};
