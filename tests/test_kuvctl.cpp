/*
 * Runs the real kuvctl program as a child process and checks what it prints, what it sends over a
 * WebSocket, and the code it exits with. A test writes a temporary script when it needs one,
 * starts kuvctl on a port the system picks, reads that port from the first output line and
 * connects a fake agent to it. Control then passes back and forth: the agent or standard input
 * sends something, and the test waits until kuvctl's JSON output or the agent's recorded texts
 * show the effect. The waits run the Qt event loop, which moves both the process output and the
 * socket traffic, so nothing arrives between them. Script outcomes are judged by exit code: 0
 * passed, 1 a failed step, 2 bad usage, 3 port in use.
 */
#include "commands.h"
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVector>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <utility>

namespace {

// Generous: the tests also run under the sanitizers on a loaded machine.
const int waitMs = 15000;

// Text that is not JSON, or JSON whose top level is an array, gives an empty object rather than an
// error. Callers therefore notice bad output by a missing key.
QJsonObject parseObject(const QByteArray& text)
{
    return QJsonDocument::fromJson(text).object();
}

// QJsonObject keeps its keys sorted, so the text has them in alphabetical order whatever order the
// code lists them in: type and data come out as data, then type. Expected strings in the tests
// rely on that order.
QString compact(const QJsonObject& obj)
{
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}

// One kuvctl process on a free port, with its output gathered as it comes.
class Kuvctl
{
public:
    // Port 0 lets the system choose a free port, so tests can run side by side. Pass false when
    // the command line under test must stand as written or brings its own --port. The start is
    // asynchronous: nothing is known of the port until waitListening() returns.
    explicit Kuvctl(const QStringList& arguments, bool onFreePort = true)
    {
        process.start(QStringLiteral(KUV_CTL_BIN),
                      onFreePort ? QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments
                                 : arguments);
    }

    // An ASSERT that fails returns from the test at once, and some tests end while kuvctl is still
    // serving. Killing it here keeps such a child from outliving its test and holding its port.
    ~Kuvctl()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(waitMs);
        }
    }

    // Waits for the first line, which names the port; 0 if it did not come.
    quint16 waitListening()
    {
        // The wait takes a line with the kuvctl key wherever it stands, but the port is read from
        // the very first line. If something else was printed before "listening", the result is 0.
        // A kuvctl that exits without printing costs the full wait, since the process state is not
        // looked at here.
        if (!waitForLine([](const QJsonObject& line) { return line.contains(QStringLiteral("kuvctl")); })) {
            return 0;
        }
        const QJsonObject first = lines().constFirst();
        if (first.value(QStringLiteral("kuvctl")) != QLatin1String("listening")) {
            return 0;
        }
        // A line without a port, or with one that is not a number, gives 0 through toInt(), the
        // same value as the other failures. Callers need just one check.
        return static_cast<quint16>(first.value(QStringLiteral("port")).toInt());
    }

    // Standard output so far, one parsed object per line (empty for a line that is not JSON).
    const QVector<QJsonObject>& lines()
    {
        // New output is taken in on each call, so the vector may grow between two calls. Keep an
        // index rather than an iterator or a reference to an element across calls.
        collect();
        return parsedLines;
    }

    // The raw text, including a last line that has no newline yet and lines that did not parse.
    // Use it for plain text such as the help, or to search for something wherever it was printed.
    QString outputText()
    {
        collect();
        return QString::fromUtf8(output);
    }

    // The search starts again from the first line on every poll, so a line printed before the call
    // also satisfies it. To wait for a new line, compare counts instead, as
    // PrintsEachReceivedMessageAsOneTimedJsonLine does.
    bool waitForLine(const std::function<bool(const QJsonObject&)>& wanted)
    {
        return QTest::qWaitFor(
            [&] {
                // The predicate must not call lines() or outputText() of the same object: both may
                // append to the vector this loop is walking through.
                for (const QJsonObject& line : lines()) {
                    if (wanted(line)) {
                        return true;
                    }
                }
                return false;
            },
            waitMs);
    }

    bool waitForReceivedLine(const QString& type)
    {
        // Both the direction and the type must fit, so a message of the same type that kuvctl sent
        // does not count. Once the line is there, kuvctl has read that message and the ones the
        // agent sent before it.
        return waitForLine([&](const QJsonObject& line) {
            return line.value(QStringLiteral("dir")) == QLatin1String("recv") &&
                   line.value(QStringLiteral("msg")).toObject().value(QStringLiteral("type")) == type;
        });
    }

    bool waitFinished()
    {
        // Polling the state keeps the event loop running, so the agent's socket in the same thread
        // goes on working while kuvctl finishes. A process that has already ended returns true at
        // once.
        return QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs);
    }

    // Meaningful after waitFinished() has returned true; until then there is no exit code to read.
    int exitCode() const { return process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return process.exitStatus(); }

    QString errors()
    {
        // Reading drains the process's buffer, so the bytes are added to what was read earlier.
        // Without that a second call, such as the one that prints a failed check, would show an
        // empty text.
        errorOutput += process.readAllStandardError();
        // A Windows program's standard error is in text mode: its line ends are CR LF.
        return QString::fromUtf8(errorOutput).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }

    // Bytes go to kuvctl's standard input untouched; the caller supplies the newline that ends a
    // line.
    void write(const QByteArray& data) { process.write(data); }
    // QProcess closes the channel once the pending data is written, so closing directly after
    // write() loses nothing.
    void closeInput() { process.closeWriteChannel(); }

private:
    // Turns complete lines into objects and leaves an unfinished one for the next call. With
    // {"a":1}, a newline and {"b in the buffer, the newline is at 7: bytes 0 to 6 are parsed,
    // consumed becomes 8, and the search from 8 finds nothing. The half line is parsed when its
    // own newline has come.
    void collect()
    {
        output += process.readAllStandardOutput();
        int end = 0;
        while ((end = output.indexOf('\n', consumed)) >= 0) {
            parsedLines.append(parseObject(output.mid(consumed, end - consumed)));
            consumed = end + 1;
        }
    }

    QProcess process;
    // Standard output from the start; it is not trimmed after parsing, because outputText()
    // returns the whole of it and consumed is an offset into it.
    QByteArray output;
    // Offset just behind the last newline handled. It moves forward as lines are parsed, so no
    // line is parsed twice.
    int consumed = 0;
    // One entry per complete output line, empty objects included, so an index here is also the
    // number of the output line counted from 0.
    QVector<QJsonObject> parsedLines;
    QByteArray errorOutput;
};

