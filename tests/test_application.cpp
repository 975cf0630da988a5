/*
 * Runs the real agent as a child process and checks what it reports, logs, traces and returns when
 * a controller sends it commands. Most tests use the AgentTest fixture, whose FakeController
 * listens in this process; the last group hands that part to the kuvctl program. A scenario or
 * environment change has to be in place before the agent starts; after that a test sends commands
 * and compares the collected reports with an expected sequence. Waiting goes through
 * QTest::qWaitFor, which keeps this process's event loop turning, because the controller's socket
 * and the test windows live on it. Report counts run from the start of each test, so waits name
 * totals, not increments.
 */
#include "agentHarness.h"
#include "commands.h"
#include "reports.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// These cases start the real agent, which always connects to the controller's fixed port, and play
// its controller from this process.
namespace {

// Both limits are upper bounds for a wait that ends as soon as its condition holds, so a generous
// value costs time only in a failing test.
const int connectLimitMs = 15000;
const int reportLimitMs = 10000;

// A display with a window manager: minimising and the foreground need one.
bool hasDisplay()
{
    // Tested first so that a machine without a display is answered without starting a process.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return false;
    }
    // A window manager that follows the EWMH convention sets this property on the root window, and
    // xprop then prints it as a "window id". Without the property xprop prints another text. If
    // xprop is not installed or hangs, waitForFinished() returns false, so the tests that ask are
    // skipped instead of failing.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}

// A window titled as the controller's, for the watch to find.
class ControllerWindow final
{
public:
    // The window belongs to this process but is an ordinary top-level window on the display, so
    // another process can find it by its title. The constructor blocks, with events running, until
    // the window is exposed or Qt's default wait runs out.
    explicit ControllerWindow(const QString& title) : window(new QWidget)
    {
        window->setWindowTitle(title);
        window->resize(640, 360);
        window->show();
        // The outcome is kept rather than asserted, since a gtest ASSERT cannot be used in a
        // constructor; a test that depends on it asks isExposed().
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    bool isExposed() const { return exposed; }
    // Must not be called after destroy(), which leaves no widget to refer to.
    QWidget& widget() { return *window; }
    // The controller's window goes away: destroyed, not merely hidden.
    void destroy() { window.reset(); }

private:
    // Sole owner of the widget, which has no parent: it goes with destroy() or, at the latest,
    // with this object.
    std::unique_ptr<QWidget> window;
    bool exposed = false;
};

// Shared fixture: a controller in this process and one agent process, both fresh for each test.
class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The port is fixed, so two of these tests cannot run at the same time on one machine. A
        // fatal failure here makes gtest skip the test body, so no agent is started against a
        // foreign listener.
        ASSERT_TRUE(controller.listening()) << "port " << controllerAddress::port << " is taken";
    }

    // The controller has been listening since the fixture was built, so the agent finds it at
    // once. False means that no connection came within the limit; callers assert on it, as nothing
    // sent before then would have a receiver.
    bool startAndConnect()
    {
        agent.start();
        return QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs);
    }

    // A command with a report of its own, to know that everything sent before it was handled.
    bool handledSoFar()
    {
        // Taken before sending, so that the answer cannot be counted in it. With 8 reports so far
        // the wait is for a total of 9.
        const int before = controller.statusReports().size();
        controller.send(commandMessage(command::type::stopRecord));
        return waitForReports(before + 1);
    }

    // Waits for a total since the start of the test, not for that many new reports. It returns as
    // soon as the total is reached, so it does not show that no further report follows; tests that
    // need this send another command or wait longer.
    bool waitForReports(int count, int ms = reportLimitMs)
    {
        return QTest::qWaitFor([&] { return controller.statusReports().size() >= count; }, ms);
    }

    // Declared before the agent and therefore destroyed after it: the agent never outlives the
    // controller it is connected to.
    FakeController controller;
    AgentProcess agent;
};

// The normal way out: no report is sent, and the exit status tells a regular end from a crash,
// which an exit code alone would not.
TEST_F(AgentTest, QuitEndsTheProcessWithExitCodeZero)
{
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::quitKuv));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(controller.statusReports().isEmpty());
    // The command's own line was queued just before the end and still reached the file.
    const QString log = agent.logText();
    // The class [^\n]* keeps the match within one line, so a "recvMsg" line of some other command
    // followed later by "quitKuv" does not count.
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("recvMsg: [^\n]*quitKuv"))))
        << log.toStdString();
}

// Sends four messages that must stay unanswered, then one that is answered. Commands are handled
// in order, so if the first report is the one for "stopRecord", none of the four before it caused
// one.
TEST_F(AgentTest, UnknownTypesAreIgnoredAndStopRecordIsReported)
{
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(QLatin1String("JoinMeeting")));
    controller.send(commandMessage(QLatin1String("noSuchCommand")));
    // A type that is a number instead of a string has to be passed over like an unknown name.
    controller.send(QJsonObject{{QStringLiteral("type"), 5}});
    // A known command, unlike the others, but one that sends no report.
    controller.send(
        commandMessage(command::type::setVolume, {{command::field::audioType, command::device::speaker},
                                                  {command::field::volume, 50}}));
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(waitForReports(1));
    const QJsonObject report = controller.statusReports().first();
    // Compares the whole object, so an additional or missing field fails as well as a wrong value.
    EXPECT_EQ(report, report::statusCb(command::type::stopRecord, 0, 0));
    // Only the heartbeat may have come besides the report.
    for (const QJsonObject& message : controller.received()) {
        const QString type = message.value(report::field::type).toString();
        EXPECT_TRUE(type == report::type::statusCb || type == report::type::hello) << type.toStdString();
    }
    EXPECT_TRUE(agent.running());
}

