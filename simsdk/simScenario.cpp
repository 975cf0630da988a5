/*
 * Builds a SimScenario from a JSON text laid over built-in defaults. fromJson() starts from
 * builtIn(), has checkScenario() test the text against the key table, and then lets read() replace
 * the values that the text gives. read() passes each field's current value as the fallback, so the
 * defaults must be in place before it runs. A number that its field can't hold doesn't stop the
 * reading: Problems keeps the first such place, and read() marks the scenario invalid at its end.
 */
#include "simScenario.h"

#include "scenarioCheck.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The first value of the file that no field could take, by its place in the file; empty while
// every value fits.
struct Problems
{
    QString first;

    void note(const QString& place, const char* expected)
    {
        // Later problems are dropped, so the error names the first one in the order in which
        // read() visits the fields, which need not be the order of the text.
        if (first.isEmpty()) {
            // Both placeholders are filled in one pass, so a "%2" inside the place, which can
            // carry a key from the file, stays as it is.
            first = QStringLiteral("%1 must be %2").arg(place, QLatin1String(expected));
        }
    }
};

// A number is taken only when the field's type holds it exactly: casting a negative, huge or
// fractional double into an integer would give some other value, or none at all.
template <typename T> bool holdsExactly(double number)
{
    // NaN fails the comparisons and 1.5 fails the trunc() test. The inclusive bounds are right for
    // 32-bit types, whose limits a double holds exactly; the maximum of a 64-bit type would be
    // rounded up and let one value too many through.
    return number >= static_cast<double>(std::numeric_limits<T>::min()) &&
           number <= static_cast<double>(std::numeric_limits<T>::max()) && std::trunc(number) == number;
}

// An absent value, or one that isn't a number, gives the fallback silently. A number that doesn't
// fit gives the fallback too, but is noted as a problem, so the caller can go on reading in both
// cases.
int intValue(const QJsonValue& value, int fallback, const QString& place, Problems& problems)
{
    if (!value.isDouble()) {
        return fallback;
    }
    if (!holdsExactly<int>(value.toDouble())) {
        problems.note(place, "a whole number from -2147483648 to 2147483647");
        return fallback;
    }
    return static_cast<int>(value.toDouble());
}

int intOf(const QJsonObject& object, const char* key, int fallback, const QString& place, Problems& problems)
{
    // The place must end with its separator, as the key is appended directly: "auth." and "delay"
    // give "auth.delay". A missing key yields an undefined value and so the fallback.
    return intValue(object.value(QLatin1String(key)), fallback, place + QLatin1String(key), problems);
}

// Kept apart from intOf() because ids use the whole unsigned range: 3000000000 is a valid id but
// doesn't fit an int.
unsigned int userIdOf(const QJsonObject& object, unsigned int fallback, const QString& place,
                      Problems& problems)
{
    const QJsonValue value = object.value(QLatin1String("userId"));
    if (!value.isDouble()) {
        return fallback;
    }
    if (!holdsExactly<unsigned int>(value.toDouble())) {
        problems.note(place + QLatin1String("userId"), "a whole number from 0 to 4294967295");
        return fallback;
    }
    return static_cast<unsigned int>(value.toDouble());
}

bool boolOf(const QJsonObject& object, const char* key, bool fallback)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Only a JSON true or false counts; a number such as 1 leaves the fallback and notes no
    // problem.
    return value.isBool() ? value.toBool() : fallback;
}

QString itemPlace(const QString& list, int index)
{
    // Ends with a dot so that intOf() and userIdOf() can append a key: "participants" and 2 give
    // "participants[2].", and a bad id there is reported as "participants[2].userId".
    return QStringLiteral("%1[%2].").arg(list).arg(index);
}

