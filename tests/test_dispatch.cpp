#include "inProcessAgent.h"
#include "commands.h"
#include "reports.h"

#include <QJsonArray>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Dispatch, status reports and the exit rule, with the agent's Application built in this
// process (InProcessAgent): each case gets a fresh agent on a free port.
namespace {

const int reportLimitMs = 10000;
// The exit timer's delay is 1 s; a report that arms it has ended the process well before this.
const int exitLimitMs = 5000;
// How long a report that must not end the agent is watched.
const int noExitWatchMs = 2000;

class DispatchTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(agent.connect()); }

    // Every message but the heartbeat, in arrival order.
    QList<QJsonObject> reports()
    {
        QList<QJsonObject> result;
        for (const QJsonObject& message : agent.controller().received()) {
            if (message.value(report::field::type) != report::type::hello) {
                result.append(message);
            }
        }
        return result;
    }

    // Sends a command with a report of its own and waits for that report, so everything sent
    // before it has been handled; the marker report is not kept in reports().
    bool handledSoFar()
    {
        const int before = agent.controller().statusReports().size();
        agent.controller().send(commandMessage(command::type::stopRecord));
        const bool arrived = QTest::qWaitFor(
            [&] { return agent.controller().statusReports().size() > before; }, reportLimitMs);
        markers += arrived ? 1 : 0;
        return arrived;
    }

    QList<QJsonObject> reportsBeforeMarkers()
    {
        QList<QJsonObject> result = reports();
        for (int i = 0; i < markers && !result.isEmpty(); ++i) {
            EXPECT_EQ(result.takeLast(), report::statusCb(command::type::stopRecord, 0, 0));
        }
        return result;
    }

    bool arrived(const char* status, int code)
    {
        return QTest::qWaitFor(
            [&] { return reports().contains(report::statusCb(QLatin1String(status), code, 0)); },
            reportLimitMs);
    }

    // Logged in with the custom interface over the controller's window "KUV Meeting", and in
    // the meeting.
    bool inMeeting()
    {
        kuvos::MemoryWindow outer;
        outer.title = "KUV Meeting";
        outer.windowRect = kuvos::Rect{0, 0, 640, 360};
        agent.desktop().addWindow(outer);
        agent.controller().send(commandMessage(command::type::initAndLogin,
                                               {{command::field::token, QStringLiteral("t")},
                                                {command::field::isCustom, true},
                                                {command::field::wndName, QStringLiteral("KUV Meeting")}}));
        if (!arrived("initSdk", 0)) {
            return false;
        }
        agent.controller().send(commandMessage(command::type::joinMeeting,
                                               {{command::field::wndName, QStringLiteral("KUV Meeting")},
                                                {command::field::phone, QStringLiteral("13800000000")}}));
        return arrived("meetingResult", 3);
    }

    InProcessAgent agent;
    int markers = 0;
};

// --- Commands that send nothing before their target exists, and types no row knows ---------

struct SilentCase
{
    const char* name;
    QJsonObject message;
};

void PrintTo(const SilentCase& c, std::ostream* out)
{
    *out << c.name;
}

