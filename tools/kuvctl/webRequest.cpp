/*
 * Splits a request head into method, path and headers, and decides by Host and Origin whether the
 * request is meant for the console. The checks read what parse stored, so parse must have
 * succeeded first.
 */
#include "webRequest.h"

#include <QList>

namespace {

// The names by which a browser on this machine reaches 127.0.0.1.
const char* const ownNames[] = {"127.0.0.1", "localhost"};

} // namespace

// The request is filled only on success. Splitting at line feeds and trimming also removes the
// carriage returns; a header line without a colon or name fails the whole head.
bool WebRequest::parse(const QByteArray& head, WebRequest* request)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.") ||
        !requestLine.at(1).startsWith('/')) {
        return false;
    }
    WebRequest result;
    result.method = requestLine.at(0);
    result.path = requestLine.at(1);
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0) {
            return false;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        if (result.headers.contains(name)) {
            result.repeated = name;
        }
        result.headers.insert(name, line.mid(colon + 1).trimmed());
    }
    *request = result;
    return true;
}

bool WebRequest::isUpgrade() const
{
    return header("upgrade").toLower() == "websocket";
}

bool WebRequest::isForConsole(quint16 port) const
{
    if (repeated == "host" || repeated == "origin" || !isOwnHost(header("host"), port)) {
        return false;
    }
    // A missing Origin passes here; isFromConsolePage is the stricter check.
    return !hasHeader("origin") || isOwnOrigin(header("origin"), port);
}

bool WebRequest::isFromConsolePage(quint16 port) const
{
    return hasHeader("origin") && isForConsole(port);
}

bool WebRequest::isOwnHost(const QByteArray& host, quint16 port)
{
    const QByteArray lower = host.toLower();
    for (const char* name : ownNames) {
        // At port 8080 "localhost:8080" matches and "localhost" does not; browsers omit only the
        // default port 80.
        if (lower == QByteArray(name) + ':' + QByteArray::number(port) || (port == 80 && lower == name)) {
            return true;
        }
    }
    return false;
}

bool WebRequest::isOwnOrigin(const QByteArray& origin, quint16 port)
{
    return origin.toLower().startsWith("http://") && isOwnHost(origin.mid(7), port);
}
