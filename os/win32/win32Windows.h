#pragma once

#include "kuvos/windows.h"

namespace kuvos {

// Window services over the Win32 user-interface calls; handles are HWNDs.
class Win32Windows final : public Windows
{
public:
    Win32Windows();
    ~Win32Windows() override;
    Win32Windows(const Win32Windows&) = delete;
    Win32Windows& operator=(const Win32Windows&) = delete;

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
    // EnumDisplayMonitors with GetMonitorInfoW's extended record.
    std::vector<std::wstring> monitorNames() override;
};

} // namespace kuvos
