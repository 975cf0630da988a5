/*
 * Runs the agent's WebSocketClient against controllers living in the same process and checks its
 * heartbeat, its reopening of a silent link, its sending and receiving, its size limits and what
 * it logs. A global environment first installs an in-memory operating system and starts the log's
 * writer thread, which all tests share, so log checks compare counts taken before and after. Each
 * test then builds its client with a clock it moves by hand, while the heartbeat ticks in real
 * time. Results are read from what the controller received, the time of the client's last message,
 * the emitted messages and the log files. The last test replaces the usual controller with one
 * that speaks the protocol by hand and stops reading.
 */
#include "agentHarness.h"
#include "common/log.h"
#include "commands.h"
#include "msgInfo.h"
#include "reports.h"
#include "webSocketclient.h"

#include <kuvos/system.h>
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// An upper limit, not a pause: the waits return as soon as their condition holds, so a large value
// costs time just when a test fails.
const int waitMs = 10000;
// Long enough for a reopened connection to complete its handshake before the next tick, also
// on a slow machine under the sanitizers.
const int tickMs = 400;

// The OS for the whole run: files in a temporary Documents folder whose kuv.ini lets
// information lines through, and process ends recorded instead of carried out.
class LinkEnvironment final : public ::testing::Environment
{
public:
    // The order counts. The log folder and kuv.ini are written first and the in-memory system is
    // installed before the log is created, so that the log starts with its settings and its
    // operating system in place.
    void SetUp() override
    {
        documents = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(documents->isValid());
        const QString logFolder = documents->filePath(QStringLiteral("KUVLog"));
        ASSERT_TRUE(QDir().mkpath(logFolder));
        QFile ini(logFolder + QStringLiteral("/kuv.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Log]\nLevel=2\n");
        // Closing writes out the buffered text, so the file is complete on disk before the log is
        // created.
        ini.close();
        system = std::make_unique<kuvos::MemorySystem>(documents->path().toStdString());
        installed.emplace(*system);
        theLog = std::make_shared<CLog>();
        // The thread holds its own shared pointer, so the log object lives at least as long as
        // run() works on it.
        writer = std::thread([log = theLog] { log->run(); });
    }
    // Undoes the set-up from the end: ask the writer to stop, wait for it, and just then drop the
    // log and take the system out. A thread that is still joinable when destroyed would end the
    // whole test program, and the writer must not outlive the system it runs on.
    void TearDown() override
    {
        theLog->stop();
        writer.join();
        theLog.reset();
        installed.reset();
    }

    kuvos::MemorySystem& os() { return *system; }

    // Everything the log has written so far.
    std::string logText() const
    {
        // Joins all log files in the order of their names, so a text is found even if the log has
        // gone on to another file. The writer thread may still be behind, so callers expecting a
        // new line have to poll.
        std::string text;
        QDir folder(documents->filePath(QStringLiteral("KUVLog")));
        for (const QFileInfo& file :
             folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile log(file.filePath());
            // Text: the file's CR LF line ends (text mode on Windows) read as LF.
            if (log.open(QIODevice::ReadOnly | QIODevice::Text)) {
                text += log.readAll().toStdString();
            }
        }
        return text;
    }

    // Counts occurrences that do not overlap, over the log of the whole run including earlier
    // tests. The search moves on by the length of the part, so the part must not be empty.
    int countLogged(const std::string& part) const
    {
        const std::string text = logText();
        int count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }
    // True also if an earlier test caused the line, so it suits texts that belong to a single
    // test.
    bool logged(const std::string& part) const { return countLogged(part) > 0; }

private:
    // Members are destroyed from the last to the first: the system is taken out of use before it
    // is deleted, and the temporary folder goes last.
    std::unique_ptr<QTemporaryDir> documents;
    std::unique_ptr<kuvos::MemorySystem> system;
    std::optional<ScopedBackEnd<kuvos::System>> installed;
    std::thread writer;
};

// Registered before main() runs, but SetUp() is called later, before the first test. GoogleTest
// owns the object and deletes it, so this pointer is for use within tests only.
LinkEnvironment* const environment =
    static_cast<LinkEnvironment*>(::testing::AddGlobalTestEnvironment(new LinkEnvironment));

// ---------------------------------------------------------------------------------------------
// The link against an in-process controller

// Counts the heartbeat ticks delivered to the client.
class TickCounter final : public QObject
{
public:
    // Goes up only; waits take the current value and add to it.
    int ticks = 0;

protected:
    // Sees each event before the client does. It passes on the base class's answer, which is
    // false, so the timer event still reaches the client and the heartbeat works as without the
    // counter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++ticks;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The exact text of a heartbeat on the wire: indented by four spaces and ended by a line feed.
// Heartbeats are counted by comparing with it.
const QString helloWire = QStringLiteral("{\n    \"type\": \"hello\"\n}\n");

// The client's time is the member now, in seconds, so an hour of silence is a simple assignment.
// Ticks come from a real timer, and a changed time takes effect at the next one.
class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controller.listening());
        // The heartbeat cases count the client's hellos and its silence.
        controller.setAnswerHello(false);
    }

    // Creates the client without opening it, so the tick counter and the message collector are
    // attached before the first event can occur.
    void makeClient(const QUrl& url, qint64 maxIncomingBytes = WebSocketClient::defaultMaxIncomingBytes)
    {
        client = std::make_unique<WebSocketClient>(
            url, tickMs, [this] { return now; }, maxIncomingBytes);
        client->installEventFilter(&tickCounter);
        QObject::connect(client.get(), &WebSocketClient::emitMsgToApp,
                         [this](const MsgInfo& msg) { emitted.push_back(msg); });
    }

    // A client connected to the controller at the time now.
    void connectClient(qint64 maxIncomingBytes = WebSocketClient::defaultMaxIncomingBytes)
    {
        makeClient(controller.url(), maxIncomingBytes);
        client->open();
        // Waits for both ends, since the controller may know of the connection before the client
        // does. The client's last message time is 0 at first and becomes now on connecting. A
        // failed assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return controller.connections() == 1 && client->lastMsgTime() == now; }, waitMs));
    }

    // The count has to stay below waitMs / tickMs = 10000 / 400 = 25, or the wait runs out before
    // the ticks have come.
    bool waitTicks(int count)
    {
        const int target = tickCounter.ticks + count;
        return QTest::qWaitFor([&] { return tickCounter.ticks >= target; }, waitMs);
    }

    // Sends a text from the controller and waits until the client has handled it, which it
    // shows by taking the current time as that of its last message.
    // One second later, well within the silence limit, so that no tick reopens the link.
    void deliver(const QString& text)
    {
        // Without a new time the condition below would already hold from the message before, and
        // the wait would end before this text was handled.
        ++now;
        controller.peer(0)->sendTextMessage(text);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->lastMsgTime() == now; }, waitMs))
            << text.toStdString();
    }

    // Not 0, because 0 is the client's last message time before its first connection.
    qint64 now = 1000;
    FakeController controller{0};
    TickCounter tickCounter;
    std::vector<MsgInfo> emitted;
    // Last member, hence destroyed first: its clock and its signal handler use the members above.
    std::unique_ptr<WebSocketClient> client;
};

