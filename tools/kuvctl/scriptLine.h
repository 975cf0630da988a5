#pragma once

#include <QJsonObject>
#include <QRect>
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
        moveWindow,    // move and size the controller's window to rect, wait until it is there
        screenshot,    // save a picture of the screen as the PNG file path
        step,          // a named step begins: path holds its name (progress on standard error)
    };

    static constexpr int defaultExpectTimeoutMs = 15000;
    static constexpr int defaultExpectNoneMs = 2000;
    static constexpr int moveWindowTimeoutMs = 5000;

    Kind kind = Kind::sleep;
    int lineNumber = 0; // 1-based line in the file
    QString text;       // the line as written, for failure reports
    QJsonObject fields; // the command to send or the fields to look for
    int ms = 0;
    QRect rect;   // moveWindow: the frame's top-left corner and the client area's size
    QString path; // screenshot: the file; step: the name

    // Reads one non-blank, non-comment line; false with a reason in error for a bad line.
    static bool parse(const QString& text, int lineNumber, ScriptLine* line, QString* error);
};

// Whether the script needs the controller's window (--window).
bool needsWindow(const QVector<ScriptLine>& lines);

// Reads a whole script. A connection is needed before anything can be sent, so unless the
// script waits for one itself, a waitConnected of connectTimeoutMs is put before the first send.
// False with "line N: reason" (or the file's own error) in error.
bool loadScript(const QString& path, int connectTimeoutMs, QVector<ScriptLine>* lines, QString* error);
// The same for a script's text (from the web console, say); line numbers count from its start.
bool parseScript(const QString& text, int connectTimeoutMs, QVector<ScriptLine>* lines, QString* error);
