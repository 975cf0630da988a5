#pragma once

#include "scriptLine.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

class ControllerServer;
class ControllerWindow;

// Runs a script's lines one after the other against the agent connection, driven by the event
// loop: each waiting line ends with a message, a connection change or its timer.
class ScriptRunner final : public QObject
{
    Q_OBJECT
public:
    // showToken: failure reports quote script lines with their login tokens unmasked. window:
    // the controller's window, needed by moveWindow and screenshot lines (null without).
    ScriptRunner(ControllerServer& server, ControllerWindow* window, const QVector<ScriptLine>& lines,
                 const QString& scriptName, bool showToken, QObject* parent = nullptr);

    void start();

signals:
    // 0 when every line passed, 1 when one failed (already reported on standard error).
    void finished(int exitCode);

private slots:
    void onMessageReceived(const QJsonObject& msg);
    void onAgentConnected();
    void onAgentDisconnected();
    void onTimeout();
    void onWindowCheck();

private:
    // Runs lines until one has to wait or the script ends.
    void runLines();
    // Starts the current line; true when it is already done.
    bool startLine(const ScriptLine& line);
    void lineDone();
    void fail(const QString& reason, const QVector<QJsonObject>& shown = {});
    bool isWaitingFor(ScriptLine::Kind kind) const;
    int findUnconsumed(const QJsonObject& fields) const;
    // Ends the running step, if any, with one progress line naming what arrived during it.
    void endStep(bool passed);

    ControllerServer& server;
    ControllerWindow* window;
    QVector<ScriptLine> lines;
    QString scriptName;
    bool showToken;
    int current = -1;
    bool waiting = false;
    bool done = false;
    // Messages after the one the last expect matched, in arrival order; a match consumes the
    // messages up to it, so heavy traffic such as preview images is not kept for long.
    QVector<QJsonObject> unconsumed;
    QTimer timer;
    // While a moveWindow waits: looks whether the window system has placed the window.
    QTimer windowCheck;
    // The running step: its name, number and a summary of each message received in it.
    QString stepName;
    int stepNumber = 0;
    QStringList stepMessages;
    Q_DISABLE_COPY(ScriptRunner)
};