TEST_F(LinkTest, NeverConnectedStaysIdleWhenTheControllerStartsLater)
{
    // Port and address are taken while the controller listens, since it must later come back on
    // the same port.
    const quint16 port = controller.port();
    const QUrl url = controller.url();
    controller.stop();
    makeClient(url);
    // 0: the connection was refused.
    const int errorsBefore = environment->countLogged("] WebSocket error=0");
    client->open();
    // The controller may return only after the first attempt was refused; otherwise that attempt
    // could succeed and the test would show nothing about retries.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket error=0") > errorsBefore; }, waitMs));
    ASSERT_TRUE(controller.listen(port));
    // Ten ticks are about four seconds, in which a client that retried would have connected.
    // Retrying is meant for a link that was open once, as the test of a controller that goes away
    // shows.
    ASSERT_TRUE(waitTicks(10));
    EXPECT_EQ(controller.connections(), 0);
    EXPECT_EQ(client->lastMsgTime(), 0);
}

TEST_F(LinkTest, ConnectingTakesTheTimeAndIsLogged)
{
    const int before = environment->countLogged("] WebSocket connected");
    connectClient();
    // Polled because the log line is written by another thread, possibly after the connection is
    // complete.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return environment->countLogged("] WebSocket connected") > before; }, waitMs));
}

