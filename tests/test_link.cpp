#include "common/log.h"
#include "fieldReader.h"
#include "msgInfo.h"
#include "reports.h"
#include "webSocketclient.h"

#include <kuvos/system.h>
#include "memory/memorySystem.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

const int waitMs = 10000;
// Long enough for a reopened connection to complete its handshake before the next tick, also
// on a slow machine under the sanitizers.
const int tickMs = 400;

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// The OS for the whole run: files in a temporary Documents folder whose kuv.ini lets
// information lines through, and process ends recorded instead of carried out.
class LinkEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override
    {
        documents = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(documents->isValid());
        const QString logFolder = documents->filePath(QStringLiteral("KUVLog"));
        ASSERT_TRUE(QDir().mkpath(logFolder));
        QFile ini(logFolder + QStringLiteral("/kuv.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Log]\nLevel=2\n");
        ini.close();
        system = std::make_unique<kuvos::MemorySystem>(documents->path().toStdString());
        kuvos::setSystem(system.get());
        theLog = std::make_shared<CLog>();
        writer = std::thread([log = theLog] { log->run(); });
    }
    void TearDown() override
    {
        theLog->stop();
        writer.join();
        theLog.reset();
        kuvos::setSystem(nullptr);
    }

    kuvos::MemorySystem& os() { return *system; }

    // Everything the log has written so far.
    std::string logText() const
    {
        std::string text;
        QDir folder(documents->filePath(QStringLiteral("KUVLog")));
        for (const QFileInfo& file :
             folder.entryInfoList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile log(file.filePath());
            if (log.open(QIODevice::ReadOnly)) {
                text += log.readAll().toStdString();
            }
        }
        return text;
    }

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
    bool logged(const std::string& part) const { return countLogged(part) > 0; }

private:
    std::unique_ptr<QTemporaryDir> documents;
    std::unique_ptr<kuvos::MemorySystem> system;
    std::thread writer;
};

LinkEnvironment* const environment =
    static_cast<LinkEnvironment*>(::testing::AddGlobalTestEnvironment(new LinkEnvironment));

// ---------------------------------------------------------------------------------------------
// Field reading

struct FieldCase
{
    const char* name;
    std::optional<QJsonValue> value; // no value: the member is missing
    QString text;
    int toInt;
    unsigned toUnsigned;
    bool toBool;
    QString strictText;
};

void PrintTo(const FieldCase& c, std::ostream* out)
{
    *out << c.name;
}

class FieldReaderTest : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(FieldReaderTest, readsEveryKindLeniently)
{
    const FieldCase& c = GetParam();
    QJsonObject data{{QStringLiteral("other"), QStringLiteral("x")}};
    if (c.value) {
        data.insert(QStringLiteral("f"), *c.value);
    }
    const FieldReader reader(data);
    EXPECT_EQ(reader.text(QStringLiteral("f")), c.text);
    EXPECT_EQ(reader.toInt(QStringLiteral("f")), c.toInt);
    EXPECT_EQ(reader.toUnsigned(QStringLiteral("f")), c.toUnsigned);
    EXPECT_EQ(reader.toBool(QStringLiteral("f")), c.toBool);
    EXPECT_EQ(reader.strictText(QStringLiteral("f")), c.strictText);
}

const QString noText;

INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldReaderTest,
    ::testing::Values(
        FieldCase{"missing", std::nullopt, noText, 0, 0, false, noText},
        FieldCase{"null", QJsonValue(QJsonValue::Null), noText, 0, 0, false, noText},
        FieldCase{"numericText", QJsonValue(QStringLiteral("12")), QStringLiteral("12"), 12, 12, true,
                  QStringLiteral("12")},
        FieldCase{"negativeText", QJsonValue(QStringLiteral("-3")), QStringLiteral("-3"), -3, 0, true,
                  QStringLiteral("-3")},
        FieldCase{"mixedText", QJsonValue(QStringLiteral("12ab")), QStringLiteral("12ab"), 0, 0, true,
                  QStringLiteral("12ab")},
        FieldCase{"emptyText", QJsonValue(QString()), noText, 0, 0, false, noText},
        FieldCase{"falseText", QJsonValue(QStringLiteral("false")), QStringLiteral("false"), 0, 0, false,
                  QStringLiteral("false")},
        FieldCase{"falseCapitals", QJsonValue(QStringLiteral("FALSE")), QStringLiteral("FALSE"), 0, 0, false,
                  QStringLiteral("FALSE")},
        FieldCase{"zeroText", QJsonValue(QStringLiteral("0")), QStringLiteral("0"), 0, 0, false,
                  QStringLiteral("0")},
        FieldCase{"noText", QJsonValue(QStringLiteral("no")), QStringLiteral("no"), 0, 0, true,
                  QStringLiteral("no")},
        FieldCase{"chineseText", QJsonValue(QStringLiteral("会议")), QStringLiteral("会议"), 0, 0, true,
                  QStringLiteral("会议")},
        FieldCase{"integer", QJsonValue(5), QStringLiteral("5"), 5, 5, true, noText},
        FieldCase{"zero", QJsonValue(0), QStringLiteral("0"), 0, 0, false, noText},
        FieldCase{"fraction", QJsonValue(3.7), QStringLiteral("3.7"), 4, 4, true, noText},
        FieldCase{"smallFraction", QJsonValue(0.3), QStringLiteral("0.3"), 0, 0, true, noText},
        FieldCase{"negative", QJsonValue(-1), QStringLiteral("-1"), -1, 0, true, noText},
        FieldCase{"beyondInt", QJsonValue(3e9), QStringLiteral("3000000000"), 0, 3000000000u, true, noText},
        FieldCase{"huge", QJsonValue(1e300), QStringLiteral("1e+300"), 0, 0, true, noText},
        FieldCase{"true", QJsonValue(true), QStringLiteral("true"), 1, 1, true, noText},
        FieldCase{"false", QJsonValue(false), QStringLiteral("false"), 0, 0, false, noText},
        FieldCase{"array", QJsonValue(QJsonArray{1, 2}), noText, 0, 0, false, noText},
        FieldCase{"object", QJsonValue(QJsonObject{{QStringLiteral("a"), 1}}), noText, 0, 0, false, noText}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(FieldReaderObject, takesOnlyObjects)
{
    const QJsonObject data = objectOf(R"({"settingInfo": {"cameraId": "c1"}, "list": [{"cameraId": "c1"}],
                                          "text": "{\"cameraId\": \"c1\"}", "nothing": null, "number": 1,
                                          "flag": true})");
    const FieldReader reader(data);
    EXPECT_EQ(reader.object(QStringLiteral("settingInfo")), objectOf(R"({"cameraId": "c1"})"));
    for (const char* key : {"list", "text", "nothing", "number", "flag", "missing"}) {
        EXPECT_TRUE(reader.object(QString::fromLatin1(key)).isEmpty()) << key;
    }
}

// ---------------------------------------------------------------------------------------------
// Message parsing

struct ParseCase
{
    const char* name;
    const char* text;
    int result;
    QString type;
    const char* data;     // expected "data" object
    const char* dataList; // expected "data" array
};

void PrintTo(const ParseCase& c, std::ostream* out)
{
    *out << c.name;
}

