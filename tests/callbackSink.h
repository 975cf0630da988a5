#pragma once

#include "reportSink.h"

#include <QJsonObject>

#include <functional>

// A report sink for a controller under test: each entry calls its function, if one is set.
class CallbackSink final : public ReportSink
{
public:
    std::function<void(const QJsonObject&)> message;
    std::function<void(const QJsonObject&)> picture;
    std::function<void(KUVSDK::MeetingStatus, int)> meetingStatus;

    void sendMsg(const QJsonObject& report) override
    {
        if (message) {
            message(report);
        }
    }
    void sendPicture(const QJsonObject& report) override
    {
        if (picture) {
            picture(report);
        }
    }
    void onMeetingStatus(KUVSDK::MeetingStatus status, int iResult) override
    {
        if (meetingStatus) {
            meetingStatus(status, iResult);
        }
    }
};