// Looks for the token and the app secret in both places the run writes to: the agent's log and the
// trace.
TEST_F(AgentTest, TheLoginTokenNeverReachesTheLog)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    // The window has to exist before the command names it, because the agent ends itself when the
    // watched window is missing.
    ControllerWindow window(QStringLiteral("KUV token test"));
    ASSERT_TRUE(startAndConnect());
    const QString token = QStringLiteral("secret-login-token-4711");
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, token},
                                    {command::field::isCustom, false},
                                    {command::field::wndName, QStringLiteral("KUV token test")}}));
    // One report shows that the start-up has begun, so the token was really taken in before the
    // quit.
    ASSERT_TRUE(waitForReports(1));
    controller.send(commandMessage(command::type::quitKuv));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    const QString log = agent.logText();
    // These two checks show that the command was logged with its other fields. Without them an
    // empty log would satisfy the checks for the token.
    EXPECT_TRUE(log.contains(QStringLiteral("recvMsg"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("KUV token test")));
    EXPECT_FALSE(log.contains(token)) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLatin1(testAppSecret)));
    for (const QJsonObject& line : agent.trace()) {
        // Each trace line is turned back into text as a whole, so the token is found in whatever
        // field or depth it might appear.
        const QString text = QString::fromUtf8(QJsonDocument(line).toJson());
        EXPECT_FALSE(text.contains(token)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(testAppSecret))) << text.toStdString();
    }
}

// The title belongs to no window, so the watch finds nothing to follow. This counts as a regular
// end with code 0, not as an error. Unlike the other watch tests it does not ask for a window
// manager.
TEST_F(AgentTest, WatchEndsTheAgentWhenTheControllerWindowIsMissing)
{
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, QStringLiteral("t")},
                                    {command::field::wndName, QStringLiteral("no such window 93")}}));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
}

// Each of the two commands names a window, and the later name must replace the earlier one.
// Closing the first window must then have no effect, while closing the second ends the agent.
TEST_F(AgentTest, WatchFollowsTheWindowOfTheLastJoin)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    ControllerWindow first(QStringLiteral("KUV first window"));
    ControllerWindow second(QStringLiteral("KUV second window"));
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, QStringLiteral("t")},
                                    {command::field::wndName, QStringLiteral("KUV first window")}}));
    controller.send(commandMessage(
        command::type::joinMeeting,
        {{command::field::wndName, QStringLiteral("KUV second window")}, {command::field::meetingNum, 123}}));
    // Both commands must have been handled before the first window goes. Otherwise the agent could
    // still be following that window and would end for a good reason.
    ASSERT_TRUE(handledSoFar());
    first.destroy();
    // Several watch ticks pass: the agent follows the second window now and stays.
    QTest::qWait(4000);
    EXPECT_TRUE(agent.running());
    second.destroy();
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitCode(), 0);
}

// The annotation window is recognised by its title alone, which is why a plain widget of this
// process can stand for it.
TEST_F(AgentTest, WatchMinimisesTheAnnotationWindowWhileTheControllerWindowIsShown)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    ControllerWindow outer(QStringLiteral("KUV annotated class"));
    ControllerWindow annotation(QStringLiteral("Annotation Content Render Window"));
    // A window that was never shown could not be seen to change to minimised, so both must be on
    // the screen before the agent starts.
    ASSERT_TRUE(outer.isExposed() && annotation.isExposed());
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, QStringLiteral("t")},
                                    {command::field::wndName, QStringLiteral("KUV annotated class")}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return annotation.widget().isMinimized(); }, reportLimitMs));
    // Shown again, it is minimised again at a later tick.
    annotation.widget().showNormal();
    // This step must come between the two waits for the minimised state: without it the last wait
    // could be satisfied at once by the state left from the first minimising.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !annotation.widget().isMinimized(); }, reportLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return annotation.widget().isMinimized(); }, reportLimitMs));
    EXPECT_TRUE(agent.running());
}

// The counterpart of the test before: the watched window exists but is minimised, so it neither
// ends the agent nor lets it touch the annotation window.
TEST_F(AgentTest, WatchLeavesTheAnnotationWindowWhileTheControllerWindowIsMinimised)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    ControllerWindow outer(QStringLiteral("KUV minimised class"));
    ControllerWindow annotation(QStringLiteral("Annotation Content Render Window"));
    outer.widget().showMinimized();
    // Minimising is carried out by the window manager some time after the call. Starting the agent
    // earlier could let it see the window still shown and minimise the annotation window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outer.widget().isMinimized(); }, reportLimitMs));
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, QStringLiteral("t")},
                                    {command::field::wndName, QStringLiteral("KUV minimised class")}}));
    ASSERT_TRUE(handledSoFar());
    // Three watch ticks: the agent stays, and neither window is touched.
    QTest::qWait(4500);
    EXPECT_TRUE(agent.running());
    EXPECT_FALSE(annotation.widget().isMinimized());
    EXPECT_TRUE(outer.widget().isMinimized());
}