// A sequence is an array of objects {"delay", valueKey, "result", "event"}; a bare number is
// an entry with that value and no delay.
QVector<SimStep> stepsOf(const QJsonValue& value, const char* valueKey, const QVector<SimStep>& fallback,
                         const QString& place, Problems& problems)
{
    // An array replaces the whole fallback sequence and is never merged with it, so an empty array
    // means a sequence without steps, while a missing key keeps the default one.
    if (!value.isArray()) {
        return fallback;
    }
    QVector<SimStep> steps;
    const QJsonArray items = value.toArray();
    for (int i = 0; i < items.size(); ++i) {
        const QJsonValue item = items.at(i);
        SimStep step;
        if (item.isDouble()) {
            // A bare number has no key, so its place is written without the dot. With the value
            // key "status", the array [3, {"delay": 50, "status": 4}] gives the value 3 with delay
            // 0 and the value 4 with delay 50.
            step.value = intValue(item, 0, QStringLiteral("%1[%2]").arg(place).arg(i), problems);
        } else {
            const QJsonObject object = item.toObject();
            const QString at = itemPlace(place, i);
            step.delay = intOf(object, "delay", 0, at, problems);
            step.value = intOf(object, valueKey, 0, at, problems);
            // Read for each kind of sequence, though the key table lists "result" only under the
            // meeting sequences and "event" only under "network"; elsewhere extra stays 0 and
            // event empty.
            step.extra = intOf(object, "result", 0, at, problems);
            step.event = object.value(QLatin1String("event")).toString();
        }
        steps.append(step);
    }
    return steps;
}