struct SilenceCase
{
    const char* name;
    // How far the clock is moved after connecting; a negative value sets it back.
    qint64 secondsSinceLastMessage;
    bool reopens;
};

void PrintTo(const SilenceCase& c, std::ostream* out)
{
    *out << c.name;
}

class HeartbeatTest : public LinkTest, public ::testing::WithParamInterface<SilenceCase>
{
};

// Example: the link connects at 1000. With the clock at 1010 the silence is 10 seconds, which is
// still allowed, and hellos go on. At 1011 it is 11, so the next tick reopens the link and the
// last message time becomes 1011, which makes the silence 0 again. A clock set back gives a
// negative silence and leaves the link alone.
TEST_P(HeartbeatTest, SendsHelloWhileAliveAndReopensWhenSilent)
{
    const SilenceCase& c = GetParam();
    connectClient();
    const qint64 connectedAt = now;
    now = connectedAt + c.secondsSinceLastMessage;
    const int hellosBefore = controller.count(0, helloWire);
    if (c.reopens) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connections() >= 2; }, waitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->lastMsgTime() == now; }, waitMs));
        // The old connection must really be closed, not just left behind beside the new one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.disconnections() >= 1; }, waitMs));
        // The reopened link is alive again and beats on the new connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.count(1, helloWire) >= 1; }, waitMs));
    } else {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller.count(0, helloWire) >= hellosBefore + 3; }, waitMs));
        // Two more ticks give a late reopening the chance to show up. The last message time must
        // still be that of connecting: the client's own hellos do not count as a sign of life from
        // the controller.
        ASSERT_TRUE(waitTicks(2));
        EXPECT_EQ(controller.connections(), 1);
        EXPECT_EQ(client->lastMsgTime(), connectedAt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Silence, HeartbeatTest,
    ::testing::Values(SilenceCase{"justConnected", 0, false}, SilenceCase{"atTheLimit", 10, false},
                      SilenceCase{"clockWentBack", -3600, false}, SilenceCase{"justBeyond", 11, true},
                      SilenceCase{"longSilent", 3600, true}),
    [](const ::testing::TestParamInfo<SilenceCase>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, AMessageFromTheControllerKeepsTheLinkAlive)
{
    connectClient();
    now += 5;
    controller.peer(0)->sendTextMessage(QStringLiteral("{\"type\": \"hello\"}"));
    // The message must be handled before the clock moves again. Read later, it would be stamped
    // 1015 instead of 1005, and the 10 seconds of silence this test is about would not arise.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->lastMsgTime() == now; }, waitMs));
    // 15 s after connecting but only 10 s after the message: still alive.
    now += 10;
    const int hellosBefore = controller.count(0, helloWire);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.count(0, helloWire) >= hellosBefore + 3; }, waitMs));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(controller.connections(), 1);
}

// A busy user-interface thread (a slow device, a burst) is the agent's own stall, not the
// controller's silence: what the controller sent meanwhile counts, though the heartbeat came
// due before it was read.
TEST_F(LinkTest, AStallOfTheAgentKeepsAControllerThatSentMeanwhile)
{
    connectClient();
    const int hellosBefore = controller.count(0, helloWire);
    // The agent is busy for longer than the silence limit while the controller answers.
    now += 3 * WebSocketClient::silenceLimitSeconds;
    controller.peer(0)->sendTextMessage(QStringLiteral(R"({"type": "hello"})"));
    // Controller and client share this thread, and the sleep below stops its event loop. The text
    // has to be handed to the system now, or it would not be on its way during the stall.
    controller.peer(0)->flush();
    // Three tick lengths, so that on waking both a heartbeat and the unread text are due. By the
    // clock 30 seconds have passed, so a tick that looked at the time alone would drop the link.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * tickMs));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(client->lastMsgTime(), now);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.count(0, helloWire) > hellosBefore; }, waitMs));
    EXPECT_EQ(controller.connections(), 1);
    EXPECT_EQ(controller.disconnections(), 0);
    // The next command reaches the agent on the same link.
    deliver(QStringLiteral(R"({"type": "leaveMeeting", "data": {"leaveType": "leaveMeeting"}})"));
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted.front().type, command::type::leaveMeeting);
    EXPECT_EQ(controller.connections(), 1);
}