// Plays the agent: a WebSocket client that records what kuvctl sends it.
class FakeAgent
{
public:
    // The handlers are attached before connectTo() opens the socket, so a text that kuvctl sends
    // right after the handshake is recorded too. They capture this, so the agent has to stay where
    // it was built.
    FakeAgent()
    {
        QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket,
                         [this](const QString& text) { texts.append(text); });
        QObject::connect(&socket, &QWebSocket::connected, &socket, [this] { connected = true; });
    }

    bool connectTo(quint16 port)
    {
        // The open is asynchronous, and success is read from the flag the connected signal sets,
        // not from the socket's present state. The flag stays true after the link has gone.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        // A short script may be done and have closed the link before this looks.
        return QTest::qWaitFor([&] { return connected; }, waitMs);
    }

    // A socket that was never opened is in the unconnected state as well, so this tells something
    // only after connectTo() has succeeded.
    bool waitDisconnected()
    {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    }

    // Sends the object in compact form with sorted keys; sendText() passes a text as it is, which
    // is how tests send indented JSON or text that is not JSON.
    void send(const QJsonObject& obj) { socket.sendTextMessage(compact(obj)); }
    void sendText(const QString& text) { socket.sendTextMessage(text); }
    void close() { socket.close(); }

    bool waitForTexts(int count)
    {
        // At least count texts, not exactly: more may come later. Tests that need to rule out an
        // extra text compare the whole list after a marker has arrived.
        return QTest::qWaitFor([&] { return texts.size() >= count; }, waitMs);
    }

    // Public like the two below, because tests read the close code, the state and the recorded
    // texts directly.
    QWebSocket socket;
    QStringList texts;
    bool connected = false;
};

// A script file in a directory of its own.
class ScriptFile
{
public:
    explicit ScriptFile(const QStringList& lines)
    {
        // The directory is a member and so exists before this body runs; path() can be used here
        // already.
        QFile file(path());
        if (file.open(QIODevice::WriteOnly)) {
            file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
    }

    QString path() const { return dir.filePath(QStringLiteral("script.jsonl")); }

private:
    // The folder and the script are removed with this object. Tests declare it before the Kuvctl
    // that reads it, so it is destroyed after that process has been stopped.
    QTemporaryDir dir;
};

// Serves both as the agent's greeting; the reply the tests expect from kuvctl has the same
// content.
QJsonObject hello()
{
    return {{QStringLiteral("type"), QStringLiteral("hello")}};
}

QJsonObject ofType(const QString& type)
{
    return {{QStringLiteral("type"), type}};
}

TEST(KuvctlHelp, ExitsZeroAndDescribesOptionsAndScriptSteps)
{
    // No port is added, so --help stands alone on the command line.
    Kuvctl ctl({QStringLiteral("--help")}, false);
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ctl.exitCode(), 0);
    const QString help = ctl.outputText();
    // The entries that open with a brace are the beginnings of script lines, so the help has to
    // show them in the form a script uses, not just mention the word.
    for (const char* word :
         {"--port",   "--script",          "--no-hello-reply",   "--image-chars",     "--exit-after-script",
          "--stay",   "{\"send\"",         "{\"expect\"",        "\"timeout\"",       "{\"expectNone\"",
          "\"for\"",  "{\"sleep\"",        "{\"waitConnected\"", "{\"expectClosed\"", "Examples:",
          "--window", "--window-geometry", "--save-images",      "{\"moveWindow\"",   "{\"screenshot\"",
          "--web"}) {
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
    }
    // Run from the build tree: the package's folder of the examples is named.
    EXPECT_TRUE(help.contains(QStringLiteral("/usr/share/kuvagent/examples"))) << help.toStdString();
}

TEST(KuvctlUsage, BadCommandLinesExitTwoWithoutListening)
{
    // Among the cases are a port above 65535, a port that is not a number, a negative length, a
    // script that cannot be read, two options that exclude each other, a geometry without a
    // window, without offsets or with zero width, an empty title, and a folder that cannot be made
    // under /proc.
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--port"), QStringLiteral("abc")},
        {QStringLiteral("--image-chars"), QStringLiteral("-1")},
        {QStringLiteral("--script"), QStringLiteral("/nonexistent/dir/script.jsonl")},
        {QStringLiteral("--stay"), QStringLiteral("--exit-after-script")},
        {QStringLiteral("stray")},
        {QStringLiteral("--window-geometry"), QStringLiteral("640x480+0+0")},
        {QStringLiteral("--window"), QStringLiteral("T"), QStringLiteral("--window-geometry"),
         QStringLiteral("640x480")},
        {QStringLiteral("--window"), QStringLiteral("T"), QStringLiteral("--window-geometry"),
         QStringLiteral("0x480+0+0")},
        {QStringLiteral("--window="), QStringLiteral("--script"), QStringLiteral("x.jsonl")},
        {QStringLiteral("--save-images=")},
        {QStringLiteral("--save-images"), QStringLiteral("/proc/no/such/folder")},
    };
    for (const QStringList& arguments : cases) {
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        // The arguments go in unchanged, since some cases bring a --port of their own that must be
        // the one judged.
        Kuvctl ctl(arguments, false);
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 2);
        EXPECT_TRUE(ctl.errors().contains(QLatin1String("kuvctl: "))) << ctl.errors().toStdString();
        // The first line of a kuvctl that serves is the listening line, so no output at all means
        // that it stopped before that point.
        EXPECT_TRUE(ctl.lines().isEmpty());
    }
}

TEST(KuvctlUsage, PortInUseExitsThree)
{
    // The first process must live to the end of the test: its destructor frees the port, and the
    // second would then start normally.
    Kuvctl first({});
    const quint16 port = first.waitListening();
    ASSERT_NE(port, 0);
    // The taken port is given by hand, with the automatic --port 0 left out, so the command line
    // holds one port.
    Kuvctl second({QStringLiteral("--port"), QString::number(port)}, false);
    ASSERT_TRUE(second.waitFinished());
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.errors().contains(QString::number(port)));
}

// A small picture of one colour as PNG bytes. The bytes are kept by the caller where a saved file
// is to be compared with them.
QByteArray pngOf(const QColor& colour)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// The text is put in as given, without a check that it is base64 or holds a picture, so the same
// helper builds the messages kuvctl has to turn down.
QJsonObject imageMessage(const QByteArray& base64)
{
    return {{QStringLiteral("type"), QStringLiteral("imageBase64Str")},
            {QStringLiteral("data"), QString::fromLatin1(base64)}};
}

class KuvctlBadScriptLine : public ::testing::TestWithParam<const char*>
{
};

// The whole script is checked first: a bad line stops it before anything listens or is sent.
TEST_P(KuvctlBadScriptLine, ExitsTwoNamingTheLine)
{
    ScriptFile script({QStringLiteral("# a comment"),
                       QStringLiteral("{\"send\": {\"type\": \"closeSetting\"}}"), QString(),
                       QString::fromUtf8(GetParam())});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 2);
    EXPECT_TRUE(ctl.errors().contains(QLatin1String("line 4:"))) << ctl.errors().toStdString();
    EXPECT_TRUE(ctl.lines().isEmpty());
}

