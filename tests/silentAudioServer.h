#pragma once

#include <QString>

#include <mutex>
#include <thread>
#include <vector>

// An audio server that takes every connection and never answers: a client waits for it until
// its own time limit (libpulse's: half a minute) and then closes the connection.
class SilentAudioServer final
{
public:
    // Listens on a unix socket at path.
    explicit SilentAudioServer(const QString& path);
    ~SilentAudioServer();
    SilentAudioServer(const SilentAudioServer&) = delete;
    SilentAudioServer& operator=(const SilentAudioServer&) = delete;

    bool listening() const { return socket >= 0; }
    // The address for PULSE_SERVER.
    QString address() const { return QStringLiteral("unix:") + path; }
    // Connections taken that their clients have not closed: clients still waiting for an answer.
    int waitingClients();

private:
    QString path;
    int socket = -1;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<int> clients;
};
