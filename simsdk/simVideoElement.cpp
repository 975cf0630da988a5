/*
 * Implements the operations common to the render elements once, as a template over the SDK
 * interface they present. The rectangle, visibility, colour and label are plain stored values;
 * SetRect, Show and Hide also call the changed() hook, through which a derived kind can react.
 */
#include "simVideoElement.h"

#include "simCall.h"

template <class Interface>
SimVideoElement<Interface>::SimVideoElement(int kind) : SimObject("VideoRenderElement"), kind(kind)
{
}

template <class Interface> int SimVideoElement<Interface>::GetElementKind()
{
    SimCall call(this, 0, "GetElementKind");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(kind);
}

template <class Interface> KUVSDK::Rect SimVideoElement<Interface>::GetRect()
{
    SimCall call(this, 1, "GetRect");
    if (call.refused()) {
        // A rectangle cannot carry an error code, so the refusal is reported on the call and the
        // caller gets a default rectangle.
        call.code(call.refusedCode());
        return KUVSDK::Rect();
    }
    call.arg(QStringLiteral("area"), simRect(rect));
    return rect;
}

template <class Interface> int SimVideoElement<Interface>::SetRect(KUVSDK::Rect area)
{
    SimCall call(this, 2, "SetRect");
    call.rectArg(QStringLiteral("area"), area);
    if (call.refused()) {
        return call.refuse();
    }
    // Equal edges pass, so an empty area is accepted: left 10 with right 10 is stored, while right
    // 9 is rejected and the former rectangle stays.
    if (area.right < area.left || area.bottom < area.top) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // The same rectangle again changes nothing, so a window that only moves is not redrawn.
    const bool same = rect.left == area.left && rect.top == area.top && rect.right == area.right &&
                      rect.bottom == area.bottom;
    // Stored before the hook runs, so that an override reading area() sees the new rectangle.
    rect = area;
    if (!same) {
        changed();
    }
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface> int SimVideoElement<Interface>::Show()
{
    SimCall call(this, 3, "Show");
    if (call.refused()) {
        return call.refuse();
    }
    shown = true;
    // Not compared with the former state as in SetRect: showing a shown element calls the hook
    // again.
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface> int SimVideoElement<Interface>::Hide()
{
    SimCall call(this, 4, "Hide");
    if (call.refused()) {
        return call.refuse();
    }
    shown = false;
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface> bool SimVideoElement<Interface>::IsShown()
{
    SimCall call(this, 5, "IsShown");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(shown);
}

template <class Interface> int SimVideoElement<Interface>::SetBackgroundColor(unsigned int rgb)
{
    SimCall call(this, 6, "SetBackgroundColor", {{QStringLiteral("rgb"), static_cast<qint64>(rgb)}});
    if (call.refused()) {
        return call.refuse();
    }
    // The largest accepted value is 0xFFFFFF; 0x1000000 is rejected and the former colour stays.
    if (rgb > 0xFFFFFFu) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    background = rgb;
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface> int SimVideoElement<Interface>::ShowNameLabel(bool value)
{
    SimCall call(this, 7, "ShowNameLabel", {{QStringLiteral("shown"), value}});
    if (call.refused()) {
        return call.refuse();
    }
    nameLabel = value;
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface> int SimVideoElement<Interface>::Release(int flags)
{
    SimCall call(this, 8, "Release", {{QStringLiteral("flags"), flags}});
    if (call.refused()) {
        return call.refuse();
    }
    // Nothing is deleted in this method; the object is only marked. The flags go into the call's
    // arguments and have no other effect here.
    markReleased();
    return call.code(KUVSDK::ErrSuccess);
}

// The template's bodies are in this source, not in the header, so each interface in use needs its
// line here; without it, other sources fail to link.
template class SimVideoElement<KUVSDK::IVideoRenderElement>;
template class SimVideoElement<KUVSDK::INormalVideoRenderElement>;