class SilentCommandTest : public DispatchTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(SilentCommandTest, SendsNothingAndKeepsTheAgentRunning)
{
    agent.controller().send(GetParam().message);
    ASSERT_TRUE(handledSoFar());
    EXPECT_TRUE(reportsBeforeMarkers().isEmpty());
    EXPECT_FALSE(agent.system().terminated());
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SilentCommandTest,
    ::testing::Values(
        SilentCase{
            "setVolumeBeforeLogin",
            commandMessage(command::type::setVolume, {{command::field::audioType, command::device::speaker},
                                                      {command::field::volume, 50}})},
        SilentCase{"settingDevice", commandMessage(command::type::settingDevice,
                                                   {{command::field::wndName, QStringLiteral("w")}})},
        SilentCase{"videoRotate", commandMessage(command::type::videoRotate, {{command::field::action, 1}})},
        SilentCase{"testAudio", commandMessage(command::type::testAudio)},
        SilentCase{"switchDevices", commandMessage(command::type::switchDevices)},
        SilentCase{"closeSetting", commandMessage(command::type::closeSetting)},
        SilentCase{"leaveMeeting", commandMessage(command::type::leaveMeeting,
                                                  {{command::field::leaveType, QStringLiteral("leave")}})},
        SilentCase{"mediaController", commandMessage(command::type::mediaController)},
        SilentCase{"moveOrResizeWnd", commandMessage(command::type::moveOrResizeWnd)},
        SilentCase{"hideSettingVideo", commandMessage(command::type::hideSettingVideo)},
        SilentCase{"hideUserVideo", commandMessage(command::type::hideUserVideo)},
        SilentCase{"showUsers", QJsonObject{{report::field::type, command::type::showUsers},
                                            {report::field::data, QJsonArray{}}}},
        SilentCase{"setPopUsers", QJsonObject{{report::field::type, command::type::setPopUsers},
                                              {report::field::data, QJsonArray{}}}},
        SilentCase{"removePopUserNotListed", commandMessage(command::type::removePopUser,
                                                            {{command::field::phone, QStringLiteral("1")}})},
        SilentCase{"removePopUser", commandMessage(command::type::removePopUser)},
        SilentCase{"otherLetterCase", commandMessage(QLatin1String("JoinMeeting"))},
        SilentCase{"unknownType", commandMessage(QLatin1String("noSuchCommand"))},
        SilentCase{"numericType", QJsonObject{{report::field::type, 5}}},
        SilentCase{"noType", QJsonObject{{report::field::data, QJsonObject{}}}}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

TEST_F(DispatchTest, StopRecordWithoutStartIsReportedAsSuccess)
{
    agent.controller().send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reports().isEmpty(); }, reportLimitMs));
    EXPECT_EQ(reports(), QList<QJsonObject>{report::statusCb(command::type::stopRecord, 0, 0)});
}

TEST_F(DispatchTest, QuitEndsTheAgentWithCodeZeroWithoutAReport)
{
    agent.controller().send(commandMessage(command::type::quitKuv));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.system().terminated(); }, reportLimitMs));
    EXPECT_EQ(agent.system().exitCode(), 0);
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(DispatchTest, HelloFromTheControllerIsNoCommand)
{
    agent.controller().send(commandMessage(command::type::hello));
    ASSERT_TRUE(handledSoFar());
    EXPECT_TRUE(reportsBeforeMarkers().isEmpty());
}

// --- Which status reports end the agent one second later ------------------------------------

struct ExitCase
{
    const char* status;
    int code;
    bool exits;
};

void PrintTo(const ExitCase& c, std::ostream* out)
{
    *out << c.status << ' ' << c.code;
}

class ExitRuleTest : public DispatchTest, public ::testing::WithParamInterface<ExitCase>
{
};

TEST_P(ExitRuleTest, EndsTheAgentOnlyAfterTheFailuresThatLeaveItUseless)
{
    const ExitCase& c = GetParam();
    const QJsonObject sent = report::statusCb(QString::fromLatin1(c.status), c.code, 0);
    agent.app().reportStatus(QString::fromLatin1(c.status), c.code, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reports().contains(sent); }, reportLimitMs));
    // The report goes out first; the end comes with the timer, never inside the report.
    EXPECT_FALSE(agent.system().terminated());
    if (c.exits) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return agent.system().terminated(); }, exitLimitMs));
        EXPECT_EQ(agent.system().exitCode(), 0);
    } else {
        QTest::qWait(noExitWatchMs);
        EXPECT_FALSE(agent.system().terminated());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, ExitRuleTest,
    ::testing::Values(ExitCase{"initSdk", 1, true}, ExitCase{"initSdk", 0, false},
                      ExitCase{"initResult", 3, true}, ExitCase{"authSdk", 7, true},
                      ExitCase{"authResult", -1, true}, ExitCase{"loginSdk", 7, true},
                      ExitCase{"joinSdk", 2, true}, ExitCase{"initSettingSdk", -1, true},
                      ExitCase{"loginResult", 1, false}, ExitCase{"loginResult", 2, false},
                      ExitCase{"loginResult", 3, true}, ExitCase{"meetingResult", 5, false},
                      ExitCase{"meetingResult", 6, true}, ExitCase{"meetingResult", 7, true},
                      ExitCase{"meetingResult", 8, false}, ExitCase{"stopRecord", 1, false},
                      ExitCase{"startShare", 5, false}),
    [](const ::testing::TestParamInfo<ExitCase>& info) {
        return std::string(info.param.status) + (info.param.code < 0 ? "Minus" : "") +
               std::to_string(info.param.code < 0 ? -info.param.code : info.param.code);
    });

