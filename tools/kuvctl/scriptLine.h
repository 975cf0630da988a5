#pragma once

#include <QJsonObject>
#include <QString>
#include <QVector>

// One step of a script file.
struct ScriptLine
{
    enum class Kind
    {
        send,          // send fields to the agent
        expect,        // wait up to ms for a message holding fields
        sleep,         // wait ms
        waitConnected, // wait up to ms for an agent connection
        expectClosed,  // wait up to ms until no agent is connected
        expectNone,    // fail if a message holding fields arrives within ms
    };

    static constexpr int defaultExpectTimeoutMs = 15000;
    static constexpr int defaultExpectNoneMs = 2000;

    Kind kind = Kind::sleep;
    int lineNumber = 0; // 1-based line in the file
    QString text;       // the line as written, for failure reports
    QJsonObject fields; // the command to send or the fields to look for
    int ms = 0;

    // Reads one non-blank, non-comment line; false with a reason in error for a bad line.
    static bool parse(const QString& text, int lineNumber, ScriptLine* line, QString* error);
};

// Reads a whole script. A connection is needed before anything can be sent, so unless the
// script waits for one itself, a waitConnected of connectTimeoutMs is put before the first send.
// False with "line N: reason" (or the file's own error) in error.
bool loadScript(const QString& path, int connectTimeoutMs, QVector<ScriptLine>* lines, QString* error);
