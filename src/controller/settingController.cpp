#include "controller/settingController.h"

#include "commands.h"
#include "common/windowGeometry.h"
#include "controller/pixmapThread.h"
#include "form/videoDialog.h"
#include "reports.h"
#include "sdk/resultCodes.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvos/windows.h"

#include <string>

namespace {

DeviceSequence sequenceOf(KUVSDK::IDeviceList* list)
{
    DeviceSequence devices;
    if (!list) {
        return devices;
    }
    const int count = list->GetCount();
    for (int i = 0; i < count; ++i) {
        devices.push_back(list->GetItem(i));
    }
    return devices;
}

} // namespace

SettingController::SettingController(ReportSink& sink, QObject* parent) : QObject(parent), sink(sink) {}

SettingController::~SettingController()
{
    // The capture ends before its window goes, so it never reads a destroyed window.
    stopCapture();
    delete previewDialog;
    previewDialog = nullptr;
}

int SettingController::getSettingService()
{
    if (!settingService) {
        settingService = SDKInterfaceWrap::Instance()->GetSettingService();
    }
    if (!settingService) {
        reportError(resultCode::controllerServiceMissing, QStringLiteral("获取设备检测服务失败"),
                    QStringLiteral("GetSettingService"));
        return resultCode::controllerServiceMissing;
    }
    return resultCode::success;
}

void SettingController::initAudioSettings()
{
    audioSettings = settingService ? settingService->GetAudioSettings() : nullptr;
    if (!audioSettings) {
        reportError(resultCode::serviceMissing, QStringLiteral("获取音频设置失败"),
                    QStringLiteral("GetAudioSettings"));
        return;
    }
    audioSettings->EnableAutoJoinAudio(true);
    audioSettings->EnableMuteMicOnJoin(false);
    const int registered = audioSettingsListener.listen(audioSettings, this);
    if (registered != 0) {
        reportError(registered, QStringLiteral("设置音频设备回调失败"),
                    QStringLiteral("SetAudioDeviceEvent"));
    }
    audioTestHelper = audioSettings->GetTestAudioDeviceHelper();
    if (!audioTestHelper) {
        reportError(resultCode::serviceMissing, QStringLiteral("获取AudioDeviceHelper失败"),
                    QStringLiteral("GetTestAudioDeviceHelper"));
        return;
    }
    const int helperRegistered = audioTestHelperListener.listen(audioTestHelper, this);
    if (helperRegistered != 0) {
        reportError(helperRegistered, QStringLiteral("设置音频设备帮助回调失败"),
                    QStringLiteral("TestAudioDeviceHelper->SetEvent"));
    }
}

void SettingController::initVideoSettings()
{
    videoSettings = settingService ? settingService->GetVideoSettings() : nullptr;
    if (!videoSettings) {
        reportError(resultCode::serviceMissing, QStringLiteral("获取视频设置失败"),
                    QStringLiteral("GetVideoSettings"));
        return;
    }
    const int registered = videoSettingsListener.listen(videoSettings, this);
    videoSettings->EnableMirror(false);
    videoSettings->EnableAutoStartVideo(true);
    videoSettings->EnableHideNoVideoUsers(false);
    if (registered != 0) {
        reportError(registered, QStringLiteral("设置视频回调失败"), QStringLiteral("SetVideoDeviceEvent"));
    }
    videoTestHelper = videoSettings->GetTestVideoDeviceHelper();
    if (!videoTestHelper) {
        reportError(resultCode::serviceMissing, QStringLiteral("获取视频帮助失败"),
                    QStringLiteral("GetTestVideoDeviceHelper"));
        return;
    }
    const int helperRegistered = videoTestHelperListener.listen(videoTestHelper, this);
    if (helperRegistered != 0) {
        reportError(helperRegistered, QStringLiteral("设置视频帮助回调失败"),
                    QStringLiteral("TestVideoDeviceHelper->SetEvent"));
    }
}