class MsgInfoParseTest : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(MsgInfoParseTest, fillsTypeAndPayload)
{
    const ParseCase& c = GetParam();
    MsgInfo msg;
    EXPECT_EQ(msg.parse(QString::fromUtf8(c.text)), c.result);
    EXPECT_EQ(msg.type, c.type);
    EXPECT_EQ(msg.data, QJsonDocument::fromJson(c.data).object());
    EXPECT_EQ(msg.dataList, QJsonDocument::fromJson(c.dataList).array());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MsgInfoParseTest,
    ::testing::Values(
        ParseCase{"command", R"({"type": "joinMeeting", "data": {"meetingNum": "123"}, "extra": 1})", 0,
                  QStringLiteral("joinMeeting"), R"({"meetingNum": "123"})", "[]"},
        ParseCase{"listCommand", R"({"type": "showUsers", "data": [{"phone": "1"}]})", 0,
                  QStringLiteral("showUsers"), "{}", R"([{"phone": "1"}])"},
        ParseCase{"popUsersList", R"({"type": "setPopUsers", "data": ["a", "b"]})", 0,
                  QStringLiteral("setPopUsers"), "{}", R"(["a", "b"])"},
        ParseCase{"listCommandWithObject", R"({"type": "showUsers", "data": {"phone": "1"}})", 0,
                  QStringLiteral("showUsers"), "{}", "[]"},
        ParseCase{"commandWithArray", R"({"type": "joinMeeting", "data": [1, 2]})", 0,
                  QStringLiteral("joinMeeting"), "{}", "[]"},
        ParseCase{"commandWithText", R"({"type": "joinMeeting", "data": "x"})", 0,
                  QStringLiteral("joinMeeting"), "{}", "[]"},
        ParseCase{"numericType", R"({"type": 5, "data": {"a": 1}})", 0, QStringLiteral("5"), R"({"a": 1})",
                  "[]"},
        ParseCase{"missingType", R"({"data": {"a": 1}})", 0, QString(), R"({"a": 1})", "[]"},
        ParseCase{"missingData", R"({"type": "hello"})", 0, QStringLiteral("hello"), "{}", "[]"},
        ParseCase{"topLevelArray", R"([{"type": "joinMeeting"}])", 0, QString(), "{}", "[]"},
        ParseCase{"chinese", R"({"type": "leaveMeeting", "data": {"leaveType": "结束"}})", 0,
                  QStringLiteral("leaveMeeting"), R"({"leaveType": "结束"})", "[]"},
        ParseCase{"notJson", "hello there", -1, QString(), "{}", "[]"},
        ParseCase{"emptyText", "", -1, QString(), "{}", "[]"},
        ParseCase{"topLevelScalar", "\"quitKuv\"", -1, QString(), "{}", "[]"},
        ParseCase{"trailingGarbage", R"({"type": "quitKuv"} x)", -1, QString(), "{}", "[]"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(MsgInfoParse, leavesTheValueAsItWasOnText)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "joinMeeting", "data": {"a": 1}})")), 0);
    EXPECT_EQ(msg.parse(QStringLiteral("{not json")), -1);
    EXPECT_EQ(msg.type, QStringLiteral("joinMeeting"));
    EXPECT_EQ(msg.data, objectOf(R"({"a": 1})"));
}

TEST(MsgInfoParse, replacesThePayloadOfAnEarlierMessage)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "showUsers", "data": [1]})")), 0);
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "joinMeeting", "data": {"a": 1}})")), 0);
    EXPECT_TRUE(msg.dataList.isEmpty());
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "setPopUsers", "data": [2]})")), 0);
    EXPECT_TRUE(msg.data.isEmpty());
    EXPECT_EQ(msg.dataList, QJsonArray{2});
}

// ---------------------------------------------------------------------------------------------
// The reports' wire form: the one place where the agent's spellings are checked letter by
// letter; every other test builds its expectations through the same builders.

struct ReportCase
{
    const char* name;
    QJsonObject built;
    const char* wire;
};