// Real time: the agent's heartbeat ticks every 10 s.
TEST_F(AgentTest, HeartbeatFlowsAndASilentControllerIsReopened)
{
    // Set before the agent starts, so that not even the first heartbeat is answered.
    controller.setAnswerHello(false);
    ASSERT_TRUE(startAndConnect());
    // The first heartbeat is due about 10 s after the start, which leaves 5 s to spare. The next
    // limit covers two more ticks, in which the agent must give up the silent link and open a
    // second one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.helloCount() >= 1; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connections() >= 2; }, 25000));
    EXPECT_GE(controller.connections(), 2);
}

// Two heartbeats are needed: after the first alone the agent would have had no occasion yet to
// notice a missing answer. The second is due at about 20 s, within the 30 s allowed.
TEST_F(AgentTest, AnsweredHeartbeatKeepsOneConnection)
{
    ASSERT_TRUE(startAndConnect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.helloCount() >= 2; }, 30000));
    EXPECT_EQ(controller.connections(), 1);
}

} // namespace

namespace {

// One row of the table below: what the SDK is told to do and the reports that must follow.
struct ChainCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and consist of
    // letters, digits or underscores.
    const char* name;
    // JSON for AgentProcess::setScenario(). It names just the step that differs; the steps before
    // it succeed without being mentioned.
    const char* scenario;
    // The order is part of the check: a failed initialisation reports "initResult 3" before
    // "initSdk 3", while a successful one reports "initSdk 0" first.
    QStringList reports; // "status code", in order
};

// Every failing step of the start-up chain: the reports up to the failing one, then the agent
// ends itself about a second later.
const ChainCase failingChains[] = {
    {"InitFails", R"({"init": {"result": 3}})", {"initResult 3", "initSdk 3"}},
    {"AuthStartFails", R"({"auth": {"immediateResult": 5}})", {"initSdk 0", "initResult 0", "authSdk 5"}},
    {"NoAuthService",
     R"({"fail": {"KUV_CreateAuthService": "null"}})",
     {"initSdk 0", "initResult 0", "authSdk 7"}},
    {"AuthRefused", R"({"auth": {"result": 8}})", {"initSdk 0", "initResult 0", "authSdk 0", "authResult 8"}},
    {"LoginStartFails",
     R"({"login": {"immediateResult": 6}})",
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 6"}},
    {"LoginRefused",
     R"({"login": {"statuses": [{"delay": 50, "status": 1}, {"delay": 50, "status": 3}]}})",
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 0", "loginResult 1",
      "loginResult 3"}},
};

// Adds a table row to the AgentTest fixture, so the controller and the agent are set up in the
// same way as in the plain tests.
class FailingChainTest : public AgentTest, public ::testing::WithParamInterface<ChainCase>
{
};

// Runs one row: waits for its last report, sends one more command into the time that is left, and
// measures how long the agent still lives.
TEST_P(FailingChainTest, ReportsUpToTheFailureThenExitsAfterASecond)
{
    const ChainCase& chain = GetParam();
    agent.setScenario(QString::fromLatin1(chain.scenario));
    ASSERT_TRUE(startAndConnect());
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("tok")}}));
    ASSERT_TRUE(waitForReports(chain.reports.size()));
    // Starts when this test sees the report, a little after the agent sent it, so the measured
    // time can be shorter than the agent's own delay but not longer by that cause.
    QElapsedTimer sinceLastReport;
    sinceLastReport.start();
    // Commands that come in the last second are still handled.
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    const qint64 exitDelay = sinceLastReport.elapsed();
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    // The exit waits for its timer rather than following the report at once (the bound leaves
    // room for a slow machine between the report and the moment this test sees it).
    EXPECT_GE(exitDelay, 400);

    // The extra command's report must come last. For "InitFails" the full sequence is "initResult
    // 3", "initSdk 3", "stopRecord 0".
    QStringList expected = chain.reports;
    expected.append(QStringLiteral("stopRecord 0"));
    EXPECT_EQ(controller.statusSequence(), expected);
    for (const QJsonObject& report : controller.statusReports()) {
        // The default of -1 makes a missing or non-numeric "result" fail; with the usual default
        // of 0 it would pass unnoticed.
        EXPECT_EQ(report.value(QStringLiteral("result")).toInt(-1), 0);
    }
}

// The lambda supplies the readable suffix, for example
// Chain/FailingChainTest.ReportsUpToTheFailureThenExitsAfterASecond/InitFails, which can be used
// in a gtest filter.
INSTANTIATE_TEST_SUITE_P(Chain, FailingChainTest, ::testing::ValuesIn(failingChains),
                         [](const ::testing::TestParamInfo<ChainCase>& info) { return info.param.name; });

// Like ChainCase, but for the join that follows the login, and with rows in which the agent has to
// stay.
struct MeetingChainCase
{
    const char* name;
    const char* scenario;
    bool logIn; // "initAndLogin" (outside custom mode) before the join
    // All reports since the start, those of the login included: "JoinRefused" therefore lists six
    // for the login and a seventh for the join.
    QStringList reports;
    bool exits; // the agent ends itself a second after the last report
};