void SettingController::setWndName(const QString& name)
{
    wndName = name;
}

DeviceSequence SettingController::cameraList()
{
    return videoSettings ? sequenceOf(videoSettings->GetCameraList()) : DeviceSequence();
}

DeviceSequence SettingController::speakerList()
{
    return audioSettings ? sequenceOf(audioSettings->GetSpeakerList()) : DeviceSequence();
}

DeviceSequence SettingController::microphoneList()
{
    return audioSettings ? sequenceOf(audioSettings->GetMicList()) : DeviceSequence();
}

void SettingController::switchDevice(const DeviceSwitchInfo& info)
{
    const std::wstring id = info.deviceId.toStdWString();
    const std::wstring name = info.deviceName.toStdWString();
    if (info.deviceType == command::device::camera) {
        if (videoTestHelper) {
            stopPreview();
            startPreview(info.deviceId);
        }
    } else if (info.deviceType == command::device::speaker) {
        stopAudioTests();
        if (audioSettings) {
            audioSettings->SelectSpeaker(id.c_str(), name.c_str());
        }
        speakerId = info.deviceId;
    } else if (info.deviceType == command::device::microphone) {
        stopAudioTests();
        if (audioSettings) {
            audioSettings->SelectMic(id.c_str(), name.c_str());
        }
        microphoneId = info.deviceId;
    }
}

void SettingController::setVolume(const QString& audioType, int volume)
{
    if (!audioSettings) {
        return;
    }
    float value = static_cast<float>(volume);
    if (audioType == command::device::speaker) {
        audioSettings->SetSpeakerVolume(&value);
    } else if (audioType == command::device::microphone) {
        audioSettings->SetMicVolume(&value);
    }
}

void SettingController::rotateVideo(unsigned int action, bool mirror)
{
    if (action > 3 || !videoSettings || !videoTestHelper) {
        return;
    }
    videoSettings->EnableMirror(mirror);
    videoTestHelper->RotateCamera(action);
}

void SettingController::closeSetting()
{
    if (previewDialog) {
        previewDialog->hide();
    }
    stopAudioTests();
    if (pixmapThread) {
        pixmapThread->setPaused(true);
    }
}

void SettingController::reportError(int code, const QString& errMsg, const QString& errFunction)
{
    sink.sendMsg(report::errInfo(code, errMsg, errFunction));
}

void SettingController::showPreview()
{
    if (previewDialog) {
        previewDialog->show();
        return;
    }
    previewDialog = new VideoDialog(false);
    previewDialog->setOuterWndName(wndName);
    previewDialog->applyWindowFlags();
    previewDialog->setWindowTitle(QStringLiteral("settingVideo"));
    // Where the window manager places windows on its own time (X11), the window is never
    // shown, nor captured, at another size while the placement is on its way.
    previewDialog->resize(VideoDialog::cornerWidth, VideoDialog::cornerHeight);
    previewDialog->show();
    previewDialog->place(true, false);

    int code = resultCode::serviceMissing;
    if (videoTestHelper) {
        const kuvos::WindowHandle handle = previewDialog->nativeHandle();
        kuvos::Rect rect;
        kuvos::windows().windowRect(handle, &rect);
        // The SDK draws into the window from its own origin.
        KUVSDK::Rect area;
        area.right = rect.width();
        area.bottom = rect.height();
        code = videoTestHelper->SetVideoPreviewParentWnd(windowGeometry::sdkHandle(handle), area);
    }
    if (code != 0) {
        reportError(code, QStringLiteral("设置视频显示窗口失败"), QStringLiteral("SetVideoPreviewParentWnd"));
    }
}