// The values cover text that is not an object, misspelt keys such as sned and timout, two actions
// in one line, numbers that are negative, fractional or given as strings, an option that belongs
// to another action, missing or surplus moveWindow members, and empty names. A misspelt option has
// to be refused, or a script would silently run with the default.
INSTANTIATE_TEST_SUITE_P(
    Lines, KuvctlBadScriptLine,
    ::testing::Values("not json", "[1, 2]", "{\"sned\": {\"type\": \"x\"}}", "{\"send\": \"closeSetting\"}",
                      "{\"send\": {}, \"expect\": {}}", "{\"sleep\": -5}", "{\"sleep\": 1.5}",
                      "{\"waitConnected\": \"soon\"}", "{\"expect\": {\"type\": \"x\"}, \"timout\": 100}",
                      "{\"expect\": [\"type\"]}", "{\"expectNone\": {}, \"for\": \"long\"}",
                      "{\"expectClosed\": 100, \"for\": 100}", "{\"moveWindow\": {\"x\": 1, \"y\": 2}}",
                      "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 0, \"height\": 5}}",
                      "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4, \"z\": 1}}",
                      "{\"moveWindow\": {\"x\": \"1\", \"y\": 2, \"width\": 3, \"height\": 4}}",
                      "{\"screenshot\": \"\"}", "{\"screenshot\": 5}", "{\"step\": \"\"}",
                      "{\"step\": \"a\", \"timeout\": 5}"));

// Each step ends with one progress line naming the reports it got, counted when repeated; the
// step that fails says so before the failure report.
TEST(KuvctlSteps, PrintOneProgressLinePerStepWithItsReports)
{
    // Three steps: the first ends with the initSdk report, the second with the marker, and the
    // third waits 300 ms for a message the agent does not send, which makes the script fail with
    // exit code 1.
    ScriptFile script({QStringLiteral("{\"step\": \"Log in\"}"), QStringLiteral("{\"waitConnected\": 15000}"),
                       QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"status\": \"initSdk\"}}"),
                       QStringLiteral("{\"step\": \"Pictures\"}"),
                       QStringLiteral("{\"expect\": {\"type\": \"marker\"}}"),
                       QStringLiteral("{\"step\": \"Never comes\"}"),
                       QStringLiteral("{\"expect\": {\"type\": \"mediaStatus\"}, \"timeout\": 300}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send({{QStringLiteral("type"), QStringLiteral("statusCb")},
                {QStringLiteral("status"), QStringLiteral("initSdk")},
                {QStringLiteral("code"), 0},
                {QStringLiteral("result"), 0}});
    // The pictures are held back until kuvctl has taken in the first report. Sent together with
    // it, they could not be told from reports that belong to step 1.
    ASSERT_TRUE(ctl.waitForReceivedLine(QStringLiteral("statusCb")));
    agent.send(imageMessage("AAAA"));
    agent.send(
        {{QStringLiteral("type"), QStringLiteral("startRecordIsSuc")}, {QStringLiteral("isSuc"), false}});
    agent.send(imageMessage("AAAA"));
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 1);
    const QStringList errors = ctl.errors().split(QLatin1Char('\n'));
    // Guards the at() calls below, which would abort the test program on a shorter list.
    ASSERT_GE(errors.size(), 4) << ctl.errors().toStdString();
    // A statusCb report is named by its status and code rather than by its type, hence "initSdk
    // 0".
    EXPECT_EQ(errors.at(0), QStringLiteral("kuvctl: step 1 passed: Log in: initSdk 0"));
    EXPECT_EQ(
        errors.at(1),
        QStringLiteral("kuvctl: step 2 passed: Pictures: imageBase64Str x2, startRecordIsSuc false, marker"));
    // The failing step gets its progress line first; the report about the expect that failed
    // follows as the fourth line, checked next.
    EXPECT_EQ(errors.at(2), QStringLiteral("kuvctl: step 3 FAILED: Never comes: (no reports)"));
    EXPECT_TRUE(errors.at(3).contains(QLatin1String("mediaStatus"))) << errors.at(3).toStdString();
}

// Moving the window and taking the screen need the window: refused before anything listens.
TEST(KuvctlUsage, WindowLinesWithoutWindowExitTwo)
{
    // Both lines are well formed, as their use in the window test shows; what is refused is the
    // missing --window option, which the message has to name.
    for (const char* line : {"{\"screenshot\": \"shot.png\"}",
                             "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4}}"}) {
        SCOPED_TRACE(line);
        ScriptFile script({QString::fromUtf8(line)});
        Kuvctl ctl({QStringLiteral("--script"), script.path()});
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 2);
        EXPECT_TRUE(ctl.errors().contains(QLatin1String("--window"))) << ctl.errors().toStdString();
        EXPECT_TRUE(ctl.lines().isEmpty());
    }
}

