// Application: joining, the meeting's status reports and the local screen share.

#include "application.h"

#include "commands.h"
#include "common/log.h"
#include "controller/meetingController.h"
#include "fieldReader.h"
#include "sdk/resultCodes.h"

void Application::onJoinMeeting(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    joinInfo.wndName = fields.text(command::field::wndName);
    joinInfo.meetingType = fields.toInt(command::field::meetingType);
    joinInfo.meetingId = fields.text(command::field::meetingId);
    joinInfo.phone = fields.text(command::field::phone);
    joinInfo.meetingNum = fields.text(command::field::meetingNum);
    joinInfo.isVideoOff = fields.toBool(command::field::isVideoOff);
    joinInfo.isAudioOff = fields.toBool(command::field::isAudioOff);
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

void Application::controlShare(int status, int index)
{
    if (!meetingController) {
        return;
    }
    const int code = meetingController->shareControl(status, index);
    reportStatus(status == 1 ? QStringLiteral("startShare") : QStringLiteral("stopShare"), code, 0);
}
