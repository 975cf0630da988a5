#include "application.h"

#include "agentExit.h"
#include "agentSettings.h"
#include "common/log.h"
#include "common/windowHelpers.h"
#include "controller/audioTestInfo.h"
#include "controller/meetingController.h"
#include "controller/screenRecorder.h"
#include "controller/settingController.h"
#include "controller/volumeInfo.h"
#include "fieldReader.h"
#include "reports.h"
#include "secretWipe.h"
#include "sdk/resultCodes.h"
#include "webSocketclient.h"

#include <QPointer>
#include <QSet>
#include <QTimerEvent>

#include <algorithm>
#include <memory>

namespace {

const int watchPeriodMs = 1500;
const int exitDelayMs = 1000;

// Steps whose failure leaves the agent unable to serve a class: it ends itself soon after
// reporting them.
const QSet<QString>& exitOnErrorStatuses()
{
    static const QSet<QString> statuses = {
        QStringLiteral("initSdk"),        QStringLiteral("initResult"), QStringLiteral("authSdk"),
        QStringLiteral("authResult"),     QStringLiteral("loginSdk"),   QStringLiteral("joinSdk"),
        QStringLiteral("initSettingSdk"),
    };
    return statuses;
}

} // namespace

// One row per command. A row whose command only forwards to its target says so itself, with a
// lambda that captures nothing; commands of several steps name an Application handler through
// handledBy.
struct Application::Command
{
    const char* type;
    void (*handle)(Application& app, const MsgInfo& msg);
};

template <void (Application::*handler)(const MsgInfo&)>
void Application::handledBy(Application& app, const MsgInfo& msg)
{
    (app.*handler)(msg);
}

// The controller's commands in the order of the protocol; a type found in no row is ignored.
// "hello" (the heartbeat's answer) and "quitKuv" never reach this table: the link handles
// them itself (WebSocketClient::onTextMessageReceived).
const Application::Command Application::commands[] = {
    // SDK start-up
    {"initAndLogin", handledBy<&Application::onInitAndLogin>},
    // device settings
    {"settingDevice", handledBy<&Application::onSettingDevice>},
    {"videoRotate", handledBy<&Application::onVideoRotate>},
    {"setVolume", handledBy<&Application::onSetVolume>},
    {"testAudio", handledBy<&Application::onTestAudio>},
    {"switchDevices", handledBy<&Application::onSwitchDevices>},
    {"closeSetting",
     [](Application& app, const MsgInfo&) {
         if (app.settingController) {
             app.settingController->closeSetting();
         }
     }},
    // meeting
    {"joinMeeting", handledBy<&Application::onJoinMeeting>},
    {"leaveMeeting",
     [](Application& app, const MsgInfo& msg) {
         if (app.meetingController) {
             app.meetingController->leaveMeeting(
                 FieldReader(msg.data).text(QStringLiteral("leaveType")).toUtf8());
         }
     }},
    {"mediaController",
     [](Application& app, const MsgInfo& msg) {
         if (app.meetingController) {
             app.meetingController->mediaControl(msg.data);
         }
     }},
    {"moveOrResizeWnd",
     [](Application& app, const MsgInfo&) {
         if (app.meetingController) {
             app.meetingController->relayoutWindows();
         }
         if (app.settingController) {
             app.settingController->placePreview();
         }
     }},
    {"hideSettingVideo",
     [](Application& app, const MsgInfo&) {
         if (app.settingController) {
             app.settingController->placePreview();
         }
     }},
    {"hideUserVideo",
     [](Application& app, const MsgInfo&) {
         if (app.meetingController) {
             app.meetingController->relayoutWindows();
         }
     }},
    {"showUsers", [](Application& app, const MsgInfo& msg) { app.meetingController->setShowUsers(msg); }},
    {"shareController", handledBy<&Application::onShareController>},
    {"setPopUsers", [](Application& app, const MsgInfo& msg) { app.meetingController->setPopUsers(msg); }},
    {"addPopUser", [](Application& app, const MsgInfo& msg) { app.meetingController->addPopUser(msg); }},
    {"removePopUser",
     [](Application& app, const MsgInfo& msg) { app.meetingController->removePopUser(msg); }},
    // recording
    {"startRecord", handledBy<&Application::onStartRecord>},
    {"stopRecord", handledBy<&Application::onStopRecord>},
};

