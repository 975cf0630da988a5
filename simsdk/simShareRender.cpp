#include "simShareRender.h"

#include "simCall.h"
#include "simMeetingService.h"
#include "simState.h"

SimShareRender::SimShareRender(KUVSDK::WindowHandle parent, KUVSDK::Rect area)
    : SimObject("ShareRenderElement"), parent(parent), area(area)
{
}

KUVSDK::WindowHandle SimShareRender::GetWindow()
{
    SimCall call(this, 0, "GetWindow");
    if (call.refused()) {
        return call.refuseObject<void>();
    }
    return call.object<void>(parent);
}

int SimShareRender::Show()
{
    SimCall call(this, 1, "Show");
    if (call.refused()) {
        return call.refuse();
    }
    shown = true;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::Hide()
{
    SimCall call(this, 2, "Hide");
    if (call.refused()) {
        return call.refuse();
    }
    shown = false;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::SetUserId(unsigned int value)
{
    SimCall call(this, 3, "SetUserId", {{QStringLiteral("userId"), static_cast<qint64>(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // 0 shows nobody's share.
    SimMeetingService* meeting = SimState::instance().meetingService;
    if (value != 0 && (!meeting || !meeting->presentUser(value))) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    userId = value;
    return call.code(KUVSDK::ErrSuccess);
}

unsigned int SimShareRender::GetUserId()
{
    SimCall call(this, 4, "GetUserId");
    if (call.refused()) {
        return call.refuseNumber();
    }
    return call.number(userId);
}

int SimShareRender::SetRect(KUVSDK::Rect value)
{
    SimCall call(this, 5, "SetRect", {{QStringLiteral("area"), simRect(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    if (value.right < value.left || value.bottom < value.top) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    area = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::SetViewMode(int mode)
{
    SimCall call(this, 6, "SetViewMode", {{QStringLiteral("mode"), mode}});
    if (call.refused()) {
        return call.refuse();
    }
    if (mode != ViewFitWindow && mode != ViewOriginalSize) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    viewMode = mode;
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::Release(int flags)
{
    SimCall call(this, 7, "Release", {{QStringLiteral("flags"), flags}});
    if (call.refused()) {
        return call.refuse();
    }
    markReleased();
    return call.code(KUVSDK::ErrSuccess);
}
