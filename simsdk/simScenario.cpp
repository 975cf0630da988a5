#include "simScenario.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>

namespace {

int intOf(const QJsonObject& object, const char* key, int fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? value.toInt() : fallback;
}

bool boolOf(const QJsonObject& object, const char* key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isBool() ? value.toBool() : fallback;
}

// A sequence is an array of objects {"delay", valueKey, "result", "event"}; a bare number is
// an entry with that value and no delay.
QVector<SimStep> stepsOf(const QJsonValue& value, const char* valueKey, const QVector<SimStep>& fallback)
{
    if (!value.isArray()) {
        return fallback;
    }
    QVector<SimStep> steps;
    for (const QJsonValue& item : value.toArray()) {
        SimStep step;
        if (item.isDouble()) {
            step.value = item.toInt();
        } else {
            const QJsonObject object = item.toObject();
            step.delay = intOf(object, "delay", 0);
            step.value = intOf(object, valueKey, 0);
            step.extra = intOf(object, "result", 0);
            step.event = object.value(QLatin1String("event")).toString();
        }
        steps.append(step);
    }
    return steps;
}

QVector<SimDevice> devicesOf(const QJsonValue& value, const QVector<SimDevice>& fallback)
{
    if (!value.isArray()) {
        return fallback;
    }
    QVector<SimDevice> devices;
    for (const QJsonValue& item : value.toArray()) {
        const QJsonObject object = item.toObject();
        devices.append(
            {object.value(QLatin1String("id")).toString(), object.value(QLatin1String("name")).toString()});
    }
    return devices;
}

SimStep step(int delay, int value, int extra = 0)
{
    SimStep s;
    s.delay = delay;
    s.value = value;
    s.extra = extra;
    return s;
}

SimParticipant participant(unsigned int userId, const QString& name, bool self, bool videoOn, bool audioMuted,
                           int joinDelay)
{
    SimParticipant p;
    p.userId = userId;
    p.name = name;
    p.self = self;
    p.videoOn = videoOn;
    p.audioMuted = audioMuted;
    p.joinDelay = joinDelay;
    return p;
}

constexpr unsigned int firstUserId = 16778240;

} // namespace

SimScenario SimScenario::builtIn()
{
    SimScenario s;
    s.network = {step(200, 0)};
    s.loginStatuses = {step(100, 1), step(300, 2)};
    s.emptyTokenLoginStatuses = {step(100, 1), step(300, 3)};
    s.meetingTopic = QStringLiteral("Class");
    s.meetingStatuses = {step(100, 1), step(600, 3)};
    s.leaveStatuses = {step(100, 7)};
    s.endStatuses = {step(100, 7)};
    s.participants = {
        participant(firstUserId, QStringLiteral("13800000000"), true, false, true, 0),
        participant(firstUserId + 1024, QStringLiteral("13900000001"), false, true, false, 300),
        participant(firstUserId + 2048, QStringLiteral("13900000002 Wang"), false, true, true, 600),
        participant(firstUserId + 3072, QStringLiteral("13900000003"), false, false, true, 900),
        participant(firstUserId + 4096, QStringLiteral("Guest"), false, false, true, 1200),
    };
    s.participants[1].host = true;
    s.cameras = {{QStringLiteral("\\\\?\\usb#vid_046d&pid_0825#cam0"), QStringLiteral("Integrated Camera")},
                 {QStringLiteral("\\\\?\\usb#vid_1bcf&pid_2284#cam1"), QStringLiteral("USB Camera")}};
    s.microphones = {{QStringLiteral("{0.0.1.00000000}.{mic-0}"), QStringLiteral("Microphone Array")},
                     {QStringLiteral("{0.0.1.00000000}.{mic-1}"), QStringLiteral("Headset Microphone")}};
    s.speakers = {{QStringLiteral("{0.0.0.00000000}.{spk-0}"), QStringLiteral("Speakers")},
                  {QStringLiteral("{0.0.0.00000000}.{spk-1}"), QStringLiteral("Headphones")}};
    return s;
}

