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

    // The production link: ws://127.0.0.1:3008 with a 10 s heartbeat.
    WebSocketClient();
    // For tests: another address, heartbeat period and clock.
    WebSocketClient(const QUrl& url, int heartbeatMs, Clock clock);
    ~WebSocketClient() override;

    void open();
    void close();
    void sendMsg(const QJsonObject& obj);
    void sendHello();

    qint64 lastMsgTime() const { return lastMsgTimeValue; }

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
    QWebSocket socket;
    qint64 lastMsgTimeValue = 0;
    QUrl url;
    Clock clock;
    Q_DISABLE_COPY(WebSocketClient)
};
