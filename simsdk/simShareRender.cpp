/*
 * Paints a synthetic shared screen for one selected user on a canvas inside the caller's window.
 * Show, Hide, SetUserId and SetRect store their value and call changed(), which decides whether
 * there is anything to see and starts or stops the frame timer. Each tick then draws the next
 * frame, until release stops the timer and destroys the canvas.
 */
#include "simShareRender.h"

#include "simCall.h"
#include "simCanvas.h"
#include "simMeetingService.h"
#include "simPicture.h"
#include "simShareController.h"
#include "simState.h"
#include "simUserInfo.h"

SimShareRender::SimShareRender(KUVSDK::WindowHandle parent, KUVSDK::Rect area)
    : SimObject("ShareRenderElement"), parent(parent), area(area), canvas(new SimCanvas(parent, area))
{
    // The connection lasts as long as the timer. The timer is a member, so it cannot tick after
    // the captured element is gone.
    QObject::connect(&frames, &QTimer::timeout, [this] { drawFrame(); });
}

// Defined here because destroying the unique_ptr needs the complete SimCanvas, which the header
// only declares.
SimShareRender::~SimShareRender() = default;

void SimShareRender::markReleased()
{
    SimObject::markReleased();
    frames.stop();
    canvas.reset();
}

void SimShareRender::changed()
{
    if (!canvas || !canvas->drawable()) {
        return;
    }
    // Both conditions are needed, so Show and SetUserId may come in either order and drawing
    // starts with the second.
    const bool live = shown && userId != 0;
    canvas->setShown(live);
    if (!live) {
        frames.stop();
        return;
    }
    drawFrame();
    const int fps = SimState::instance().scenario().videoFps;
    // A running timer is left alone, so frequent changes do not keep restarting its interval. 15
    // frames per second give 1000 / 15 = 66 ms; a rate of 0 leaves the one frame just drawn.
    if (fps > 0 && !frames.isActive()) {
        frames.start(1000 / fps);
    }
}

void SimShareRender::drawFrame()
{
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // SetRect accepts an empty rectangle, such as left and right both 10, so the size has to be
    // checked before a picture is made.
    if (!canvas || width <= 0 || height <= 0) {
        return;
    }
    canvas->draw(simSharedScreen(userId, userName, width, height, frame++), 0, 0);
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
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::Hide()
{
    SimCall call(this, 2, "Hide");
    if (call.refused()) {
        return call.refuse();
    }
    shown = false;
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

int SimShareRender::SetUserId(unsigned int value)
{
    SimCall call(this, 3, "SetUserId", {{QStringLiteral("userId"), static_cast<qint64>(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // 0 shows nobody's share. A sharer may be selected before its arrival has been heard of.
    SimMeetingService* meeting = SimState::instance().meetingService;
    SimUserInfo* user = meeting ? meeting->presentUser(value) : nullptr;
    const bool sharing = meeting && meeting->shareController()->isSharing(value);
    if (value != 0 && !user && !sharing) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    userId = value;
    // The name is copied at selection. A sharer without a record is drawn under the id, so 42
    // appears as the text 42.
    userName = user ? QString::fromWCharArray(user->name()) : QStringLiteral("%1").arg(value);
    changed();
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
    SimCall call(this, 5, "SetRect");
    call.rectArg(QStringLiteral("area"), value);
    if (call.refused()) {
        return call.refuse();
    }
    if (value.right < value.left || value.bottom < value.top) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // Setting the same rectangle again succeeds without moving the canvas or drawing an extra
    // frame.
    const bool same = area.left == value.left && area.top == value.top && area.right == value.right &&
                      area.bottom == value.bottom;
    area = value;
    if (canvas && !same) {
        canvas->setArea(value);
        changed();
    }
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