QVector<SimDevice> devicesOf(const QJsonValue& value, const QVector<SimDevice>& fallback)
{
    // As with the sequences, a missing list keeps the default devices and an empty array leaves
    // none.
    if (!value.isArray()) {
        return fallback;
    }
    QVector<SimDevice> devices;
    for (const QJsonValue& item : value.toArray()) {
        // A null entry turns into an empty object here, so it keeps its position in the list with
        // empty texts and the null flag set.
        const QJsonObject object = item.toObject();
        devices.append({object.value(QLatin1String("id")).toString(),
                        object.value(QLatin1String("name")).toString(), item.isNull()});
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

// Leaves host false and leaveDelay at -1, so whoever needs a host or a departure must set it on
// the result.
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

// The ids that are not given in the text are counted from here in steps of 1024; the built-in
// participants follow the same spacing, 16778240, 16779264 and so on.
constexpr unsigned int firstUserId = 16778240;

// Short names keep the table below readable. They are combined with | where a key takes more than
// one type, as a sequence step does.
const unsigned aNumber = scenarioNumber;
const unsigned aBool = scenarioBool;
const unsigned aText = scenarioText;
const unsigned anObject = scenarioObject;
const unsigned anArray = scenarioArray;

// Every key a scenario may hold (docs/simulated-sdk.md); anything else is refused by name. A
// status sequence's step is a bare number or an object.
const std::vector<ScenarioField> scenarioFields = {
    {"init", anObject},
    {"init.result", aNumber},
    {"network", anArray},
    {"network[]", aNumber | anObject},
    {"network[].delay", aNumber},
    {"network[].event", aText},
    {"network[].value", aNumber},
    {"auth", anObject},
    {"auth.immediateResult", aNumber},
    {"auth.result", aNumber},
    {"auth.refusedResult", aNumber},
    {"auth.delay", aNumber},
    {"auth.sessionEndedDelay", aNumber},
    {"auth.credentialExpiredDelay", aNumber},
    {"login", anObject},
    {"login.immediateResult", aNumber},
    {"meeting", anObject},
    {"meeting.joinResult", aNumber},
    {"meeting.requireLogin", aBool},
    {"meeting.topic", aText},
    {"login.statuses", anArray},
    {"login.statuses[]", aNumber | anObject},
    {"login.statuses[].delay", aNumber},
    {"login.statuses[].status", aNumber},
    {"login.emptyTokenStatuses", anArray},
    {"login.emptyTokenStatuses[]", aNumber | anObject},
    {"login.emptyTokenStatuses[].delay", aNumber},
    {"login.emptyTokenStatuses[].status", aNumber},
    {"meeting.statuses", anArray},
    {"meeting.statuses[]", aNumber | anObject},
    {"meeting.statuses[].delay", aNumber},
    {"meeting.statuses[].status", aNumber},
    {"meeting.statuses[].result", aNumber},
    {"meeting.leave", anArray},
    {"meeting.leave[]", aNumber | anObject},
    {"meeting.leave[].delay", aNumber},
    {"meeting.leave[].status", aNumber},
    {"meeting.leave[].result", aNumber},
    {"meeting.end", anArray},
    {"meeting.end[]", aNumber | anObject},
    {"meeting.end[].delay", aNumber},
    {"meeting.end[].status", aNumber},
    {"meeting.end[].result", aNumber},
    {"participants", anArray},
    {"participants[]", anObject},
    {"participants[].userId", aNumber},
    {"participants[].name", aText},
    {"participants[].self", aBool},
    {"participants[].videoOn", aBool},
    {"participants[].audioMuted", aBool},
    {"participants[].host", aBool},
    {"participants[].joinDelay", aNumber},
    {"participants[].leaveDelay", aNumber},
    {"share", anObject},
    {"share.canStart", aBool},
    {"share.startDelay", aNumber},
    {"share.stopDelay", aNumber},
    {"share.renderResult", aNumber},
    {"share.remote", anArray},
    {"share.remote[]", anObject},
    {"share.remote[].userId", aNumber},
    {"share.remote[].startDelay", aNumber},
    {"share.remote[].endDelay", aNumber},
    {"share.remote[].atEntry", aBool},
    {"share.remote[].startAfter", aText},
    {"share.remote[].endAfter", aText},
    {"video", anObject},
    {"video.fps", aNumber},
    {"devices", anObject},
    {"devices.cameras", anArray},
    {"devices.cameras[]", anObject | scenarioNull},
    {"devices.cameras[].id", aText},
    {"devices.cameras[].name", aText},
    {"devices.microphones", anArray},
    {"devices.microphones[]", anObject | scenarioNull},
    {"devices.microphones[].id", aText},
    {"devices.microphones[].name", aText},
    {"devices.speakers", anArray},
    {"devices.speakers[]", anObject | scenarioNull},
    {"devices.speakers[].id", aText},
    {"devices.speakers[].name", aText},
    {"fail", anObject},
    {"fail.*", aNumber | aText},
};

} // namespace

// Sets the lists and the topic; the remaining fields keep the initial values from the struct, so
// there are no remote shares and no injected failures. A change here also changes each scenario
// text that leaves out the key concerned, as read() falls back on these values.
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
    // participant() has no argument for the host. Index 1 is the second entry above, a remote
    // user, so the local user isn't the host by default; reordering the list would move the role.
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
    // Blank text counts as no scenario at all and is valid, so it must be caught before the check,
    // which is meant for a JSON object.
    if (text.trimmed().isEmpty()) {
        return s;
    }
    QJsonObject root;
    const QString fault = checkScenario(text, scenarioFields, &root);
    if (!fault.isEmpty()) {
        // The invalid scenario still carries the built-in values, so self() and the lists remain
        // usable; KUV_InitSDK looks at the flag and refuses to start.
        s.valid = false;
        s.error = fault;
        return s;
    }
    s.read(root);
    return s;
}

