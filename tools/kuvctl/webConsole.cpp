/*
 * Runs a small HTTP server on the loopback address and hands accepted WebSocket handshakes to a
 * WebSocket server that does not listen itself. A TCP connection is counted and given a deadline,
 * its head is checked, and it then either gets one answer or becomes a page. Link events go to the
 * session recorder in full and to the pages and their history only after the filter. Requests from
 * pages come back as commands, script runs or saves, with one script running at a time.
 */
#include "webConsole.h"

#include "controllerServer.h"
#include "exitCodes.h"
#include "scriptLine.h"
#include "scriptRunner.h"
#include "webRequest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

namespace {

// A request that has not arrived whole by then is dropped.
const int requestTimeoutMs = 10000;
// What a page may send at once: a script file, say; more is refused by the socket.
const qint64 maxPageMessageBytes = 8 * 1024 * 1024;
// A page that reads slower than the link talks (preview pictures) is dropped, not buffered.
const qint64 maxPagePendingBytes = 32 * 1024 * 1024;

// The request path is only compared with this table and never used to build a file name, so
// nothing outside the table can be served.
struct Asset
{
    const char* path;
    const char* resource;
    const char* contentType;
};

const Asset assets[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/console.js", ":/web/console.js", "text/javascript; charset=utf-8"},
    {"/console.css", ":/web/console.css", "text/css; charset=utf-8"},
    {"/protocol.js", ":/web/protocol.js", "text/javascript; charset=utf-8"},
};

QString nowText()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A script played from the page may name picture files: only below kuvctl's working folder.
bool picturesStayInFolder(const QVector<ScriptLine>& lines)
{
    // The path is cleaned before the check, so "a/../../x.png" becomes "../x.png" and is refused
    // while "a/../x.png" becomes "x.png" and passes. A plain name that begins with two dots is
    // refused as well.
    for (const ScriptLine& line : lines) {
        if (line.kind == ScriptLine::Kind::screenshot &&
            (QDir::isAbsolutePath(line.path) || QDir::cleanPath(line.path).startsWith(QLatin1String("..")))) {
            return false;
        }
    }
    return true;
}

// The added newline is part of the body and so of Content-Length: "no such page" is 12 bytes and
// is announced as 13.
QByteArray errorResponse(int status, const QByteArray& reason, const QByteArray& text)
{
    const QByteArray body = text + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) +
           "\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

WebConsole::WebConsole(ControllerServer& server, ControllerWindow* window, SecretFilter filter,
                       int connectTimeoutMs, QObject* parent)
    : QObject(parent), server(server), window(window), filter(std::move(filter)),
      connectTimeoutMs(connectTimeoutMs),
      sockets(QStringLiteral("kuvctl web console"), QWebSocketServer::NonSecureMode)
{
    sockets.setMaxPendingConnections(maxPages);
    connect(&http, &QTcpServer::newConnection, this, &WebConsole::onNewTcpConnection);
    connect(&sockets, &QWebSocketServer::newConnection, this, &WebConsole::onNewPage);
    // The handshake's Origin was checked before the socket was handed over; this is the same
    // rule where the WebSocket server asks for it.
    connect(&sockets, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* check) {
                check->setAllowed(WebRequest::isOwnOrigin(check->origin().toUtf8(), port()));
            });
    connect(&server, &ControllerServer::agentConnected, this, &WebConsole::onAgentConnected);
    connect(&server, &ControllerServer::agentDisconnected, this, &WebConsole::onAgentDisconnected);
    connect(&server, &ControllerServer::textSent, this, &WebConsole::onTextSent);
    connect(&server, &ControllerServer::textReceived, this, &WebConsole::onTextReceived);
    // Set from the start, since each new page is sent the script state even when no script has
    // been played.
    scriptState = {{QStringLiteral("state"), QStringLiteral("none")}};
}

WebConsole::~WebConsole()
{
    // Requests still being read go with the server below; they count nothing any more.
    for (QTcpSocket* socket : http.findChildren<QTcpSocket*>()) {
        socket->disconnect(this);
    }
    for (QWebSocket* page : pages) {
        // Disconnected first, because abort can emit disconnected, and that handler would change
        // the list under this loop and schedule a second deletion.
        page->disconnect(this);
        page->abort();
        delete page;
    }
    // Deleted here while the members still exist; left to the QObject base class, it would go only
    // after them. Without a running script the pointer is null and this does nothing.
    delete runner;
}

// Port 0 lets the system choose a free port; port() then gives the one chosen. The error text is
// set only on failure.
bool WebConsole::listen(quint16 port, QString* error)
{
    if (http.listen(QHostAddress::LocalHost, port)) {
        return true;
    }
    *error = http.errorString();
    return false;
}

