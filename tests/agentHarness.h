#pragma once

#include "controllerAddress.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include <functional>
#include <memory>
#include <vector>

// A stand-in controller: listens where the agent connects (or on a free port), answers its
// heartbeat unless told not to, and keeps every message it receives, parsed in arrival order
// and as texts per connection. Every connection's socket stays until the controller goes, so
// a closed one can still be asked how it closed.
class FakeController final : public QObject
{
public:
    // Port 0 takes a free port.
    explicit FakeController(quint16 port = controllerAddress::port);
    // A socket that is listening already, made before Qt was up (see InProcessAgent).
    struct ListeningSocket
    {
        qintptr descriptor;
    };
    explicit FakeController(ListeningSocket socket);
    ~FakeController() override;

    bool listening() const { return server.isListening(); }
    // Listens again after stop(); 0 takes a free port.
    bool listen(quint16 port) { return server.listen(QHostAddress::LocalHost, port); }
    void stop() { server.close(); }
    quint16 port() const { return server.serverPort(); }
    QUrl url() const;

    // To the connection made last, while it is open.
    void send(const QJsonObject& command);
    bool connected() const { return agent != nullptr; }
    int connections() const { return static_cast<int>(peers.size()); }
    int disconnections() const { return disconnects; }
    void setAnswerHello(bool answer) { answerHello = answer; }

    // The connections in the order they were made, open or closed.
    QWebSocket* peer(int index) const { return peers.at(static_cast<std::size_t>(index)); }
    const QStringList& texts(int index) const
    {
        return textsByConnection.at(static_cast<std::size_t>(index));
    }
    int count(int index, const QString& text) const { return texts(index).count(text); }

    const QList<QJsonObject>& received() const { return messages; }
    void clearReceived() { messages.clear(); }
    QList<QJsonObject> statusReports() const;
    // "status code" pairs of the status reports, e.g. "initSdk 0", in arrival order.
    QStringList statusSequence() const;
    int helloCount() const;

private:
    void acceptConnections();

    QWebSocketServer server;
    QWebSocket* agent = nullptr;
    std::vector<QWebSocket*> peers;
    std::vector<QStringList> textsByConnection;
    QList<QJsonObject> messages;
    int disconnects = 0;
    bool answerHello = true;
};

// The real agent binary in a process of its own, with a private home (so its Documents
// folder and log), its own scenario for the simulated SDK and a trace of its SDK calls.
class AgentProcess final
{
public:
    AgentProcess();
    ~AgentProcess();

    void setScenario(const QString& json);
    void setEnv(const QString& name, const QString& value) { env.insert(name, value); }
    // Before start: keep the agent's standard error instead of passing it on.
    void captureStandardError();
    void start(const QStringList& arguments = {});
    // launcher: a program and its arguments that start the agent, given after them.
    void startUnder(const QStringList& launcher, const QStringList& arguments = {});

    QProcess& process() { return agent; }
    bool waitForExit(int ms);
    bool running() const { return agent.state() != QProcess::NotRunning; }

    QString logText() const;
    // What the agent wrote to standard error so far (captureStandardError).
    QString standardError();
    QList<QJsonObject> trace() const;
    QString homePath() const { return home.path(); }

private:
    QTemporaryDir home;
    QProcessEnvironment env;
    QProcess agent;
    QByteArray errors;
};

// Valid-looking credentials: 36 letters and digits each.
extern const char* const testAppKey;
extern const char* const testAppSecret;

// A command as the controller sends it: its type, and its data unless that is empty.
QJsonObject commandMessage(QLatin1String type, const QJsonObject& data = {});