TEST_F(LinkTest, KeepsRetryingWhileTheControllerIsAway)
{
    connectClient();
    const quint16 port = controller.port();
    const int disconnectsBefore = environment->countLogged("] WebSocket disconnected");
    // Stops listening before the connection is closed, so that no attempt to reopen can succeed
    // yet.
    controller.stop();
    controller.peer(0)->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket disconnected") > disconnectsBefore; }, waitMs));
    // Beyond the silence limit, so the next ticks find the link silent and try to reopen it.
    now += 30;
    const int errorsBefore = environment->countLogged("] WebSocket error=0");
    // Two more refused attempts show that the client does not give up after the first failed one.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket error=0") >= errorsBefore + 2; }, waitMs));
    ASSERT_TRUE(controller.listen(port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.connections() == 2; }, waitMs));
}

TEST_F(LinkTest, WritesTheIndentedFormWithSortedKeys)
{
    connectClient();
    client->sendHello();
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("statusCb")},
                                {QStringLiteral("status"), QStringLiteral("joinSdk")},
                                {QStringLiteral("code"), 7},
                                {QStringLiteral("errMsg"), QStringLiteral("获取设备检测服务失败")}});
    // The fields were given as type, status, code, errMsg and arrive sorted by name, since a
    // QJsonObject keeps its keys in order. The Chinese text is sent as it is, without escapes.
    const QString status = QStringLiteral("{\n    \"code\": 7,\n    \"errMsg\": \"获取设备检测服务失败\",\n"
                                          "    \"status\": \"joinSdk\",\n    \"type\": \"statusCb\"\n}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.count(0, status) == 1; }, waitMs));
    // At least one, as heartbeats of the same form may have been sent besides the one asked for.
    EXPECT_GE(controller.count(0, helloWire), 1);
}

struct ReceiveCase
{
    const char* name;
    const char* text;
    bool emitted;
    // Compared only when the message is emitted; empty for a text without a usable type.
    QString type;
    bool terminates;
};