void PrintTo(const ReportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReportTest : public ::testing::TestWithParam<ReportCase>
{
};

TEST_P(ReportTest, buildsExactlyTheseMembers)
{
    EXPECT_EQ(GetParam().built, objectOf(GetParam().wire));
}

INSTANTIATE_TEST_SUITE_P(
    Builders, ReportTest,
    ::testing::Values(
        ReportCase{"hello", report::hello(), R"({"type": "hello"})"},
        ReportCase{"statusCb", report::statusCb(QStringLiteral("joinSdk"), 7, 1),
                   R"({"type": "statusCb", "status": "joinSdk", "code": 7, "result": 1})"},
        ReportCase{
            "errInfo",
            report::errInfo(-1, QStringLiteral("获取设备检测服务失败"), QStringLiteral("GetSettingService")),
            R"({"type": "errInfo", "errCode": -1, "errMsg": "获取设备检测服务失败", "errFunction": "GetSettingService"})"},
        ReportCase{"startRecordIsSuc", report::startRecordIsSuc(false),
                   R"({"type": "startRecordIsSuc", "isSuc": false})"},
        ReportCase{"mediaStatus", report::mediaStatus(1, 0),
                   R"({"type": "mediaStatus", "audio": 1, "video": 0})"},
        ReportCase{"showUser", report::showUser(QStringLiteral("13800000000"), 2, true),
                   R"({"type": "showUser", "phone": "13800000000", "index": 2, "show": true})"},
        ReportCase{"showUsers",
                   report::showUsers(QJsonArray{report::userEntry(QStringLiteral("13800000000"), 0, true)}),
                   R"({"type": "showUsers", "data": [{"phone": "13800000000", "index": 0, "show": true}]})"},
        ReportCase{"popUsers",
                   report::popUsers(QJsonArray{report::userEntry(QStringLiteral("a"), -1, false),
                                               report::removedUserEntry(QStringLiteral("b"))}),
                   R"({"type": "popUsers", "data": [{"phone": "a", "index": -1, "show": false},
                                                    {"phone": "b", "show": false}]})"},
        ReportCase{
            "showShareDlg", report::showShareDlg(true, QStringLiteral("13800000000")),
            R"({"type": "showShareDlg", "name": "ShareDialog", "show": true, "phone": "13800000000"})"},
        ReportCase{
            "devicesList",
            report::devicesList(
                QJsonArray{report::deviceEntry(0, QStringLiteral("cam-id"), QStringLiteral("Cam"))},
                QJsonArray{},
                QJsonArray{report::deviceEntry(2, QStringLiteral("m"), QStringLiteral("麦克风"))}),
            R"({"type": "devicesList", "cameras": [{"index": 0, "deviceName": "Cam", "deviceId": "cam-id"}],
                       "speakers": [], "microphones": [{"index": 2, "deviceName": "麦克风", "deviceId": "m"}],
                       "speakerVol": 100, "microVol": 200})"},
        ReportCase{"imageBase64Str", report::imageBase64Str(QStringLiteral("iVBORw0KGgo=")),
                   R"({"type": "imageBase64Str", "data": "iVBORw0KGgo="})"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What reaches the log of a received text

struct MaskCase
{
    const char* name;
    const char* text;
    const char* logged; // null: logged exactly as received
};

void PrintTo(const MaskCase& c, std::ostream* out)
{
    *out << c.name;
}

class LoggableTextTest : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(LoggableTextTest, masksTheTokenAndKeepsTheRest)
{
    const MaskCase& c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QString logged = WebSocketClient::loggableText(text);
    EXPECT_EQ(logged, c.logged ? QString::fromUtf8(c.logged) : text);
    EXPECT_FALSE(logged.contains(QStringLiteral("SECRET")));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LoggableTextTest,
    ::testing::Values(
        MaskCase{
            "login",
            R"({"type": "initAndLogin", "data": {"token": "SECRET-1", "isCustom": true, "wndName": "课堂"}})",
            R"({"data":{"isCustom":true,"token":"***","wndName":"课堂"},"type":"initAndLogin"})"},
        MaskCase{"duplicateToken",
                 R"({"type": "initAndLogin", "data": {"token": "SECRET-1", "token": "SECRET-2"}})",
                 R"({"data":{"token":"***"},"type":"initAndLogin"})"},
        MaskCase{"escapedKey", R"({"type": "initAndLogin", "data": {"tok\u0065n": "SECRET-1"}})",
                 R"({"data":{"token":"***"},"type":"initAndLogin"})"},
        MaskCase{"tokenObject", R"({"type": "initAndLogin", "data": {"token": {"v": "SECRET-1"}}})",
                 R"({"data":{"token":"***"},"type":"initAndLogin"})"},
        MaskCase{"nestedInArray", R"([{"data": [{"Token": "SECRET-1"}]}])",
                 R"([{"data":[{"Token":"***"}]}])"},
        MaskCase{"otherCommand", R"({"type":  "joinMeeting", "data": {"meetingNum": "123"}})", nullptr},
        MaskCase{"loginWithoutToken", R"({"type": "initAndLogin", "data": {"wndName": "w"}})", nullptr},
        MaskCase{"plainText", "not json at all", nullptr},
        MaskCase{"brokenLogin", R"({"type": "initAndLogin", "data": {"token": "SECRET-1"}} trailing)",
                 "<withheld: 64 characters of text that is not JSON>"},
        MaskCase{"brokenEscapedLogin", R"({"data": {"t\u006fken": "SECRET-1"})",
                 "<withheld: 35 characters of text that is not JSON>"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(ControllerUrl, isTheFixedLoopbackAddress)
{
    EXPECT_EQ(WebSocketClient::controllerUrl(), QUrl(QStringLiteral("ws://127.0.0.1:3008")));
}

// ---------------------------------------------------------------------------------------------
// The link against an in-process controller

// The controller's side: a WebSocket server on a free loopback port that records connections
// and the texts received on each.
class FakeController final
{
public:
    FakeController() : server(QStringLiteral("controller"), QWebSocketServer::NonSecureMode)
    {
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            while (QWebSocket* peer = server.nextPendingConnection()) {
                // The server does not own what it hands out.
                peer->setParent(&server);
                const std::size_t index = peers.size();
                peers.push_back(peer);
                received.emplace_back();
                QObject::connect(peer, &QWebSocket::textMessageReceived,
                                 [this, index](const QString& text) { received[index].append(text); });
                QObject::connect(peer, &QWebSocket::disconnected, [this] { ++disconnects; });
            }
        });
    }

    bool listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    void stop() { server.close(); }
    quint16 port() const { return server.serverPort(); }
    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port())); }

    int connections() const { return static_cast<int>(peers.size()); }
    QWebSocket* peer(int index) const { return peers.at(static_cast<std::size_t>(index)); }
    const QStringList& texts(int index) const { return received.at(static_cast<std::size_t>(index)); }
    int count(int index, const QString& text) const { return texts(index).count(text); }
    int disconnections() const { return disconnects; }