// The join's immediate result and the meeting's statuses, and which of them end the agent.
const MeetingChainCase meetingChains[] = {
    {"JoinBeforeLogin", "{}", false, {"joinSdk -1"}, true},
    {"JoinRefused",
     R"({"login": {"statuses": [{"delay": 20, "status": 2}]}, "meeting": {"joinResult": 3}})",
     true,
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 0", "loginResult 2", "joinSdk 3"},
     true},
    {"MeetingFails",
     R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
         "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 6, "result": 4}]}})",
     true,
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 0", "loginResult 2", "joinSdk 0",
      "meetingResult 1", "meetingResult 6"},
     true},
    {"MeetingEnds",
     R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
         "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 3},
                                  {"delay": 50, "status": 7}]}})",
     true,
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 0", "loginResult 2", "joinSdk 0",
      "meetingResult 1", "meetingResult 3", "meetingResult 7"},
     true},
    {"ReconnectingIsOnlyReported",
     R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
         "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 3},
                                  {"delay": 50, "status": 5}]}})",
     true,
     {"initSdk 0", "initResult 0", "authSdk 0", "authResult 0", "loginSdk 0", "loginResult 2", "joinSdk 0",
      "meetingResult 1", "meetingResult 3", "meetingResult 5"},
     false},
};

// Fixture for the rows of meetingChains.
class MeetingChainTest : public AgentTest, public ::testing::WithParamInterface<MeetingChainCase>
{
};

// Logs in where the row asks for it, joins, compares the complete sequence, and then checks that
// the agent ends or stays as the row says.
TEST_P(MeetingChainTest, ReportsTheJoinAndTheStatuses)
{
    const MeetingChainCase& chain = GetParam();
    agent.setScenario(QString::fromLatin1(chain.scenario));
    ASSERT_TRUE(startAndConnect());
    if (chain.logIn) {
        controller.send(
            commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("tok")}}));
        // The six reports from "initSdk 0" to "loginResult 2". Joining earlier would take the path
        // of "JoinBeforeLogin" and be answered with "joinSdk -1".
        ASSERT_TRUE(waitForReports(6));
    }
    controller.send(
        commandMessage(command::type::joinMeeting, {{command::field::meetingNum, 123456789},
                                                    {command::field::phone, QStringLiteral("13800000000")}}));
    ASSERT_TRUE(waitForReports(chain.reports.size()));
    EXPECT_EQ(controller.statusSequence(), chain.reports);
    if (chain.exits) {
        ASSERT_TRUE(agent.waitForExit(reportLimitMs));
        EXPECT_EQ(agent.process().exitCode(), 0);
    } else {
        // Past the second in which an exit would come.
        QTest::qWait(1500);
        // A live process alone could be one that hangs; an answered command shows that it still
        // works.
        EXPECT_TRUE(handledSoFar());
        EXPECT_TRUE(agent.running());
    }
    // Indexed by the row's length, not taken from the end, because handledSoFar() has added a
    // report in the rows that stay. "ReconnectingIsOnlyReported" has ten reports, so index 9 is
    // "meetingResult 5" and index 10 is the one for "stopRecord".
    const QJsonObject last = controller.statusReports().at(chain.reports.size() - 1);
    // statusSequence() holds names and codes but no results, so the result is read from the report
    // itself. This applies to "MeetingFails", whose scenario gives status 6 with result 4.
    if (chain.reports.last().startsWith(QLatin1String("meetingResult 6"))) {
        EXPECT_EQ(last.value(QStringLiteral("result")).toInt(), 4) << "the status's result comes with it";
    }
}

INSTANTIATE_TEST_SUITE_P(Meeting, MeetingChainTest, ::testing::ValuesIn(meetingChains),
                         [](const ::testing::TestParamInfo<MeetingChainCase>& info) {
                             return info.param.name;
                         });

// One state of the first meeting in which a second join is tried.
struct SecondJoinCase
{
    const char* name;
    // A JSON array that is put into the scenario as it stands.
    const char* statuses; // the meeting's statuses after the first join
    // In the "status code" form of statusSequence(), since it is looked up there.
    const char* reached;  // the last of them, reached before the second join
};

// A second "joinMeeting" while a meeting is being joined or held is refused by the SDK and
// reported, but the class goes on: no exit is armed.
const SecondJoinCase secondJoins[] = {
    {"WhileJoining", R"([{"delay": 20, "status": 1}])", "meetingResult 1"},
    {"InTheMeeting", R"([{"delay": 20, "status": 1}, {"delay": 50, "status": 3}])", "meetingResult 3"},
};

// Fixture for the rows of secondJoins.
class SecondJoinTest : public AgentTest, public ::testing::WithParamInterface<SecondJoinCase>
{
};

