#include "common/windowGeometry.h"

namespace windowGeometry {

KUVSDK::WindowHandle sdkHandle(kuvos::WindowHandle window)
{
    return reinterpret_cast<KUVSDK::WindowHandle>(window);
}

kuvos::WindowHandle osHandle(KUVSDK::WindowHandle window)
{
    return reinterpret_cast<kuvos::WindowHandle>(window);
}

kuvos::WindowHandle osHandle(WId window)
{
    return static_cast<kuvos::WindowHandle>(window);
}

WId qtWindow(kuvos::WindowHandle window)
{
    return static_cast<WId>(window);
}

WId qtWindow(KUVSDK::WindowHandle window)
{
    return qtWindow(osHandle(window));
}

kuvos::Rect osRect(const QRect& rect)
{
    kuvos::Rect result;
    result.left = rect.x();
    result.top = rect.y();
    result.right = rect.x() + rect.width();
    result.bottom = rect.y() + rect.height();
    return result;
}

kuvos::Rect osRect(const KUVSDK::Rect& rect)
{
    kuvos::Rect result;
    result.left = rect.left;
    result.top = rect.top;
    result.right = rect.right;
    result.bottom = rect.bottom;
    return result;
}

KUVSDK::Rect sdkRect(const QRect& rect)
{
    return sdkRect(osRect(rect));
}

KUVSDK::Rect sdkRect(const kuvos::Rect& rect)
{
    KUVSDK::Rect result;
    result.left = rect.left;
    result.top = rect.top;
    result.right = rect.right;
    result.bottom = rect.bottom;
    return result;
}

QRect qtRect(const kuvos::Rect& rect)
{
    return QRect(rect.left, rect.top, rect.width(), rect.height());
}

QRect qtRect(const KUVSDK::Rect& rect)
{
    return qtRect(osRect(rect));
}

} // namespace windowGeometry