// --- The window the watch follows ----------------------------------------------------------

TEST_F(DispatchTest, JoinMeetingMovesTheWatchToItsWindow)
{
    kuvos::MemoryWindow outer;
    outer.title = "KUV Meeting";
    outer.windowRect = kuvos::Rect{0, 0, 640, 360};
    const kuvos::WindowHandle window = agent.desktop().addWindow(outer);
    // An initialised SDK, so that the join itself succeeds and arms no exit.
    agent.controller().send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reports().contains(report::statusCb(QStringLiteral("initSdk"), 0, 0)); },
                        reportLimitMs));
    agent.controller().send(commandMessage(command::type::joinMeeting,
                                           {{command::field::wndName, QStringLiteral("KUV Meeting")}}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return reports().contains(report::statusCb(QStringLiteral("joinSdk"), 0, 0)); },
                        reportLimitMs));
    // Only the watch (every 1.5 s) shows which window it follows now.
    QTest::qWait(noExitWatchMs);
    EXPECT_FALSE(agent.system().terminated());
    agent.desktop().removeWindow(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.system().terminated(); }, exitLimitMs));
    EXPECT_EQ(agent.system().exitCode(), 0);
}

TEST_F(DispatchTest, TheWatchStopsAShareWhoseMonitorWasRemoved)
{
    const std::wstring second = L"\\\\.\\DISPLAY2";
    agent.desktop().addMonitor(second);
    ASSERT_TRUE(inMeeting());
    agent.controller().send(commandMessage(command::type::shareController,
                                           {{command::field::status, 1}, {command::field::index, 1}}));
    ASSERT_TRUE(arrived("startShare", 0));
    agent.desktop().removeMonitor(second);
    // Once the SDK has confirmed the share, the next tick of the watch stops it.
    ASSERT_TRUE(arrived("stopShare", 0));
    EXPECT_FALSE(agent.system().terminated()) << "a stopped share ends nothing";
}

TEST_F(DispatchTest, AddPopUserReportsTheUserAsNotShownBeforeTheMeeting)
{
    agent.controller().send(
        commandMessage(command::type::addPopUser, {{command::field::phone, QStringLiteral("13900000001")}}));
    ASSERT_TRUE(handledSoFar());
    const QJsonObject expected =
        report::popUsers(QJsonArray{report::userEntry(QStringLiteral("13900000001"), -1, false)});
    EXPECT_EQ(reportsBeforeMarkers(), QList<QJsonObject>{expected});
    EXPECT_FALSE(agent.system().terminated());
}

