#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QWebSocketServer>

class OutputPrinter;
class QWebSocket;

// The controller's end of the link: listens on the loopback address, holds the one agent
// connection (a newer one replaces it), prints all traffic and answers the agent's heartbeat.
class ControllerServer final : public QObject
{
    Q_OBJECT
public:
    ControllerServer(OutputPrinter& printer, bool replyToHello, QObject* parent = nullptr);
    ~ControllerServer() override;

    // port 0 picks a free port; error says why listening failed.
    bool listen(quint16 port, QString* error);
    quint16 port() const;

    bool isAgentConnected() const { return agent != nullptr; }
    // "address:port" of the connected agent, empty when none is.
    QString agentPeer() const;
    // Sends one text message to the agent; false when no agent is connected.
    bool sendText(const QString& text);
    // Sends the object as compact JSON; false when no agent is connected.
    bool sendObject(const QJsonObject& obj);
    // Starts a normal close of the agent's connection; agentDisconnected follows.
    void closeAgent();

signals:
    void agentConnected();
    void agentDisconnected();
    // Every received text that is a JSON object, in arrival order.
    void messageReceived(const QJsonObject& msg);
    // Every text both ways as it went on the wire, JSON or not, in order.
    void textReceived(const QString& text);
    void textSent(const QString& text);

private slots:
    void onNewConnection();
    void onTextMessageReceived(const QString& text);
    void onBinaryMessageReceived(const QByteArray& data);
    void onAgentDisconnected();

private:
    void dropAgent(const QString& why);

    OutputPrinter& printer;
    bool replyToHello;
    QWebSocketServer server;
    QWebSocket* agent = nullptr;
    Q_DISABLE_COPY(ControllerServer)
};