Application::Application(int& argc, char** argv) : Application(argc, argv, WebSocketClient::controllerUrl())
{
}

Application::Application(int& argc, char** argv, const QUrl& controllerUrl) : QApplication(argc, argv)
{
    link = new WebSocketClient(controllerUrl);
    connect(link, &WebSocketClient::emitMsgToApp, this, &Application::dispatchMsg);
    link->open();
    meetingController = new MeetingController();
    connect(meetingController, &MeetingController::meetingStatus, this, &Application::onMeetingStatus);
    connect(meetingController, &MeetingController::sendMsg, this, &Application::sendMsg);
    watchTimerId = startTimer(watchPeriodMs, Qt::CoarseTimer);
}

Application::~Application()
{
    // Before the SDK is cleaned up: the controllers hand their listeners back to live objects.
    delete settingController;
    settingController = nullptr;
    delete meetingController;
    meetingController = nullptr;
    delete link;
    link = nullptr;
    authFlow.SetUIEvent(nullptr);
    initFlow.SetUIEvent(nullptr);
    initFlow.CleanUp();
}

int Application::run()
{
    initFlow.SetUIEvent(this);
    authFlow.SetUIEvent(this);
    return exec();
}

void Application::sendMsg(const QJsonObject& obj)
{
    if (link) {
        link->sendMsg(obj);
    }
}

void Application::dispatchMsg(const MsgInfo& msg)
{
    const auto end = std::end(commands);
    const auto row = std::find_if(std::begin(commands), end, [&msg](const Command& command) {
        return msg.type == QLatin1String(command.type);
    });
    if (row != end) {
        row->handle(*this, msg);
    }
}

void Application::sendStatus(const QString& status, int code, int result)
{
    // The commonest report goes out in its wire form, without an object made and serialised.
    if (link) {
        link->sendText(report::statusCbText(status, code, result));
    }
}

void Application::reportStatus(const QString& status, int code, int result)
{
    sendStatus(status, code, result);

    const bool exitNow = (code != 0 && exitOnErrorStatuses().contains(status)) ||
                         (status == QLatin1String("loginResult") && code > KUVSDK::LoginSucceeded) ||
                         (status == QLatin1String("meetingResult") &&
                          (code == KUVSDK::MeetingFailed || code == KUVSDK::MeetingEnded));
    if (exitNow) {
        writeLog(logInfo, "[INFO][%s(%d)] Auto exit by error", fileNameOf(__FILE__), __LINE__);
        // Only the id stored last is acted on, so the process ends one second after the last
        // report that asked for it.
        exitTimerId = startTimer(exitDelayMs, Qt::CoarseTimer);
    }
}

void Application::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == watchTimerId) {
        watchWindows();
    } else if (event->timerId() == exitTimerId) {
        exitAgent(0);
    }
}

void Application::watchWindows()
{
    if (meetingController && meetingController->isShareDisplayGone()) {
        controlShare(0, 0);
    }
    if (wndName.isEmpty()) {
        return;
    }
    if (!watchOuterWindow(wndName)) {
        exitAgent(0);
    }
}

void Application::onInitAndLogin(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    token = fields.text(QStringLiteral("token"));
    isCustom = fields.toBool(QStringLiteral("isCustom"));
    wndName = fields.text(QStringLiteral("wndName"));

    KUVSDK::InitParam param;
    param.languageId = 2;
    param.enableLogging = true;
    param.enableCustomizedUI = isCustom;
    const int code = initFlow.Init(&param, true);
    reportStatus(QStringLiteral("initSdk"), code, 0);
}

void Application::onInitSDKResult(int code)
{
    reportStatus(QStringLiteral("initResult"), code, 0);
    if (code != 0) {
        return;
    }
    const AgentSettings& settings = AgentSettings::instance();
    KUVSDK::AuthParam param;
    param.appKey = settings.appKey();
    param.appSecret = settings.appSecret();
    reportStatus(QStringLiteral("authSdk"), authFlow.Auth(&param), 0);
}

