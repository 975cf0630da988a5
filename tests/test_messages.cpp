// The wire format of the link, without a link: field reading, parsing a received text, the
// repeated-key rule, the reports' wire forms, the token mask and the controller's address.

#include "commands.h"
#include "fieldReader.h"
#include "msgInfo.h"
#include "reports.h"
#include "tokenMask.h"
#include "uniqueKeys.h"
#include "webSocketclient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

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

TEST_P(FieldReaderTest, ReadsEveryKindLeniently)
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

TEST(FieldReaderObject, TakesOnlyObjects)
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

TEST_P(MsgInfoParseTest, FillsTypeAndPayload)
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
TEST_P(RepeatedKeysTest, EarlierMembersOfARepeatedKeyAreLeftOut)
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

TEST(MsgInfoParse, ARepeatedDataKeepsTheLastAsTheParserDoes)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(
                  R"({"type":"initAndLogin","data":{"token":"T","wndName":""},"data":{"isCustom":true}})")),
              0);
    EXPECT_EQ(msg.type, command::type::initAndLogin);
    EXPECT_EQ(msg.data, (QJsonObject{{command::field::isCustom, true}}));
}

TEST(MsgInfoParse, LeavesTheValueAsItWasOnText)
{
    MsgInfo msg;
    ASSERT_EQ(msg.parse(QStringLiteral(R"({"type": "joinMeeting", "data": {"a": 1}})")), 0);
    EXPECT_EQ(msg.parse(QStringLiteral("{not json")), -1);
    EXPECT_EQ(msg.type, command::type::joinMeeting);
    EXPECT_EQ(msg.data, objectOf(R"({"a": 1})"));
}

TEST(MsgInfoParse, ReplacesThePayloadOfAnEarlierMessage)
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

TEST_P(ReportTest, BuildsExactlyTheseMembers)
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

TEST_P(MaskedTokensTest, MasksEveryTokenAndKeepsTheRestAsReceived)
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

TEST(MaskedTokens, MasksEveryTokenOfAHugeMessage)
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

TEST(ControllerUrl, IsTheFixedLoopbackAddress)
{
    EXPECT_EQ(WebSocketClient::controllerUrl(), QUrl(QStringLiteral("ws://127.0.0.1:3008")));
}

// The status report's wire form is written by hand: byte for byte what the JSON writer makes of
// the report object, for the agent's own status names and for texts the writer would escape.
TEST(StatusCbText, IsTheIndentedFormOfTheReport)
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

} // namespace
