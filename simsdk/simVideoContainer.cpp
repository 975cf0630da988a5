/*
 * Runs one video container: it creates render elements, keeps them in a list and owns the canvas
 * laid into the parent window. Elements are handed to SimState's adopt, so removing one means
 * marking it released and dropping its entry, not deleting it. Show, Hide and Resize act on the
 * canvas. Release and the owning manager both end the container through markReleased, which takes
 * the elements and the canvas with it.
 */
#include "simVideoContainer.h"

#include "simCall.h"
#include "simCanvas.h"
#include "simNormalVideoElement.h"
#include "simState.h"
#include "simVideoElement.h"

#include <algorithm>

// The element list is made once and handed to SimState, while the canvas belongs to the container
// and goes when it is released.
SimVideoContainer::SimVideoContainer(KUVSDK::WindowHandle parent, KUVSDK::Rect area)
    : SimObject("VideoContainer"), parent(parent), area(area),
      elementList(SimState::instance().adopt(new SimList<KUVSDK::IVideoRenderElement*>())),
      canvas(new SimCanvas(parent, area))
{
}

// Defined where SimCanvas is complete, as unique_ptr needs that to delete it.
SimVideoContainer::~SimVideoContainer() = default;

void SimVideoContainer::markReleased()
{
    SimObject::markReleased();
    for (const Element& e : elements) {
        e.object->markReleased();
    }
    elements.clear();
    // Comes last, because normal elements were given a plain pointer to this canvas and have to be
    // released before it goes.
    canvas.reset();
}

int SimVideoContainer::SetEvent(KUVSDK::ICustomizedVideoContainerEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::CreateVideoElement(KUVSDK::IVideoRenderElement** element, int kind)
{
    SimCall call(this, 1, "CreateVideoElement",
                 {{QStringLiteral("element"), simPointer(element)}, {QStringLiteral("kind"), kind}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!element) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *element = nullptr;
    SimState& state = SimState::instance();
    // Only a normal element gets the canvas; preview and active elements share one class and are
    // told apart by their kind.
    if (kind == KUVSDK::VideoElementNormal) {
        SimNormalVideoElement* normal = state.adopt(new SimNormalVideoElement(canvas.get()));
        // The same object is stored twice: as the interface the caller knows it by and as the
        // SimObject it is released through. This lets one list hold both element classes.
        elements.push_back({normal, normal});
    } else if (kind == KUVSDK::VideoElementPreview || kind == KUVSDK::VideoElementActive) {
        SimPlainVideoElement* plain = state.adopt(new SimPlainVideoElement(kind));
        elements.push_back({plain, plain});
    } else {
        // Nothing was added to the list, and the out pointer is already null.
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *element = elements.back().element;
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::DestroyVideoElement(KUVSDK::IVideoRenderElement* element)
{
    SimCall call(this, 2, "DestroyVideoElement", {{QStringLiteral("element"), simPointer(element)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Compares addresses without following the caller's pointer, so an element that was already
    // destroyed is simply not found.
    const auto it = std::find_if(elements.begin(), elements.end(),
                                 [element](const Element& e) { return e.element == element; });
    if (!element || it == elements.end()) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // Has to come before the erase, which invalidates the iterator.
    it->object->markReleased();
    elements.erase(it);
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::DestroyAllVideoElements()
{
    SimCall call(this, 3, "DestroyAllVideoElements");
    if (call.refused()) {
        return call.refuse();
    }
    for (const Element& e : elements) {
        e.object->markReleased();
    }
    // The container and its canvas stay, so new elements can be created afterwards.
    elements.clear();
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::Show()
{
    SimCall call(this, 4, "Show");
    if (call.refused()) {
        return call.refuse();
    }
    shown = true;
    // The canvas is there from construction until markReleased drops it.
    if (canvas) {
        canvas->setShown(true);
    }
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::Hide()
{
    SimCall call(this, 5, "Hide");
    if (call.refused()) {
        return call.refuse();
    }
    shown = false;
    if (canvas) {
        canvas->setShown(false);
    }
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoContainer::Resize(KUVSDK::Rect value)
{
    SimCall call(this, 6, "Resize");
    // Added before the refusal check, so a refused call carries its area as well.
    call.rectArg(QStringLiteral("area"), value);
    if (call.refused()) {
        return call.refuse();
    }
    // Equal edges are allowed: an area from 10 to 10 is empty but valid, 10 to 9 is not.
    if (value.right < value.left || value.bottom < value.top) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // Repeating the current area, say 0, 0, 320, 180 twice, succeeds without touching the canvas.
    const bool same = area.left == value.left && area.top == value.top && area.right == value.right &&
                      area.bottom == value.bottom;
    area = value;
    if (canvas && !same) {
        canvas->setArea(value);
    }
    return call.code(KUVSDK::ErrSuccess);
}

KUVSDK::IList<KUVSDK::IVideoRenderElement*>* SimVideoContainer::GetVideoElementList()
{
    SimCall call(this, 7, "GetVideoElementList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IList<KUVSDK::IVideoRenderElement*>>();
    }
    std::vector<KUVSDK::IVideoRenderElement*> items;
    for (const Element& e : elements) {
        items.push_back(e.element);
    }
    // Refills the one list object on each call. It is a snapshot: elements created or destroyed
    // later show up only after the next call.
    elementList->assign(items);
    return call.object<KUVSDK::IList<KUVSDK::IVideoRenderElement*>>(elementList);
}

int SimVideoContainer::Release(int flags)
{
    SimCall call(this, 8, "Release", {{QStringLiteral("flags"), flags}});
    if (call.refused()) {
        return call.refuse();
    }
    // The flags play no part in this. The object is not deleted here, so the SimCall can still
    // return its code.
    markReleased();
    return call.code(KUVSDK::ErrSuccess);
}
