#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class ControllerServer;
class StdinReader;

// Sends each line typed or piped on standard input to the agent as it is; lines that come
// before an agent is connected wait for it.
class StdinSession final : public QObject
{
    Q_OBJECT
public:
    // finishAtEnd: report finished once the input has ended and everything has been sent.
    StdinSession(ControllerServer& server, bool finishAtEnd, QObject* parent = nullptr);

    void start();

signals:
    void finished(int exitCode);

private slots:
    void onLineRead(const QString& line);
    void onEndOfInput();
    void onAgentConnected();

private:
    void sendPending();

    ControllerServer& server;
    bool finishAtEnd;
    bool inputEnded = false;
    bool finishReported = false;
    QStringList pending;
    Q_DISABLE_COPY(StdinSession)
};
