#pragma once

#include "secretFilter.h"
#include "sessionScript.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QWebSocketServer>

#include <deque>

class ControllerServer;
class ControllerWindow;
class QTcpSocket;
class QWebSocket;
class ScriptRunner;
struct WebRequest;

// The live console in the browser: serves its page on 127.0.0.1 and, on the same port, the
// WebSocket through which the page sees every message of the link both ways (the login token
// and the application secret masked), sends commands, plays scripts and saves the session as
// a script file. Requests not addressed to the console itself, by Host and Origin, are refused.
class WebConsole final : public QObject
{
    Q_OBJECT
public:
    // Pages beyond this many at once are turned away.
    static constexpr int maxPages = 8;
    // Requests being read at once; more are closed at once, so idle connections cannot pile up.
    static constexpr int maxOpenRequests = 32;
    // Messages a page that opens later still gets; older ones drop out.
    static constexpr int historySize = 2000;

    // window: the controller's window for scripts with moveWindow and screenshot lines, or null.
    WebConsole(ControllerServer& server, ControllerWindow* window, SecretFilter filter, int connectTimeoutMs,
               QObject* parent = nullptr);
    ~WebConsole() override;

    bool listen(quint16 port, QString* error);
    quint16 port() const;
    QString url() const;

private slots:
    void onNewTcpConnection();
    void onNewPage();
    void onAgentConnected();
    void onAgentDisconnected();
    void onTextSent(const QString& text);
    void onTextReceived(const QString& text);

private:
    void onRequestData(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const WebRequest& request);
    void respondError(QTcpSocket* socket, int status, const QByteArray& reason, const QByteArray& text);
    void onPageMessage(QWebSocket* page, const QString& text);
    void playScript(QWebSocket* page, const QString& name, const QString& text);
    void saveSession(QWebSocket* page);
    void recordMessage(const char* direction, const QString& text);
    void broadcast(const QJsonObject& event);
    void sendTo(QWebSocket* page, const QJsonObject& event);
    QJsonObject linkEvent() const;
    QJsonObject scriptEvent() const;

    ControllerServer& server;
    ControllerWindow* window;
    SecretFilter filter;
    int connectTimeoutMs;
    QTcpServer http;
    QWebSocketServer sockets;
    QList<QWebSocket*> pages;
    int openRequests = 0;
    // The last messages as the page gets them; only the newest preview picture is kept.
    std::deque<QJsonObject> history;
    QJsonObject lastPicture;
    qint64 messageCount = 0;
    SessionScript session;
    ScriptRunner* runner = nullptr;
    QJsonObject scriptState;
    Q_DISABLE_COPY(WebConsole)
};
