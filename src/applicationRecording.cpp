// Application: "startRecord" and "stopRecord" on the process-wide recording service.

#include "application.h"

#include "commands.h"
#include "controller/screenRecorder.h"
#include "fieldReader.h"
#include "reports.h"

#include <QPointer>

void Application::onStartRecord(const MsgInfo& msg)
{
    const QString path = FieldReader(msg.data).text(command::field::path);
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
    reportStatus(command::type::stopRecord, 0, 0);
}
