#pragma once

#include "joinMeetingInfo.h"
#include "msgInfo.h"
#include "reportSink.h"
#include "sdk/authSdkWorkFlow.h"
#include "sdk/initSdkWorkFlow.h"
#include "sdk/loginWithMobileFlow.h"

#include "kuvsdk/kuvTypes.h"

#include <QApplication>
#include <QJsonObject>
#include <QString>
#include <QUrl>

class MeetingController;
class RecordingService;
class SettingController;
class WebSocketClient;

// The agent's root object: the application, the link to the controller, the command
// dispatcher, the SDK start-up chain and the watch that ties the agent's life to the
// controller's window. It is the controllers' one report sink.
class Application final : public QApplication,
                          public CInitSDKWorkFlowUIEvent,
                          public CAuthSDKWorkFlowUIEvent,
                          public ReportSink
{
public:
    // The agent: linked to the controller's fixed address.
    Application(int& argc, char** argv);
    // The same agent linked to a controller at another address, so that tests can run it in
    // their own process. Only one application object may exist at a time.
    Application(int& argc, char** argv, const QUrl& controllerUrl);
    ~Application() override;

    int run();
    void sendMsg(const QJsonObject& obj) override;
    void sendPicture(const QJsonObject& picture) override;
    void dispatchMsg(const MsgInfo& msg);
    void reportStatus(const QString& status, int code, int result);
    // Starts (status 1 and above) or stops (0) the local screen share and reports it.
    void controlShare(int status, int index);
    void onMeetingStatus(KUVSDK::MeetingStatus status, int iResult) override;

    void onInitSDKResult(int code) override;
    void onAuthSDKResult(int code) override;
    void onLoginResult(int status) override;

    // After a successful login in custom-interface mode: the settings controller and its SDK
    // contexts, reported as "initSettingSdk".
    void initSettingSdk();
    // The handling of "switchDevices" on these fields; does nothing without a settings
    // controller.
    void switchDevice(const QString& deviceType, const QString& deviceId, const QString& deviceName);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Command;
    static const Command commands[];
    template <void (Application::*handler)(const MsgInfo&)>
    static void handledBy(Application& app, const MsgInfo& msg);

    void watchWindows();
    // Sends a status report without judging it (reportStatus also decides on the exit).
    void sendStatus(const QString& status, int code, int result);

    // The handlers of several steps, each in the file of its domain.
    // applicationStartup.cpp
    void onInitAndLogin(const MsgInfo& msg);
    // applicationSettings.cpp; does nothing while there is no settings controller.
    void onSettingDevice(const MsgInfo& msg);
    // applicationMeeting.cpp
    void onJoinMeeting(const MsgInfo& msg);
    // applicationRecording.cpp
    void onStartRecord(const MsgInfo& msg);
    void onStopRecord(const MsgInfo& msg);

    CInitSDKWorkFlow initFlow;
    CAuthSDKWorkFlow authFlow;
    CSDKLoginWithMobileFlow loginFlow;
    MeetingController* meetingController = nullptr;
    WebSocketClient* link = nullptr;
    SettingController* settingController = nullptr;
    // Taken at the first "startRecord"; the process-wide service is not owned.
    RecordingService* recorder = nullptr;
    JoinMeetingInfo joinInfo;
    QString token;
    QString wndName;
    int watchTimerId = 0;
    int exitTimerId = 0;
    bool isCustom = false;
    // From a join the SDK took until the meeting's status says it is over (5, 6, 7) or idle.
    bool meetingUnderway = false;
};
