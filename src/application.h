#pragma once

#include "authSdkWorkFlow.h"
#include "initSdkWorkFlow.h"
#include "joinMeetingInfo.h"
#include "loginWithMobileFlow.h"
#include "msgInfo.h"

#include "kuvsdk/kuvTypes.h"

#include <QApplication>
#include <QJsonObject>
#include <QString>

#include <vector>

class MeetingController;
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
    void controlShare(int status, int index);
    void onMeetingStatus(KUVSDK::MeetingStatus status, int iResult);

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
    void onLeaveMeeting(const MsgInfo& msg);
    void onMediaController(const MsgInfo& msg);
    void onMoveOrResizeWnd(const MsgInfo& msg);
    void onHideUserVideo(const MsgInfo& msg);
    void onShowUsers(const MsgInfo& msg);
    void onShareController(const MsgInfo& msg);
    void onSetPopUsers(const MsgInfo& msg);
    void onAddPopUser(const MsgInfo& msg);
    void onRemovePopUser(const MsgInfo& msg);
    void onStopRecord(const MsgInfo& msg);
    // Commands whose target object (settings controller, meeting controller, recorder) is
    // not part of the agent yet: they do nothing and send nothing.
    void onWithoutTarget(const MsgInfo& msg);

    CInitSDKWorkFlow initFlow;
    CAuthSDKWorkFlow authFlow;
    CSDKLoginWithMobileFlow loginFlow;
    MeetingController* meetingController = nullptr;
    WebSocketClient* link = nullptr;
    JoinMeetingInfo joinInfo;
    QString token;
    QString wndName;
    int watchTimerId = 0;
    int exitTimerId = 0;
    bool isCustom = false;
};
