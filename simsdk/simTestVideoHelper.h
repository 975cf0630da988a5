#pragma once

// The camera preview of the settings page: while it runs and a window was
// handed over, the camera's live test picture is drawn into a window of the
// SDK's own inside it.

#include "simObject.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>

#include "kuvsdk/kuvObjects.h"

class SimCanvas;
class SimDeviceSet;

class SimTestVideoHelper final : public KUVSDK::ITestVideoDeviceHelper, public SimObject
{
public:
    explicit SimTestVideoHelper(SimDeviceSet* cameras);
    ~SimTestVideoHelper() override;

    int SetEvent(KUVSDK::ITestVideoDeviceHelperEvent* listener) override;
    int SetVideoPreviewParentWnd(KUVSDK::WindowHandle parent, KUVSDK::Rect area) override;
    int StartPreview(const wchar_t* deviceId) override;
    int StopPreview() override;
    int RotateCamera(unsigned int step) override;

    // The mirror switch of the video settings, which the picture follows.
    void setMirrored(bool value) { mirrored = value; }
    void markReleased() override;

private:
    void closePicture();
    void drawFrame();

    SimDeviceSet* cameras;
    KUVSDK::ITestVideoDeviceHelperEvent* listener = nullptr;
    KUVSDK::WindowHandle window = nullptr;
    KUVSDK::Rect previewArea;
    bool previewing = false;
    bool mirrored = false;
    unsigned int rotation = 0;
    QString deviceName;
    std::unique_ptr<SimCanvas> canvas;
    QTimer frames;
    QElapsedTimer clock;
};
