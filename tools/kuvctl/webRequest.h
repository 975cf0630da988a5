#pragma once

#include <QByteArray>
#include <QHash>

// The head of one HTTP request to the web console, and the rules by which the console answers
// only requests meant for itself: its own loopback address in Host (so a name of another site
// rebound to 127.0.0.1 gets nothing) and, where the browser names it, its own page in Origin
// (so a page of another site cannot drive the agent through it).
struct WebRequest
{
    // More is not a request of our page's: refused before it is read.
    static constexpr int maxHeadBytes = 16 * 1024;

    QByteArray method;
    QByteArray path;
    // Header names in lower case; a header given twice is kept as "repeated".
    QHash<QByteArray, QByteArray> headers;
    QByteArray repeated;

    // head: the request line and the header lines, without the blank line that ends them.
    static bool parse(const QByteArray& head, WebRequest* request);

    QByteArray header(const char* lowerName) const { return headers.value(lowerName); }
    bool hasHeader(const char* lowerName) const { return headers.contains(lowerName); }
    // A WebSocket handshake (Upgrade: websocket).
    bool isUpgrade() const;
    // Host names this console, Origin (when given) is its page, nothing needed is repeated.
    bool isForConsole(quint16 port) const;
    // The same, and Origin must be given: browsers always send it with a WebSocket handshake.
    bool isFromConsolePage(quint16 port) const;

    static bool isOwnHost(const QByteArray& host, quint16 port);
    static bool isOwnOrigin(const QByteArray& origin, quint16 port);
};