void PrintTo(const ReceiveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceiveTest : public LinkTest, public ::testing::WithParamInterface<ReceiveCase>
{
};

// The wait inside deliver() is a check of its own: whatever the text is, even broken JSON, it must
// renew the time of the last message.
TEST_P(ReceiveTest, EveryMessageCountsAndOnlyCommandsAreEmitted)
{
    const ReceiveCase& c = GetParam();
    connectClient();
    // The recorded process ends belong to the environment shared by all tests, so what an earlier
    // case left there is cleared first.
    environment->os().clearTermination();
    deliver(QString::fromUtf8(c.text));
    ASSERT_EQ(emitted.size(), c.emitted ? 1u : 0u);
    if (c.emitted) {
        EXPECT_EQ(emitted.front().type, c.type);
    }
    ASSERT_EQ(environment->os().terminateCount(), c.terminates ? 1 : 0);
    if (c.terminates) {
        EXPECT_EQ(environment->os().exitCode(), 0);
    }
}

// The link handles hello and quitKuv itself; the rest is passed on, even when it makes no sense to
// the link. Types are compared with their case, so "QuitKuv" is an ordinary message and ends
// nothing. The number 5 becomes the text "5", and an array or a text that is not JSON comes out
// with an empty type.
INSTANTIATE_TEST_SUITE_P(
    Types, ReceiveTest,
    ::testing::Values(
        ReceiveCase{"hello", R"({"type": "hello"})", false, QString(), false},
        ReceiveCase{"quit", R"({"type": "quitKuv", "data": {}})", false, QString(), true},
        ReceiveCase{"command", R"({"type": "joinMeeting", "data": {"meetingNum": "1"}})", true,
                    command::type::joinMeeting, false},
        ReceiveCase{"unknownType", R"({"type": "fooBar"})", true, QStringLiteral("fooBar"), false},
        ReceiveCase{"otherCase", R"({"type": "QuitKuv"})", true, QStringLiteral("QuitKuv"), false},
        ReceiveCase{"numericType", R"({"type": 5})", true, QStringLiteral("5"), false},
        ReceiveCase{"noType", R"({"data": {}})", true, QString(), false},
        ReceiveCase{"topLevelArray", R"([1, 2])", true, QString(), false},
        ReceiveCase{"notJson", "not json", true, QString(), false}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, EmitsTheWholeMessage)
{
    connectClient();
    deliver(QStringLiteral(R"({"type": "showUsers", "data": [{"phone": "13800000000"}]})"));
    ASSERT_EQ(emitted.size(), 1u);
    // A "data" that is an array goes to dataList, and data, meant for an object, stays empty.
    EXPECT_EQ(emitted[0].dataList, QJsonDocument::fromJson(R"([{"phone": "13800000000"}])").array());
    EXPECT_TRUE(emitted[0].data.isEmpty());
}

TEST_F(LinkTest, LogsReceivedTextsWithoutTheToken)
{
    connectClient();
    const std::string maskedLine = "[INFO][webSocketclient.cpp(";
    // Only the token's value is replaced; the spacing, the order of the fields and the Chinese
    // text are those of the text received.
    const std::string maskedText =
        ")] recvMsg: {\"type\": \"initAndLogin\", \"data\": {\"token\": \"***\", \"isCustom\": true, "
        "\"wndName\": \"课堂窗口\"}}";
    const int maskedBefore = environment->countLogged(maskedText);
    const int withheldBefore = environment->countLogged("] recvMsg: <withheld: ");
    deliver(QStringLiteral(
        R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c", "isCustom": true, "wndName": "课堂窗口"}})"));
    // The text after the closing brace makes this invalid JSON. Such a text is not logged itself;
    // a line saying that it was withheld takes its place.
    deliver(QStringLiteral(R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c"}} garbage)"));
    // The JSON library keeps the last "data", which holds no token; the text holds it all the same.
    deliver(QStringLiteral(
        R"({"type":"initAndLogin","data":{"token":"tk-7f3a9c","wndName":""},"data":{"isCustom":true}})"));
    deliver(QStringLiteral(R"({"type": "moveOrResizeWnd", "data": {}})"));
    deliver(QStringLiteral(R"({"type": "closeSetting", "data": {}})"));
    // The last message serves as an end mark: once its line is in the log, the lines of the
    // earlier ones are too, so the checks that something is absent are not made too early.
    ASSERT_TRUE(QTest::qWaitFor([] { return environment->logged("] recvMsg: {\"type\": \"closeSetting\""); },
                                waitMs));
    EXPECT_EQ(environment->countLogged(maskedText), maskedBefore + 1);
    const std::string log = environment->logText();
    const std::size_t at = log.find(maskedText);
    ASSERT_NE(at, std::string::npos);
    // Start of the line holding the masked text. If no line feed comes before it, rfind gives
    // npos, and adding 1 wraps around to 0, the start of the log.
    const std::size_t lineStart = log.rfind('\n', at) + 1;
    EXPECT_EQ(log.substr(lineStart + 19, maskedLine.size()), maskedLine) << "a time stamp and the source";
    EXPECT_EQ(environment->countLogged("] recvMsg: <withheld: "), withheldBefore + 1);
    // Both "data" fields are still there, which shows that the token is masked in the text itself
    // and not in a parsed copy, where the second would have replaced the first.
    EXPECT_TRUE(environment->logged(
        "] recvMsg: {\"type\":\"initAndLogin\",\"data\":{\"token\":\"***\",\"wndName\":\"\"},"
        "\"data\":{\"isCustom\":true}}"));
    EXPECT_FALSE(environment->logged("tk-7f3a9c"));
    EXPECT_FALSE(environment->logged("moveOrResizeWnd"));
    // All five messages reach the application; masking, withholding and leaving out concern the
    // log alone.
    EXPECT_EQ(emitted.size(), 5u);
}

TEST_F(LinkTest, LogsSentMessagesExceptPreviewImages)
{
    connectClient();
    client->sendPicture(report::imageBase64Str(QStringLiteral("iVBORw0KGgo=")));
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("popUsers")}});
    // The log writes a line feed inside a message as a backslash and an n, so one message stays on
    // one line. Sent after the picture, this message also shows that the log has got past it.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return environment->logged("] sendMsg: {\\n    \"type\": \"popUsers\""); }, waitMs));
    EXPECT_FALSE(environment->logged("iVBORw0KGgo="));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return controller.texts(0).size() >= 2 &&
                   controller.texts(0).at(0).contains(QStringLiteral("iVBORw0KGgo="));
        },
        waitMs));
}

