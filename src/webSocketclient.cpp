#include "webSocketclient.h"

#include "common/log.h"
#include "controllerAddress.h"
#include "reports.h"

#include <kuvos/system.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMetaType>
#include <QTimerEvent>
#include <QVariant>

#include <ctime>

namespace {

const int heartbeatPeriodMs = 10000;

qint64 calendarSeconds()
{
    return static_cast<qint64>(std::time(nullptr));
}

bool isTokenKey(const QString& key)
{
    return key.compare(QLatin1String("token"), Qt::CaseInsensitive) == 0;
}

// The value with every token member's value replaced, at any depth; found tells whether
// there was one.
QJsonValue withTokensMasked(const QJsonValue& value, bool* found)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (isTokenKey(it.key())) {
                *it = QStringLiteral("***");
                *found = true;
            } else {
                *it = withTokensMasked(it.value(), found);
            }
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it) {
            *it = withTokensMasked(*it, found);
        }
        return array;
    }
    return value;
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
    const QString type = obj.value(report::field::type).toVariant().toString();
    const QByteArray bytes = QJsonDocument(obj).toJson(QJsonDocument::Indented);
    // Preview images arrive many times a second and would flood the log.
    if (type != report::type::imageBase64Str) {
        writeLog(logInfo, "[INFO][%s(%d)] sendMsg: %s", fileNameOf(__FILE__), __LINE__, bytes.constData());
    }
    socket.sendTextMessage(QString::fromUtf8(bytes));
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
}

void WebSocketClient::onTextMessageReceived(QString message)
{
    MsgInfo msg;
    msg.parse(message);
    // The controller reports every move of its window; logging them would drown the rest.
    if (msg.type != QStringLiteral("moveOrResizeWnd")) {
        writeLog(logInfo, "[INFO][%s(%d)] recvMsg: %s", fileNameOf(__FILE__), __LINE__,
                 loggableText(message).toUtf8().constData());
    }
    lastMsgTimeValue = clock();
    if (msg.type == report::type::hello) {
        return;
    }
    if (msg.type == QStringLiteral("quitKuv")) {
        kuvos::system().terminateProcess(0);
        return;
    }
    emit emitMsgToApp(msg);
}

QString WebSocketClient::loggableText(const QString& message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (document.isNull()) {
        // Without a parse the token cannot be located; a key could also hide behind escapes.
        if (message.contains(QLatin1String("token"), Qt::CaseInsensitive) ||
            message.contains(QLatin1String("\\u"), Qt::CaseInsensitive)) {
            return QStringLiteral("<withheld: %1 characters of text that is not JSON>").arg(message.size());
        }
        return message;
    }
    bool found = false;
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QJsonValue masked = withTokensMasked(root, &found);
    if (!found) {
        return message;
    }
    const QJsonDocument maskedDocument =
        masked.isArray() ? QJsonDocument(masked.toArray()) : QJsonDocument(masked.toObject());
    return QString::fromUtf8(maskedDocument.toJson(QJsonDocument::Compact));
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
    const qint64 silence = clock() - lastMsgTimeValue;
    if (silence <= silenceLimitSeconds) {
        sendHello();
    } else {
        close();
        open();
    }
}
