/*
 * Plays the controller's end of a WebSocket link for the agent process it launches. Incoming
 * messages are appended to one list by the socket callback, and the waits read that list through a
 * cursor that only moves forward. Those callbacks run only while events are processed, so progress
 * depends on waitUntil() or another event loop turning. start() must succeed before anything is
 * sent, because it is what obtains the link.
 */
#include "benchMeeting.h"

#include "controllerAddress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <cstdio>

// The condition is tested before the clock, so one that already holds succeeds without processing
// events, even with a limit of 0. Events are polled rather than slept on, so the calling thread
// stays busy while it waits.
bool waitUntil(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

QJsonObject command(const char* type, const QJsonValue& data)
{
    return {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("data"), data}};
}

bool AgentRun::start(const QList<QPair<QString, QString>>& environment)
{
    // Listening comes before the agent is launched, so the port is already open when the agent
    // tries to connect.
    if (!server.listen(QHostAddress(QLatin1String(controllerAddress::host)), controllerAddress::port)) {
        std::fprintf(stderr, "bench: port %d is taken\n", controllerAddress::port);
        return false;
    }
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
        link = server.nextPendingConnection();
        QObject::connect(link, &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("type")) == QLatin1String("hello")) {
                send(QJsonObject{{QStringLiteral("type"), QStringLiteral("hello")}});
            }
            // The greeting is recorded too, so waitFor() can match it like other messages.
            received.append(message);
        });
    });
    QString participants = QStringLiteral(R"({"userId": 1000, "name": "13800000000", "self": true})");
    // The number is padded to two digits: i = 7 gives userId 7 and name 13900000007.
    for (int i = 1; i <= 12; ++i) {
        participants += QStringLiteral(R"(, {"userId": %1, "name": "139000000%2"})")
                            .arg(i)
                            .arg(i, 2, 10, QLatin1Char('0'));
    }
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    scenario.open(QIODevice::WriteOnly);
    scenario.write(QStringLiteral(R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
        "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 3}]},
        "video": {"fps": 0}, "participants": [%1]})")
                       .arg(participants)
                       .toUtf8());
    // Closing flushes the scenario to disk before the agent process starts.
    scenario.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("KUVSIM_SCENARIO"), scenario.fileName());
    env.insert(QStringLiteral("KUV_APP_KEY"), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
    env.insert(QStringLiteral("KUV_APP_SECRET"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ9876543210"));
    // Applied after the defaults above, so a caller can replace or remove those as well. An empty
    // but non-null value sets the variable to an empty string.
    for (const auto& change : environment) {
        if (change.second.isNull()) {
            env.remove(change.first);
        } else {
            env.insert(change.first, change.second);
        }
    }
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(KUV_AGENT_BIN), QStringList());
    return agent.waitForStarted(10000) && waitUntil([this] { return link != nullptr; }, 15000);
}

AgentRun::~AgentRun()
{
    agent.kill();
    agent.waitForFinished(5000);
}

bool AgentRun::enterWithTwelveWindows(const char* title)
{
    send(command("initAndLogin", QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                             {QStringLiteral("isCustom"), true},
                                             {QStringLiteral("wndName"), QLatin1String(title)}}));
    if (!waitFor("statusCb", "loginResult")) {
        return false;
    }
    send(command("joinMeeting", QJsonObject{{QStringLiteral("wndName"), QLatin1String(title)},
                                            {QStringLiteral("meetingNum"), QStringLiteral("1")},
                                            {QStringLiteral("phone"), QStringLiteral("13800000000")}}));
    // Two waits for the same status need two separate messages, since the first match moves the
    // cursor past itself. The scenario supplies two meeting statuses, 1 and then 3.
    if (!waitFor("statusCb", "meetingResult") || !waitFor("statusCb", "meetingResult")) {
        return false;
    }
    // Everybody arrives right after the entry.
    QTest::qWait(500);
    QJsonArray slotPhones, popPhones;
    for (int i = 1; i <= 6; ++i) {
        slotPhones.append(QJsonObject{
            {QStringLiteral("phone"), QStringLiteral("139000000%1").arg(i, 2, 10, QLatin1Char('0'))}});
        // The pop-ups take the second half of the roster: i = 1 gives 13900000007 and i = 6 gives
        // 13900000012.
        popPhones.append(QJsonObject{
            {QStringLiteral("phone"), QStringLiteral("139000000%1").arg(i + 6, 2, 10, QLatin1Char('0'))}});
    }
    send(command("showUsers", slotPhones));
    send(command("setPopUsers", popPhones));
    return waitFor("showUsers") && waitFor("popUsers");
}

void AgentRun::send(const QJsonObject& message)
{
    link->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    link->flush();
}

// A null status accepts any message of the type. On timeout the cursor stays put, so the messages
// already looked at can still match a later wait.
bool AgentRun::waitFor(const char* type, const char* status, int limitMs)
{
    return waitUntil(
        [&] {
            for (int i = seen; i < received.size(); ++i) {
                const QJsonObject& m = received.at(i);
                if (m.value(QStringLiteral("type")) == QLatin1String(type) &&
                    (!status || m.value(QStringLiteral("status")) == QLatin1String(status))) {
                    // Everything before the match is skipped for good: a match at index 3 sets the
                    // cursor to 4, and indexes 0 to 3 are not looked at again. Waits must
                    // therefore follow the order in which messages arrive.
                    seen = i + 1;
                    return true;
                }
            }
            return false;
        },
        limitMs);
}