TEST_F(LinkTest, DropsTheLinkOnAnOversizedMessage)
{
    // The limit is 1024 bytes. With 900 filler characters the first text has 942 bytes and passes;
    // with 2000 the second has 2042 and breaks the link.
    connectClient(1024);
    deliver(QStringLiteral(R"({"type": "setVolume", "data": {"pad": "%1"}})")
                .arg(QString(900, QLatin1Char('x'))));
    ASSERT_EQ(emitted.size(), 1u);
    // Not sent by deliver(), which would wait for the client to handle the text; this one is
    // refused and does not renew the last message time.
    controller.peer(0)->sendTextMessage(QStringLiteral(R"({"type": "setVolume", "data": {"pad": "%1"}})")
                                            .arg(QString(2000, QLatin1Char('x'))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.disconnections() == 1; }, waitMs));
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_EQ(controller.peer(0)->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

// A controller that accepts the link and then stops reading: after the handshake nothing is
// read, so the kernel's buffers fill and the agent's queue grows. resume() reads again and
// unpacks the client's (masked) text frames.
class StalledController final
{
public:
    StalledController()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            peer = server.nextPendingConnection();
            // A small receive buffer fills early, so the data soon piles up on the client's side.
            peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { onReadyRead(); });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }
    bool upgraded() const { return handshakeDone; }
    const QStringList& texts() const { return messages; }

    // May be called only after a client has connected. A buffer size of 0 means no limit. The
    // handler is called directly because the data already waiting need not cause another readyRead
    // signal.
    void resume()
    {
        reading = true;
        peer->setReadBufferSize(0);
        onReadyRead();
    }

private:
    void onReadyRead()
    {
        if (!handshakeDone) {
            request += peer->readAll();
            // The request may come in pieces; it is complete with the empty line that ends the
            // headers.
            if (!request.contains("\r\n\r\n")) {
                return;
            }
            QByteArray key;
            for (const QByteArray& line : request.split('\n')) {
                // Header names may be written in any case, so a lower-case copy is compared. The
                // key is cut from the original line, as its case matters, and trimming removes the
                // carriage return.
                if (line.toLower().startsWith("sec-websocket-key:")) {
                    key = line.mid(line.indexOf(':') + 1).trimmed();
                }
            }
            // The answer the WebSocket protocol prescribes: SHA-1 of the key and a fixed text, in
            // Base64. The client refuses the connection if it does not fit its key.
            const QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: " +
                        accept + "\r\n\r\n");
            handshakeDone = true;
            // From here on Qt takes at most one byte off the kernel's buffer.
            peer->setReadBufferSize(1);
            return;
        }
        // While stalled, the byte in the buffer is left unread, so Qt fetches no more and the
        // kernel's buffer fills up.
        if (!reading) {
            return;
        }
        pending += peer->readAll();
        unpackFrames();
    }

    // Takes complete frames off the front of pending until too little is left for one. The rest
    // stays there and is continued by the next read.
    void unpackFrames()
    {
        for (;;) {
            if (pending.size() < 2) {
                return;
            }
            // Unsigned, since a plain char may be negative from 0x80 on and would spoil the length
            // computed from it.
            const auto byte = [this](int i) { return static_cast<unsigned char>(pending.at(i)); };
            const int opcode = byte(0) & 0x0f;
            quint64 length = byte(1) & 0x7f;
            int at = 2;
            // Lengths up to 125 stand in the second byte itself. The value 126 says that the next
            // two bytes hold the length, 127 that the next eight do, highest byte first: the bytes
            // 1 and 0 give 256.
            if (length == 126) {
                if (pending.size() < 4) {
                    return;
                }
                length = (quint64(byte(2)) << 8) | byte(3);
                at = 4;
            } else if (length == 127) {
                if (pending.size() < 10) {
                    return;
                }
                length = 0;
                for (int i = 0; i < 8; ++i) {
                    length = (length << 8) | byte(2 + i);
                }
                at = 10;
            }
            const bool masked = (byte(1) & 0x80) != 0;
            const int maskAt = at;
            // A masked frame has four mask bytes between the length and the payload. With an
            // eight-byte length the mask is at 10 and the payload starts at 14.
            at += masked ? 4 : 0;
            if (static_cast<quint64>(pending.size()) < at + length) {
                return;
            }
            QByteArray payload = pending.mid(at, static_cast<int>(length));
            if (masked) {
                for (int i = 0; i < payload.size(); ++i) {
                    // Each payload byte is combined with one of the four mask bytes in turn. These
                    // are read from pending, so the frame may be removed only after this loop.
                    payload[i] = static_cast<char>(payload.at(i) ^ pending.at(maskAt + i % 4));
                }
            }
            pending.remove(0, at + static_cast<int>(length));
            // Opcode 1 is a text frame. Others, such as pings or a close, are taken off the buffer
            // and otherwise ignored.
            if (opcode == 1) {
                messages.append(QString::fromUtf8(payload));
            }
        }
    }

    QTcpServer server;
    // Null until a client connects. The server owns the socket, so it is not deleted here.
    QTcpSocket* peer = nullptr;
    QByteArray request;
    QByteArray pending;
    QStringList messages;
    bool handshakeDone = false;
    bool reading = false;
};