// The controller's window opens with its title, moves where a moveWindow line says and shows
// there in the screenshot; preview pictures are saved as the agent sent them, other data not.
TEST(KuvctlWindow, OpensMovesShowsOnScreenshotAndSavesPictures)
{
    QTemporaryDir out;
    // The window is placed before it has repainted there: a series of pictures, the first that
    // shows the repainted window is judged (bounded: about 3 s). The screenshots' folder is
    // made, as --save-images makes its own.
    const int shots = 12;
    // The two folders below the temporary one do not exist yet, and the test does not create them:
    // kuvctl has to do so when it saves the first screenshot.
    const auto shotPath = [&out](int i) {
        return out.filePath(QStringLiteral("shots/moved/shot-%1.png").arg(i));
    };
    // The expect for the marker holds the screenshots back until the agent has sent its pictures,
    // so that kuvctl has handled these before the script can end.
    QStringList lines{
        QStringLiteral("{\"waitConnected\": 15000}"),
        QStringLiteral("{\"moveWindow\": {\"x\": 300, \"y\": 200, \"width\": 400, \"height\": 300}}"),
        QStringLiteral("{\"expect\": {\"type\": \"marker\"}}")};
    // Twelve screenshots, each followed by a pause of 250 ms, give the window 12 x 250 = 3000 ms
    // to appear in its new place.
    for (int i = 0; i < shots; ++i) {
        lines << QStringLiteral("{\"screenshot\": \"%1\"}").arg(shotPath(i))
              << QStringLiteral("{\"sleep\": 250}");
    }
    ScriptFile script(lines);
    const QString pictures = out.filePath(QStringLiteral("pictures"));
    Kuvctl ctl({QStringLiteral("--window"), QStringLiteral("kuvctl test window"),
                QStringLiteral("--save-images"), pictures, QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0) << ctl.errors().toStdString();
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    // Kept in a variable because the saved file is compared with these very bytes further down.
    const QByteArray red = pngOf(Qt::red);
    // Red and blue are real pictures; the two messages between them are not and must be turned
    // down. The marker goes last, so it is handled after the four of them.
    agent.send(imageMessage(red.toBase64()));
    agent.send(imageMessage(QByteArrayLiteral("bm90IGEgcGljdHVyZQ==")));
    agent.send(imageMessage(QByteArrayLiteral("***")));
    agent.send(imageMessage(pngOf(Qt::blue).toBase64()));
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();

    // Numbers are given to saved pictures only. Red becomes 0001, the two refused messages take no
    // number, blue becomes 0002, and so 0003 must not exist.
    QFile first(QDir(pictures).filePath(QStringLiteral("image-0001.png")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), red);
    EXPECT_TRUE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-0002.png"))));
    EXPECT_FALSE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-0003.png"))));
    // Two messages with unusable data give two imageNotSaved lines. This differs from the limit on
    // the number of files, which is reported once however many pictures come after it.
    int rejected = 0;
    for (const QJsonObject& line : ctl.lines()) {
        rejected += line.value(QStringLiteral("kuvctl")) == QLatin1String("imageNotSaved") ? 1 : 0;
    }
    EXPECT_EQ(rejected, 2);

    const QRgb windowColour = qRgb(0x2b, 0x3a, 0x4a);
    // The moved window's strip at the bottom of its client area (300 high, below any title
    // bar); its see-through middle; and where the window first was.
    QImage screen;
    // Null until the strip is found. A found point has x = 500, so it cannot be mistaken for the
    // null point, which is (0, 0).
    QPoint strip;
    // Stops at the first screenshot with the strip, and screen then still holds that screenshot
    // for the checks after the loop.
    for (int i = 0; i < shots && strip.isNull(); ++i) {
        screen = QImage(shotPath(i));
        // A file that is missing or not a picture loads as a null image; the pixel reads below
        // would then be out of range.
        ASSERT_FALSE(screen.isNull()) << i;
        // Walks down the column x = 500, the middle of a window that begins at 300 and is 400
        // wide. A row counts when it and the row 20 below have the window's colour while the row
        // 100 above has not, which rules out a window still filled with that colour. The lowest
        // row read is 699 + 20 = 719, so the screen must be at least 720 high.
        for (int y = 200; y < 700 && strip.isNull(); ++y) {
            if (screen.pixel(500, y) == windowColour && screen.pixel(500, y + 20) == windowColour &&
                screen.pixel(500, y - 100) != windowColour) {
                strip = QPoint(500, y);
            }
        }
    }
    ASSERT_FALSE(strip.isNull()) << "no strip of the window's colour below a see-through middle";
    // The two bounds allow rows 472 to 540. The client area would end at 500 if the window had no
    // title bar; the 40 above that leave room for a title bar pushing it down.
    EXPECT_GE(strip.y(), 200 + 300 - 28);
    EXPECT_LE(strip.y(), 200 + 300 + 40);
    // Row 350 is halfway down the 300 high window that starts at 200, where the middle must let
    // the screen behind it show.
    EXPECT_NE(screen.pixel(500, 350), windowColour);
    // Column 150 lies left of the moved window, which starts at 300. The window's colour here
    // would mean that it is still drawn in its first place.
    EXPECT_NE(screen.pixel(150, 560), windowColour);
}

// A flood of pictures fills the folder only up to the limit, and says so once.
TEST(KuvctlImages, SavesAtMostTheLimitAndSaysSoOnce)
{
    QTemporaryDir out;
    const QString pictures = out.filePath(QStringLiteral("pictures"));
    // The expect gets a long limit of its own, because 2003 pictures have to be received and most
    // of them written to disk before the marker is reached.
    ScriptFile script({QStringLiteral("{\"expect\": {\"type\": \"marker\"}, \"timeout\": 60000}")});
    Kuvctl ctl({QStringLiteral("--save-images"), pictures, QStringLiteral("--image-chars"),
                QStringLiteral("0"), QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    const QJsonObject picture = imageMessage(pngOf(Qt::green).toBase64());
    // Three more than the 2000 files allowed. The files 0001 to 2000 are written, the last three
    // pictures are dropped, and together they give one imageNotSaved line.
    for (int i = 0; i < 2003; ++i) {
        agent.send(picture);
    }
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
    EXPECT_TRUE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-2000.png"))));
    EXPECT_FALSE(QFile::exists(QDir(pictures).filePath(QStringLiteral("image-2001.png"))));
    int notSaved = 0;
    for (const QJsonObject& line : ctl.lines()) {
        notSaved += line.value(QStringLiteral("kuvctl")) == QLatin1String("imageNotSaved") ? 1 : 0;
    }
    EXPECT_EQ(notSaved, 1);
}

// One run of the hello test: the options kuvctl gets and the texts the agent must have received at
// the end.
struct HelloCase
{
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores, and must differ from the other cases.
    const char* name;
    QStringList arguments;
    QStringList agentGets; // what the agent receives, in order, up to the marker from stdin
};

// GoogleTest finds this by argument-dependent lookup and prints the name with a failure. Without
// it the parameter would be shown as a dump of bytes. It has to stay in the namespace of the
// struct.
void PrintTo(const HelloCase& c, std::ostream* os)
{
    *os << c.name;
}

class KuvctlHello : public ::testing::TestWithParam<HelloCase>
{
};

// kuvctl handles the agent's messages in order, so a reply to "hello" would reach the agent
// before the command typed after the next message was seen.
TEST_P(KuvctlHello, AnswersHelloUnlessTurnedOff)
{
    Kuvctl ctl(GetParam().arguments);
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send(hello());
    agent.send(ofType(QStringLiteral("statusCb")));
    // Once the later message is printed, hello has been dealt with. A marker typed now must come
    // after the reply, or stand alone if there is none.
    ASSERT_TRUE(ctl.waitForReceivedLine(QStringLiteral("statusCb")));
    ctl.write("{\"type\":\"marker\"}\n");
    // Makes sure the list is not empty before constLast() is used on it; both cases expect at
    // least one text.
    ASSERT_TRUE(agent.waitForTexts(GetParam().agentGets.size()));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return agent.texts.constLast().contains(QLatin1String("marker")); }, waitMs));
    // The whole list is compared, so a surplus text shows. If the silent case did answer, the
    // hello would satisfy the wait for one text, the marker would follow, and two texts would be
    // compared with one.
    EXPECT_EQ(agent.texts, GetParam().agentGets);
}

// The last argument turns the case's name into the test's name, giving
// Modes/KuvctlHello.AnswersHelloUnlessTurnedOff/replying instead of a number at the end.
INSTANTIATE_TEST_SUITE_P(
    Modes, KuvctlHello,
    ::testing::Values(
        HelloCase{"replying",
                  {},
                  {QStringLiteral("{\"type\":\"hello\"}"), QStringLiteral("{\"type\":\"marker\"}")}},
        HelloCase{"silent", {QStringLiteral("--no-hello-reply")}, {QStringLiteral("{\"type\":\"marker\"}")}}),
    [](const ::testing::TestParamInfo<HelloCase>& info) { return std::string(info.param.name); });

