#pragma once

// A video container laid into a window of the caller's; it makes the render elements.

#include "simList.h"
#include "simObject.h"

#include <memory>
#include <vector>

#include "kuvsdk/kuvObjects.h"

class SimCanvas;

class SimVideoContainer final : public KUVSDK::ICustomizedVideoContainer, public SimObject
{
public:
    SimVideoContainer(KUVSDK::WindowHandle parent, KUVSDK::Rect area);
    ~SimVideoContainer() override;

    int SetEvent(KUVSDK::ICustomizedVideoContainerEvent* listener) override;
    int CreateVideoElement(KUVSDK::IVideoRenderElement** element, int kind) override;
    int DestroyVideoElement(KUVSDK::IVideoRenderElement* element) override;
    int DestroyAllVideoElements() override;
    int Show() override;
    int Hide() override;
    int Resize(KUVSDK::Rect area) override;
    KUVSDK::IList<KUVSDK::IVideoRenderElement*>* GetVideoElementList() override;
    int Release(int flags) override;

    // Releasing the container releases its elements.
    void markReleased() override;

private:
    struct Element
    {
        KUVSDK::IVideoRenderElement* element;
        SimObject* object;
    };

    KUVSDK::WindowHandle parent;
    KUVSDK::Rect area;
    KUVSDK::ICustomizedVideoContainerEvent* listener = nullptr;
    std::vector<Element> elements;
    SimList<KUVSDK::IVideoRenderElement*>* elementList;
    bool shown = false;
    // The container's own window in the parent; its elements draw there.
    std::unique_ptr<SimCanvas> canvas;
};
