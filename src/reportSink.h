#pragma once

#include "kuvsdk/kuvTypes.h"

#include <QJsonObject>

// Where the controllers' reports go: Application provides the one sink, and each controller
// reports through it instead of through a signal of its own that Application would relay.
// Everything is called on the GUI thread.
class ReportSink
{
public:
    // One report for the controller, built by src/reports.h.
    virtual void sendMsg(const QJsonObject& report) = 0;
    // One preview picture ("imageBase64Str"): the link drops it while the controller is slow
    // to read, and never logs it.
    virtual void sendPicture(const QJsonObject& picture) = 0;
    // A change of the meeting's status, reported and judged as "meetingResult".
    virtual void onMeetingStatus(KUVSDK::MeetingStatus status, int iResult) = 0;

protected:
    ~ReportSink() = default;
};