quint16 WebConsole::port() const
{
    return http.serverPort();
}

QString WebConsole::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

void WebConsole::onNewTcpConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = http.nextPendingConnection()) {
        if (openRequests >= maxOpenRequests) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++openRequests;
        // The count is tied to the socket's destruction, so it falls however the request ends:
        // answered, timed out or dropped by the client. The hand-over of a WebSocket is the one
        // case that must count down by itself.
        connect(socket, &QObject::destroyed, this, [this] { --openRequests; });
        // Nothing beyond a request head is read before it is answered.
        socket->setReadBufferSize(WebRequest::maxHeadBytes + 4);
        // The timer is a child of the socket and goes with it. It keeps running after the answer
        // is written, so it also ends a connection whose client does not read. The abort leads
        // through disconnected to deleteLater and so to the count above.
        auto* deadline = new QTimer(socket);
        deadline->setObjectName(QStringLiteral("deadline"));
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, socket, &QTcpSocket::abort);
        deadline->start(requestTimeoutMs);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRequestData(socket); });
        // Data may have arrived before readyRead was connected, and no further signal need come
        // for it.
        if (socket->bytesAvailable() > 0) {
            onRequestData(socket);
        }
    }
}

// Runs again on each arrival until the head is complete. As nothing is consumed, each run sees the
// head from its first byte.
void WebConsole::onRequestData(QTcpSocket* socket)
{
    // Peeked, not read: a WebSocket handshake goes to the WebSocket server as it came.
    const QByteArray data = socket->peek(WebRequest::maxHeadBytes + 4);
    const int end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        if (data.size() >= WebRequest::maxHeadBytes) {
            // Closing with unread data would reset the connection before the client reads the
            // answer: the rest is read and dropped until the deadline ends the connection.
            disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            // Empties the full read buffer, so that the socket can take in more and readyRead goes
            // on firing.
            socket->readAll();
            socket->write(errorResponse(431, "Request Header Fields Too Large", "request head too large"));
        }
        return;
    }
    // One request per connection: what follows its head is not looked at.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    WebRequest request;
    if (!WebRequest::parse(data.left(end), &request)) {
        respondError(socket, 400, "Bad Request", "not an HTTP request");
        return;
    }
    // Checked before the path is looked at, so it holds for the page's files and the WebSocket
    // alike.
    if (!request.isForConsole(port())) {
        respondError(socket, 403, "Forbidden",
                     "kuvctl's console answers only its own page at " + url().toUtf8());
        return;
    }
    // Compared with the query included: "/ws?x" is not a handshake here and ends in an error
    // answer from respond().
    if (request.path == "/ws") {
        // A page request may lack an Origin, as a typed address does, but a handshake must bring
        // one: browsers send it with every WebSocket handshake, so its absence means the caller is
        // not the page.
        if (!request.isUpgrade() || !request.isFromConsolePage(port())) {
            respondError(socket, 403, "Forbidden", "only the console's own page may open its WebSocket");
            return;
        }
        if (pages.size() >= maxPages) {
            respondError(socket, 503, "Service Unavailable", "too many console pages open");
            return;
        }
        // From here the socket belongs to the WebSocket server. This call also cuts the destroyed
        // handler, hence the count is lowered by hand; keeping both would lower it twice.
        socket->disconnect(this);
        --openRequests;
        // Zero lifts the limit, which was meant for a request head and would hamper larger page
        // messages.
        socket->setReadBufferSize(0);
        // Left running, the deadline would abort the open page ten seconds after it connected.
        delete socket->findChild<QTimer*>(QStringLiteral("deadline"));
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        sockets.handleConnection(socket);
        return;
    }
    // Takes the head and its four-byte blank line out of the buffer, since closing over unread
    // data can reset the connection before the client has read the answer.
    socket->read(end + 4);
    respond(socket, request);
}

void WebConsole::respond(QTcpSocket* socket, const WebRequest& request)
{
    if (request.method != "GET" && request.method != "HEAD") {
        respondError(socket, 405, "Method Not Allowed", "the console serves GET only");
        return;
    }
    // The query is cut off, so "/console.js?v=2" finds "/console.js". The split gives at least one
    // part even for an empty path.
    const QByteArray path = request.path.split('?').constFirst();
    for (const Asset& asset : assets) {
        if (path != asset.path) {
            continue;
        }
        QFile file(QLatin1String(asset.resource));
        if (!file.open(QIODevice::ReadOnly)) {
            respondError(socket, 500, "Internal Server Error", "the page is missing from kuvctl");
            return;
        }
        const QByteArray body = file.readAll();
        // The length is that of the whole body for HEAD too, although only GET gets the body. The
        // policy names both hosts because the page may be opened under either, and its WebSocket
        // address follows.
        QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: " + QByteArray(asset.contentType) +
            "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
            "X-Frame-Options: DENY\r\nReferrer-Policy: no-referrer\r\n"
            "Content-Security-Policy: default-src 'self'; img-src 'self' data:; connect-src 'self' "
            "ws://127.0.0.1:" +
            QByteArray::number(port()) + " ws://localhost:" + QByteArray::number(port()) +
            "; frame-ancestors 'none'; form-action 'none'\r\nConnection: close\r\n\r\n";
        socket->write(head);
        if (request.method == "GET") {
            socket->write(body);
        }
        // Closes only once the written bytes have gone out; abort would discard them.
        socket->disconnectFromHost();
        return;
    }
    respondError(socket, 404, "Not Found", "no such page");
}