TEST(KuvctlOutput, PrintsEachReceivedMessageAsOneTimedJsonLine)
{
    // Text the agent sends, the member of the output line that must carry it, and the value
    // expected there.
    struct Case
    {
        QString text;
        const char* member; // "msg" for a JSON object, "raw" otherwise
        QJsonValue printed;
    };
    // Holds what could be damaged on the way to the output: a negative number, text outside ASCII,
    // and an array inside an object.
    const QJsonObject nested{
        {QStringLiteral("type"), QStringLiteral("errInfo")},
        {QStringLiteral("errCode"), -1},
        {QStringLiteral("errMsg"), QStringLiteral("获取设备检测服务失败")},
        {QStringLiteral("detail"), QJsonObject{{QStringLiteral("list"), QJsonArray{1, 2}}}}};
    // The array is valid JSON yet expected under "raw": being an object, not just being JSON, is
    // what puts a message under "msg".
    const Case cases[] = {
        // The agent writes indented, multi-line JSON.
        {QString::fromUtf8(QJsonDocument(nested).toJson(QJsonDocument::Indented)), "msg", nested},
        {QStringLiteral("not json {"), "raw", QStringLiteral("not json {")},
        {QStringLiteral("[1,2]"), "raw", QStringLiteral("[1,2]")},
    };
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    // Waiting for this line first matters for the counting below. If it came later, it could be
    // taken for the line of the first message.
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("connected") &&
               line.value(QStringLiteral("peer")).toString().startsWith(QLatin1String("127.0.0.1:"));
    }));
    // There is no end anchor, so whatever follows the milliseconds, such as a time zone, is
    // accepted.
    const QRegularExpression isoTime(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The count is also the index of the next line. With "listening" and "connected" printed
        // it is 2, and the message must appear at index 2.
        const int before = ctl.lines().size();
        agent.sendText(c.text);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ctl.lines().size() > before; }, waitMs));
        const QJsonObject line = ctl.lines().at(before);
        EXPECT_EQ(line.value(QStringLiteral("dir")), QStringLiteral("recv"));
        // A member that is absent reads as undefined, which equals none of the expected values, so
        // using the wrong member fails here as well.
        EXPECT_EQ(line.value(QLatin1String(c.member)), c.printed);
        EXPECT_TRUE(isoTime.match(line.value(QStringLiteral("time")).toString()).hasMatch())
            << line.value(QStringLiteral("time")).toString().toStdString();
    }
    agent.close();
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("disconnected");
    }));
}

TEST(KuvctlOutput, ShortensPreviewImagesOnlyWhenAsked)
{
    // The 500 characters reappear in the shortened form, which tells the full length and not the
    // number cut off.
    const QString image = QString(500, QLatin1Char('A'));
    struct Case
    {
        QStringList arguments;
        const char* type;
        QString printedData;
    };
    // The first case shows that nothing is shortened by default. The other two use the same option
    // and the same data: imageBase64Str is cut to 8 characters and a note, while devicesList is
    // printed whole, so the message type decides.
    const Case cases[] = {
        {{}, "imageBase64Str", image},
        {{QStringLiteral("--image-chars"), QStringLiteral("8")},
         "imageBase64Str",
         QStringLiteral("AAAAAAAA...(500 chars)")},
        {{QStringLiteral("--image-chars"), QStringLiteral("8")}, "devicesList", image},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString() + " " + c.type);
        Kuvctl ctl(c.arguments);
        const quint16 port = ctl.waitListening();
        ASSERT_NE(port, 0);
        FakeAgent agent;
        ASSERT_TRUE(agent.connectTo(port));
        agent.send({{QStringLiteral("type"), QLatin1String(c.type)}, {QStringLiteral("data"), image}});
        ASSERT_TRUE(ctl.waitForReceivedLine(QLatin1String(c.type)));
        // The agent sends one message and gets no reply to it, so its line is still the last one
        // when it is read here.
        const QJsonObject msg = ctl.lines().constLast().value(QStringLiteral("msg")).toObject();
        EXPECT_EQ(msg.value(QStringLiteral("data")).toString(), c.printedData);
    }
}

TEST(KuvctlOutput, MasksTheLoginTokenUnlessAskedToShowIt)
{
    struct Case
    {
        QStringList arguments;
        QString printedToken;
    };
    const Case cases[] = {
        {{}, QStringLiteral("***")},
        {{QStringLiteral("--show-token")}, QStringLiteral("secret-123")},
    };
    // The type and field names come from commands.h, so the test follows the same names as the
    // code that includes that header.
    const QJsonObject login{
        {QStringLiteral("type"), command::type::initAndLogin},
        {QStringLiteral("data"), QJsonObject{{command::field::token, QStringLiteral("secret-123")},
                                             {command::field::isCustom, true}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printedToken.toStdString());
        ScriptFile script({QStringLiteral("{\"send\": %1}").arg(compact(login))});
        Kuvctl ctl(QStringList{QStringLiteral("--script"), script.path()} + c.arguments);
        const quint16 port = ctl.waitListening();
        ASSERT_NE(port, 0);
        FakeAgent agent;
        ASSERT_TRUE(agent.connectTo(port));
        ASSERT_TRUE(agent.waitForTexts(1));
        // The agent must get the real token in both cases; masking concerns what is printed, not
        // what is sent.
        EXPECT_EQ(parseObject(agent.texts.constFirst().toUtf8()), login);
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 0);
        // Without this flag the loop would pass even if no send line had been printed, as its
        // checks would simply not run.
        bool printed = false;
        for (const QJsonObject& line : ctl.lines()) {
            if (line.value(QStringLiteral("dir")) == QLatin1String("send")) {
                const QJsonObject data =
                    line.value(QStringLiteral("msg")).toObject().value(QStringLiteral("data")).toObject();
                EXPECT_EQ(data.value(command::field::token).toString(), c.printedToken);
                // The neighbour of the token has to come through unchanged, so masking may not
                // replace the whole data object.
                EXPECT_EQ(data.value(command::field::isCustom), QJsonValue(true));
                printed = true;
            }
        }
        EXPECT_TRUE(printed);
        // Searches the complete output, not just the send line, so the token may not turn up in
        // another line either. With --show-token it must be there.
        EXPECT_EQ(ctl.outputText().contains(QLatin1String("secret-123")),
                  c.printedToken == QLatin1String("secret-123"));
    }
}

