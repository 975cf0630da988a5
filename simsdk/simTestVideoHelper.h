#pragma once

// The camera preview of the settings page.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimDeviceSet;

class SimTestVideoHelper final : public KUVSDK::ITestVideoDeviceHelper, public SimObject
{
public:
    explicit SimTestVideoHelper(SimDeviceSet* cameras);

    int SetEvent(KUVSDK::ITestVideoDeviceHelperEvent* listener) override;
    int SetVideoPreviewParentWnd(KUVSDK::WindowHandle parent, KUVSDK::Rect area) override;
    int StartPreview(const wchar_t* deviceId) override;
    int StopPreview() override;
    int RotateCamera(unsigned int step) override;

private:
    SimDeviceSet* cameras;
    KUVSDK::ITestVideoDeviceHelperEvent* listener = nullptr;
    KUVSDK::WindowHandle window = nullptr;
    bool previewing = false;
    unsigned int rotation = 0;
};