// Brings the meeting to the row's state, joins again, and checks that the refusal is reported and
// logged without leading to an exit.
TEST_P(SecondJoinTest, IsReportedAndLeavesTheMeetingRunning)
{
    const SecondJoinCase& c = GetParam();
    // The row's array replaces %1, so the first meeting advances just as far as the row says and
    // then stays in that state.
    agent.setScenario(QStringLiteral(R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
        "meeting": {"statuses": %1}})")
                          .arg(QLatin1String(c.statuses)));
    ASSERT_TRUE(startAndConnect());
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("tok")}}));
    ASSERT_TRUE(waitForReports(6));
    // Built once and sent twice, so both joins are identical and the different answers can come
    // only from the state of the meeting.
    const QJsonObject join =
        commandMessage(command::type::joinMeeting, {{command::field::meetingNum, 123456789},
                                                    {command::field::phone, QStringLiteral("13800000000")}});
    controller.send(join);
    // The second join has to wait for this status; sent earlier, it could meet a state other than
    // the one the row is about.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller.statusSequence().contains(QLatin1String(c.reached)); }, reportLimitMs));
    // Serves as a count and as an index. In "WhileJoining" there are six login reports, "joinSdk
    // 0" and "meetingResult 1", so it is 8, and the report at index 8 must be the new "joinSdk 2".
    const int before = controller.statusReports().size();
    controller.send(join);
    ASSERT_TRUE(waitForReports(before + 1));
    EXPECT_EQ(controller.statusSequence().at(before), QStringLiteral("joinSdk 2")) << "reported as before";
    // Past the second in which an exit would come.
    QTest::qWait(1500);
    EXPECT_TRUE(handledSoFar());
    EXPECT_TRUE(agent.running());
    EXPECT_TRUE(agent.logText().contains(QStringLiteral("joinMeeting refused during a meeting: 2")));
    // The line that is logged when an exit is armed; its absence shows that the agent was not
    // merely still waiting to end.
    EXPECT_FALSE(agent.logText().contains(QStringLiteral("Auto exit by error")));
}

INSTANTIATE_TEST_SUITE_P(Meeting, SecondJoinTest, ::testing::ValuesIn(secondJoins),
                         [](const ::testing::TestParamInfo<SecondJoinCase>& info) {
                             return info.param.name;
                         });

// Takes one custom-mode meeting from login to its end and sends each kind of meeting command on
// the way. Each step waits for the effect of the one before, because the commands depend on the
// state that was reached.
TEST_F(AgentTest, MeetingCommandsReachTheMeetingController)
{
    agent.setScenario(QStringLiteral(R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
        "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 3}]},
        "participants": [{"userId": 100, "name": "13800000000", "self": true}]})"));
    ASSERT_TRUE(startAndConnect());
    // Waits until a message equal in all its fields is among those received. It searches from the
    // beginning, so one that came before the call counts too, and a second identical message could
    // not be told from the first.
    const auto arrived = [this](const QJsonObject& expected) {
        return QTest::qWaitFor(
            [&] {
                const QList<QJsonObject>& messages = controller.received();
                return std::find(messages.begin(), messages.end(), expected) != messages.end();
            },
            reportLimitMs);
    };
    // Field names are written out instead of being taken from the report constants, so a change to
    // a constant shows up here as a missing message.
    const auto status = [](const char* name, int code) {
        return QJsonObject{{QStringLiteral("type"), QStringLiteral("statusCb")},
                           {QStringLiteral("status"), QLatin1String(name)},
                           {QStringLiteral("code"), code},
                           {QStringLiteral("result"), 0}};
    };
    // Custom mode without a controller window: the windows are made but placed nowhere.
    controller.send(commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")},
                                                                 {command::field::isCustom, true}}));
    ASSERT_TRUE(arrived(status("loginResult", 2)));
    controller.send(
        commandMessage(command::type::joinMeeting, {{command::field::phone, QStringLiteral("13800000000")}}));
    ASSERT_TRUE(arrived(status("meetingResult", 3)));
    // The local user arrives right after the entry.
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            const QList<QJsonObject> trace = agent.trace();
            return std::any_of(trace.begin(), trace.end(), [](const QJsonObject& line) {
                return line.value(QStringLiteral("op")) == QLatin1String("onUserJoin");
            });
        },
        reportLimitMs));
    // One value is sent as a number and the other as a string; both must come back as the number
    // 2, so the agent has to accept either form.
    controller.send(
        commandMessage(command::type::mediaController,
                       {{command::field::audio, 2}, {command::field::video, QStringLiteral("2")}}));
    EXPECT_TRUE(arrived(QJsonObject{{QStringLiteral("type"), QStringLiteral("mediaStatus")},
                                    {QStringLiteral("audio"), 2},
                                    {QStringLiteral("video"), 2}}));
    // These two commands are given no data and have no check of their own. The share report that
    // follows shows that the agent got past them.
    controller.send(commandMessage(command::type::moveOrResizeWnd));
    controller.send(commandMessage(command::type::hideUserVideo));
    // Status 1 starts sharing and status 0 stops it. The index counts from 0, so 0 is the first
    // monitor.
    controller.send(commandMessage(command::type::shareController,
                                   {{command::field::status, 1}, {command::field::index, 0}}));
    EXPECT_TRUE(arrived(status("startShare", 0))) << "the display's one monitor is shared";
    controller.send(commandMessage(command::type::shareController, {{command::field::status, 0}}));
    EXPECT_TRUE(arrived(status("stopShare", 0)));
    // The scenario stops at status 3, so the status 7 awaited next can come only from this
    // command.
    controller.send(commandMessage(command::type::leaveMeeting,
                                   {{command::field::leaveType, command::leave::endMeeting}}));
    ASSERT_TRUE(arrived(status("meetingResult", 7)));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs)) << "status 7 ends the agent";
    EXPECT_EQ(agent.process().exitCode(), 0);
    // Counts the calls to leave: the command must lead to one of kind 1, and the agent's own exit
    // afterwards must not add another.
    int ends = 0;
    for (const QJsonObject& line : agent.trace()) {
        if (line.value(QStringLiteral("op")) == QLatin1String("Leave")) {
            EXPECT_EQ(line.value(QStringLiteral("args")).toObject().value(QStringLiteral("kind")).toInt(), 1);
            ++ends;
        }
    }
    EXPECT_EQ(ends, 1);
}