// A line typed by hand that is not a JSON object, and a script's send line quoted in a failure
// report, hide the token like the printed messages do.
TEST(KuvctlOutput, MasksTheTokenInRawLinesAndFailureReportsUnlessAskedToShowIt)
{
    // Written with spaces after the colons and commas on purpose: the failure report quotes the
    // line as typed, and the expected masked text below has the same spaces.
    const QString login = QStringLiteral(
        R"({"send": {"type": "initAndLogin", "data": {"token": "secret-123", "wndName": "w"}}})");
    // Both checks run with masking on and off, so the same input shows that the option alone makes
    // the difference.
    for (const bool show : {false, true}) {
        SCOPED_TRACE(show ? "--show-token" : "masked");
        const QStringList showArgument = show ? QStringList{QStringLiteral("--show-token")} : QStringList();
        {
            // The block ends this process and its agent before the script part starts a pair of
            // its own.
            Kuvctl ctl(QStringList{QStringLiteral("--exit-after-script")} + showArgument);
            const quint16 port = ctl.waitListening();
            ASSERT_NE(port, 0);
            FakeAgent agent;
            ASSERT_TRUE(agent.connectTo(port));
            // Two lines: an array, which is valid JSON but no object, and an object cut off before
            // its closing braces. Both are sent to the agent as they are and printed under "raw".
            ctl.write("[{\"token\": "
                      "\"secret-123\"}]\n{\"type\":\"initAndLogin\",\"data\":{\"token\":\"secret-123\"\n");
            ctl.closeInput();
            ASSERT_TRUE(agent.waitForTexts(2));
            // The broken line reaches the agent with its token, although the output withholds it.
            EXPECT_TRUE(agent.texts.at(1).contains(QLatin1String("secret-123")));
            ASSERT_TRUE(ctl.waitFinished());
            QStringList raw;
            for (const QJsonObject& line : ctl.lines()) {
                if (line.contains(QStringLiteral("raw"))) {
                    raw.append(line.value(QStringLiteral("raw")).toString());
                }
            }
            // In the array the token can be found and replaced by itself. The cut-off object
            // cannot be parsed, so there is no field to mask and the text is withheld whole, with
            // its length: {"type":"initAndLogin", is 23 bytes, "data":{ is 8, "token": is 8 and
            // "secret-123" is 12, together 51.
            const QStringList expected =
                show ? QStringList{QStringLiteral("[{\"token\": \"secret-123\"}]"),
                                   QStringLiteral(
                                       "{\"type\":\"initAndLogin\",\"data\":{\"token\":\"secret-123\"")}
                     : QStringList{QStringLiteral("[{\"token\": \"***\"}]"),
                                   QStringLiteral("<withheld: 51 bytes of text that is not JSON>")};
            EXPECT_EQ(raw, expected);
        }
        {
            ScriptFile script({QStringLiteral("{\"waitConnected\": 15000}"),
                               QStringLiteral("{\"expectClosed\": 15000}"), login});
            Kuvctl ctl(QStringList{QStringLiteral("--script"), script.path()} + showArgument);
            const quint16 port = ctl.waitListening();
            ASSERT_NE(port, 0);
            FakeAgent agent;
            ASSERT_TRUE(agent.connectTo(port));
            agent.close();
            ASSERT_TRUE(ctl.waitFinished());
            EXPECT_EQ(ctl.exitCode(), 1);
            const QString report = ctl.errors();
            EXPECT_TRUE(report.contains(QLatin1String(":3: failed: "))) << report.toStdString();
            EXPECT_TRUE(report.contains(QLatin1String("no agent connected"))) << report.toStdString();
            // An equality with show checks both directions: the token must be absent when masked
            // and present when asked for.
            EXPECT_EQ(report.contains(QLatin1String("secret-123")), show) << report.toStdString();
            EXPECT_EQ(report.contains(QLatin1String(R"({"token": "***", "wndName": "w"})")), !show)
                << report.toStdString();
        }
    }
}

// The script waits for the agent by itself before its first send, sends the object as it is,
// prints it, and when done closes the link normally before it exits.
TEST(KuvctlScript, SendReachesTheAgentThatConnectsLater)
{
    // A number, text outside ASCII and a boolean, so that a change of value or type on the way to
    // the agent would be noticed.
    const QJsonObject join{
        {QStringLiteral("type"), command::type::joinMeeting},
        {QStringLiteral("data"), QJsonObject{{command::field::meetingNum, 123456},
                                             {command::field::wndName, QStringLiteral("课堂")},
                                             {command::field::isVideoOff, false}}}};
    ScriptFile script({QStringLiteral("{\"send\": %1}").arg(compact(join)),
                       QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"status\": \"joinSdk\"}}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ASSERT_TRUE(agent.waitForTexts(1));
    EXPECT_EQ(parseObject(agent.texts.constFirst().toUtf8()), join);
    // Both conditions are needed: the direction tells the sent line from received ones, and msg
    // must equal the whole object, not part of it.
    EXPECT_TRUE(ctl.waitForLine([&](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QLatin1String("send") &&
               line.value(QStringLiteral("msg")) == join;
    }));
    // Carries code and result besides the two members the script names. An expect compares the
    // members it lists, so the extra ones do not matter.
    agent.send({{QStringLiteral("type"), QStringLiteral("statusCb")},
                {QStringLiteral("status"), QStringLiteral("joinSdk")},
                {QStringLiteral("code"), 0},
                {QStringLiteral("result"), 0}});
    // The agent does not close the link itself, so the disconnection and its normal close code
    // come from kuvctl at the end of the script.
    ASSERT_TRUE(agent.waitDisconnected());
    EXPECT_EQ(agent.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("scriptPassed");
    }));
}

TEST(KuvctlScript, StayKeepsServingAfterThePassedScript)
{
    // A script that passes without an agent. Whatever answers afterwards is therefore kuvctl still
    // serving because of --stay, not a script that is still running.
    ScriptFile script({QStringLiteral("{\"sleep\": 0}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path(), QStringLiteral("--stay")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("scriptPassed");
    }));
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send(hello());
    // The agent connects after scriptPassed was printed, so a reply to its hello proves that new
    // connections are still taken and answered.
    ASSERT_TRUE(agent.waitForTexts(1));
    EXPECT_EQ(agent.texts.constFirst(), QStringLiteral("{\"type\":\"hello\"}"));
}

// One script run against an agent with fixed behaviour. The table below fills the members by
// position, so a new member or a changed order means changing every row.
struct ScriptCase
{
    const char* name;
    QStringList script;
    // When false, the two members after it are not used, and the script has to end without an
    // agent.
    bool agentConnects;
    // Order matters for the expects. With initSdk and then authSdk sent, an expect for authSdk
    // passes over initSdk and uses it up, so a later expect for initSdk finds "(nothing)".
    QVector<QJsonObject> agentSends; // right after connecting
    bool agentCloses;                // after sending
    int exitCode;
    // Counted from 1 like the lines in the report, and used less 1 as the index into script.
    int failingLine;       // 0 when the script passes
    // For a timeout this is usually part of a message that came but did not fit: the script wants
    // code 0, the agent sends code 3, and the report must show "code":3. It is not looked at when
    // the script passes.
    QString errorMentions; // a text the failure report must hold
};

// Builds the same four members the agent's status reports have elsewhere in these tests; result is
// fixed at 0, as no case depends on it.
QJsonObject status(const char* name, int code)
{
    return {{QStringLiteral("type"), QStringLiteral("statusCb")},
            {QStringLiteral("status"), QLatin1String(name)},
            {QStringLiteral("code"), code},
            {QStringLiteral("result"), 0}};
}

