#include "inProcessAgent.h"
#include "commands.h"

#include "reports.h"

#include <QJsonObject>
#include <QTest>
#include <QUrl>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int connectLimitMs = 15000;

// A listening loopback socket on a free port. It is made before the application object, so
// the agent's first and only connection attempt, made while it is being built, already finds
// a listener; the fake controller takes the socket over once Qt is up.
int listeningSocket(quint16* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

InProcessAgent::InProcessAgent() : memorySystem(documents.path().toStdString())
{
    quint16 port = 0;
    const int fd = listeningSocket(&port);
    application = std::make_unique<Application>(
        argc, argv, QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port), QUrl::TolerantMode));
    fake = std::make_unique<FakeController>(FakeController::ListeningSocket{fd});
}

InProcessAgent::~InProcessAgent()
{
    fake.reset();
    application.reset();
}

bool InProcessAgent::connect()
{
    if (!fake->listening() || !QTest::qWaitFor([this] { return fake->connected(); }, connectLimitMs)) {
        return false;
    }
    fake->send(QJsonObject{{report::field::type, command::type::stopRecord}});
    if (!QTest::qWaitFor([this] { return !fake->statusReports().isEmpty(); }, connectLimitMs)) {
        return false;
    }
    fake->clearReceived();
    return true;
}
