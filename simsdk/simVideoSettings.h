/*
 * Declares the simulated video settings, whose switches share one array indexed by a private enum,
 * so that adding a switch means a new enum value, its default and two wrappers.
 */
#pragma once

// Cameras and the video switches.

#include "simDeviceSet.h"
#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimTestVideoHelper;

class SimVideoSettings final : public KUVSDK::IVideoSettingContext, public SimObject
{
public:
    SimVideoSettings();

    KUVSDK::IDeviceList* GetCameraList() override;
    int SelectCamera(const wchar_t* deviceId) override;
    int EnableMirror(bool enabled) override;
    bool IsMirrorEnabled() override;
    int EnableHDVideo(bool enabled) override;
    bool IsHDVideoEnabled() override;
    int EnableSmoothing(bool enabled) override;
    bool IsSmoothingEnabled() override;
    int EnableHideNoVideoUsers(bool enabled) override;
    bool IsHideNoVideoUsersEnabled() override;
    int EnableNameLabels(bool enabled) override;
    bool IsNameLabelsEnabled() override;
    int EnableAutoStartVideo(bool enabled) override;
    bool IsAutoStartVideoEnabled() override;
    int EnableLowLightBoost(bool enabled) override;
    bool IsLowLightBoostEnabled() override;
    int SetFrameRate(int framesPerSecond) override;
    int GetFrameRate() override;
    int EnableBeautyFilter(bool enabled) override;
    bool IsBeautyFilterEnabled() override;
    int SetResolution(int height) override;
    int GetResolution() override;
    KUVSDK::ITestVideoDeviceHelper* GetTestVideoDeviceHelper() override;
    int SetEvent(KUVSDK::IVideoSettingContextEvent* listener) override;

    // Extends the base's release to the test helper.
    void markReleased() override;

private:
    enum Switch
    {
        Mirror,
        HDVideo,
        Smoothing,
        HideNoVideoUsers,
        NameLabels,
        AutoStartVideo,
        LowLightBoost,
        BeautyFilter,
        // Not a switch: it sizes the array, so it must stay last, with new switches placed before
        // it.
        SwitchCount,
    };

    int enableSwitch(Switch which, int position, const char* op, bool enabled);
    bool querySwitch(Switch which, int position, const char* op);

    // Must stay declared before helper: members are initialised in this order, and the helper's
    // construction uses the address of this one.
    SimDeviceSet cameras;
    SimTestVideoHelper* helper;
    KUVSDK::IVideoSettingContextEvent* listener = nullptr;
    // In the order of the enum: HDVideo, NameLabels and AutoStartVideo start on, the rest off.
    // Reordering the enum without this list would shift the defaults.
    bool switches[SwitchCount] = {false, true, false, false, true, true, false, false};
    int frameRate = 25;
    int resolution = 720;
};