void Application::onAuthSDKResult(int code)
{
    reportStatus(QStringLiteral("authResult"), code, 0);
    if (code != 0) {
        return;
    }
    std::wstring wideToken = token.toStdWString();
    KUVSDK::LoginParam param;
    param.loginKind = KUVSDK::LoginWithToken;
    param.token = wideToken.c_str();
    const int loginCode = loginFlow.Login(&param);
    // The SDK has the token now; no copy of it stays here.
    param.token = nullptr;
    wipe(wideToken);
    wipe(token);
    reportStatus(QStringLiteral("loginSdk"), loginCode, 0);
}

void Application::onLoginResult(int status)
{
    reportStatus(QStringLiteral("loginResult"), status, 0);
    if (status == KUVSDK::LoginSucceeded) {
        initSettingSdk();
    }
}

void Application::initSettingSdk()
{
    if (!isCustom) {
        return;
    }
    if (!settingController) {
        settingController = new SettingController(this);
        connect(settingController, &SettingController::sendMsg, this, &Application::sendMsg);
    }
    const int code = settingController->getSettingService();
    reportStatus(QStringLiteral("initSettingSdk"), code, 0);
    if (code == resultCode::success) {
        settingController->initAudioSettings();
        settingController->initVideoSettings();
    }
}

void Application::switchDevice(const QString& deviceType, const QString& deviceId, const QString& deviceName)
{
    MsgInfo msg;
    msg.type = QStringLiteral("switchDevices");
    msg.data = QJsonObject{{QStringLiteral("deviceType"), deviceType},
                           {QStringLiteral("deviceId"), deviceId},
                           {QStringLiteral("deviceName"), deviceName}};
    onSwitchDevices(msg);
}

void Application::onSettingDevice(const MsgInfo& msg)
{
    if (!settingController) {
        return;
    }
    const FieldReader fields(msg.data);
    settingController->setWndName(fields.text(QStringLiteral("wndName")));
    settingController->showPreview();
    cameras = settingController->cameraList();
    microphones = settingController->microphoneList();
    speakers = settingController->speakerList();

    const QJsonObject settingInfo = fields.object(QStringLiteral("settingInfo"));
    if (settingInfo.isEmpty()) {
        const auto first = [](const DeviceSequence& devices) {
            return devices.empty() ? nullptr : devices.front();
        };
        const auto textOf = [](const wchar_t* text) {
            return text ? QString::fromWCharArray(text) : QString();
        };
        if (KUVSDK::IDeviceInfo* camera = first(cameras)) {
            settingController->startPreview(textOf(camera->GetDeviceId()));
        }
        if (KUVSDK::IDeviceInfo* microphone = first(microphones)) {
            switchDevice(QStringLiteral("microphone"), textOf(microphone->GetDeviceId()),
                         textOf(microphone->GetDeviceName()));
        }
        if (KUVSDK::IDeviceInfo* speaker = first(speakers)) {
            switchDevice(QStringLiteral("speaker"), textOf(speaker->GetDeviceId()),
                         textOf(speaker->GetDeviceName()));
        }
        settingController->setVolume(QStringLiteral("speaker"), 100);
        settingController->setVolume(QStringLiteral("microphone"), 200);
    } else {
        const FieldReader info(settingInfo);
        settingController->startPreview(info.strictText(QStringLiteral("cameraId")));
        switchDevice(QStringLiteral("speaker"), info.strictText(QStringLiteral("speakerId")),
                     info.strictText(QStringLiteral("speakerName")));
        switchDevice(QStringLiteral("microphone"), info.strictText(QStringLiteral("microId")),
                     info.strictText(QStringLiteral("microName")));
    }
    const auto devicesList = std::make_shared<DevicesList>();
    sendMsg(devicesList->toJson(cameras, speakers, microphones));
}

