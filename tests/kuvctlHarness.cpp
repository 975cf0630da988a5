/*
 * Runs kuvctl as a child process and plays the agent that connects to it, all on the test's own
 * thread. Output bytes pass through collect() into parsed lines, which the waiting methods search
 * again on each poll. They wait with QTest::qWaitFor(), which keeps the event loop turning so that
 * process output and socket messages can arrive meanwhile. A case usually takes the port from
 * waitListening() and hands it to FakeAgent::connectTo().
 */
#include "kuvctlHarness.h"

#include <QFile>
#include <QJsonDocument>
#include <QLatin1String>
#include <QTest>
#include <QUrl>

QJsonObject parseObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

QString compact(const QJsonObject& obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

Kuvctl::Kuvctl(const QStringList& arguments, bool onFreePort)
{
    process.start(QStringLiteral(KUV_CTL_BIN),
                  onFreePort ? QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments
                             : arguments);
}

Kuvctl::~Kuvctl()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(waitMs);
    }
}

quint16 Kuvctl::waitListening()
{
    if (!waitForLine([](const QJsonObject& line) { return line.contains(QStringLiteral("kuvctl")); })) {
        return 0;
    }
    // The wait has succeeded, so there is a first line to take. The wait accepts the key in any
    // line, but only the first line may name the port; anything else there gives 0.
    const QJsonObject first = lines().constFirst();
    if (first.value(QStringLiteral("kuvctl")) != QLatin1String("listening")) {
        return 0;
    }
    return static_cast<quint16>(first.value(QStringLiteral("port")).toInt());
}

const QVector<QJsonObject>& Kuvctl::lines()
{
    collect();
    return parsedLines;
}

QString Kuvctl::outputText()
{
    collect();
    return QString::fromUtf8(output);
}

bool Kuvctl::waitForLine(const std::function<bool(const QJsonObject&)>& wanted)
{
    return QTest::qWaitFor(
        [&] {
            // Looks from the first line each time, so a line that came before the call counts too,
            // and a second wait for the same line succeeds at once.
            for (const QJsonObject& line : lines()) {
                if (wanted(line)) {
                    return true;
                }
            }
            return false;
        },
        waitMs);
}

bool Kuvctl::waitForReceivedLine(const QString& type)
{
    return waitForLine([&](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QLatin1String("recv") &&
               line.value(QStringLiteral("msg")).toObject().value(QStringLiteral("type")) == type;
    });
}

bool Kuvctl::waitFinished()
{
    return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs);
}

QString Kuvctl::errors()
{
    // Reading drains the process's buffer, so the text is added to what earlier calls got.
    errorOutput += process.readAllStandardError();
    // A Windows program's standard error is in text mode: its line ends are CR LF.
    return QString::fromUtf8(errorOutput).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void Kuvctl::collect()
{
    output += process.readAllStandardOutput();
    int end = 0;
    // consumed stands just past the last complete line. After {"a":1}, a line feed and {"b" it is
    // 8: one object is parsed, and the unfinished rest waits until its line feed arrives.
    while ((end = output.indexOf('\n', consumed)) >= 0) {
        parsedLines.append(parseObject(output.mid(consumed, end - consumed)));
        consumed = end + 1;
    }
}

FakeAgent::FakeAgent()
{
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                     [this](const QString& text) { texts.append(text); });
    QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { connected = true; });
}

bool FakeAgent::connectTo(quint16 port)
{
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
    // A short script may be done and have closed the link before this looks.
    return QTest::qWaitFor([&] { return connected; }, waitMs);
}

bool FakeAgent::waitDisconnected()
{
    // A socket that was never opened is in this state too, so call this after connectTo().
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
}

bool FakeAgent::waitForTexts(int count)
{
    return QTest::qWaitFor([&] { return texts.size() >= count; }, waitMs);
}

ScriptFile::ScriptFile(const QStringList& lines)
{
    QFile file(path());
    if (file.open(QIODevice::WriteOnly)) {
        file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
}

QJsonObject hello()
{
    return {{QStringLiteral("type"), QStringLiteral("hello")}};
}

QJsonObject ofType(const QString& type)
{
    return {{QStringLiteral("type"), type}};
}

QJsonObject imageMessage(const QByteArray& base64)
{
    return {{QStringLiteral("type"), QStringLiteral("imageBase64Str")},
            {QStringLiteral("data"), QString::fromLatin1(base64)}};
}
