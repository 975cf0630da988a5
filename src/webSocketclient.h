#pragma once

#include "msgInfo.h"

#include <QAbstractSocket>
#include <QJsonObject>
#include <QObject>
#include <QUrl>
#include <QWebSocket>

#include <functional>

// The agent's link to its controller: a WebSocket client on the loopback address that keeps
// itself alive with a heartbeat and reopens after the controller falls silent.
class WebSocketClient final : public QObject
{
    Q_OBJECT
public:
    // Calendar time in whole seconds since 1970.
    using Clock = std::function<qint64()>;

    // Qt accepts messages of up to 2 GiB by default; a controller on the loopback never needs
    // more than this, and a runaway one must not exhaust the agent's memory.
    static constexpr qint64 defaultMaxIncomingBytes = 64 * 1024 * 1024;
    // Seconds without a connect or a received message after which the link is reopened.
    static constexpr qint64 silenceLimitSeconds = 10;
    // Unsent bytes above which a new preview picture is dropped instead of queued: a few
    // pictures' worth, so a controller that reads slowly gets recent pictures and the agent's
    // memory stays bounded. Every other message is always queued.
    static constexpr qint64 pictureBacklogBytes = 128 * 1024;

    // The production link: the controller's fixed address with a 10 s heartbeat.
    WebSocketClient();
    // The production heartbeat and clock, to a controller at another address (tests).
    explicit WebSocketClient(const QUrl& url);
    // For tests: another address, heartbeat period, clock and incoming size limit.
    WebSocketClient(const QUrl& url, int heartbeatMs, Clock clock,
                    qint64 maxIncomingBytes = defaultMaxIncomingBytes);
    ~WebSocketClient() override;

    void open();
    void close();
    // Sends one message, logged. Not for preview pictures.
    void sendMsg(const QJsonObject& obj);
    // Sends a message already in its wire form (the indented JSON text), logged as sendMsg
    // logs it. Not for preview pictures.
    void sendText(const QByteArray& utf8);
    // Sends one preview picture ("imageBase64Str"), never logged, and only while fewer than
    // pictureBacklogBytes wait to be sent.
    void sendPicture(const QJsonObject& picture);
    void sendHello();

    qint64 lastMsgTime() const { return lastMsgTimeValue; }

    // The controller's fixed address.
    static QUrl controllerUrl();

signals:
    void emitMsgToApp(MsgInfo msg);

public slots:
    void onConnected();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onTextMessageReceived(QString message);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // More than the silence limit since the last connect or received message.
    bool isSilent() const;

    QWebSocket socket;
    qint64 lastMsgTimeValue = 0;
    QUrl url;
    Clock clock;
    int heartbeatTimerId = 0;
    // The user has been told that the first attempt failed and that none follows.
    bool unreachableTold = false;
    Q_DISABLE_COPY(WebSocketClient)
};
