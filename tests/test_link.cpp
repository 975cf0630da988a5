#include "common/log.h"
#include "commands.h"
#include "fieldReader.h"
#include "msgInfo.h"
#include "uniqueKeys.h"
#include "reports.h"
#include "tokenMask.h"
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
        installed.emplace(*system);
        theLog = std::make_shared<CLog>();
        writer = std::thread([log = theLog] { log->run(); });
    }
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
    std::optional<ScopedBackEnd<kuvos::System>> installed;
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
                  command::type::joinMeeting, R"({"meetingNum": "123"})", "[]"},
        ParseCase{"listCommand", R"({"type": "showUsers", "data": [{"phone": "1"}]})", 0,
                  command::type::showUsers, "{}", R"([{"phone": "1"}])"},
        ParseCase{"popUsersList", R"({"type": "setPopUsers", "data": ["a", "b"]})", 0,
                  command::type::setPopUsers, "{}", R"(["a", "b"])"},
        ParseCase{"listCommandWithObject", R"({"type": "showUsers", "data": {"phone": "1"}})", 0,
                  command::type::showUsers, "{}", "[]"},
        ParseCase{"commandWithArray", R"({"type": "joinMeeting", "data": [1, 2]})", 0,
                  command::type::joinMeeting, "{}", "[]"},
        ParseCase{"commandWithText", R"({"type": "joinMeeting", "data": "x"})", 0, command::type::joinMeeting,
                  "{}", "[]"},
        ParseCase{"numericType", R"({"type": 5, "data": {"a": 1}})", 0, QStringLiteral("5"), R"({"a": 1})",
                  "[]"},
        ParseCase{"missingType", R"({"data": {"a": 1}})", 0, QString(), R"({"a": 1})", "[]"},
        ParseCase{"missingData", R"({"type": "hello"})", 0, QStringLiteral("hello"), "{}", "[]"},
        ParseCase{"topLevelArray", R"([{"type": "joinMeeting"}])", 0, QString(), "{}", "[]"},
        ParseCase{"chinese", R"({"type": "leaveMeeting", "data": {"leaveType": "结束"}})", 0,
                  command::type::leaveMeeting, R"({"leaveType": "结束"})", "[]"},
        ParseCase{"notJson", "hello there", -1, QString(), "{}", "[]"},
        ParseCase{"emptyText", "", -1, QString(), "{}", "[]"},
        ParseCase{"topLevelScalar", "\"quitKuv\"", -1, QString(), "{}", "[]"},
        ParseCase{"trailingGarbage", R"({"type": "quitKuv"} x)", -1, QString(), "{}", "[]"}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct RepeatCase
{
    const char* name;
    const char* text;
    const char* kept; // the text the parser is given
};

class RepeatedKeysTest : public ::testing::TestWithParam<RepeatCase>
{
};

// The parser is given each key of an object once: the last of repeated keys, which is what it
// keeps of the text as received.
TEST_P(RepeatedKeysTest, earlierMembersOfARepeatedKeyAreLeftOut)
{
    const RepeatCase& c = GetParam();
    EXPECT_EQ(withoutRepeatedKeys(QByteArray(c.text)), QByteArray(c.kept));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RepeatedKeysTest,
    ::testing::Values(
        RepeatCase{"noRepeat", R"({"type": "a", "data": {"x": [1, {"y": 2}]}})",
                   R"({"type": "a", "data": {"x": [1, {"y": 2}]}})"},
        RepeatCase{"repeatedData",
                   R"({"type":"x","data":{"token":"T","wndName":""},"data":{"isCustom":true}})",
                   R"({"type":"x","data":{"isCustom":true}})"},
        RepeatCase{"threeTimes", R"({"a":[1],"a":{"b":2},"a":3})", R"({"a":3})"},
        RepeatCase{"repeatInsideALeftOutMember", R"({"d":{"x":{},"x":[]},"d":1})", R"({"d":1})"},
        RepeatCase{"nestedRepeat", R"({"d":{"x":{"y":1},"x":{"y":2}}})", R"({"d":{"x":{"y":2}}})"},
        RepeatCase{"escapedKey", R"({"data":{"a":1},"d\u0061ta":{"b":2}})", R"({"d\u0061ta":{"b":2}})"},
        RepeatCase{"bracesInStrings", R"({"s":"{\"s\":1},","s":"}"})", R"({"s":"}"})"},
        RepeatCase{"sameKeyInOtherObjects", R"([{"a":{}},{"a":{}}])", R"([{"a":{}},{"a":{}}])"},
        RepeatCase{"spaces", "{ \"a\" : {} ,\n \"a\" : 2 }", "{ \"a\" : 2 }"},
        RepeatCase{"keyTextsAsValues", R"({"a":["a","a"],"b":"a"})", R"({"a":["a","a"],"b":"a"})"},
        RepeatCase{"notJson", R"({"a":{},"a":)", R"({"a":{},"a":)"},
        RepeatCase{
            "manyMembers",
            R"({"k0":0,"k1":1,"k2":2,"k3":3,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,)"
            R"("k11":11,"k12":12,"k13":13,"k14":14,"k3":[3],"k15":15,"k16":16,"k17":17,"k3":{},"k17":7})",
            R"({"k0":0,"k1":1,"k2":2,"k4":4,"k5":5,"k6":6,"k7":7,"k8":8,"k9":9,"k10":10,)"
            R"("k11":11,"k12":12,"k13":13,"k14":14,"k15":15,"k16":16,"k3":{},"k17":7})"},
        RepeatCase{"escapedKeyAmongMany",
                   R"({"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,)"
                   R"("m":13,"n":14,"o":15,"p":16,"q":17,"\u0061":{}})",
                   R"({"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8,"i":9,"j":10,"k":11,"l":12,)"
                   R"("m":13,"n":14,"o":15,"p":16,"q":17,"\u0061":{}})"}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

