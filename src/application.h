#pragma once

#include "authSdkWorkFlow.h"
#include "initSdkWorkFlow.h"
#include "joinMeetingInfo.h"
#include "loginWithMobileFlow.h"
#include "msgInfo.h"

#include <QApplication>
#include <QJsonObject>
#include <QString>

#include <vector>

class RecordingService;
class WebSocketClient;

// The agent's root object: the application, the link to the controller, the command
// dispatcher, the SDK start-up chain and the watch that ties the agent's life to the
// controller's window.
class Application final : public QApplication, public CInitSDKWorkFlowUIEvent, public CAuthSDKWorkFlowUIEvent
{
public:
    Application(int& argc, char** argv);
    ~Application() override;

    int run();
    void sendMsg(const QJsonObject& obj);
    void dispatchMsg(const MsgInfo& msg);
    void reportStatus(const QString& status, int code, int result);

    void onInitSDKResult(int code) override;
    void onAuthSDKResult(int code) override;
    void onLoginResult(int status) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Command;
    static const Command commands[];

    void watchWindows();

    void onInitAndLogin(const MsgInfo& msg);
    void onJoinMeeting(const MsgInfo& msg);
    void onStartRecord(const MsgInfo& msg);
    void onStopRecord(const MsgInfo& msg);
    // Commands whose target object (settings controller, meeting controller) is not part of
    // the agent yet: they do nothing and send nothing.
    void onWithoutTarget(const MsgInfo& msg);

    CInitSDKWorkFlow initFlow;
    CAuthSDKWorkFlow authFlow;
    CSDKLoginWithMobileFlow loginFlow;
    WebSocketClient* link = nullptr;
    // Taken at the first "startRecord"; the process-wide service is not owned.
    RecordingService* recorder = nullptr;
    JoinMeetingInfo joinInfo;
    QString token;
    QString wndName;
    int watchTimerId = 0;
    int exitTimerId = 0;
    bool isCustom = false;
};
