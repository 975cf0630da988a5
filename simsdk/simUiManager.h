/*
 * Declares the manager, which hands out interface pointers but keeps the concrete types in its
 * lists, so that it can mark them released later.
 */
#pragma once

// The customized UI manager: video containers and share renderers in the caller's windows.

#include "simObject.h"

#include <vector>

#include "kuvsdk/kuvObjects.h"

// Declarations are enough here, since the lists hold pointers; the source file needs the full
// types to create and release.
class SimVideoContainer;
class SimShareRender;

class SimUiManager final : public KUVSDK::ICustomizedUIMgr, public SimObject
{
public:
    SimUiManager();

    int Init() override;
    int GetContainerCount() override;
    int CreateVideoContainer(KUVSDK::ICustomizedVideoContainer** container, KUVSDK::WindowHandle parent,
                             KUVSDK::Rect area) override;
    int DestroyVideoContainer(KUVSDK::ICustomizedVideoContainer* container) override;
    int DestroyAllVideoContainers() override;
    int CreateShareRender(KUVSDK::IShareRenderElement** element, KUVSDK::WindowHandle parent,
                          KUVSDK::Rect area) override;
    int DestroyShareRender(KUVSDK::IShareRenderElement* element) override;
    int DestroyAllShareRenders() override;

    // Destroying the manager releases everything it made.
    void markReleased() override;

private:
    // Until Init sets it, both create calls answer ErrWrongUsage.
    bool initialised = false;
    // In order of creation and not owned: entries are removed without a delete.
    std::vector<SimVideoContainer*> containers;
    std::vector<SimShareRender*> renders;
};
