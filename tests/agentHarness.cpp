#include "agentHarness.h"

#include "commands.h"
#include "reports.h"
#include "traceFile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>

#include <algorithm>

const char* const testAppKey = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA01";
const char* const testAppSecret = "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS99";

FakeController::FakeController(quint16 port)
    : server(QStringLiteral("fake controller"), QWebSocketServer::NonSecureMode)
{
    listen(port);
    acceptConnections();
}

FakeController::FakeController(ListeningSocket socket)
    : server(QStringLiteral("fake controller"), QWebSocketServer::NonSecureMode)
{
    if (socket.descriptor >= 0) {
        server.setNativeDescriptor(socket.descriptor);
    }
    acceptConnections();
}

void FakeController::acceptConnections()
{
    connect(&server, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket* socket = server.nextPendingConnection()) {
            // Owned here, so a socket still open when the controller goes is not left behind.
            socket->setParent(this);
            const std::size_t index = peers.size();
            peers.push_back(socket);
            textsByConnection.emplace_back();
            agent = socket;
            connect(socket, &QWebSocket::textMessageReceived, this,
                    [this, socket, index](const QString& text) {
                        textsByConnection[index].append(text);
                        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                        messages.append(message);
                        if (answerHello && message.value(report::field::type) == report::type::hello) {
                            socket->sendTextMessage(QStringLiteral("{\"type\":\"hello\"}"));
                        }
                    });
            connect(socket, &QWebSocket::disconnected, this, [this, socket] {
                ++disconnects;
                if (agent == socket) {
                    agent = nullptr;
                }
            });
        }
    });
}

FakeController::~FakeController()
{
    // The sockets go with this object's base, after the records their handlers fill.
    for (QWebSocket* socket : peers) {
        socket->disconnect(this);
    }
    server.close();
}

QUrl FakeController::url() const
{
    return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port()));
}

void FakeController::send(const QJsonObject& command)
{
    if (agent) {
        agent->sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    }
}

QList<QJsonObject> FakeController::statusReports() const
{
    QList<QJsonObject> reports;
    for (const QJsonObject& message : messages) {
        if (message.value(report::field::type) == report::type::statusCb) {
            reports.append(message);
        }
    }
    return reports;
}

QStringList FakeController::statusSequence() const
{
    QStringList sequence;
    for (const QJsonObject& report : statusReports()) {
        sequence.append(QStringLiteral("%1 %2")
                            .arg(report.value(report::field::status).toString())
                            .arg(report.value(report::field::code).toInt()));
    }
    return sequence;
}

int FakeController::helloCount() const
{
    return static_cast<int>(std::count_if(messages.begin(), messages.end(), [](const QJsonObject& m) {
        return m.value(report::field::type) == report::type::hello;
    }));
}

AgentProcess::AgentProcess() : env(QProcessEnvironment::systemEnvironment())
{
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("KUV_APP_KEY"), QString::fromLatin1(testAppKey));
    env.insert(QStringLiteral("KUV_APP_SECRET"), QString::fromLatin1(testAppSecret));
    env.insert(QStringLiteral("KUVSIM_TRACE"), home.path() + QStringLiteral("/trace.jsonl"));
    env.remove(QStringLiteral("KUVSIM_SCENARIO"));
    QDir(home.path()).mkpath(QStringLiteral("Documents/KUVLog"));
    QFile ini(home.path() + QStringLiteral("/Documents/KUVLog/kuv.ini"));
    if (ini.open(QIODevice::WriteOnly)) {
        ini.write("[Log]\nLevel=2\n");
    }
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

AgentProcess::~AgentProcess()
{
    if (running()) {
        agent.kill();
        agent.waitForFinished(5000);
    }
}

void AgentProcess::setScenario(const QString& json)
{
    const QString path = home.path() + QStringLiteral("/scenario.json");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(json.toUtf8());
    }
    env.insert(QStringLiteral("KUVSIM_SCENARIO"), path);
}

void AgentProcess::captureStandardError()
{
    agent.setProcessChannelMode(QProcess::SeparateChannels);
}

void AgentProcess::start(const QStringList& arguments)
{
    startUnder({}, arguments);
}

void AgentProcess::startUnder(const QStringList& launcher, const QStringList& arguments)
{
    agent.setProcessEnvironment(env);
    if (launcher.isEmpty()) {
        agent.start(QStringLiteral(KUV_AGENT_BIN), arguments);
    } else {
        agent.start(launcher.first(), launcher.mid(1) << QStringLiteral(KUV_AGENT_BIN) << arguments);
    }
    agent.waitForStarted(10000);
}

bool AgentProcess::waitForExit(int ms)
{
    // The controller side lives in this process too, so keep its event loop turning.
    return QTest::qWaitFor([this] { return agent.state() == QProcess::NotRunning; }, ms);
}

QString AgentProcess::logText() const
{
    QFile file(home.path() + QStringLiteral("/Documents/KUVLog/") +
               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".log"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

QString AgentProcess::standardError()
{
    errors += agent.readAllStandardError();
    return QString::fromUtf8(errors);
}

QList<QJsonObject> AgentProcess::trace() const
{
    return traceLines(home.path() + QStringLiteral("/trace.jsonl"));
}

QJsonObject commandMessage(QLatin1String type, const QJsonObject& data)
{
    QJsonObject object{{command::field::type, type}};
    if (!data.isEmpty()) {
        object.insert(command::field::data, data);
    }
    return object;
}