// Has to stay above scriptCases. Objects at namespace scope are initialised in the order they are
// defined in a file, so if it came later the table would copy a string that is still empty.
const QString waitForAgent = QStringLiteral("{\"waitConnected\": 15000}");

// Short limits only where the script is meant to fail; the failure report shows what had
// arrived, so a late message cannot pass for a mismatch unnoticed.
const ScriptCase scriptCases[] = {
    {"nestedSubsetMatches",
     {waitForAgent, QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"extra\": {\"a\": 1}}}")},
     true,
     {{{QStringLiteral("type"), QStringLiteral("statusCb")},
       {QStringLiteral("code"), 2},
       {QStringLiteral("extra"), QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}}}},
     false,
     0,
     0,
     {}},
    {"differentValueTimesOut",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\", \"code\": 0}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 3)},
     false,
     1,
     2,
     QStringLiteral("\"code\":3")},
    {"missingFieldTimesOut",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"errCode\": 0}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0)},
     false,
     1,
     2,
     QStringLiteral("\"status\":\"initSdk\"")},
    {"nestedValueDiffers",
     {waitForAgent, QStringLiteral("{\"expect\": {\"extra\": {\"a\": 2}}, \"timeout\": 3000}")},
     true,
     {{{QStringLiteral("extra"), QJsonObject{{QStringLiteral("a"), 1}}}}},
     false,
     1,
     2,
     QStringLiteral("\"extra\"")},
    {"equalArrayMatches",
     {waitForAgent, QStringLiteral("{\"expect\": {\"data\": [1, 2, 3]}}")},
     true,
     {{{QStringLiteral("type"), command::type::showUsers}, {QStringLiteral("data"), QJsonArray{1, 2, 3}}}},
     false,
     0,
     0,
     {}},
    {"partOfAnArrayDoesNotMatch",
     {waitForAgent, QStringLiteral("{\"expect\": {\"data\": [1, 2]}, \"timeout\": 3000}")},
     true,
     {{{QStringLiteral("type"), command::type::showUsers}, {QStringLiteral("data"), QJsonArray{1, 2, 3}}}},
     false,
     1,
     2,
     QStringLiteral("[1,2,3]")},
    {"expectsMatchInOrder",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"authSdk\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0), status("authSdk", 0)},
     false,
     1,
     3,
     QStringLiteral("(nothing)")},
    {"aMessageIsMatchedOnce",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0)},
     false,
     1,
     3,
     QStringLiteral("(nothing)")},
    {"twoAlikeMatchTwoExpects",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"loginResult\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"loginResult\", \"code\": 2}}")},
     true,
     {status("loginResult", 1), status("loginResult", 2)},
     false,
     0,
     0,
     {}},
    {"expectNoneFailsAtOnce",
     {waitForAgent, QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 600000}")},
     true,
     {ofType(QStringLiteral("errInfo"))},
     false,
     1,
     2,
     QStringLiteral("errInfo")},
    {"expectNoneLetsOthersPass",
     {waitForAgent, QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 1000}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}}")},
     true,
     {status("initSdk", 0)},
     false,
     0,
     0,
     {}},
    {"expectNoneIgnoresMatchedMessages",
     {waitForAgent, QStringLiteral("{\"expect\": {\"type\": \"errInfo\"}}"),
      QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 500}")},
     true,
     {ofType(QStringLiteral("errInfo"))},
     false,
     0,
     0,
     {}},
    {"expectClosedSeesTheClose",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 15000}")},
     true,
     {},
     true,
     0,
     0,
     {}},
    {"expectClosedTimesOut",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 500}")},
     true,
     {},
     false,
     1,
     2,
     QStringLiteral("still connected")},
    {"sendWithoutAgentFails",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 15000}"),
      QStringLiteral("{\"send\": {\"type\": \"quitKuv\"}}")},
     true,
     {},
     true,
     1,
     3,
     QStringLiteral("no agent connected")},
    {"waitConnectedTimesOut",
     {QStringLiteral("{\"waitConnected\": 300}")},
     false,
     {},
     false,
     1,
     1,
     QStringLiteral("no agent")},
    {"sleepThenPass", {QStringLiteral("{\"sleep\": 10}")}, false, {}, false, 0, 0, {}},
    // A pending expect ends when the agent goes, not when its (here very long) time is out.
    {"expectEndsWhenTheAgentDisconnects",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"loginResult\"}, \"timeout\": 600000}")},
     true,
     {status("initSdk", 0)},
     true,
     1,
     2,
     QStringLiteral("the agent disconnected (or ended) before a matching message arrived")},
    // Well-known codes of the messages shown are explained.
    {"failureNotesTheRefusedCredentials",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"authResult\", \"code\": 0}, \"timeout\": 2000}")},
     true,
     {status("authResult", 3)},
     false,
     1,
     2,
     QStringLiteral("\"code\":3,\"result\":0,\"status\":\"authResult\",\"type\":\"statusCb\"}\n"
                    "      (authResult 3: key or secret refused)")},
    {"failureNotesAShareRefused",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"startShare\", \"code\": 0}, \"timeout\": 2000}")},
     true,
     {status("startShare", 1000)},
     false,
     1,
     2,
     QStringLiteral("(startShare 1000: another participant is sharing)")},
};

void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class KuvctlScriptRun : public ::testing::TestWithParam<ScriptCase>
{
};

// Compares the exit code in every case, then either the silence of a passed script or the parts of
// the failure report.
TEST_P(KuvctlScriptRun, EndsWithTheExpectedCodeAndReport)
{
    const ScriptCase& c = GetParam();
    ScriptFile script(c.script);
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    // Otherwise the agent object stays unused and kuvctl sees no connection at all.
    if (c.agentConnects) {
        ASSERT_TRUE(agent.connectTo(port));
        for (const QJsonObject& msg : c.agentSends) {
            agent.send(msg);
        }
        // The close follows the messages on the same link, so kuvctl receives them before it
        // learns that the agent has gone.
        if (c.agentCloses) {
            agent.close();
        }
    }
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), c.exitCode) << ctl.errors().toStdString();
    // The scripts in the table have no step lines, so a passed one has no progress to print and
    // standard error must be empty.
    if (c.failingLine == 0) {
        EXPECT_TRUE(ctl.errors().isEmpty()) << ctl.errors().toStdString();
        return;
    }
    const QString report = ctl.errors();
    // The report must begin with the script's path and the line number, for example path:2:
    // failed:, so nothing may be printed before it.
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("kuvctl: %1:%2: failed: ").arg(script.path()).arg(c.failingLine)))
        << report.toStdString();
    // The failing line is quoted as written. For failingLine 2 this is element 1 of the script.
    EXPECT_TRUE(report.contains(c.script.at(c.failingLine - 1))) << report.toStdString();
    EXPECT_TRUE(report.contains(c.errorMentions)) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, KuvctlScriptRun, ::testing::ValuesIn(scriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KuvctlConnections, NewerAgentReplacesTheOlder)
{
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent older;
    ASSERT_TRUE(older.connectTo(port));
    // The second agent may connect only after the first has been accepted; otherwise it would not
    // be certain which of the two is the older.
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("connected");
    }));
    FakeAgent newer;
    ASSERT_TRUE(newer.connectTo(port));
    // From here on kuvctl has let go of the first link, so the line typed next has one possible
    // receiver.
    ASSERT_TRUE(older.waitDisconnected());
    ctl.write("{\"type\":\"closeSetting\"}\n");
    ASSERT_TRUE(newer.waitForTexts(1));
    EXPECT_EQ(newer.texts, QStringList{QStringLiteral("{\"type\":\"closeSetting\"}")});
    EXPECT_TRUE(older.texts.isEmpty());
    QStringList events;
    // Lines about messages carry "dir" instead of "kuvctl" and are left out, which leaves the
    // connection events in the order they were printed. The older link is reported gone before the
    // newer is reported connected.
    for (const QJsonObject& line : ctl.lines()) {
        if (line.contains(QStringLiteral("kuvctl"))) {
            events.append(line.value(QStringLiteral("kuvctl")).toString());
        }
    }
    EXPECT_EQ(events, (QStringList{QStringLiteral("listening"), QStringLiteral("connected"),
                                   QStringLiteral("disconnected"), QStringLiteral("connected")}));
}