void SettingController::startPreview(const QString& deviceId)
{
    int code = resultCode::serviceMissing;
    if (videoTestHelper) {
        const std::wstring id = deviceId.toStdWString();
        code = videoSettings->SelectCamera(id.c_str());
        if (code == 0) {
            code = videoTestHelper->StartPreview(id.c_str());
        }
    }
    if (code != 0) {
        reportError(code, QStringLiteral("摄像头显示失败"), QStringLiteral("TestVideoStartPreview"));
        return;
    }
    if (pixmapThread) {
        pixmapThread->setPaused(false);
    }
    // Without a preview window there is nothing to capture yet; the next preview start after
    // "settingDevice" has made one starts the capture.
    if (!captureStarted && previewDialog) {
        startCapture();
        captureStarted = true;
    }
}

void SettingController::stopPreview()
{
    if (videoTestHelper) {
        videoTestHelper->StopPreview();
    }
}

void SettingController::placePreview()
{
    if (previewDialog && !previewDialog->isHidden()) {
        previewDialog->place(true, true);
    }
}

void SettingController::testAudio(const QString& audioType, const QString& action)
{
    if (audioType == command::device::speaker) {
        if (action == command::testStep::playing) {
            stopMicTest();
            startSpeakerTest(speakerId);
        } else if (action == command::testStep::stopPlaying) {
            stopSpeakerTest();
        }
    } else if (audioType == command::device::microphone) {
        if (action == command::testStep::recording) {
            stopSpeakerTest();
            startMicRecording(microphoneId);
        } else if (action == command::testStep::playing) {
            playMicRecording();
        } else if (action == command::testStep::stopPlaying) {
            stopMicTest();
        }
    }
}

void SettingController::startSpeakerTest(const QString& deviceId)
{
    const std::wstring id = deviceId.toStdWString();
    const int code =
        audioTestHelper ? audioTestHelper->StartSpeakerTest(id.c_str()) : resultCode::serviceMissing;
    if (code != 0) {
        reportError(code, QStringLiteral("扬声器播放失败"), QStringLiteral("TestSpeakerStartPlaying"));
    }
}

void SettingController::stopSpeakerTest()
{
    if (audioTestHelper) {
        audioTestHelper->StopSpeakerTest();
    }
}

void SettingController::startMicRecording(const QString& deviceId)
{
    const std::wstring id = deviceId.toStdWString();
    const int code =
        audioTestHelper ? audioTestHelper->StartMicRecording(id.c_str()) : resultCode::serviceMissing;
    if (code != 0) {
        reportError(code, QStringLiteral("麦克风录制失败"), QStringLiteral("TestMicStartRecording"));
    }
}

void SettingController::playMicRecording()
{
    const int code = audioTestHelper ? audioTestHelper->PlayMicRecording() : resultCode::serviceMissing;
    if (code != 0) {
        reportError(code, QStringLiteral("麦克风播放录制失败"), QStringLiteral("TestMicPlayRecording"));
    }
}

void SettingController::stopMicTest()
{
    if (audioTestHelper) {
        audioTestHelper->StopMicTest();
    }
}

void SettingController::stopAudioTests()
{
    stopMicTest();
    stopSpeakerTest();
}

void SettingController::startCapture()
{
    if (pixmapThread) {
        return;
    }
    pixmapThread = new PixmapThread();
    connect(pixmapThread, &PixmapThread::sendPicBase64Str, this, &SettingController::onSendImageBase64);
    pixmapThread->setWindowId(previewDialog->winId());
    pixmapThread->start();
}

void SettingController::stopCapture()
{
    if (!pixmapThread) {
        return;
    }
    pixmapThread->stop();
    pixmapThread->wait();
    delete pixmapThread;
    pixmapThread = nullptr;
}

void SettingController::onSendImageBase64(QString base64Str)
{
    // A picture taken just before the capture paused is no longer wanted, and a hidden
    // preview has no pixels of its own: the screen there shows whatever lies beneath.
    if (!pixmapThread || pixmapThread->isPaused() || !previewDialog || previewDialog->isHidden()) {
        return;
    }
    sink.sendPicture(report::imageBase64Str(base64Str));
}