TEST(MsgInfoParse, aRepeatedDataKeepsTheLastAsTheParserDoes)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(
                  R"({"type":"initAndLogin","data":{"token":"T","wndName":""},"data":{"isCustom":true}})")),
              0);
    EXPECT_EQ(msg.type, command::type::initAndLogin);
    EXPECT_EQ(msg.data, (QJsonObject{{command::field::isCustom, true}}));
}

TEST(MsgInfoParse, leavesTheValueAsItWasOnText)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "joinMeeting", "data": {"a": 1}})")), 0);
    EXPECT_EQ(msg.parse(QStringLiteral("{not json")), -1);
    EXPECT_EQ(msg.type, command::type::joinMeeting);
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

class MaskedTokensTest : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(MaskedTokensTest, masksEveryTokenAndKeepsTheRestAsReceived)
{
    const MaskCase& c = GetParam();
    const QByteArray text(c.text);
    const QByteArray logged = maskedTokens(text);
    EXPECT_EQ(logged.toStdString(), c.logged ? std::string(c.logged) : text.toStdString());
    EXPECT_FALSE(logged.contains("SECRET"));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MaskedTokensTest,
    ::testing::Values(
        MaskCase{
            "login",
            R"({"type": "initAndLogin", "data": {"token": "SECRET-1", "isCustom": true, "wndName": "课堂"}})",
            R"({"type": "initAndLogin", "data": {"token": "***", "isCustom": true, "wndName": "课堂"}})"},
        MaskCase{"duplicateToken",
                 R"({"type": "initAndLogin", "data": {"token": "SECRET-1", "token": "SECRET-2"}})",
                 R"({"type": "initAndLogin", "data": {"token": "***", "token": "***"}})"},
        // The JSON library keeps the last "data", which holds no token.
        MaskCase{
            "duplicateData",
            R"({"type":"initAndLogin","data":{"token":"SECRET-1","wndName":""},"data":{"isCustom":true}})",
            R"({"type":"initAndLogin","data":{"token":"***","wndName":""},"data":{"isCustom":true}})"},
        MaskCase{"anyCase", R"({"TOKEN": "SECRET-1", "ToKeN": "SECRET-2"})",
                 R"({"TOKEN": "***", "ToKeN": "***"})"},
        MaskCase{"escapedKey", R"({"type": "initAndLogin", "data": {"tok\u0065n": "SECRET-1"}})",
                 R"({"type": "initAndLogin", "data": {"tok\u0065n": "***"}})"},
        MaskCase{"escapedCapitals", R"({"\u0054\u004F\u004B\u0045\u004E": "SECRET-1"})",
                 R"({"\u0054\u004F\u004B\u0045\u004E": "***"})"},
        MaskCase{"kelvinSign",
                 "{\"to\xE2\x84\xAA"
                 "en\": \"SECRET-1\"}",
                 "{\"to\xE2\x84\xAA"
                 "en\": \"***\"}"},
        MaskCase{"tokenObject", R"({"data": {"token": {"v": "SECRET-1", "token": "SECRET-2"}, "a": 1}})",
                 R"({"data": {"token": "***", "a": 1}})"},
        MaskCase{"tokenArray", R"({"token": [["SECRET-1"], {"x": "SECRET-2"}], "b": [1]})",
                 R"({"token": "***", "b": [1]})"},
        MaskCase{"tokenNumberAndNull", R"({"token":12345,"x":{"token" : null}})",
                 R"({"token":"***","x":{"token" : "***"}})"},
        MaskCase{"nestedInArray", R"([{"data": [{"Token": "SECRET-1"}]}])",
                 R"([{"data": [{"Token": "***"}]}])"},
        MaskCase{"deep", R"({"a":[[[{"b":{"c":[{"token":"SECRET-1"}]}}]]]})",
                 R"({"a":[[[{"b":{"c":[{"token":"***"}]}}]]]})"},
        MaskCase{"quotesInStrings",
                 R"({"note": "say \"token\": \"x\"", "token\"": "kept", "k\\": {"token": "SECRET-1"}})",
                 R"({"note": "say \"token\": \"x\"", "token\"": "kept", "k\\": {"token": "***"}})"},
        MaskCase{"tokenAsValue", R"({"type": "token", "data": ["token", "tokens"], "tokens": "t"})", nullptr},
        MaskCase{"otherCommand", R"({"type":  "joinMeeting", "data": {"meetingNum": "123"}})", nullptr},
        MaskCase{"loginWithoutToken", R"({"type": "initAndLogin", "data": {"wndName": "w"}})", nullptr},
        MaskCase{"plainText", "not json at all", nullptr},
        MaskCase{"brokenLogin", R"({"type": "initAndLogin", "data": {"token": "SECRET-1"}} trailing)",
                 "<withheld: 64 bytes of text that is not JSON>"},
        MaskCase{"unclosed", R"({"data": {"token": "SECRET-1")",
                 "<withheld: 29 bytes of text that is not JSON>"},
        MaskCase{"unquotedKey", R"({token: "SECRET-1"})", "<withheld: 19 bytes of text that is not JSON>"},
        MaskCase{"brokenEscapedLogin", R"({"data": {"t\u006fken": "SECRET-1"})",
                 "<withheld: 35 bytes of text that is not JSON>"},
        MaskCase{"brokenKelvinSign",
                 "[\"to\xE2\x84\xAA"
                 "en\" \"SECRET-1\"]",
                 "<withheld: 22 bytes of text that is not JSON>"},
        MaskCase{"badEscapeInKey", R"({"tok\qen": "SECRET-1"})",
                 "<withheld: 23 bytes of text that is not JSON>"},
        MaskCase{"topLevelScalar", R"("token SECRET-1")", "<withheld: 16 bytes of text that is not JSON>"},
        MaskCase{"missingValue", R"({"token": })", "<withheld: 11 bytes of text that is not JSON>"},
        MaskCase{"trailingComma", R"({"a": 1, "token": "SECRET-1",})",
                 "<withheld: 30 bytes of text that is not JSON>"},
        MaskCase{"brokenWithoutToken", R"({"type": "joinMeeting", "data": )", nullptr}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(MaskedTokens, masksEveryTokenOfAHugeMessage)
{
    // Hundreds of thousands of short members, a token between every thousand of them.
    QByteArray text = R"({"type": "showUsers", "data": [)";
    const int members = 300000;
    for (int i = 0; i < members; ++i) {
        text += i % 1000 == 500 ? R"({"token": "SECRET"},)" : R"("ab",)";
    }
    text += R"("end"]})";
    const QByteArray masked = maskedTokens(text);
    EXPECT_FALSE(masked.contains("SECRET"));
    EXPECT_EQ(masked.count(R"({"token": "***"})"), members / 1000);
    EXPECT_EQ(masked.size(), text.size() - (members / 1000) * 3);
}

