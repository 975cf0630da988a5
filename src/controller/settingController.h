#pragma once

#include "controller/deviceSwitchInfo.h"
#include "controller/devicesList.h"
#include "reportSink.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "kuvsdk/kuvsdk.h"

class PixmapThread;
class VideoDialog;

// The agent's access to the SDK's setting service: lists and selects cameras, speakers and
// microphones, sets volumes, turns and mirrors the camera picture, runs the speaker and
// microphone tests, shows the camera preview over the controller's window and streams its
// picture. Every SDK failure reaches the controller as an "errInfo" report. GUI thread only.
class SettingController final : public QObject,
                                public KUVSDK::ITestVideoDeviceHelperEvent,
                                public KUVSDK::IVideoSettingContextEvent,
                                public KUVSDK::ITestAudioDeviceHelperEvent,
                                public KUVSDK::IAudioSettingContextEvent
{
    Q_OBJECT
public:
    // Reports go to sink, which outlives the controller.
    explicit SettingController(ReportSink& sink, QObject* parent = nullptr);
    // Takes the listeners back from the SDK, ends the capture and closes the preview; the SDK
    // must still be initialised.
    ~SettingController() override;

    // 0 once the setting service is there, else -1 (and an error report).
    int getSettingService();
    void initAudioSettings();
    void initVideoSettings();
    void setWndName(const QString& name);

    // Fresh copies of the SDK's lists; empty without the settings context.
    DeviceSequence cameraList();
    DeviceSequence speakerList();
    DeviceSequence microphoneList();

    void switchDevice(const DeviceSwitchInfo& info);
    void setVolume(const QString& audioType, int volume);
    void rotateVideo(unsigned int action, bool mirror);
    void closeSetting();
    void reportError(int code, const QString& errMsg, const QString& errFunction);

    // The preview window and the camera's picture in it.
    void showPreview();
    void startPreview(const QString& deviceId);
    void stopPreview();
    void placePreview();

    void testAudio(const QString& audioType, const QString& action);
    void startSpeakerTest(const QString& deviceId);
    void stopSpeakerTest();
    void startMicRecording(const QString& deviceId);
    void playMicRecording();
    void stopMicTest();
    void stopAudioTests();

    void startCapture();
    void stopCapture();

    // The SDK's events of the settings: nothing is done with them.
    void onNoCameraFound() override {}
    void onCameraBusy() override {}
    void onPreviewWindowMissing() override {}
    void onCameraListChanged(int) override {}
    void onVolumeLevels(unsigned int, unsigned int) override {}
    void onAudioDeviceMissing(int) override {}
    void onAudioTestStatus(int, int) override {}
    void onAudioDeviceSelectionNeeded() override {}
    void onMicListChanged(int) override {}
    void onSpeakerListChanged(int) override {}

public slots:
    void onSendImageBase64(QString base64Str);

private:
    KUVSDK::ISettingService* settingService = nullptr;
    KUVSDK::IVideoSettingContext* videoSettings = nullptr;
    KUVSDK::ITestVideoDeviceHelper* videoTestHelper = nullptr;
    KUVSDK::IAudioSettingContext* audioSettings = nullptr;
    KUVSDK::ITestAudioDeviceHelper* audioTestHelper = nullptr;
    VideoDialog* previewDialog = nullptr;
    PixmapThread* pixmapThread = nullptr;
    QString speakerId;
    QString microphoneId;
    QString wndName;
    bool captureStarted = false;
    ReportSink& sink;

    Q_DISABLE_COPY(SettingController)
};