// A failed initialisation sends two reports, and each of them logs the exit line, so two lines
// belong to a single exit.
TEST_F(AgentTest, FailedInitLogsTheExitForBothReports)
{
    agent.setScenario(QStringLiteral(R"({"init": {"result": 3}})"));
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin));
    // The log is read after the process has ended, when nothing can be added to it any more.
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    // The writer thread has the whole second before the exit to write both lines.
    const QString log = agent.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("KUV start......")));
    EXPECT_EQ(log.count(QStringLiteral("Auto exit by error")), 2) << log.toStdString();
    EXPECT_EQ(controller.statusSequence(), (QStringList{"initResult 3", "initSdk 3"}));
}

// Goes through the whole start-up without a failure, repeats it, and then checks the arguments
// that reached the SDK and how secrets appear in the trace.
TEST_F(AgentTest, SuccessfulChainKeepsTheAgentUpAndFillsTheRecords)
{
    agent.setScenario(QStringLiteral(R"({"login": {"statuses": [{"delay": 50, "status": 2}]}})"));
    ASSERT_TRUE(startAndConnect());
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("login-token-1")},
                                                     {command::field::isCustom, true}}));
    // Seven reports, one more than in the chains outside custom mode: "initSettingSdk 0" is added
    // at the end.
    const QStringList expected{"initSdk 0",  "initResult 0",  "authSdk 0",       "authResult 0",
                               "loginSdk 0", "loginResult 2", "initSettingSdk 0"};
    ASSERT_TRUE(waitForReports(expected.size()));
    EXPECT_EQ(controller.statusSequence(), expected);

    // A second start-up finds the SDK initialised: one report and nothing after it.
    controller.send(commandMessage(command::type::initAndLogin,
                                   {{command::field::token, QStringLiteral("login-token-2")}}));
    ASSERT_TRUE(waitForReports(expected.size() + 1));
    // Closes the sequence. If the second start-up had gone on to authenticate, "authSdk 0" would
    // stand between its "initSdk 0" and this report, and the comparison would fail. The total is 7
    // + 1 + 1 = 9.
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(waitForReports(expected.size() + 2));
    QStringList withSecond = expected;
    withSecond << QStringLiteral("initSdk 0") << QStringLiteral("stopRecord 0");
    EXPECT_EQ(controller.statusSequence(), withSecond);
    EXPECT_TRUE(agent.running());

    // Hold the arguments of the last call of each kind. A call that was not traced leaves its
    // object empty, and the checks for expected text below then fail, so the checks for absent
    // text cannot pass for lack of data.
    QJsonObject init, auth, login;
    int initCalls = 0;
    for (const QJsonObject& line : agent.trace()) {
        const QString op = line.value(QStringLiteral("op")).toString();
        // The trace also holds lines that are not calls, such as events; counting those could give
        // a wrong number of initialisations.
        if (line.value(QStringLiteral("kind")) != QLatin1String("call")) {
            continue;
        }
        if (op == QLatin1String("KUV_InitSDK")) {
            ++initCalls;
            init = line.value(QStringLiteral("args")).toObject();
        } else if (op == QLatin1String("Auth")) {
            auth = line.value(QStringLiteral("args")).toObject();
        } else if (op == QLatin1String("Login")) {
            login = line.value(QStringLiteral("args")).toObject();
        }
    }
    // One call for two "initAndLogin" commands: the second was answered without going to the SDK
    // again.
    EXPECT_EQ(initCalls, 1);
    // The compact form has no blanks after colons, which the texts searched for below rely on.
    const QString initText = QString::fromUtf8(QJsonDocument(init).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(initText.contains(QStringLiteral("\"languageId\":2"))) << initText.toStdString();
    EXPECT_TRUE(initText.contains(QStringLiteral("\"enableLogging\":true"))) << initText.toStdString();
    EXPECT_TRUE(initText.contains(QStringLiteral("\"enableCustomizedUI\":true"))) << initText.toStdString();
    EXPECT_TRUE(initText.contains(QStringLiteral("\"logFileSizeMb\":5"))) << initText.toStdString();
    const QString authText = QString::fromUtf8(QJsonDocument(auth).toJson(QJsonDocument::Compact));
    // The key is traced in masked form. The two checks after it make sure that neither the key nor
    // the secret stands next to it in full.
    EXPECT_TRUE(authText.contains(QStringLiteral("\"appKey\":\"***36\""))) << authText.toStdString();
    EXPECT_FALSE(authText.contains(QString::fromLatin1(testAppKey))) << authText.toStdString();
    EXPECT_FALSE(authText.contains(QString::fromLatin1(testAppSecret))) << authText.toStdString();
    const QString loginText = QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact));
    EXPECT_TRUE(loginText.contains(QStringLiteral("\"loginKind\":1"))) << loginText.toStdString();
    EXPECT_FALSE(loginText.contains(QStringLiteral("login-token-1"))) << loginText.toStdString();

    controller.send(commandMessage(command::type::quitKuv));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitCode(), 0);
}

