#pragma once

// Draws a remote participant's shared screen into a window of the caller's: once a sharer is
// selected and the element shown, the sharer's synthetic screen is drawn live in a window of
// the element's own inside the caller's, on the element's rectangle.

#include "simObject.h"

#include <QString>
#include <QTimer>

#include <memory>

#include "kuvsdk/kuvObjects.h"

class SimCanvas;

class SimShareRender final : public KUVSDK::IShareRenderElement, public SimObject
{
public:
    SimShareRender(KUVSDK::WindowHandle parent, KUVSDK::Rect area);
    ~SimShareRender() override;

    KUVSDK::WindowHandle GetWindow() override;
    int Show() override;
    int Hide() override;
    int SetUserId(unsigned int userId) override;
    unsigned int GetUserId() override;
    int SetRect(KUVSDK::Rect area) override;
    int SetViewMode(int mode) override;
    int Release(int flags) override;

    // Releasing the element takes its window with it.
    void markReleased() override;

    // Values of SetViewMode.
    enum ViewMode
    {
        ViewFitWindow = 0,
        ViewOriginalSize = 1,
    };

private:
    // Redraws, and keeps drawing while something is to be seen.
    void changed();
    void drawFrame();

    KUVSDK::WindowHandle parent;
    KUVSDK::Rect area;
    unsigned int userId = 0;
    QString userName;
    int viewMode = ViewFitWindow;
    bool shown = false;
    std::unique_ptr<SimCanvas> canvas;
    QTimer frames;
    int frame = 0;
};
