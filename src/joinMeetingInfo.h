#pragma once

#include <QString>

// The fields of the last "joinMeeting" command.
struct JoinMeetingInfo
{
    QString wndName;
    int meetingType = 0;
    QString meetingNum;
    QString meetingId;
    QString phone;
    bool isVideoOff = false;
    bool isAudioOff = false;
};
