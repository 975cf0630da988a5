#include "controllerServer.h"

#include "outputPrinter.h"

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QWebSocket>

namespace {

QString peerText(const QWebSocket* socket)
{
    return QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
}

} // namespace

ControllerServer::ControllerServer(OutputPrinter& printer, bool replyToHello, QObject* parent)
    : QObject(parent), printer(printer), replyToHello(replyToHello),
      server(QStringLiteral("kuvctl"), QWebSocketServer::NonSecureMode)
{
    connect(&server, &QWebSocketServer::newConnection, this, &ControllerServer::onNewConnection);
}

ControllerServer::~ControllerServer()
{
    if (agent != nullptr) {
        agent->disconnect(this);
        delete agent;
    }
}

bool ControllerServer::listen(quint16 port, QString* error)
{
    if (server.listen(QHostAddress::LocalHost, port)) {
        return true;
    }
    *error = server.errorString();
    return false;
}

quint16 ControllerServer::port() const
{
    return server.serverPort();
}

QString ControllerServer::agentPeer() const
{
    return agent != nullptr ? peerText(agent) : QString();
}

bool ControllerServer::sendText(const QString& text)
{
    if (agent == nullptr) {
        return false;
    }
    printer.printMessage(OutputPrinter::Direction::sent, text);
    agent->sendTextMessage(text);
    emit textSent(text);
    return true;
}

bool ControllerServer::sendObject(const QJsonObject& obj)
{
    if (agent == nullptr) {
        return false;
    }
    const QString text = QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
    printer.printMessage(OutputPrinter::Direction::sent, text, &obj);
    agent->sendTextMessage(text);
    emit textSent(text);
    return true;
}

void ControllerServer::closeAgent()
{
    if (agent != nullptr) {
        agent->close(QWebSocketProtocol::CloseCodeNormal);
    }
}

void ControllerServer::onNewConnection()
{
    while (QWebSocket* socket = server.nextPendingConnection()) {
        if (agent != nullptr) {
            dropAgent(QStringLiteral("replaced by a newer connection"));
        }
        agent = socket;
        connect(agent, &QWebSocket::textMessageReceived, this, &ControllerServer::onTextMessageReceived);
        connect(agent, &QWebSocket::binaryMessageReceived, this, &ControllerServer::onBinaryMessageReceived);
        connect(agent, &QWebSocket::disconnected, this, &ControllerServer::onAgentDisconnected);
        printer.printEvent(QStringLiteral("connected"), {{QStringLiteral("peer"), peerText(agent)}});
        emit agentConnected();
    }
}

void ControllerServer::onTextMessageReceived(const QString& text)
{
    // Read once, for the output and for the script alike.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    const bool isObject = error.error == QJsonParseError::NoError && doc.isObject();
    const QJsonObject msg = doc.object();
    printer.printMessage(OutputPrinter::Direction::received, text, isObject ? &msg : nullptr);
    emit textReceived(text);
    if (!isObject) {
        return;
    }
    emit messageReceived(msg);
    // Checked after the signal: a handler may have closed the connection meanwhile.
    if (replyToHello && agent != nullptr && msg.value(QStringLiteral("type")) == QLatin1String("hello")) {
        sendObject({{QStringLiteral("type"), QStringLiteral("hello")}});
    }
}

void ControllerServer::onBinaryMessageReceived(const QByteArray& data)
{
    // The link carries text only; a binary message is worth seeing but not worth printing.
    printer.printEvent(QStringLiteral("binaryMessage"), {{QStringLiteral("bytes"), data.size()}});
}

void ControllerServer::onAgentDisconnected()
{
    QJsonObject details{{QStringLiteral("closeCode"), static_cast<int>(agent->closeCode())}};
    if (!agent->closeReason().isEmpty()) {
        details.insert(QStringLiteral("closeReason"), agent->closeReason());
    }
    agent->disconnect(this);
    agent->deleteLater();
    agent = nullptr;
    printer.printEvent(QStringLiteral("disconnected"), details);
    emit agentDisconnected();
}

void ControllerServer::dropAgent(const QString& why)
{
    QWebSocket* old = agent;
    agent = nullptr;
    old->disconnect(this);
    connect(old, &QWebSocket::disconnected, old, &QObject::deleteLater);
    old->close(QWebSocketProtocol::CloseCodeGoingAway, why);
    printer.printEvent(QStringLiteral("disconnected"), {{QStringLiteral("closeReason"), why}});
    emit agentDisconnected();
}
