/*
 * Accepts unix socket connections on a thread of its own and keeps them open without ever writing
 * to them. The acceptor adds each client under the mutex, and waitingClients probes the same list
 * from the caller's thread. The destructor ends the acceptor before it closes any descriptor.
 */
#include "silentAudioServer.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SilentAudioServer::SilentAudioServer(const QString& path) : path(path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = path.toUtf8();
    // The path needs a zero byte after it: with Linux's 108-byte sun_path the longest one is 107
    // bytes. A longer one leaves listening() false.
    if (std::size_t(bytes.size()) >= sizeof address.sun_path) {
        return;
    }
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0 || ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket, 16) != 0) {
        if (socket >= 0) {
            ::close(socket);
        }
        socket = -1;
        return;
    }
    acceptor = std::thread([this] {
        for (int client; (client = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            std::lock_guard<std::mutex> lock(mutex);
            clients.push_back(client);
        }
    });
}

SilentAudioServer::~SilentAudioServer()
{
    if (socket >= 0) {
        // Wakes the acceptor from accept().
        ::shutdown(socket, SHUT_RDWR);
        // After the join no acceptor uses the socket or adds to the list, so both can be closed
        // without the lock.
        acceptor.join();
        ::close(socket);
    }
    for (const int client : clients) {
        ::close(client);
    }
}

int SilentAudioServer::waitingClients()
{
    std::lock_guard<std::mutex> lock(mutex);
    int waiting = 0;
    for (const int client : clients) {
        // What the client sent is read and dropped: its end shows only after it.
        char bytes[4096];
        ssize_t got;
        while ((got = ::recv(client, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) {
        }
        // recv gives 0 once the client has closed; EAGAIN means the connection is open with
        // nothing left to read.
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ++waiting;
        }
    }
    return waiting;
}
