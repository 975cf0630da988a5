/*
 * Binds a render element to one participant and repaints that participant's picture on a timer.
 * Subscribe() and Unsubscribe() end in changed(), which decides whether the element is live and
 * starts or stops the timer, whose ticks call drawFrame(). A subscribed id of 0 means bound to
 * nobody.
 */
#include "simNormalVideoElement.h"

#include "simCall.h"
#include "simCanvas.h"
#include "simMeetingService.h"
#include "simPicture.h"
#include "simState.h"
#include "simUserInfo.h"

SimNormalVideoElement::SimNormalVideoElement(SimCanvas* canvas)
    : SimVideoElement(KUVSDK::VideoElementNormal), canvas(canvas)
{
    // The timer is a member, so the connection that captures this ends with the element.
    QObject::connect(&frames, &QTimer::timeout, [this] { drawFrame(); });
}

int SimNormalVideoElement::Subscribe(unsigned int userId)
{
    SimCall call(this, 9, "Subscribe", {{QStringLiteral("userId"), static_cast<qint64>(userId)}});
    if (call.refused()) {
        return call.refuse();
    }
    SimMeetingService* meeting = SimState::instance().meetingService;
    if (!meeting || !meeting->inMeeting()) {
        return call.code(KUVSDK::ErrNotInMeeting);
    }
    SimUserInfo* user = meeting->presentUser(userId);
    if (!user) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    subscribed = userId;
    // Copied once here, so a later rename reaches the picture at the next Subscribe().
    userName = QString::fromWCharArray(user->name());
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

int SimNormalVideoElement::Unsubscribe()
{
    SimCall call(this, 10, "Unsubscribe");
    if (call.refused()) {
        return call.refuse();
    }
    if (subscribed == 0) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    subscribed = 0;
    changed();
    return call.code(KUVSDK::ErrSuccess);
}

unsigned int SimNormalVideoElement::GetSubscribedUserId()
{
    SimCall call(this, 11, "GetSubscribedUserId");
    if (call.refused()) {
        return call.refuseNumber();
    }
    return call.number(subscribed);
}

void SimNormalVideoElement::markReleased()
{
    SimVideoElement::markReleased();
    // With no canvas, changed() can no longer find the element live and so cannot restart the
    // timer.
    canvas = nullptr;
    frames.stop();
}

void SimNormalVideoElement::changed()
{
    const bool live = canvas && canvas->drawable() && subscribed != 0 && shownNow();
    if (!live) {
        frames.stop();
        return;
    }
    // Drawn at once rather than at the first tick; with videoFps at 0 this is the one still
    // picture per change.
    drawFrame();
    const int fps = SimState::instance().scenario().videoFps;
    // The interval is in whole milliseconds, so 30 frames a second gives 33. A running timer is
    // left alone, since starting it again would push back its next tick.
    if (fps > 0 && !frames.isActive()) {
        frames.start(1000 / fps);
    }
}

void SimNormalVideoElement::drawFrame()
{
    const KUVSDK::Rect rect = area();
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (!canvas || width <= 0 || height <= 0) {
        return;
    }
    canvas->draw(simUserPicture(subscribed, userName, width, height, frame++), rect.left, rect.top);
}