// A connection replaced by a newer one does not end a pending expect: the newer agent may
// still bring the message.
TEST(KuvctlConnections, ANewerAgentKeepsThePendingExpect)
{
    ScriptFile script({QStringLiteral("{\"waitConnected\": 15000}"),
                       QStringLiteral("{\"expect\": {\"type\": \"marker\"}, \"timeout\": 15000}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent older;
    ASSERT_TRUE(older.connectTo(port));
    FakeAgent newer;
    ASSERT_TRUE(newer.connectTo(port));
    ASSERT_TRUE(older.waitDisconnected());
    // Only the newer agent sends the marker. Exit code 0 thus means that the expect outlived the
    // first link, whereas an agent that leaves without a successor ends it with a failure.
    newer.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
}

// Lines typed before the agent is there wait for it and go out exactly as typed.
TEST(KuvctlStdin, SendsLinesAsTypedOnceTheAgentConnects)
{
    // No script is given here, so the option makes kuvctl exit once its standard input has ended
    // and the lines have been sent.
    Kuvctl ctl({QStringLiteral("--exit-after-script")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    // Four lines, of which two are sent: the blank line and the comment are dropped, while "not
    // json" goes out as it is, since typed lines are not checked the way a script is.
    ctl.write("{ \"type\" : \"closeSetting\" }\n\n# a comment\nnot json\n");
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    // No newline at the end: the closing of the input has to complete this line, or the third text
    // would not arrive.
    ctl.write("{\"type\":\"quitKuv\"}");
    ctl.closeInput();
    ASSERT_TRUE(agent.waitForTexts(3));
    // The spaces inside the first text must survive, which shows that the line is not parsed and
    // written anew before it is sent.
    EXPECT_EQ(agent.texts,
              (QStringList{QStringLiteral("{ \"type\" : \"closeSetting\" }"), QStringLiteral("not json"),
                           QStringLiteral("{\"type\":\"quitKuv\"}")}));
    ASSERT_TRUE(agent.waitDisconnected());
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QLatin1String("send") &&
               line.value(QStringLiteral("raw")) == QLatin1String("not json");
    }));
}

TEST(KuvctlStdin, KeepsServingAfterTheEndOfInputByDefault)
{
    Kuvctl ctl({});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ctl.write("{\"type\":\"closeSetting\"}\n");
    ctl.closeInput();
    // The text sent shows that the typed line was handled; the hello after it then checks that the
    // end of the input did not stop the program.
    ASSERT_TRUE(agent.waitForTexts(1));
    agent.send(hello());
    ASSERT_TRUE(agent.waitForTexts(2));
    EXPECT_EQ(agent.texts.at(1), QStringLiteral("{\"type\":\"hello\"}"));
    // The link must be still open, not just have carried the reply before closing.
    EXPECT_EQ(agent.socket.state(), QAbstractSocket::ConnectedState);
}

TEST(KuvctlExamples, EveryExampleScriptIsAccepted)
{
    const QDir examples(QStringLiteral(KUV_SOURCE_DIR "/examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    // Guards the loop below: with a wrong or empty folder it would have nothing to run and the
    // test would pass without checking a script.
    EXPECT_TRUE(names.contains(QStringLiteral("login.jsonl")));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        // With the controller's window, which the lesson's script moves and takes pictures of.
        Kuvctl ctl({QStringLiteral("--window"), QStringLiteral("KUV Classroom"), QStringLiteral("--script"),
                    examples.filePath(name)});
        // A script that is not valid ends the program before it listens.
        EXPECT_NE(ctl.waitListening(), 0) << ctl.errors().toStdString();
    }
}

// The agent's side of a successful start-up, answering the example's "initAndLogin".
TEST(KuvctlExamples, LoginScriptPassesAgainstASuccessfulStartUp)
{
    // Runs the example as it is in the source tree, so a change to login.jsonl that alters its
    // messages has to be matched here.
    Kuvctl ctl({QStringLiteral("--script"), QStringLiteral(KUV_SOURCE_DIR "/examples/login.jsonl")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ASSERT_TRUE(agent.waitForTexts(1));
    const QJsonObject login = parseObject(agent.texts.constFirst().toUtf8());
    EXPECT_EQ(login.value(QStringLiteral("type")), command::type::initAndLogin);
    const QJsonObject data = login.value(QStringLiteral("data")).toObject();
    // The values belong to the example and may change, so the test asks only that token and window
    // name are not empty.
    EXPECT_FALSE(data.value(command::field::token).toString().isEmpty());
    EXPECT_EQ(data.value(command::field::isCustom), QJsonValue(true));
    EXPECT_FALSE(data.value(command::field::wndName).toString().isEmpty());
    // The first entry spells out the pair type, and the others take it from there. The reports go
    // out in start-up order, as expects match in order; the last one carries code 2, the others 0.
    for (const auto& [name, code] : {std::pair<const char*, int>{"initSdk", 0},
                                     {"initResult", 0},
                                     {"authSdk", 0},
                                     {"authResult", 0},
                                     {"loginSdk", 0},
                                     {"loginResult", 2}}) {
        agent.send(status(name, code));
    }
    // The second text can come only after the script has got through its expects, so the quitKuv
    // command shows that the reports above were accepted.
    ASSERT_TRUE(agent.waitForTexts(2));
    EXPECT_EQ(parseObject(agent.texts.at(1).toUtf8()), ofType(command::type::quitKuv));
    agent.close();
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
}

} // namespace
