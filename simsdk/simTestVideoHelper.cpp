#include "simTestVideoHelper.h"

#include "simCall.h"
#include "simDeviceSet.h"
#include "simPreviewWindow.h"
#include "simState.h"
#include "simTrace.h"

namespace {

QRect qtRect(const KUVSDK::Rect& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

SimTestVideoHelper::SimTestVideoHelper(SimDeviceSet* cameras)
    : SimObject("TestVideoDeviceHelper"), cameras(cameras)
{
}

SimTestVideoHelper::~SimTestVideoHelper()
{
    closePicture();
}

void SimTestVideoHelper::markReleased()
{
    SimObject::markReleased();
    previewing = false;
    closePicture();
}

void SimTestVideoHelper::closePicture()
{
    if (picture) {
        picture->discard();
    }
}

void SimTestVideoHelper::setMirrored(bool value)
{
    mirrored = value;
    if (picture) {
        picture->setMirrored(value);
    }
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
    if (window && !picture) {
        picture = SimPreviewWindow::open(reinterpret_cast<WId>(window), qtRect(previewArea));
    }
    if (picture) {
        picture->setDeviceName(deviceName);
        picture->setMirrored(mirrored);
        picture->setQuarterTurns(rotation);
    }
    call.arg(QStringLiteral("drawing"), !picture.isNull());
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestVideoHelper::StopPreview()
{
    SimCall call(this, 3, "StopPreview");
    if (call.refused()) {
        return call.refuse();
    }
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
    rotation = step;
    if (picture) {
        picture->setQuarterTurns(step);
    }
    return call.code(KUVSDK::ErrSuccess);
}
