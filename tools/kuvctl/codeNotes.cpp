#include "codeNotes.h"

#include <QJsonValue>

namespace {

// A status report's code and its meaning. "result" -1: any result.
struct CodeNote
{
    const char* status;
    int code;
    int result;
    const char* meaning;
};

// The codes the agent's protocol gives a meaning of its own (docs/protocol.md), and the
// simulated SDK's refusal of the credentials.
const CodeNote statusNotes[] = {
    {"authSdk", 7, -1, "the SDK's authentication service is not available"},
    {"authResult", 3, -1, "key or secret refused"},
    {"loginSdk", 4, -1, "not authenticated yet"},
    {"loginSdk", 7, -1, "the SDK's authentication service is not available"},
    {"loginResult", 3, -1, "login refused"},
    {"initSettingSdk", -1, -1, "the SDK's setting service is not available"},
    {"joinSdk", -1, -1, "no meeting service: log in first (initAndLogin)"},
    {"joinSdk", 2, -1, "a join or a meeting is running already"},
    {"meetingResult", 6, 1, "the join made no progress for 60 s"},
    {"startShare", 5, -1, "no share controller: not in a meeting in custom-interface mode"},
    {"startShare", 13, -1, "the meeting does not let a share start now"},
    {"startShare", 1000, -1, "another participant is sharing"},
    {"startShare", 1001, -1, "already sharing that monitor"},
    {"startShare", 1002, -1, "no monitor at that index"},
    {"stopShare", 5, -1, "no share controller: not in a meeting in custom-interface mode"},
};

} // namespace

QString codeNoteOf(const QJsonObject& msg)
{
    const QString type = msg.value(QStringLiteral("type")).toString();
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
    const int result = msg.value(QStringLiteral("result")).toInt();
    for (const CodeNote& note : statusNotes) {
        if (status == QLatin1String(note.status) && code == note.code &&
            (note.result < 0 || result == note.result)) {
            return QStringLiteral("%1 %2: %3").arg(status).arg(code).arg(QLatin1String(note.meaning));
        }
    }
    return {};
}