// Runs a program to its end; its exit code, or -1 when it could not run.
int exitCodeOf(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // The program's error output goes to that of the test, so the reason for a -1 or another code
    // can be read there.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    // False if the program could not be started or needs more than a minute. In the second case
    // the QProcess destructor kills it on return. The exit status must be checked as well, since a
    // crashed program has no meaningful exit code.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process.exitCode();
}

// The login token, the key and the secret are in the agent's memory only while it needs them,
// and the kernel makes no core of it.
TEST_F(AgentTest, SecretsStayOutOfCoreFilesAndMemory)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gcore")).isEmpty()) {
        GTEST_SKIP() << "needs gcore (gdb)";
    }
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer maps terabytes of shadow memory, which gcore cannot write, and keeps freed
    // blocks unused in quarantine.
    GTEST_SKIP() << "a core of a sanitized agent cannot be made";
#endif
    // Long and unlike any other text, so a match in the image is a real copy. The "t" used as a
    // token elsewhere would be found everywhere.
    const QString token = QStringLiteral("tokQ7wXk2PzR9vLm4NcT8bYd3HfJ6sGe1Ua5");
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::initAndLogin, {{command::field::token, token}}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return controller.statusSequence().contains(QStringLiteral("loginResult 2")); },
                        reportLimitMs));
    // Adds a full command round trip after the login's result, so the image is not taken while the
    // agent is still busy with that event.
    ASSERT_TRUE(handledSoFar());
    const QString pid = QString::number(agent.process().processId());

    // The kernel writes no core of it.
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    // The two numbers are the soft and the hard limit. Both must be 0, since a process may raise
    // its soft limit up to the hard one.
    EXPECT_TRUE(QString::fromLatin1(limits.readAll())
                    .contains(QRegularExpression(QStringLiteral("Max core file size +0 +0 "))));

    // A core made by force, with the right to trace.
    const QString corePrefix = agent.homePath() + QStringLiteral("/core");
    ASSERT_EQ(exitCodeOf(QStringLiteral("gcore"), {QStringLiteral("-o"), corePrefix, pid}), 0);
    // gcore appends a dot and the process id to the prefix it is given.
    QFile core(corePrefix + QLatin1Char('.') + pid);
    ASSERT_TRUE(core.open(QIODevice::ReadOnly));
    const QByteArray memory = core.readAll();
    core.close();
    // Removed as soon as it is read and ahead of the checks, because a failing ASSERT would leave
    // the test and the image would stay on disk.
    core.remove();
    // An empty or truncated image would make each count below 0 and let the test pass without
    // having looked at anything.
    ASSERT_GT(memory.size(), 1024 * 1024);
    // The bytes as a QString keeps them, two per character and without the terminating zero: 72
    // bytes for the 36-character token.
    const auto utf16 = [](const QString& text) {
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    };
    // The bytes of a std::wstring. With the 4-byte wchar_t of Linux the same token takes 144
    // bytes, so neither pattern can match a copy in the other encoding.
    const auto wide = [](const QString& text) {
        const std::wstring characters = text.toStdWString();
        return QByteArray(reinterpret_cast<const char*>(characters.data()),
                          static_cast<int>(characters.size() * sizeof(wchar_t)));
    };
    // The agent's own copies of the token are gone once the login call has returned. The raw
    // frame that brought it may still sit in the toolkit's socket buffer, out of the agent's reach.
    EXPECT_EQ(memory.count(utf16(token)), 0) << "the token (UTF-16)";
    EXPECT_EQ(memory.count(wide(token)), 0) << "the token (wchar_t)";
    // The key and the secret are held as wide strings for the SDK as long as the process lives;
    // the environment's and every other copy of them are gone.
    for (const QString& secret : {QString::fromLatin1(testAppKey), QString::fromLatin1(testAppSecret)}) {
        EXPECT_EQ(memory.count(secret.toUtf8()), 0) << secret.toStdString();
        EXPECT_EQ(memory.count(utf16(secret)), 0) << secret.toStdString() << " (UTF-16)";
        // One copy is allowed, the one held for the SDK; a second would mean that a temporary one
        // was left behind.
        EXPECT_LE(memory.count(wide(secret)), 1) << secret.toStdString() << " (wchar_t)";
    }
}

// The session ends shortly after a login that worked. "loginResult 2" shows that the login was
// complete, and the absence of "loginResult 3" sets this end apart from a refused login, which is
// reported.
TEST_F(AgentTest, ThirdAuthenticationEventEndsTheAgentAtOnce)
{
    agent.setScenario(QStringLiteral(R"({"auth": {"sessionEndedDelay": 100}})"));
    ASSERT_TRUE(startAndConnect());
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(controller.statusSequence().contains(QStringLiteral("loginResult 2")));
    EXPECT_FALSE(controller.statusSequence().contains(QStringLiteral("loginResult 3")));
}