TEST(ControllerUrl, isTheFixedLoopbackAddress)
{
    EXPECT_EQ(WebSocketClient::controllerUrl(), QUrl(QStringLiteral("ws://127.0.0.1:3008")));
}

// The status report's wire form is written by hand: byte for byte what the JSON writer makes of
// the report object, for the agent's own status names and for texts the writer would escape.
TEST(StatusCbText, isTheIndentedFormOfTheReport)
{
    const QString statuses[] = {command::type::stopRecord,
                                QStringLiteral("meetingResult"),
                                QString(),
                                QStringLiteral("quote\" and back\\slash"),
                                QStringLiteral("tab\tline\n"),
                                QStringLiteral("\u521d\u59cb\u5316 \u00e9"),
                                QStringLiteral("<script>&'")};
    const int numbers[] = {0, 1, -1, 7, 2147483647, -2147483647 - 1};
    for (const QString& status : statuses) {
        for (const int code : numbers) {
            for (const int result : numbers) {
                EXPECT_EQ(
                    report::statusCbText(status, code, result),
                    QJsonDocument(report::statusCb(status, code, result)).toJson(QJsonDocument::Indented))
                    << status.toStdString() << " " << code << " " << result;
            }
        }
    }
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

// A busy user-interface thread (a slow device, a burst) is the agent's own stall, not the
// controller's silence: what the controller sent meanwhile counts, though the heartbeat came
// due before it was read.
TEST_F(LinkTest, aStallOfTheAgentKeepsAControllerThatSentMeanwhile)
{
    connectClient();
    const int hellosBefore = controller.count(0, helloWire);
    // The agent is busy for longer than the silence limit while the controller answers.
    now += 3 * WebSocketClient::silenceLimitSeconds;
    controller.peer(0)->sendTextMessage(QStringLiteral(R"({"type": "hello"})"));
    controller.peer(0)->flush();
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
                    command::type::joinMeeting, false},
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
        ")] recvMsg: {\"type\": \"initAndLogin\", \"data\": {\"token\": \"***\", \"isCustom\": true, "
        "\"wndName\": \"课堂窗口\"}}";
    const int maskedBefore = environment->countLogged(maskedText);
    const int withheldBefore = environment->countLogged("] recvMsg: <withheld: ");
    deliver(QStringLiteral(
        R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c", "isCustom": true, "wndName": "课堂窗口"}})"));
    deliver(QStringLiteral(R"({"type": "initAndLogin", "data": {"token": "tk-7f3a9c"}} garbage)"));
    // The JSON library keeps the last "data", which holds no token; the text holds it all the same.
    deliver(QStringLiteral(
        R"({"type":"initAndLogin","data":{"token":"tk-7f3a9c","wndName":""},"data":{"isCustom":true}})"));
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
    EXPECT_TRUE(environment->logged(
        "] recvMsg: {\"type\":\"initAndLogin\",\"data\":{\"token\":\"***\",\"wndName\":\"\"},"
        "\"data\":{\"isCustom\":true}}"));
    EXPECT_FALSE(environment->logged("tk-7f3a9c"));
    EXPECT_FALSE(environment->logged("moveOrResizeWnd"));
    EXPECT_EQ(emitted.size(), 5u);
}

