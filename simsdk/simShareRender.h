#pragma once

// Draws a remote participant's shared screen into a window of the caller's.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimShareRender final : public KUVSDK::IShareRenderElement, public SimObject
{
public:
    SimShareRender(KUVSDK::WindowHandle parent, KUVSDK::Rect area);

    KUVSDK::WindowHandle GetWindow() override;
    int Show() override;
    int Hide() override;
    int SetUserId(unsigned int userId) override;
    unsigned int GetUserId() override;
    int SetRect(KUVSDK::Rect area) override;
    int SetViewMode(int mode) override;
    int Release(int flags) override;

    // Values of SetViewMode.
    enum ViewMode
    {
        ViewFitWindow = 0,
        ViewOriginalSize = 1,
    };

private:
    KUVSDK::WindowHandle parent;
    KUVSDK::Rect area;
    unsigned int userId = 0;
    int viewMode = ViewFitWindow;
    bool shown = false;
};