private:
    std::vector<QWebSocket*> peers;
    std::vector<QStringList> received;
    int disconnects = 0;
    // Last, so that it goes first: its connections still find the records while it closes them.
    QWebSocketServer server;
};

// Counts the heartbeat ticks delivered to the client.
class TickCounter final : public QObject
{
public:
    int ticks = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Timer) {
            ++ticks;
        }
        return QObject::eventFilter(watched, event);
    }
};

const QString helloWire = QStringLiteral("{\n    \"type\": \"hello\"\n}\n");

class LinkTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(controller.listen()); }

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
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return controller.connections() == 1 && client->lastMsgTime() == now; }, waitMs));
    }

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
        ++now;
        controller.peer(0)->sendTextMessage(text);
        ASSERT_TRUE(QTest::qWaitFor([this] { return client->lastMsgTime() == now; }, waitMs))
            << text.toStdString();
    }

    qint64 now = 1000;
    FakeController controller;
    TickCounter tickCounter;
    std::vector<MsgInfo> emitted;
    std::unique_ptr<WebSocketClient> client;
};

TEST_F(LinkTest, neverConnectedStaysIdleWhenTheControllerStartsLater)
{
    const quint16 port = controller.port();
    const QUrl url = controller.url();
    controller.stop();
    makeClient(url);
    // 0: the connection was refused.
    const int errorsBefore = environment->countLogged("] WebSocket error=0");
    client->open();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket error=0") > errorsBefore; }, waitMs));
    ASSERT_TRUE(controller.listen(port));
    ASSERT_TRUE(waitTicks(10));
    EXPECT_EQ(controller.connections(), 0);
    EXPECT_EQ(client->lastMsgTime(), 0);
}

