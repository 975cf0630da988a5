/*
 * Simulates the video settings: a camera set filled from the scenario, eight on/off switches, a
 * frame rate and a resolution. The switch methods are thin wrappers that pass their position and
 * name to enableSwitch or querySwitch, where the SimCall is made and the shared array is accessed.
 * The other SDK methods make their own SimCall and return early when it is refused. A test helper
 * works on the same camera set and is kept in step with the mirror switch and with the release of
 * this object.
 */
#include "simVideoSettings.h"

#include "simCall.h"
#include "simState.h"
#include "simTestVideoHelper.h"
#include "simTrace.h"

// The helper is given the address of the camera set, so the set has to be built first. It is
// handed to SimState through adopt and not deleted by this class.
SimVideoSettings::SimVideoSettings()
    : SimObject("VideoSettingContext"), cameras(SimState::instance().scenario().cameras),
      helper(SimState::instance().adopt(new SimTestVideoHelper(&cameras)))
{
}

void SimVideoSettings::markReleased()
{
    SimObject::markReleased();
    // The helper holds a pointer to this object's cameras, so it is released along with the
    // settings.
    helper->markReleased();
}

KUVSDK::IDeviceList* SimVideoSettings::GetCameraList()
{
    SimCall call(this, 0, "GetCameraList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IDeviceList>();
    }
    return call.object<KUVSDK::IDeviceList>(cameras.list());
}

int SimVideoSettings::SelectCamera(const wchar_t* deviceId)
{
    SimCall call(this, 1, "SelectCamera", {{QStringLiteral("deviceId"), SimTrace::text(deviceId)}});
    if (call.refused()) {
        return call.refuse();
    }
    // The camera set decides whether the id is acceptable; its answer becomes the result
    // unchanged.
    return call.code(cameras.select(deviceId));
}

// Position and op identify the public method to SimCall, so a wrapper has to pass its own. A
// setter's position is even and its getter's is the next number: Mirror has 2 and 3, BeautyFilter
// 18 and 19, because the frame rate takes 16 and 17.
int SimVideoSettings::enableSwitch(Switch which, int position, const char* op, bool enabled)
{
    SimCall call(this, position, op, {{QStringLiteral("enabled"), enabled}});
    if (call.refused()) {
        return call.refuse();
    }
    switches[which] = enabled;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimVideoSettings::querySwitch(Switch which, int position, const char* op)
{
    SimCall call(this, position, op);
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(switches[which]);
}

int SimVideoSettings::EnableMirror(bool enabled)
{
    const int result = enableSwitch(Mirror, 2, "EnableMirror", enabled);
    // A refused call has left the switch as it was, so the helper is told only on success and the
    // two stay equal.
    if (result == KUVSDK::ErrSuccess) {
        helper->setMirrored(enabled);
    }
    return result;
}

bool SimVideoSettings::IsMirrorEnabled()
{
    return querySwitch(Mirror, 3, "IsMirrorEnabled");
}

int SimVideoSettings::EnableHDVideo(bool enabled)
{
    return enableSwitch(HDVideo, 4, "EnableHDVideo", enabled);
}

bool SimVideoSettings::IsHDVideoEnabled()
{
    return querySwitch(HDVideo, 5, "IsHDVideoEnabled");
}

int SimVideoSettings::EnableSmoothing(bool enabled)
{
    return enableSwitch(Smoothing, 6, "EnableSmoothing", enabled);
}

bool SimVideoSettings::IsSmoothingEnabled()
{
    return querySwitch(Smoothing, 7, "IsSmoothingEnabled");
}

int SimVideoSettings::EnableHideNoVideoUsers(bool enabled)
{
    return enableSwitch(HideNoVideoUsers, 8, "EnableHideNoVideoUsers", enabled);
}

bool SimVideoSettings::IsHideNoVideoUsersEnabled()
{
    return querySwitch(HideNoVideoUsers, 9, "IsHideNoVideoUsersEnabled");
}

int SimVideoSettings::EnableNameLabels(bool enabled)
{
    return enableSwitch(NameLabels, 10, "EnableNameLabels", enabled);
}

bool SimVideoSettings::IsNameLabelsEnabled()
{
    return querySwitch(NameLabels, 11, "IsNameLabelsEnabled");
}

int SimVideoSettings::EnableAutoStartVideo(bool enabled)
{
    return enableSwitch(AutoStartVideo, 12, "EnableAutoStartVideo", enabled);
}

bool SimVideoSettings::IsAutoStartVideoEnabled()
{
    return querySwitch(AutoStartVideo, 13, "IsAutoStartVideoEnabled");
}

int SimVideoSettings::EnableLowLightBoost(bool enabled)
{
    return enableSwitch(LowLightBoost, 14, "EnableLowLightBoost", enabled);
}

bool SimVideoSettings::IsLowLightBoostEnabled()
{
    return querySwitch(LowLightBoost, 15, "IsLowLightBoostEnabled");
}

int SimVideoSettings::SetFrameRate(int framesPerSecond)
{
    SimCall call(this, 16, "SetFrameRate", {{QStringLiteral("framesPerSecond"), framesPerSecond}});
    if (call.refused()) {
        return call.refuse();
    }
    // Both ends are included: 1 and 60 are stored, 0 and 61 are rejected and leave the former rate
    // in force.
    if (framesPerSecond < 1 || framesPerSecond > 60) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    frameRate = framesPerSecond;
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoSettings::GetFrameRate()
{
    SimCall call(this, 17, "GetFrameRate");
    if (call.refused()) {
        return call.refuse();
    }
    // The rate itself travels as the result code, so until it is set a successful call returns 25.
    return call.code(frameRate);
}

int SimVideoSettings::EnableBeautyFilter(bool enabled)
{
    return enableSwitch(BeautyFilter, 18, "EnableBeautyFilter", enabled);
}

bool SimVideoSettings::IsBeautyFilterEnabled()
{
    return querySwitch(BeautyFilter, 19, "IsBeautyFilterEnabled");
}

int SimVideoSettings::SetResolution(int height)
{
    SimCall call(this, 20, "SetResolution", {{QStringLiteral("height"), height}});
    if (call.refused()) {
        return call.refuse();
    }
    // Only these three heights are taken; 480, though between two of them, gives
    // ErrInvalidArgument and the former height stays.
    if (height != 360 && height != 720 && height != 1080) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    resolution = height;
    return call.code(KUVSDK::ErrSuccess);
}

int SimVideoSettings::GetResolution()
{
    SimCall call(this, 21, "GetResolution");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(resolution);
}

KUVSDK::ITestVideoDeviceHelper* SimVideoSettings::GetTestVideoDeviceHelper()
{
    SimCall call(this, 22, "GetTestVideoDeviceHelper");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::ITestVideoDeviceHelper>();
    }
    // The helper made in the constructor is returned on each accepted call, so callers share its
    // state.
    return call.object<KUVSDK::ITestVideoDeviceHelper>(helper);
}

int SimVideoSettings::SetEvent(KUVSDK::IVideoSettingContextEvent* value)
{
    SimCall call(this, 23, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}