TEST_F(DispatchTest, JoinMeetingBeforeLoginIsRefusedAndEndsTheAgent)
{
    agent.controller().send(
        commandMessage(command::type::joinMeeting, {{command::field::meetingNum, QStringLiteral("1")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.system().terminated(); }, exitLimitMs));
    EXPECT_EQ(reports(), QList<QJsonObject>{report::statusCb(QStringLiteral("joinSdk"), -1, 0)});
}

// --- A controller that sends every command with fields of every wrong type ---------------

// Every field any command reads, so that each command meets its own fields among the others.
const char* const everyField[] = {
    "action",   "audio",      "audioType", "deviceId",  "deviceName", "deviceType",  "index",  "isAudioOff",
    "isCustom", "isVideoOff", "leaveType", "meetingId", "meetingNum", "meetingType", "mirror", "path",
    "phone",    "status",     "token",     "video",     "volume",     "wndName"};

QList<QJsonValue> hostileValues()
{
    return {QJsonValue(),
            QJsonValue(true),
            QJsonValue(false),
            QJsonValue(0),
            QJsonValue(-1),
            QJsonValue(2147483648.0),
            QJsonValue(-1e300),
            QJsonValue(1e300),
            QJsonValue(0.5),
            QJsonValue(QString()),
            QJsonValue(QStringLiteral("x")),
            QJsonValue(QStringLiteral("-1")),
            QJsonValue(QString(10000, QLatin1Char('9'))),
            QJsonValue(QStringLiteral("a\u0000b\u00e9\U0001F600")),
            QJsonValue(QJsonArray{}),
            QJsonValue(QJsonArray{QJsonValue(), 1, QStringLiteral("a"), QJsonObject{}}),
            QJsonValue(QJsonObject{}),
            QJsonValue(QJsonObject{{QStringLiteral("phone"), QJsonValue()}})};
}

// Each command with data missing, of each wrong type, as an object whose every field has it,
// and as a list holding it and such an object.
QList<QJsonObject> hostileCommands(const QStringList& types)
{
    QList<QJsonObject> result;
    for (const QString& type : types) {
        result.append(QJsonObject{{report::field::type, type}});
        for (const QJsonValue& value : hostileValues()) {
            QJsonObject fields;
            for (const char* field : everyField) {
                fields.insert(QLatin1String(field), value);
            }
            // A title that names no window ends the agent at the next watch tick by design;
            // "initAndLogin" keeps naming the controller's window, its other fields stay hostile.
            if (type == command::type::initAndLogin) {
                fields.insert(command::field::wndName, QStringLiteral("KUV Meeting"));
            }
            for (const QJsonValue& data :
                 {value, QJsonValue(fields), QJsonValue(QJsonArray{value, fields})}) {
                result.append(QJsonObject{{report::field::type, type}, {report::field::data, data}});
            }
        }
    }
    return result;
}

// The commands that keep the agent running whatever their fields say: joining, leaving and
// quitting may end it by design, and recording is swept by the recording suite.
const QStringList sweptTypes = {
    command::type::initAndLogin,    command::type::settingDevice,   command::type::videoRotate,
    command::type::setVolume,       command::type::testAudio,       command::type::switchDevices,
    command::type::mediaController, command::type::moveOrResizeWnd, command::type::hideSettingVideo,
    command::type::hideUserVideo,   command::type::showUsers,       command::type::shareController,
    command::type::setPopUsers,     command::type::addPopUser,      command::type::removePopUser,
    command::type::closeSetting,    command::type::stopRecord};

class HostileFieldsTest : public DispatchTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(HostileFieldsTest, EveryCommandWithFieldsOfEveryWrongTypeLeavesTheAgentWorking)
{
    if (GetParam()) {
        ASSERT_TRUE(inMeeting());
        agent.controller().send(commandMessage(command::type::settingDevice,
                                               {{command::field::wndName, QStringLiteral("KUV Meeting")}}));
    } else {
        kuvos::MemoryWindow outer;
        outer.title = "KUV Meeting";
        agent.desktop().addWindow(outer);
    }
    for (const QJsonObject& message : hostileCommands(sweptTypes)) {
        agent.controller().send(message);
    }
    // Far more users than there are windows, each of them twice.
    QJsonArray crowd;
    for (int i = 0; i < 20000; ++i) {
        crowd.append(QJsonObject{{QStringLiteral("phone"), QString::number(13900000000LL + i / 2)}});
    }
    for (const char* type : {"showUsers", "setPopUsers"}) {
        agent.controller().send(
            QJsonObject{{report::field::type, QLatin1String(type)}, {report::field::data, crowd}});
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return handledSoFar(); }, 6 * reportLimitMs));
    EXPECT_FALSE(agent.system().terminated());
}

INSTANTIATE_TEST_SUITE_P(States, HostileFieldsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "inAMeeting" : "beforeLogin");
                         });

} // namespace

namespace {

// A controller that drags its window fast sends far more moves than the agent can relayout:
// the burst is read through, relaid out about once per read, and a command sent after it is
// answered.
TEST_F(DispatchTest, ABurstOfMovesIsReadThroughAndTheNextCommandAnswered)
{
    ASSERT_TRUE(inMeeting());
    const int burst = 5000;
    agent.desktop().clearCalls();
    for (int k = 0; k < burst; ++k) {
        agent.controller().send(commandMessage(command::type::moveOrResizeWnd));
    }
    ASSERT_TRUE(handledSoFar());
    // The share dialog is re-placed at every relayout, hidden or not.
    int relayouts = 0;
    for (const kuvos::WindowCall& call : agent.desktop().calls()) {
        relayouts += call.kind == kuvos::WindowCall::moveWindow ? 1 : 0;
    }
    EXPECT_GE(relayouts, 1);
    EXPECT_LT(relayouts, burst / 10);
}

} // namespace