TEST_F(LinkTest, connectingTakesTheTimeAndIsLogged)
{
    const int before = environment->countLogged("] WebSocket connected");
    connectClient();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return environment->countLogged("] WebSocket connected") > before; }, waitMs));
}

struct SilenceCase
{
    const char* name;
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

TEST_P(HeartbeatTest, sendsHelloWhileAliveAndReopensWhenSilent)
{
    const SilenceCase& c = GetParam();
    connectClient();
    const qint64 connectedAt = now;
    now = connectedAt + c.secondsSinceLastMessage;
    const int hellosBefore = controller.count(0, helloWire);
    if (c.reopens) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connections() >= 2; }, waitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->lastMsgTime() == now; }, waitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.disconnections() >= 1; }, waitMs));
        // The reopened link is alive again and beats on the new connection.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.count(1, helloWire) >= 1; }, waitMs));
    } else {
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return controller.count(0, helloWire) >= hellosBefore + 3; }, waitMs));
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

TEST_F(LinkTest, aMessageFromTheControllerKeepsTheLinkAlive)
{
    connectClient();
    now += 5;
    controller.peer(0)->sendTextMessage(QStringLiteral("{\"type\": \"hello\"}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->lastMsgTime() == now; }, waitMs));
    // 15 s after connecting but only 10 s after the message: still alive.
    now += 10;
    const int hellosBefore = controller.count(0, helloWire);
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.count(0, helloWire) >= hellosBefore + 3; }, waitMs));
    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(controller.connections(), 1);
}

TEST_F(LinkTest, keepsRetryingWhileTheControllerIsAway)
{
    connectClient();
    const quint16 port = controller.port();
    const int disconnectsBefore = environment->countLogged("] WebSocket disconnected");
    controller.stop();
    controller.peer(0)->close();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket disconnected") > disconnectsBefore; }, waitMs));
    now += 30;
    const int errorsBefore = environment->countLogged("] WebSocket error=0");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return environment->countLogged("] WebSocket error=0") >= errorsBefore + 2; }, waitMs));
    ASSERT_TRUE(controller.listen(port));
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller.connections() == 2; }, waitMs));
}

TEST_F(LinkTest, writesTheIndentedFormWithSortedKeys)
{
    connectClient();
    client->sendHello();
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("statusCb")},
                                {QStringLiteral("status"), QStringLiteral("joinSdk")},
                                {QStringLiteral("code"), 7},
                                {QStringLiteral("errMsg"), QStringLiteral("获取设备检测服务失败")}});
    const QString status = QStringLiteral("{\n    \"code\": 7,\n    \"errMsg\": \"获取设备检测服务失败\",\n"
                                          "    \"status\": \"joinSdk\",\n    \"type\": \"statusCb\"\n}\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.count(0, status) == 1; }, waitMs));
    EXPECT_GE(controller.count(0, helloWire), 1);
}

struct ReceiveCase
{
    const char* name;
    const char* text;
    bool emitted;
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

TEST_P(ReceiveTest, everyMessageCountsAndOnlyCommandsAreEmitted)
{
    const ReceiveCase& c = GetParam();
    connectClient();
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

INSTANTIATE_TEST_SUITE_P(
    Types, ReceiveTest,
    ::testing::Values(
        ReceiveCase{"hello", R"({"type": "hello"})", false, QString(), false},
        ReceiveCase{"quit", R"({"type": "quitKuv", "data": {}})", false, QString(), true},
        ReceiveCase{"command", R"({"type": "joinMeeting", "data": {"meetingNum": "1"}})", true,
                    QStringLiteral("joinMeeting"), false},
        ReceiveCase{"unknownType", R"({"type": "fooBar"})", true, QStringLiteral("fooBar"), false},
        ReceiveCase{"otherCase", R"({"type": "QuitKuv"})", true, QStringLiteral("QuitKuv"), false},
        ReceiveCase{"numericType", R"({"type": 5})", true, QStringLiteral("5"), false},
        ReceiveCase{"noType", R"({"data": {}})", true, QString(), false},
        ReceiveCase{"topLevelArray", R"([1, 2])", true, QString(), false},
        ReceiveCase{"notJson", "not json", true, QString(), false}),
    [](const ::testing::TestParamInfo<ReceiveCase>& info) { return std::string(info.param.name); });

TEST_F(LinkTest, emitsTheWholeMessage)
{
    connectClient();
    deliver(QStringLiteral(R"({"type": "showUsers", "data": [{"phone": "13800000000"}]})"));
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0].dataList, QJsonDocument::fromJson(R"([{"phone": "13800000000"}])").array());
    EXPECT_TRUE(emitted[0].data.isEmpty());
}