TEST_F(LinkTest, DropsPicturesWhileAStalledControllerHoldsTheQueueButNothingElse)
{
    StalledController stalled;
    makeClient(stalled.url());
    client->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.upgraded() && client->lastMsgTime() == now; }, waitMs));

    // Far more than the kernel's buffers hold, each picture larger than the bound.
    const int sent = 80;
    // One picture has 256 KiB of filler, so 80 of them come to 20 MiB.
    const QString filler(256 * 1024, QLatin1Char('A'));
    for (int i = 0; i < sent; ++i) {
        client->sendPicture(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("imageBase64Str")},
            {QStringLiteral("data"), QStringLiteral("pic%1:").arg(i, 3, 10, QLatin1Char('0')) + filler}});
        // Runs the event loop so that the client can write what the socket still takes. The clock
        // stands still meanwhile, so the silent controller does not get the link reopened.
        QTest::qWait(5);
    }
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("devicesList")}});

    stalled.resume();
    const auto hasDevicesList = [&] {
        return std::any_of(stalled.texts().begin(), stalled.texts().end(),
                           [](const QString& t) { return t.contains(QStringLiteral("devicesList")); });
    };
    // This message was sent after the pictures on the same connection, so once it is in, the
    // pictures that were kept have arrived as well and can be counted.
    ASSERT_TRUE(QTest::qWaitFor(hasDevicesList, waitMs));
    int pictures = 0;
    int lastIndex = -1;
    for (const QString& text : stalled.texts()) {
        const int at = text.indexOf(QStringLiteral("pic"));
        if (at >= 0) {
            ++pictures;
            // The index was written with three digits, "pic007:" for 7, so the three characters
            // after "pic" are the whole number.
            const int index = text.mid(at + 3, 3).toInt();
            EXPECT_GT(index, lastIndex) << "pictures keep their order";
            lastIndex = index;
        }
    }
    // The first picture finds an empty queue and must get through; dropping them all would be
    // wrong too. Fewer than 40 of the 80 may arrive in total.
    EXPECT_GE(pictures, 1);
    EXPECT_LT(pictures, sent / 2) << "the queue grew with the pictures";

    // Once the controller has caught up, pictures flow again.
    client->sendPicture(QJsonObject{{QStringLiteral("type"), QStringLiteral("imageBase64Str")},
                                    {QStringLiteral("data"), QStringLiteral("fresh")}});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !stalled.texts().isEmpty() && stalled.texts().last().contains(QStringLiteral("fresh"));
        },
        waitMs));
}

} // namespace
