/*
 * Shows a simulated camera picture inside the caller's window, redrawn by a timer.
 * SetVideoPreviewParentWnd only stores the window and area; StartPreview makes the canvas and
 * starts the timer, so the window has to be set before it for a picture to appear. Stopping,
 * releasing and changing the window all go through closePicture, which ends timer and canvas
 * together. Device name, mirroring and rotation are read for each frame, so a change shows at the
 * next tick.
 */
#include "simTestVideoHelper.h"

#include "simCall.h"
#include "simCameraPicture.h"
#include "simCanvas.h"
#include "simDeviceSet.h"
#include "simState.h"
#include "simTrace.h"

namespace {

// Faster than any capture of the picture, so two captures never see the same
// frame.
const int framePeriodMs = 15;

} // namespace

SimTestVideoHelper::SimTestVideoHelper(SimDeviceSet* cameras)
    : SimObject("TestVideoDeviceHelper"), cameras(cameras)
{
    // Qt's default coarse timer may stray a few percent from its period; the precise type aims at
    // millisecond accuracy.
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [this] { drawFrame(); });
    // Started once and not reset by StartPreview, so the time handed to the picture keeps growing
    // across previews.
    clock.start();
}

// Defined here because unique_ptr needs the complete SimCanvas type to delete it, and the header
// only declares it.
SimTestVideoHelper::~SimTestVideoHelper() = default;

// Release does not delete the object, so the timer has to be stopped here and not left to the
// destructor.
void SimTestVideoHelper::markReleased()
{
    SimObject::markReleased();
    previewing = false;
    closePicture();
}

void SimTestVideoHelper::closePicture()
{
    frames.stop();
    canvas.reset();
}

void SimTestVideoHelper::drawFrame()
{
    // The area holds edges, not a size: left 10 and right 330 give a width of 320. Equal edges
    // pass the check in SetVideoPreviewParentWnd, so an empty size is caught here.
    const int width = previewArea.right - previewArea.left;
    const int height = previewArea.bottom - previewArea.top;
    if (!canvas || width <= 0 || height <= 0) {
        return;
    }
    canvas->draw(simCameraPicture(deviceName, width, height, clock.elapsed(), mirrored, rotation), 0, 0);
}

int SimTestVideoHelper::SetEvent(KUVSDK::ITestVideoDeviceHelperEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestVideoHelper::SetVideoPreviewParentWnd(KUVSDK::WindowHandle parent, KUVSDK::Rect area)
{
    SimCall call(this, 1, "SetVideoPreviewParentWnd",
                 {{QStringLiteral("parent"), simPointer(parent)}, {QStringLiteral("area"), simRect(area)}});
    if (call.refused()) {
        return call.refuse();
    }
    if (!parent || area.right < area.left || area.bottom < area.top) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // The same window keeps its canvas and timer. Another window closes the picture, and the next
    // StartPreview opens it there.
    if (parent != window) {
        closePicture();
    }
    window = parent;
    previewArea = area;
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestVideoHelper::StartPreview(const wchar_t* deviceId)
{
    SimCall call(this, 2, "StartPreview", {{QStringLiteral("deviceId"), SimTrace::text(deviceId)}});
    if (call.refused()) {
        return call.refuse();
    }
    const int result = cameras->check(deviceId);
    if (result != KUVSDK::ErrSuccess) {
        // A missing device is also announced by an event; other failures are told by the result
        // alone.
        if (result == KUVSDK::ErrNoDevice) {
            SimState::instance().schedule(
                0, "ITestVideoDeviceHelperEvent", 0, "onNoCameraFound", {}, [this]() -> SimDelivery {
                    KUVSDK::ITestVideoDeviceHelperEvent* target = isReleased() ? nullptr : listener;
                    if (!target) {
                        return {};
                    }
                    return [target]() { target->onNoCameraFound(); };
                });
        }
        return call.code(result);
    }
    // Without a window the picture is drawn nowhere, but the camera runs.
    call.arg(QStringLiteral("hasWindow"), window != nullptr);
    previewing = true;
    deviceName = cameras->nameOf(deviceId);
    // A repeated StartPreview reuses the canvas and changes only the device name.
    if (window && !canvas) {
        canvas = std::make_unique<SimCanvas>(window, previewArea);
        canvas->setShown(true);
    }
    const bool drawing = canvas && canvas->drawable();
    // The first frame is drawn at once instead of one period later; a timer already running is
    // left alone.
    if (drawing && !frames.isActive()) {
        drawFrame();
        frames.start(framePeriodMs);
    }
    call.arg(QStringLiteral("drawing"), drawing);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestVideoHelper::StopPreview()
{
    SimCall call(this, 3, "StopPreview");
    if (call.refused()) {
        return call.refuse();
    }
    // The flag decides, not the canvas, so a preview without a window can be stopped too.
    if (!previewing) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    previewing = false;
    closePicture();
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestVideoHelper::RotateCamera(unsigned int step)
{
    SimCall call(this, 4, "RotateCamera", {{QStringLiteral("step"), static_cast<qint64>(step)}});
    if (call.refused()) {
        return call.refuse();
    }
    // A quarter turn per step.
    if (step > 3) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // From 0 to 3, so 3 means 270 degrees.
    rotation = step;
    return call.code(KUVSDK::ErrSuccess);
}