TEST_F(AgentTest, WithoutValidCredentialsAuthenticationIsRefused)
{
    // A process gets its environment when it starts, so this has to come before startAndConnect().
    agent.setEnv(QStringLiteral("KUV_APP_KEY"), QStringLiteral("short"));
    ASSERT_TRUE(startAndConnect());
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    // Bad credentials do not stop the initialisation or the start of the authentication; only its
    // result fails. The comparison covers the whole sequence, so it also shows that no login was
    // tried.
    EXPECT_EQ(controller.statusSequence(),
              (QStringList{"initSdk 0", "initResult 0", "authSdk 0", "authResult 3"}));
}

} // namespace

namespace {

// The same chain seen from the reference controller: kuvctl plays a script against the agent
// and judges it by its exit code.
class KuvctlAgentTest : public ::testing::Test
{
protected:
    // Writes the script to a file, starts kuvctl with it, then the agent, and waits for kuvctl to
    // finish. True only if kuvctl ended normally with code 0. The agent may still be running
    // afterwards, so the tests wait for its exit themselves. On an early failure "output" stays
    // empty.
    bool runScript(const QString& scriptText, int limitMs = 60000)
    {
        const QString scriptPath = agent.homePath() + QStringLiteral("/script.jsonl");
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly)) {
            return false;
        }
        script.write(scriptText.toUtf8());
        script.close();
        // Error output is merged into the normal one, so "output" holds both for the failure
        // message, and a first line on either counts as a sign of life below.
        kuvctl.setProcessChannelMode(QProcess::MergedChannels);
        kuvctl.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), scriptPath});
        // The agent tries its link once at start, so kuvctl must be listening first.
        if (!QTest::qWaitFor(
                [this] { return kuvctl.canReadLine() || kuvctl.state() == QProcess::NotRunning; }, 10000) ||
            kuvctl.state() == QProcess::NotRunning) {
            return false;
        }
        agent.start();
        if (!kuvctl.waitForFinished(limitMs)) {
            return false;
        }
        output = QString::fromUtf8(kuvctl.readAll());
        return kuvctl.exitStatus() == QProcess::NormalExit && kuvctl.exitCode() == 0;
    }

    // There is no FakeController in this fixture: kuvctl needs the fixed port for itself.
    AgentProcess agent;
    QProcess kuvctl;
    QString output;
};

// Keeps the shipped example working: it is played as it is, apart from the window title.
TEST_F(KuvctlAgentTest, LoginExampleRunsThroughTheDefaultClass)
{
    QFile example(QStringLiteral(KUV_SOURCE_DIR "/examples/login.jsonl"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    // The example has no controller window to follow: leave "wndName" out.
    QString script = QString::fromUtf8(example.readAll());
    // The text must match the example to the letter, with its leading comma, so that valid JSON
    // remains. If the example is reworded, nothing is replaced and the agent would end itself for
    // want of that window.
    script.replace(QStringLiteral(", \"wndName\": \"KUV Classroom\""), QString());
    EXPECT_TRUE(runScript(script)) << output.toStdString();
    ASSERT_TRUE(agent.waitForExit(10000));
    EXPECT_EQ(agent.process().exitCode(), 0);
}

// The same failure as in the "InitFails" row, judged this time by kuvctl through the script's
// expectations.
TEST_F(KuvctlAgentTest, FailedInitialisationIsReportedTwiceAndEndsTheAgent)
{
    agent.setScenario(QStringLiteral(R"({"init": {"result": 3}})"));
    // One JSON object per line, played in order. The silence of 500 ms is shorter than the second
    // the agent waits before it ends, so the link is still open then; its closing is awaited in
    // the last line.
    const QString script = QStringLiteral(
        "{\"send\": {\"type\": \"initAndLogin\", \"data\": {\"token\": \"t\"}}}\n"
        "{\"expect\": {\"type\": \"statusCb\", \"status\": \"initResult\", \"code\": 3, \"result\": 0}}\n"
        "{\"expect\": {\"type\": \"statusCb\", \"status\": \"initSdk\", \"code\": 3, \"result\": 0}}\n"
        "{\"expectNone\": {\"type\": \"statusCb\"}, \"for\": 500}\n"
        "{\"expectClosed\": 5000}\n");
    EXPECT_TRUE(runScript(script)) << output.toStdString();
    ASSERT_TRUE(agent.waitForExit(10000));
    EXPECT_EQ(agent.process().exitCode(), 0);
    const QList<QJsonObject> trace = agent.trace();
    // Confirms that code 3 came from the SDK's initialisation call, as the scenario asked, and not
    // from a failure elsewhere in the agent.
    const bool initTraced = std::any_of(trace.begin(), trace.end(), [](const QJsonObject& line) {
        return line.value(QStringLiteral("op")) == QLatin1String("KUV_InitSDK") &&
               line.value(QStringLiteral("result")).toInt() == 3;
    });
    EXPECT_TRUE(initTraced);
}

} // namespace