TEST_F(LinkTest, logsReceivedTextsWithoutTheToken)
{
    connectClient();
    const std::string maskedLine = "[INFO][webSocketclient.cpp(";
    const std::string maskedText =
        ")] recvMsg: {\"data\":{\"isCustom\":true,\"token\":\"***\",\"wndName\":\"课堂窗口\"},"
        "\"type\":\"initAndLogin\"}";
    const int maskedBefore = environment->countLogged(maskedText);
    const int withheldBefore = environment->countLogged("] recvMsg: <withheld: ");
    deliver(QStringLiteral(
        R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c", "isCustom": true, "wndName": "课堂窗口"}})"));
    deliver(QStringLiteral(R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c"}} garbage)"));
    deliver(QStringLiteral(R"({"type": "moveOrResizeWnd", "data": {}})"));
    deliver(QStringLiteral(R"({"type": "closeSetting", "data": {}})"));
    ASSERT_TRUE(QTest::qWaitFor([] { return environment->logged("] recvMsg: {\"type\": \"closeSetting\""); },
                                waitMs));
    EXPECT_EQ(environment->countLogged(maskedText), maskedBefore + 1);
    const std::string log = environment->logText();
    const std::size_t at = log.find(maskedText);
    ASSERT_NE(at, std::string::npos);
    const std::size_t lineStart = log.rfind('\n', at) + 1;
    EXPECT_EQ(log.substr(lineStart + 19, maskedLine.size()), maskedLine) << "a time stamp and the source";
    EXPECT_EQ(environment->countLogged("] recvMsg: <withheld: "), withheldBefore + 1);
    EXPECT_FALSE(environment->logged("tk-7f3a9c"));
    EXPECT_FALSE(environment->logged("moveOrResizeWnd"));
    EXPECT_EQ(emitted.size(), 4u);
}

TEST_F(LinkTest, logsSentMessagesExceptPreviewImages)
{
    connectClient();
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("imageBase64Str")},
                                {QStringLiteral("imageBase64Str"), QStringLiteral("iVBORw0KGgo=")}});
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("popUsers")}});
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return environment->logged("] sendMsg: {\n    \"type\": \"popUsers\""); }, waitMs));
    EXPECT_FALSE(environment->logged("iVBORw0KGgo="));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return controller.texts(0).size() >= 2 &&
                   controller.texts(0).at(0).contains(QStringLiteral("iVBORw0KGgo="));
        },
        waitMs));
}

TEST_F(LinkTest, dropsTheLinkOnAnOversizedMessage)
{
    connectClient(1024);
    deliver(QStringLiteral(R"({"type": "setVolume", "data": {"pad": "%1"}})")
                .arg(QString(900, QLatin1Char('x'))));
    ASSERT_EQ(emitted.size(), 1u);
    controller.peer(0)->sendTextMessage(QStringLiteral(R"({"type": "setVolume", "data": {"pad": "%1"}})")
                                            .arg(QString(2000, QLatin1Char('x'))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.disconnections() == 1; }, waitMs));
    EXPECT_EQ(emitted.size(), 1u);
    EXPECT_EQ(controller.peer(0)->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

} // namespace