// Ends the connection after the answer, so callers must return straight away and write nothing
// more.
void WebConsole::respondError(QTcpSocket* socket, int status, const QByteArray& reason,
                              const QByteArray& text)
{
    socket->write(errorResponse(status, reason, text));
    socket->disconnectFromHost();
}

void WebConsole::onNewPage()
{
    while (QWebSocket* page = sockets.nextPendingConnection()) {
        page->setMaxAllowedIncomingMessageSize(maxPageMessageBytes);
        pages.append(page);
        connect(page, &QWebSocket::textMessageReceived, this,
                [this, page](const QString& text) { onPageMessage(page, text); });
        // The page leaves the list at once but is deleted later, because it is still emitting this
        // signal.
        connect(page, &QWebSocket::disconnected, this, [this, page] {
            pages.removeAll(page);
            page->deleteLater();
        });
        QJsonArray past;
        for (const QJsonObject& entry : history) {
            past.append(entry);
        }
        // An empty object means no picture has come yet. The picture goes last, so its seq can be
        // lower than those of the entries before it.
        if (!lastPicture.isEmpty()) {
            past.append(lastPicture);
        }
        sendTo(page, {{QStringLiteral("kind"), QStringLiteral("welcome")},
                      {QStringLiteral("controllerPort"), server.port()},
                      {QStringLiteral("window"), window != nullptr},
                      {QStringLiteral("history"), past}});
        // The welcome message does not tell whether an agent is connected or a script is playing,
        // so both states follow it.
        sendTo(page, linkEvent());
        sendTo(page, scriptEvent());
    }
}

void WebConsole::onAgentConnected()
{
    session.onConnected();
    broadcast(linkEvent());
}

void WebConsole::onAgentDisconnected()
{
    session.onDisconnected();
    broadcast(linkEvent());
}

void WebConsole::onTextSent(const QString& text)
{
    // Learnt before anything of this text reaches a page.
    filter.learnFromSent(text);
    // The session gets the text unmasked, as a replay needs the real values; only recordMessage
    // applies the filter.
    session.onSent(text);
    recordMessage("send", text);
}

// Nothing is learnt from received texts: a token that occurs only there is masked as a member, but
// not looked for in other texts.
void WebConsole::onTextReceived(const QString& text)
{
    session.onReceived(text);
    recordMessage("recv", text);
}

// Numbers, masks and stores a message, then sends it to the open pages. Pictures take a number
// too, so the numbers in the history can have gaps.
void WebConsole::recordMessage(const char* direction, const QString& text)
{
    const QJsonObject entry{{QStringLiteral("kind"), QStringLiteral("msg")},
                            {QStringLiteral("seq"), ++messageCount},
                            {QStringLiteral("time"), nowText()},
                            {QStringLiteral("dir"), QLatin1String(direction)},
                            {QStringLiteral("text"), filter.cleaned(text)}};
    const QJsonValue type = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("type"));
    if (type == QLatin1String("imageBase64Str")) {
        lastPicture = entry;
    } else {
        // With the limit at 2000, the 2001st entry pushes out the first. Pictures stay out of this
        // queue, so a stream of them cannot displace the commands and reports.
        history.push_back(entry);
        if (history.size() > historySize) {
            history.pop_front();
        }
    }
    broadcast(entry);
}

void WebConsole::onPageMessage(QWebSocket* page, const QString& text)
{
    // Text that is not a JSON object gives an empty object and thus an empty kind, which ends in
    // the error answer of the last branch.
    const QJsonObject request = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString kind = request.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("send")) {
        if (!server.sendText(request.value(QStringLiteral("text")).toString())) {
            sendTo(page,
                   {{QStringLiteral("kind"), QStringLiteral("error")},
                    {QStringLiteral("text"), QStringLiteral("no agent is connected: nothing was sent")}});
        }
    } else if (kind == QLatin1String("play")) {
        playScript(page, request.value(QStringLiteral("name")).toString(),
                   request.value(QStringLiteral("text")).toString());
    } else if (kind == QLatin1String("save")) {
        saveSession(page);
    } else {
        sendTo(page, {{QStringLiteral("kind"), QStringLiteral("error")},
                      {QStringLiteral("text"), QStringLiteral("kuvctl does not know that request")}});
    }
}

