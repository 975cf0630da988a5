#include "webSocketclient.h"

#include "agentExit.h"
#include "commands.h"
#include "common/log.h"
#include "controllerAddress.h"
#include "reports.h"
#include "secretWipe.h"
#include "tokenMask.h"
#include "userNotice.h"

#include <QJsonDocument>
#include <QMetaType>
#include <QTimerEvent>

#include <ctime>

namespace {

const int heartbeatPeriodMs = 10000;

qint64 calendarSeconds()
{
    return static_cast<qint64>(std::time(nullptr));
}

} // namespace

WebSocketClient::WebSocketClient() : WebSocketClient(controllerUrl()) {}

WebSocketClient::WebSocketClient(const QUrl& url) : WebSocketClient(url, heartbeatPeriodMs, calendarSeconds)
{
}

WebSocketClient::WebSocketClient(const QUrl& url, int heartbeatMs, Clock clock, qint64 maxIncomingBytes)
    : QObject(nullptr), socket(QString(), QWebSocketProtocol::Version13, nullptr), url(url),
      clock(std::move(clock))
{
    qRegisterMetaType<MsgInfo>("MsgInfo");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    socket.setMaxAllowedIncomingFrameSize(static_cast<quint64>(maxIncomingBytes));
    socket.setMaxAllowedIncomingMessageSize(static_cast<quint64>(maxIncomingBytes));
    connect(&socket, &QWebSocket::connected, this, &WebSocketClient::onConnected);
    connect(&socket, &QWebSocket::disconnected, this, &WebSocketClient::onDisconnected);
    connect(&socket, &QWebSocket::textMessageReceived, this, &WebSocketClient::onTextMessageReceived);
    connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            &WebSocketClient::onError);
    // Silence is counted in whole seconds against the tick period itself, so a tick that comes
    // late (a coarse timer may be off by 5 %, half a second here) can find 11 s since the
    // controller's answer to the previous hello and drop a healthy link. A precise tick keeps
    // the answered heartbeat within the limit.
    heartbeatTimerId = startTimer(heartbeatMs, Qt::PreciseTimer);
}

WebSocketClient::~WebSocketClient()
{
    // The socket outlives this body and may still report its closing; no slot of a half
    // destroyed link must run then.
    socket.disconnect(this);
}

QUrl WebSocketClient::controllerUrl()
{
    return QUrl(
        QStringLiteral("ws://%1:%2").arg(QLatin1String(controllerAddress::host)).arg(controllerAddress::port),
        QUrl::TolerantMode);
}

void WebSocketClient::open()
{
    socket.open(url);
}

void WebSocketClient::close()
{
    socket.close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void WebSocketClient::sendMsg(const QJsonObject& obj)
{
    sendText(QJsonDocument(obj).toJson(QJsonDocument::Indented));
}

void WebSocketClient::sendPicture(const QJsonObject& picture)
{
    // QWebSocket queues without bound; a picture only matters while it is recent. Preview
    // images arrive many times a second and would flood the log.
    if (socket.bytesToWrite() <= pictureBacklogBytes) {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(picture).toJson(QJsonDocument::Indented)));
    }
}

void WebSocketClient::sendText(const QByteArray& utf8)
{
    writeLog(logInfo, "[INFO][%s(%d)] sendMsg: %s", fileNameOf(__FILE__), __LINE__, utf8.constData());
    socket.sendTextMessage(QString::fromUtf8(utf8));
}

void WebSocketClient::sendHello()
{
    sendMsg(report::hello());
}

void WebSocketClient::onConnected()
{
    writeLog(logInfo, "[INFO][%s(%d)] WebSocket connected", fileNameOf(__FILE__), __LINE__);
    lastMsgTimeValue = clock();
}

void WebSocketClient::onDisconnected()
{
    writeLog(logInfo, "[INFO][%s(%d)] WebSocket disconnected", fileNameOf(__FILE__), __LINE__);
}

void WebSocketClient::onError(QAbstractSocket::SocketError error)
{
    writeLog(logInfo, "[INFO][%s(%d)] WebSocket error=%d", fileNameOf(__FILE__), __LINE__,
             static_cast<int>(error));
    // Before the first connection nothing tries again, so whoever started the agent must know.
    if (lastMsgTimeValue == 0 && !unreachableTold) {
        unreachableTold = true;
        tellUser(fileNameOf(__FILE__), __LINE__,
                 QStringLiteral("cannot reach the controller at %1 (%2); the agent will not try again: "
                                "start the controller first, then the agent")
                     .arg(url.toString(), socket.errorString()));
    }
}

void WebSocketClient::onTextMessageReceived(QString message)
{
    // One conversion serves the parse and the log line.
    QByteArray utf8 = message.toUtf8();
    MsgInfo msg;
    msg.parseUtf8(utf8);
    // The controller reports every move of its window; logging them would drown the rest. The
    // masked text is built only for a line that will be written.
    if (msg.type != command::type::moveOrResizeWnd && logLevelEnabled(logInfo)) {
        writeLog(logInfo, "[INFO][%s(%d)] recvMsg: %s", fileNameOf(__FILE__), __LINE__,
                 maskedTokens(utf8).constData());
    }
    lastMsgTimeValue = clock();
    if (msg.type == command::type::initAndLogin) {
        // The login token is kept only where the login needs it.
        emit emitMsgToApp(msg);
        wipe(message);
        wipe(utf8);
        return;
    }
    if (msg.type == command::type::hello) {
        return;
    }
    if (msg.type == command::type::quitKuv) {
        exitAgent(0);
        return;
    }
    emit emitMsgToApp(msg);
}

void WebSocketClient::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != heartbeatTimerId) {
        QObject::timerEvent(event);
        return;
    }
    if (lastMsgTimeValue == 0) {
        return;
    }
    if (!isSilent()) {
        sendHello();
        return;
    }
    // After a stall of the agent's own the tick comes before the socket's input is read:
    // QWebSocket takes what arrived meanwhile through an event queued behind this one. The
    // link is judged once that has run, so a message that arrived in time counts.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isSilent()) {
                close();
                open();
            } else {
                sendHello();
            }
        },
        Qt::QueuedConnection);
}

bool WebSocketClient::isSilent() const
{
    return clock() - lastMsgTimeValue > silenceLimitSeconds;
}