TEST_F(LinkTest, logsSentMessagesExceptPreviewImages)
{
    connectClient();
    client->sendPicture(report::imageBase64Str(QStringLiteral("iVBORw0KGgo=")));
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("popUsers")}});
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
            peer->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16 * 1024);
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { onReadyRead(); });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())); }
    bool upgraded() const { return handshakeDone; }
    const QStringList& texts() const { return messages; }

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
            if (!request.contains("\r\n\r\n")) {
                return;
            }
            QByteArray key;
            for (const QByteArray& line : request.split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:")) {
                    key = line.mid(line.indexOf(':') + 1).trimmed();
                }
            }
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
        if (!reading) {
            return;
        }
        pending += peer->readAll();
        unpackFrames();
    }

    void unpackFrames()
    {
        for (;;) {
            if (pending.size() < 2) {
                return;
            }
            const auto byte = [this](int i) { return static_cast<unsigned char>(pending.at(i)); };
            const int opcode = byte(0) & 0x0f;
            quint64 length = byte(1) & 0x7f;
            int at = 2;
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
            at += masked ? 4 : 0;
            if (static_cast<quint64>(pending.size()) < at + length) {
                return;
            }
            QByteArray payload = pending.mid(at, static_cast<int>(length));
            if (masked) {
                for (int i = 0; i < payload.size(); ++i) {
                    payload[i] = static_cast<char>(payload.at(i) ^ pending.at(maskAt + i % 4));
                }
            }
            pending.remove(0, at + static_cast<int>(length));
            if (opcode == 1) {
                messages.append(QString::fromUtf8(payload));
            }
        }
    }

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    QByteArray request;
    QByteArray pending;
    QStringList messages;
    bool handshakeDone = false;
    bool reading = false;
};

TEST_F(LinkTest, dropsPicturesWhileAStalledControllerHoldsTheQueueButNothingElse)
{
    StalledController stalled;
    makeClient(stalled.url());
    client->open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.upgraded() && client->lastMsgTime() == now; }, waitMs));

    // Far more than the kernel's buffers hold, each picture larger than the bound.
    const int sent = 80;
    const QString filler(256 * 1024, QLatin1Char('A'));
    for (int i = 0; i < sent; ++i) {
        client->sendPicture(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("imageBase64Str")},
            {QStringLiteral("data"), QStringLiteral("pic%1:").arg(i, 3, 10, QLatin1Char('0')) + filler}});
        QTest::qWait(5);
    }
    client->sendMsg(QJsonObject{{QStringLiteral("type"), QStringLiteral("devicesList")}});

    stalled.resume();
    const auto hasDevicesList = [&] {
        return std::any_of(stalled.texts().begin(), stalled.texts().end(),
                           [](const QString& t) { return t.contains(QStringLiteral("devicesList")); });
    };
    ASSERT_TRUE(QTest::qWaitFor(hasDevicesList, waitMs));
    int pictures = 0;
    int lastIndex = -1;
    for (const QString& text : stalled.texts()) {
        const int at = text.indexOf(QStringLiteral("pic"));
        if (at >= 0) {
            ++pictures;
            const int index = text.mid(at + 3, 3).toInt();
            EXPECT_GT(index, lastIndex) << "pictures keep their order";
            lastIndex = index;
        }
    }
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