void WebConsole::playScript(QWebSocket* page, const QString& name, const QString& text)
{
    // A refusal goes only to the page that asked and leaves scriptState alone, so the other pages
    // keep seeing the script that is playing or was played last.
    const auto refuse = [&](const QString& reason) {
        sendTo(page, {{QStringLiteral("kind"), QStringLiteral("script")},
                      {QStringLiteral("state"), QStringLiteral("refused")},
                      {QStringLiteral("name"), name},
                      {QStringLiteral("reason"), reason}});
    };
    if (runner != nullptr) {
        refuse(QStringLiteral("a script is still playing"));
        return;
    }
    QVector<ScriptLine> lines;
    QString error;
    if (!parseScript(text, connectTimeoutMs, &lines, &error)) {
        refuse(error);
        return;
    }
    if (window == nullptr && needsWindow(lines)) {
        refuse(QStringLiteral("moveWindow and screenshot lines need kuvctl started with --window"));
        return;
    }
    if (!picturesStayInFolder(lines)) {
        refuse(QStringLiteral("a screenshot of a script played here must be a file below kuvctl's folder"));
        return;
    }
    // "(page)" stands in for an empty name only in the runner; the events sent to pages keep the
    // name empty.
    runner = new ScriptRunner(server, window, lines, name.isEmpty() ? QStringLiteral("(page)") : name, false,
                              this);
    scriptState = {{QStringLiteral("state"), QStringLiteral("playing")}, {QStringLiteral("name"), name}};
    // Connected before start(), so that an immediate end is not missed. The runner is still
    // emitting here, hence deleteLater; the null pointer is what allows the next script to play.
    connect(runner, &ScriptRunner::finished, this, [this, name](int exitCode) {
        scriptState = {{QStringLiteral("state"),
                        exitCode == exitSuccess ? QStringLiteral("passed") : QStringLiteral("failed")},
                       {QStringLiteral("name"), name}};
        runner->deleteLater();
        runner = nullptr;
        broadcast(scriptEvent());
    });
    // Sent before start(): a script that ended within that call would otherwise be reported as
    // finished first and as playing afterwards.
    broadcast(scriptEvent());
    runner->start();
}

void WebConsole::saveSession(QWebSocket* page)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The file holds the real login token, so that it replays: readable by its owner only.
    const QString path = QDir::current().absoluteFilePath(
        QStringLiteral("kuvctl-session-%1.jsonl").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"))));
    QFile file(path);
    const QByteArray text = session.text(now.toString(Qt::ISODate));
    // The order matters: NewOnly fails rather than overwrite an existing file, and the permissions
    // are narrowed before the first byte is written. A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(text) != text.size()) {
        sendTo(page, {{QStringLiteral("kind"), QStringLiteral("error")},
                      {QStringLiteral("text"),
                       QStringLiteral("cannot write %1: %2").arg(path, file.errorString())}});
        return;
    }
    sendTo(page, {{QStringLiteral("kind"), QStringLiteral("saved")}, {QStringLiteral("path"), path}});
}

void WebConsole::broadcast(const QJsonObject& event)
{
    // A copy: a page dropped for reading too slowly leaves the list meanwhile.
    const QList<QWebSocket*> all = pages;
    for (QWebSocket* page : all) {
        sendTo(page, event);
    }
}

// The backlog is measured before the new message is added, so one message may carry it past the
// limit; the next call then drops the page. The abort can take the page out of the list during
// this call, but the object lives on until control returns to the event loop.
void WebConsole::sendTo(QWebSocket* page, const QJsonObject& event)
{
    if (page->bytesToWrite() > maxPagePendingBytes) {
        page->abort();
        return;
    }
    page->sendTextMessage(QString::fromUtf8(compact(event)));
}

QJsonObject WebConsole::linkEvent() const
{
    return {{QStringLiteral("kind"), QStringLiteral("link")},
            {QStringLiteral("time"), nowText()},
            {QStringLiteral("connected"), server.isAgentConnected()},
            {QStringLiteral("peer"), server.agentPeer()}};
}

// The name is masked each time an event is made, not when it is stored, so a secret learnt after
// the script began is hidden in later events.
QJsonObject WebConsole::scriptEvent() const
{
    QJsonObject event = scriptState;
    event.insert(QStringLiteral("kind"), QStringLiteral("script"));
    event.insert(QStringLiteral("name"), filter.cleaned(event.value(QStringLiteral("name")).toString()));
    return event;
}
