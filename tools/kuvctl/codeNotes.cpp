/*
 * Turns a status report from the agent into a readable explanation by looking up its status, code
 * and result in a fixed table. A failed recording start is a report type of its own and is
 * answered before the table is consulted.
 */
#include "codeNotes.h"

#include "sdk/resultCodes.h"

#include <QJsonValue>

namespace {

// A status report's code and its meaning. "result" -1: any result.
struct CodeNote
{
    // The code alone is not enough to find a meaning: 3 is a refused key under authResult and a
    // refused login under loginResult.
    const char* status;
    int code;
    int result;
    const char* meaning;
};

// The codes the agent's protocol gives a meaning of its own (docs/protocol.md), and the
// simulated SDK's refusal of the credentials. The agent's own codes by their names, the SDK's
// by value.
const CodeNote statusNotes[] = {
    {"authSdk", resultCode::serviceMissing, -1, "the SDK's authentication service is not available"},
    {"authResult", 3, -1, "key or secret refused"},
    {"loginSdk", 4, -1, "not authenticated yet"},
    {"loginSdk", resultCode::serviceMissing, -1, "the SDK's authentication service is not available"},
    {"loginResult", 3, -1, "login refused"},
    {"initSettingSdk", resultCode::controllerServiceMissing, -1,
     "the SDK's setting service is not available"},
    {"joinSdk", resultCode::controllerServiceMissing, -1, "no meeting service: log in first (initAndLogin)"},
    {"joinSdk", 2, -1, "a join or a meeting is running already"},
    {"meetingResult", 6, 1, "the join made no progress for 60 s"},
    {"startShare", resultCode::noShareController, -1,
     "no share controller: not in a meeting in custom-interface mode"},
    {"startShare", resultCode::unavailable, -1, "the meeting does not let a share start now"},
    {"startShare", resultCode::remoteShareRuns, -1, "another participant is sharing"},
    {"startShare", resultCode::alreadyShared, -1, "already sharing that monitor"},
    {"startShare", resultCode::noSuchMonitor, -1, "no monitor at that index"},
    {"stopShare", resultCode::noShareController, -1,
     "no share controller: not in a meeting in custom-interface mode"},
};

} // namespace

QString codeNoteOf(const QJsonObject& msg)
{
    const QString type = msg.value(QStringLiteral("type")).toString();
    // Only an explicit false matches. A report without isSuc yields an undefined value, which is
    // not equal to false and gets no note.
    if (type == QLatin1String("startRecordIsSuc") &&
        msg.value(QStringLiteral("isSuc")) == QJsonValue(false)) {
        return QStringLiteral(
            "startRecordIsSuc false: the recorder did not start after its retries (the agent's "
            "log has \"recorder_start err\")");
    }
    if (type != QLatin1String("statusCb")) {
        return {};
    }
    const QString status = msg.value(QStringLiteral("status")).toString();
    const int code = msg.value(QStringLiteral("code")).toInt();
    // A missing number reads as 0. A meetingResult with code 6 therefore gets its note only if the
    // report also carries result 1.
    const int result = msg.value(QStringLiteral("result")).toInt();
    // The first matching row wins, so a row for one particular result would have to stand before a
    // row with -1 for the same status and code.
    for (const CodeNote& note : statusNotes) {
        if (status == QLatin1String(note.status) && code == note.code &&
            (note.result < 0 || result == note.result)) {
            return QStringLiteral("%1 %2: %3").arg(status).arg(code).arg(QLatin1String(note.meaning));
        }
    }
    return {};
}
