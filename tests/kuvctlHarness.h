#pragma once

// The kuvctl suites' parts: kuvctl in a process of its own, a stand-in agent that connects to
// it, script files, and the messages the cases send.

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>
#include <QWebSocket>

#include <functional>

// Generous: the tests also run under the sanitizers on a loaded machine.
inline constexpr int waitMs = 15000;

QJsonObject parseObject(const QByteArray& text);
QString compact(const QJsonObject& obj);

// One kuvctl process on a free port, with its output gathered as it comes.
class Kuvctl final
{
public:
    explicit Kuvctl(const QStringList& arguments, bool onFreePort = true);
    ~Kuvctl();

    // Waits for the first line, which names the port; 0 if it did not come.
    quint16 waitListening();
    // Standard output so far, one parsed object per line (empty for a line that is not JSON).
    const QVector<QJsonObject>& lines();
    QString outputText();
    bool waitForLine(const std::function<bool(const QJsonObject&)>& wanted);
    bool waitForReceivedLine(const QString& type);
    bool waitFinished();

    int exitCode() const { return process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process.exitStatus(); }
    QString errors();

    void write(const QByteArray& data) { process.write(data); }
    void closeInput() { process.closeWriteChannel(); }

private:
    void collect();

    QProcess process;
    QByteArray output;
    int consumed = 0;
    QVector<QJsonObject> parsedLines;
    QByteArray errorOutput;
};

// Plays the agent: a WebSocket client that records what kuvctl sends it.
class FakeAgent final
{
public:
    FakeAgent();

    bool connectTo(quint16 port);
    bool waitDisconnected();

    void send(const QJsonObject& obj) { socket.sendTextMessage(compact(obj)); }
    void sendText(const QString& text) { socket.sendTextMessage(text); }
    void close() { socket.close(); }

    bool waitForTexts(int count);

    QWebSocket socket;
    QStringList texts;
    bool connected = false;
};

// A script file in a directory of its own.
class ScriptFile final
{
public:
    explicit ScriptFile(const QStringList& lines);

    QString path() const { return dir.filePath(QStringLiteral("script.jsonl")); }

private:
    QTemporaryDir dir;
};

QJsonObject hello();
QJsonObject ofType(const QString& type);
QJsonObject imageMessage(const QByteArray& base64);
