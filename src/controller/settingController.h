#pragma once

#include "controller/deviceSwitchInfo.h"
#include "controller/devicesList.h"
#include "reportSink.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include "sdk/sdkEventBases.h"
#include "sdk/sdkSubscription.h"

#include "kuvsdk/kuvsdk.h"

class PixmapThread;
class VideoDialog;

// The agent's access to the SDK's setting service: lists and selects cameras, speakers and
// microphones, sets volumes, turns and mirrors the camera picture, runs the speaker and
// microphone tests, shows the camera preview over the controller's window and streams its
// picture. Every SDK failure reaches the controller as an "errInfo" report. GUI thread only.
class SettingController final : public QObject,
                                public TestVideoDeviceHelperEventBase,
                                public VideoSettingContextEventBase,
                                public TestAudioDeviceHelperEventBase,
                                public AudioSettingContextEventBase
{
    Q_OBJECT
public:
    // Reports go to sink, which outlives the controller.
    explicit SettingController(ReportSink& sink, QObject* parent = nullptr);
    // Ends the capture, closes the preview and takes the listeners back from the SDK; the SDK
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
    // The controller listens to the four objects but does nothing with their events (its bases
    // do nothing); the registrations are taken back when it goes, the last member first.
    SdkSubscription<KUVSDK::ITestVideoDeviceHelper> videoTestHelperListener;
    SdkSubscription<KUVSDK::IVideoSettingContext> videoSettingsListener;
    SdkSubscription<KUVSDK::ITestAudioDeviceHelper> audioTestHelperListener;
    SdkSubscription<KUVSDK::IAudioSettingContext> audioSettingsListener;

    Q_DISABLE_COPY(SettingController)
};
