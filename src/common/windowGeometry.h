#pragma once

// The one conversion between the three ways the agent names a window and a rectangle: the OS
// layer's (kuvos), the meeting SDK's (KUVSDK) and Qt's (WId, QRect). Every handle means the
// native window (HWND, X11 window id) and keeps every bit of it. The OS layer's and the SDK's
// rectangles are the Windows RECT, right and bottom exclusive, so a QRect's right() and
// bottom() (inclusive) never take part: position and size carry over exactly.

#include "kuvos/windows.h"
#include "kuvsdk/kuvTypes.h"

#include <QRect>
#include <qwindowdefs.h>

static_assert(sizeof(WId) == sizeof(kuvos::WindowHandle) && sizeof(WId) == sizeof(KUVSDK::WindowHandle),
              "every kind of handle holds a native window whole");

namespace windowGeometry {

// A WId is passed to sdkHandle as it is: it converts to a kuvos::WindowHandle without loss.
KUVSDK::WindowHandle sdkHandle(kuvos::WindowHandle window);
kuvos::WindowHandle osHandle(KUVSDK::WindowHandle window);
kuvos::WindowHandle osHandle(WId window);
WId qtWindow(kuvos::WindowHandle window);
WId qtWindow(KUVSDK::WindowHandle window);

kuvos::Rect osRect(const QRect& rect);
kuvos::Rect osRect(const KUVSDK::Rect& rect);
KUVSDK::Rect sdkRect(const QRect& rect);
KUVSDK::Rect sdkRect(const kuvos::Rect& rect);
QRect qtRect(const kuvos::Rect& rect);
QRect qtRect(const KUVSDK::Rect& rect);

} // namespace windowGeometry