// Expects the fields to hold their defaults and the root to have passed checkScenario(). A missing
// section becomes an empty object, so all its keys fall back and no section needs a test of its
// own.
void SimScenario::read(const QJsonObject& root)
{
    Problems problems;
    const QJsonObject init = root.value(QLatin1String("init")).toObject();
    initResult = intOf(init, "result", initResult, QStringLiteral("init."), problems);

    network =
        stepsOf(root.value(QLatin1String("network")), "value", network, QStringLiteral("network"), problems);

    const QJsonObject auth = root.value(QLatin1String("auth")).toObject();
    const QString atAuth = QStringLiteral("auth.");
    authImmediateResult = intOf(auth, "immediateResult", authImmediateResult, atAuth, problems);
    // authResult alone can't tell a given 0 from a missing key, because 0 is also its default;
    // this flag records that the text named a result.
    authResultForced = auth.value(QLatin1String("result")).isDouble();
    authResult = intOf(auth, "result", authResult, atAuth, problems);
    authRefusedResult = intOf(auth, "refusedResult", authRefusedResult, atAuth, problems);
    authDelay = intOf(auth, "delay", authDelay, atAuth, problems);
    // This delay and the next belong to the "auth" section of the text, although the struct lists
    // them among the login fields.
    sessionEndedDelay = intOf(auth, "sessionEndedDelay", sessionEndedDelay, atAuth, problems);
    credentialExpiredDelay = intOf(auth, "credentialExpiredDelay", credentialExpiredDelay, atAuth, problems);

    const QJsonObject login = root.value(QLatin1String("login")).toObject();
    loginImmediateResult =
        intOf(login, "immediateResult", loginImmediateResult, QStringLiteral("login."), problems);
    loginStatuses = stepsOf(login.value(QLatin1String("statuses")), "status", loginStatuses,
                            QStringLiteral("login.statuses"), problems);
    emptyTokenLoginStatuses =
        stepsOf(login.value(QLatin1String("emptyTokenStatuses")), "status", emptyTokenLoginStatuses,
                QStringLiteral("login.emptyTokenStatuses"), problems);

    const QJsonObject meeting = root.value(QLatin1String("meeting")).toObject();
    joinResult = intOf(meeting, "joinResult", joinResult, QStringLiteral("meeting."), problems);
    joinRequiresLogin = boolOf(meeting, "requireLogin", joinRequiresLogin);
    // toString() on a missing key would give an empty text and wipe out the default topic, hence
    // the test.
    if (meeting.value(QLatin1String("topic")).isString()) {
        meetingTopic = meeting.value(QLatin1String("topic")).toString();
    }
    meetingStatuses = stepsOf(meeting.value(QLatin1String("statuses")), "status", meetingStatuses,
                              QStringLiteral("meeting.statuses"), problems);
    leaveStatuses = stepsOf(meeting.value(QLatin1String("leave")), "status", leaveStatuses,
                            QStringLiteral("meeting.leave"), problems);
    endStatuses = stepsOf(meeting.value(QLatin1String("end")), "status", endStatuses,
                          QStringLiteral("meeting.end"), problems);

    const QJsonValue people = root.value(QLatin1String("participants"));
    if (people.isArray()) {
        // A given array replaces the built-in people completely; nobody from the default list
        // remains, not even the local user, who is put back below if needed.
        participants.clear();
        unsigned int nextId = firstUserId;
        const QJsonArray items = people.toArray();
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject object = items.at(i).toObject();
            const QString at = itemPlace(QStringLiteral("participants"), i);
            SimParticipant p;
            // An entry without an id gets the previous entry's id plus 1024. Three entries of
            // which only the second names an id, 5, end up with 16778240, 5 and 1029.
            p.userId = userIdOf(object, nextId, at, problems);
            p.name = object.value(QLatin1String("name")).toString();
            p.self = boolOf(object, "self", false);
            p.videoOn = boolOf(object, "videoOn", false);
            p.audioMuted = boolOf(object, "audioMuted", true);
            p.host = boolOf(object, "host", false);
            p.joinDelay = intOf(object, "joinDelay", 0, at, problems);
            p.leaveDelay = intOf(object, "leaveDelay", -1, at, problems);
            participants.append(p);
            // Unsigned arithmetic, so an id near the top of the range wraps round instead of
            // overflowing: after 4294967295 the next one is 1023.
            nextId = p.userId + 1024;
        }
    }
    // Keeps the rule that self() depends on: after read() there is at least one local participant.
    // An empty "participants" array therefore yields a meeting with the local user alone.
    bool haveSelf = false;
    for (const SimParticipant& p : participants) {
        haveSelf = haveSelf || p.self;
    }
    if (!haveSelf) {
        // The added user takes the id one step below firstUserId, 16777216, so it can't meet the
        // ids counted upwards from there by default.
        participants.prepend(
            participant(firstUserId - 1024, QStringLiteral("13800000000"), true, false, true, 0));
    }

    const QJsonObject share = root.value(QLatin1String("share")).toObject();
    const QString atShare = QStringLiteral("share.");
    canStartShare = boolOf(share, "canStart", canStartShare);
    shareStartDelay = intOf(share, "startDelay", shareStartDelay, atShare, problems);
    shareStopDelay = intOf(share, "stopDelay", shareStopDelay, atShare, problems);
    shareRenderResult = intOf(share, "renderResult", shareRenderResult, atShare, problems);
    const QJsonValue remote = share.value(QLatin1String("remote"));
    if (remote.isArray()) {
        remoteShares.clear();
        const QJsonArray items = remote.toArray();
        for (int i = 0; i < items.size(); ++i) {
            const QJsonObject object = items.at(i).toObject();
            const QString at = itemPlace(QStringLiteral("share.remote"), i);
            SimRemoteShare r;
            // Unlike a participant, a share without an id isn't numbered on; it gets 0.
            r.userId = userIdOf(object, 0, at, problems);
            r.startDelay = intOf(object, "startDelay", 0, at, problems);
            r.endDelay = intOf(object, "endDelay", -1, at, problems);
            r.atEntry = boolOf(object, "atEntry", false);
            r.startAfter = object.value(QLatin1String("startAfter")).toString();
            r.endAfter = object.value(QLatin1String("endAfter")).toString();
            remoteShares.append(r);
        }
    }

    // A negative rate becomes 0 without a problem being noted, so -5 is accepted and acts as 0.
    // The other numbers keep their sign, since a negative delay can have a meaning of its own.
    videoFps = std::max(0, intOf(root.value(QLatin1String("video")).toObject(), "fps", videoFps,
                                 QStringLiteral("video."), problems));

    const QJsonObject devices = root.value(QLatin1String("devices")).toObject();
    cameras = devicesOf(devices.value(QLatin1String("cameras")), cameras);
    microphones = devicesOf(devices.value(QLatin1String("microphones")), microphones);
    speakers = devicesOf(devices.value(QLatin1String("speakers")), speakers);

    const QJsonObject fail = root.value(QLatin1String("fail")).toObject();
    for (auto it = fail.begin(); it != fail.end(); ++it) {
        SimInjection injection;
        if (it.value().isDouble()) {
            // A number that doesn't fit an int is still inserted, with code 0, but the noted
            // problem makes the whole scenario invalid.
            injection.code = intValue(it.value(), 0, QStringLiteral("fail.%1").arg(it.key()), problems);
        } else if (it.value().toString() == QLatin1String("null")) {
            injection.null = true;
        } else {
            problems.note(QStringLiteral("fail.%1").arg(it.key()), "a number or \"null\"");
            continue;
        }
        failures.insert(it.key(), injection);
    }
    // Checked once after all sections, since each field has a usable value even when its own
    // number was refused. The fields already read are not put back to their defaults.
    if (!problems.first.isEmpty()) {
        valid = false;
        error = problems.first;
    }
}

// With several local participants the first one wins. The reference points into the participants
// list and holds only until that list changes.
const SimParticipant& SimScenario::self() const
{
    for (const SimParticipant& p : participants) {
        if (p.self) {
            return p;
        }
    }
    // Needs a list that isn't empty. Scenarios from builtIn() and fromJson() meet this; a
    // SimScenario that was merely default-constructed has no participants.
    return participants.first();
}