void Application::onVideoRotate(const MsgInfo& msg)
{
    if (!settingController) {
        return;
    }
    const FieldReader fields(msg.data);
    settingController->rotateVideo(fields.toUnsigned(QStringLiteral("action")),
                                   fields.toBool(QStringLiteral("mirror")));
}

void Application::onSetVolume(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    VolumeInfo info;
    info.audioType = fields.text(QStringLiteral("audioType"));
    info.volume = fields.toInt(QStringLiteral("volume"));
    if (settingController) {
        settingController->setVolume(info.audioType, info.volume);
    }
}

void Application::onTestAudio(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    AudioTestInfo info;
    info.audioType = fields.text(QStringLiteral("audioType"));
    info.action = fields.text(QStringLiteral("action"));
    if (settingController) {
        settingController->testAudio(info.audioType, info.action);
    }
}

void Application::onSwitchDevices(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    DeviceSwitchInfo info;
    info.deviceType = fields.text(QStringLiteral("deviceType"));
    info.deviceId = fields.text(QStringLiteral("deviceId"));
    info.deviceName = fields.text(QStringLiteral("deviceName"));
    if (settingController) {
        settingController->switchDevice(info);
    }
}

void Application::onJoinMeeting(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    joinInfo.wndName = fields.text(QStringLiteral("wndName"));
    joinInfo.meetingType = fields.toInt(QStringLiteral("meetingType"));
    joinInfo.meetingId = fields.text(QStringLiteral("meetingId"));
    joinInfo.phone = fields.text(QStringLiteral("phone"));
    joinInfo.meetingNum = fields.text(QStringLiteral("meetingNum"));
    joinInfo.isVideoOff = fields.toBool(QStringLiteral("isVideoOff"));
    joinInfo.isAudioOff = fields.toBool(QStringLiteral("isAudioOff"));
    meetingController->setCustomMode(isCustom);
    meetingController->setOuterWndName(joinInfo.wndName);
    // From now on the watch follows the window named by the join.
    wndName = joinInfo.wndName;
    const int code = meetingController->joinMeeting(joinInfo);
    if (code != resultCode::success && meetingUnderway) {
        // A careless second join while a class is being joined or held: the SDK refuses it,
        // the controller hears so, and the class with its share and recording goes on.
        sendStatus(QStringLiteral("joinSdk"), code, 0);
        writeLog(logInfo, "[INFO][%s(%d)] joinMeeting refused during a meeting: %d", fileNameOf(__FILE__),
                 __LINE__, code);
        return;
    }
    if (code == resultCode::success) {
        meetingUnderway = true;
    }
    reportStatus(QStringLiteral("joinSdk"), code, 0);
}

void Application::onMeetingStatus(KUVSDK::MeetingStatus status, int iResult)
{
    meetingUnderway = status >= KUVSDK::MeetingJoining && status <= KUVSDK::MeetingLeaving;
    reportStatus(QStringLiteral("meetingResult"), status, iResult);
}

void Application::onShareController(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    const int status = fields.toInt(QStringLiteral("status"));
    controlShare(status, fields.toInt(QStringLiteral("index")));
}

void Application::controlShare(int status, int index)
{
    if (!meetingController) {
        return;
    }
    const int code = meetingController->shareControl(status, index);
    reportStatus(status == 1 ? QStringLiteral("startShare") : QStringLiteral("stopShare"), code, 0);
}

void Application::onStartRecord(const MsgInfo& msg)
{
    const QString path = FieldReader(msg.data).text(QStringLiteral("path"));
    if (!recorder) {
        recorder = RecordingService::instance();
        // The service outlives the application: a late report finds it gone.
        recorder->setBreakOffHandler([self = QPointer<Application>(this)](int code) {
            if (self) {
                self->sendMsg(report::recordingBrokeOff(code));
            }
        });
    }
    sendMsg(report::startRecordIsSuc(recorder->startWithRetry(path.toUtf8())));
}

void Application::onStopRecord(const MsgInfo&)
{
    if (recorder) {
        recorder->stop();
    }
    reportStatus(QStringLiteral("stopRecord"), 0, 0);
}