SimScenario SimScenario::fromJson(const QByteArray& text)
{
    SimScenario s = builtIn();
    if (text.trimmed().isEmpty()) {
        return s;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (!document.isObject()) {
        s.valid = false;
        s.error = parseError.error != QJsonParseError::NoError
                      ? parseError.errorString()
                      : QStringLiteral("the scenario is not a JSON object");
        return s;
    }
    s.read(document.object());
    return s;
}

void SimScenario::read(const QJsonObject& root)
{
    const QJsonObject init = root.value(QLatin1String("init")).toObject();
    initResult = intOf(init, "result", initResult);

    network = stepsOf(root.value(QLatin1String("network")), "value", network);

    const QJsonObject auth = root.value(QLatin1String("auth")).toObject();
    authImmediateResult = intOf(auth, "immediateResult", authImmediateResult);
    authResultForced = auth.value(QLatin1String("result")).isDouble();
    authResult = intOf(auth, "result", authResult);
    authRefusedResult = intOf(auth, "refusedResult", authRefusedResult);
    authDelay = intOf(auth, "delay", authDelay);
    sessionEndedDelay = intOf(auth, "sessionEndedDelay", sessionEndedDelay);
    credentialExpiredDelay = intOf(auth, "credentialExpiredDelay", credentialExpiredDelay);

    const QJsonObject login = root.value(QLatin1String("login")).toObject();
    loginImmediateResult = intOf(login, "immediateResult", loginImmediateResult);
    loginStatuses = stepsOf(login.value(QLatin1String("statuses")), "status", loginStatuses);
    emptyTokenLoginStatuses =
        stepsOf(login.value(QLatin1String("emptyTokenStatuses")), "status", emptyTokenLoginStatuses);

    const QJsonObject meeting = root.value(QLatin1String("meeting")).toObject();
    joinResult = intOf(meeting, "joinResult", joinResult);
    joinRequiresLogin = boolOf(meeting, "requireLogin", joinRequiresLogin);
    if (meeting.value(QLatin1String("topic")).isString()) {
        meetingTopic = meeting.value(QLatin1String("topic")).toString();
    }
    meetingStatuses = stepsOf(meeting.value(QLatin1String("statuses")), "status", meetingStatuses);
    leaveStatuses = stepsOf(meeting.value(QLatin1String("leave")), "status", leaveStatuses);
    endStatuses = stepsOf(meeting.value(QLatin1String("end")), "status", endStatuses);

    const QJsonValue people = root.value(QLatin1String("participants"));
    if (people.isArray()) {
        participants.clear();
        unsigned int nextId = firstUserId;
        for (const QJsonValue& item : people.toArray()) {
            const QJsonObject object = item.toObject();
            SimParticipant p;
            p.userId = static_cast<unsigned int>(object.value(QLatin1String("userId")).toDouble(nextId));
            p.name = object.value(QLatin1String("name")).toString();
            p.self = boolOf(object, "self", false);
            p.videoOn = boolOf(object, "videoOn", false);
            p.audioMuted = boolOf(object, "audioMuted", true);
            p.host = boolOf(object, "host", false);
            p.joinDelay = intOf(object, "joinDelay", 0);
            p.leaveDelay = intOf(object, "leaveDelay", -1);
            participants.append(p);
            nextId = p.userId + 1024;
        }
    }
    bool haveSelf = false;
    for (const SimParticipant& p : participants) {
        haveSelf = haveSelf || p.self;
    }
    if (!haveSelf) {
        participants.prepend(
            participant(firstUserId - 1024, QStringLiteral("13800000000"), true, false, true, 0));
    }

    const QJsonObject share = root.value(QLatin1String("share")).toObject();
    canStartShare = boolOf(share, "canStart", canStartShare);
    shareStartDelay = intOf(share, "startDelay", shareStartDelay);
    shareStopDelay = intOf(share, "stopDelay", shareStopDelay);
    shareRenderResult = intOf(share, "renderResult", shareRenderResult);
    const QJsonValue remote = share.value(QLatin1String("remote"));
    if (remote.isArray()) {
        remoteShares.clear();
        for (const QJsonValue& item : remote.toArray()) {
            const QJsonObject object = item.toObject();
            SimRemoteShare r;
            r.userId = static_cast<unsigned int>(object.value(QLatin1String("userId")).toDouble());
            r.startDelay = intOf(object, "startDelay", 0);
            r.endDelay = intOf(object, "endDelay", -1);
            remoteShares.append(r);
        }
    }

    videoFps = std::max(0, intOf(root.value(QLatin1String("video")).toObject(), "fps", videoFps));

    const QJsonObject devices = root.value(QLatin1String("devices")).toObject();
    cameras = devicesOf(devices.value(QLatin1String("cameras")), cameras);
    microphones = devicesOf(devices.value(QLatin1String("microphones")), microphones);
    speakers = devicesOf(devices.value(QLatin1String("speakers")), speakers);

    const QJsonObject fail = root.value(QLatin1String("fail")).toObject();
    for (auto it = fail.begin(); it != fail.end(); ++it) {
        SimInjection injection;
        if (it.value().isDouble()) {
            injection.code = it.value().toInt();
        } else if (it.value().toString() == QLatin1String("null")) {
            injection.null = true;
        } else {
            valid = false;
            error = QStringLiteral("fail.%1 must be a number or \"null\"").arg(it.key());
            continue;
        }
        failures.insert(it.key(), injection);
    }
}

const SimParticipant& SimScenario::self() const
{
    for (const SimParticipant& p : participants) {
        if (p.self) {
            return p;
        }
    }
    return participants.first();
}
