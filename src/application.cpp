#include "application.h"

#include "agentExit.h"
#include "commands.h"
#include "common/log.h"
#include "common/windowHelpers.h"
#include "controller/audioTestInfo.h"
#include "controller/meetingController.h"
#include "controller/settingController.h"
#include "controller/volumeInfo.h"
#include "fieldReader.h"
#include "reports.h"
#include "webSocketclient.h"

#include <QSet>
#include <QTimerEvent>

#include <algorithm>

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

// One row per command. A row that only reads the command's fields and forwards them to its
// target says so itself, with a lambda that captures nothing; a command of several steps names
// an Application handler through handledBy, kept in the file of its domain
// (applicationStartup.cpp, applicationSettings.cpp, applicationMeeting.cpp,
// applicationRecording.cpp).
struct Application::Command
{
    QLatin1String type;
    void (*handle)(Application& app, const MsgInfo& msg);
};

template <void (Application::*handler)(const MsgInfo&)>
void Application::handledBy(Application& app, const MsgInfo& msg)
{
    (app.*handler)(msg);
}

// The controller's commands in the order of the protocol; a type found in no row is ignored.
// command::type::hello (the heartbeat's answer) and command::type::quitKuv never reach this
// table: the link handles them itself (WebSocketClient::onTextMessageReceived).
const Application::Command Application::commands[] = {
    // SDK start-up
    {command::type::initAndLogin, handledBy<&Application::onInitAndLogin>},
    // device settings
    {command::type::settingDevice, handledBy<&Application::onSettingDevice>},
    {command::type::videoRotate,
     [](Application& app, const MsgInfo& msg) {
         if (app.settingController) {
             const FieldReader fields(msg.data);
             app.settingController->rotateVideo(fields.toUnsigned(command::field::action),
                                                fields.toBool(command::field::mirror));
         }
     }},
    {command::type::setVolume,
     [](Application& app, const MsgInfo& msg) {
         const FieldReader fields(msg.data);
         const VolumeInfo info{fields.text(command::field::audioType), fields.toInt(command::field::volume)};
         if (app.settingController) {
             app.settingController->setVolume(info.audioType, info.volume);
         }
     }},
    {command::type::testAudio,
     [](Application& app, const MsgInfo& msg) {
         const FieldReader fields(msg.data);
         const AudioTestInfo info{fields.text(command::field::audioType),
                                  fields.text(command::field::action)};
         if (app.settingController) {
             app.settingController->testAudio(info.audioType, info.action);
         }
     }},
    {command::type::switchDevices,
     [](Application& app, const MsgInfo& msg) {
         const FieldReader fields(msg.data);
         app.switchDevice(fields.text(command::field::deviceType), fields.text(command::field::deviceId),
                          fields.text(command::field::deviceName));
     }},
    {command::type::closeSetting,
     [](Application& app, const MsgInfo&) {
         if (app.settingController) {
             app.settingController->closeSetting();
         }
     }},
    // meeting
    {command::type::joinMeeting, handledBy<&Application::onJoinMeeting>},
    {command::type::leaveMeeting,
     [](Application& app, const MsgInfo& msg) {
         if (app.meetingController) {
             app.meetingController->leaveMeeting(
                 FieldReader(msg.data).text(command::field::leaveType).toUtf8());
         }
     }},
    {command::type::mediaController,
     [](Application& app, const MsgInfo& msg) {
         if (app.meetingController) {
             app.meetingController->mediaControl(msg.data);
         }
     }},
    {command::type::moveOrResizeWnd,
     [](Application& app, const MsgInfo&) {
         if (app.meetingController) {
             app.meetingController->relayoutWindows();
         }
         if (app.settingController) {
             app.settingController->placePreview();
         }
     }},
    {command::type::hideSettingVideo,
     [](Application& app, const MsgInfo&) {
         if (app.settingController) {
             app.settingController->placePreview();
         }
     }},
    {command::type::hideUserVideo,
     [](Application& app, const MsgInfo&) {
         if (app.meetingController) {
             app.meetingController->relayoutWindows();
         }
     }},
    {command::type::showUsers,
     [](Application& app, const MsgInfo& msg) { app.meetingController->setShowUsers(msg); }},
    {command::type::shareController,
     [](Application& app, const MsgInfo& msg) {
         const FieldReader fields(msg.data);
         const int status = fields.toInt(command::field::status);
         app.controlShare(status, fields.toInt(command::field::index));
     }},
    {command::type::setPopUsers,
     [](Application& app, const MsgInfo& msg) { app.meetingController->setPopUsers(msg); }},
    {command::type::addPopUser,
     [](Application& app, const MsgInfo& msg) { app.meetingController->addPopUser(msg); }},
    {command::type::removePopUser,
     [](Application& app, const MsgInfo& msg) { app.meetingController->removePopUser(msg); }},
    // recording
    {command::type::startRecord, handledBy<&Application::onStartRecord>},
    {command::type::stopRecord, handledBy<&Application::onStopRecord>},
};

Application::Application(int& argc, char** argv) : Application(argc, argv, WebSocketClient::controllerUrl())
{
}

Application::Application(int& argc, char** argv, const QUrl& controllerUrl) : QApplication(argc, argv)
{
    link = new WebSocketClient(controllerUrl);
    connect(link, &WebSocketClient::emitMsgToApp, this, &Application::dispatchMsg);
    link->open();
    meetingController = new MeetingController(*this);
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

void Application::sendPicture(const QJsonObject& picture)
{
    if (link) {
        link->sendPicture(picture);
    }
}

void Application::dispatchMsg(const MsgInfo& msg)
{
    const auto end = std::end(commands);
    const auto row = std::find_if(std::begin(commands), end,
                                  [&msg](const Command& candidate) { return msg.type == candidate.type; });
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
