#pragma once

// The real agent against the simulated SDK, driven by a bare controller on the link, for the
// benchmarks that need it in a meeting: logged in in custom-interface mode and in a meeting
// with twelve participants besides the local user, all twelve video windows shown.

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>

// Runs the event loop until the condition holds; false after the limit.
bool waitUntil(const std::function<bool()>& condition, int limitMs);

QJsonObject command(const char* type, const QJsonValue& data);

class AgentRun
{
public:
    // Listens on the controller's port and starts the agent with these changes of the
    // environment (a null value removes the variable).
    bool start(const QList<QPair<QString, QString>>& environment = {});
    ~AgentRun();

    // Logs in over the controller's window with this title, joins, and shows six participants
    // in the slot windows and six in the pop-up windows.
    bool enterWithTwelveWindows(const char* title);

    void send(const QJsonObject& message);
    bool waitFor(const char* type, const char* status = nullptr, int limitMs = 20000);
    qint64 pid() const { return agent.processId(); }

private:
    QTemporaryDir home;
    QWebSocketServer server{QStringLiteral("kuv bench"), QWebSocketServer::NonSecureMode};
    QWebSocket* link = nullptr;
    QProcess agent;
    QList<QJsonObject> received;
    int seen = 0;
};
