#include "stdinSession.h"

#include "controllerServer.h"
#include "exitCodes.h"
#include "stdinReader.h"

StdinSession::StdinSession(ControllerServer& server, bool finishAtEnd, QObject* parent)
    : QObject(parent), server(server), finishAtEnd(finishAtEnd)
{
    connect(&server, &ControllerServer::agentConnected, this, &StdinSession::onAgentConnected);
}

void StdinSession::start()
{
    // The reader may be blocked in a read when the program ends; a thread blocked there cannot
    // be stopped, so the reader is never destroyed and ends with the process.
    static StdinReader* reader = new StdinReader;
    connect(reader, &StdinReader::lineRead, this, &StdinSession::onLineRead);
    connect(reader, &StdinReader::endOfInput, this, &StdinSession::onEndOfInput);
    reader->start();
}

void StdinSession::onLineRead(const QString& line)
{
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
        return;
    }
    pending.append(line);
    sendPending();
}

void StdinSession::onEndOfInput()
{
    inputEnded = true;
    sendPending();
}

void StdinSession::onAgentConnected()
{
    sendPending();
}

void StdinSession::sendPending()
{
    while (!pending.isEmpty() && server.sendText(pending.first())) {
        pending.removeFirst();
    }
    if (finishAtEnd && inputEnded && pending.isEmpty() && !finishReported) {
        finishReported = true;
        emit finished(exitSuccess);
    }
}
