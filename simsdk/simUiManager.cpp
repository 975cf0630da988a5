/*
 * Makes and releases video containers and share renderers and keeps one list for each kind. A
 * create call checks its arguments, sets the out pointer to null, checks that Init has run, and
 * then passes the new object to SimState's adopt and adds it to the list. Destroying marks the
 * object released and drops it from the list; nothing here deletes it. Init is needed only for
 * creating: the count and the destroy calls work without it.
 */
#include "simUiManager.h"

#include "simCall.h"
#include "simShareRender.h"
#include "simState.h"
#include "simVideoContainer.h"

#include <algorithm>

namespace {

// The out pointer itself is recorded, since the object it will receive does not exist yet when the
// SimCall is built.
QJsonObject createArgs(const void* out, KUVSDK::WindowHandle parent, const KUVSDK::Rect& area)
{
    return {{QStringLiteral("out"), simPointer(out)},
            {QStringLiteral("parent"), simPointer(parent)},
            {QStringLiteral("area"), simRect(area)}};
}

// Equal edges pass, so an empty area is valid: with left 10, right 10 is accepted and right 9 is
// refused.
bool validArea(const KUVSDK::Rect& area)
{
    return area.right >= area.left && area.bottom >= area.top;
}

} // namespace

SimUiManager::SimUiManager() : SimObject("CustomizedUIMgr") {}

void SimUiManager::markReleased()
{
    SimObject::markReleased();
    // The lists are the manager's only way to reach its objects, so each one has to be marked
    // before the lists are cleared.
    for (SimVideoContainer* container : containers) {
        container->markReleased();
    }
    for (SimShareRender* render : renders) {
        render->markReleased();
    }
    containers.clear();
    renders.clear();
}

int SimUiManager::Init()
{
    SimCall call(this, 0, "Init");
    if (call.refused()) {
        return call.refuse();
    }
    // Calling it again changes nothing, and no destroy call takes it back.
    initialised = true;
    return call.code(KUVSDK::ErrSuccess);
}

int SimUiManager::GetContainerCount()
{
    SimCall call(this, 1, "GetContainerCount");
    if (call.refused()) {
        return call.refuse();
    }
    // Share renderers are not counted.
    return call.code(static_cast<int>(containers.size()));
}

int SimUiManager::CreateVideoContainer(KUVSDK::ICustomizedVideoContainer** container,
                                       KUVSDK::WindowHandle parent, KUVSDK::Rect area)
{
    SimCall call(this, 2, "CreateVideoContainer", createArgs(container, parent, area));
    if (call.refused()) {
        return call.refuse();
    }
    if (!container || !parent || !validArea(area)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *container = nullptr;
    // The out pointer is already null here, so a caller that overlooks the error does not go on
    // with an old value.
    if (!initialised) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    SimVideoContainer* made = SimState::instance().adopt(new SimVideoContainer(parent, area));
    containers.push_back(made);
    *container = made;
    return call.code(KUVSDK::ErrSuccess);
}

int SimUiManager::DestroyVideoContainer(KUVSDK::ICustomizedVideoContainer* container)
{
    SimCall call(this, 3, "DestroyVideoContainer", {{QStringLiteral("container"), simPointer(container)}});
    if (call.refused()) {
        return call.refuse();
    }
    // The caller holds an interface pointer, whose address can differ from the object's under
    // multiple inheritance, hence the cast before comparing. Only addresses are compared and the
    // caller's pointer is not followed, so a container destroyed twice gets ErrInvalidArgument the
    // second time.
    const auto it = std::find_if(containers.begin(), containers.end(), [container](SimVideoContainer* c) {
        return static_cast<KUVSDK::ICustomizedVideoContainer*>(c) == container;
    });
    if (!container || it == containers.end()) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    (*it)->markReleased();
    // Erasing invalidates the iterator, so the release has to come first.
    containers.erase(it);
    return call.code(KUVSDK::ErrSuccess);
}

int SimUiManager::DestroyAllVideoContainers()
{
    SimCall call(this, 4, "DestroyAllVideoContainers");
    if (call.refused()) {
        return call.refuse();
    }
    for (SimVideoContainer* container : containers) {
        container->markReleased();
    }
    // With no containers left the call still succeeds, and new ones can be made without another
    // Init.
    containers.clear();
    return call.code(KUVSDK::ErrSuccess);
}

int SimUiManager::CreateShareRender(KUVSDK::IShareRenderElement** element, KUVSDK::WindowHandle parent,
                                    KUVSDK::Rect area)
{
    SimCall call(this, 5, "CreateShareRender", createArgs(element, parent, area));
    if (call.refused()) {
        return call.refuse();
    }
    if (!element || !parent || !validArea(area)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *element = nullptr;
    if (!initialised) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    // Made and listed whatever result the scenario gives below, so the caller has an element to
    // destroy even when the code is not ErrSuccess.
    SimShareRender* made = SimState::instance().adopt(new SimShareRender(parent, area));
    renders.push_back(made);
    *element = made;
    // The scenario may answer ErrCreatedHidden: the element exists but waits to be shown.
    return call.code(SimState::instance().scenario().shareRenderResult);
}

int SimUiManager::DestroyShareRender(KUVSDK::IShareRenderElement* element)
{
    SimCall call(this, 6, "DestroyShareRender", {{QStringLiteral("element"), simPointer(element)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Searches the renderers only, by interface address as for containers; an element that is not
    // in the list is refused.
    const auto it = std::find_if(renders.begin(), renders.end(), [element](SimShareRender* r) {
        return static_cast<KUVSDK::IShareRenderElement*>(r) == element;
    });
    if (!element || it == renders.end()) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    (*it)->markReleased();
    renders.erase(it);
    return call.code(KUVSDK::ErrSuccess);
}

int SimUiManager::DestroyAllShareRenders()
{
    SimCall call(this, 7, "DestroyAllShareRenders");
    if (call.refused()) {
        return call.refuse();
    }
    // Video containers are left untouched.
    for (SimShareRender* render : renders) {
        render->markReleased();
    }
    renders.clear();
    return call.code(KUVSDK::ErrSuccess);
}
