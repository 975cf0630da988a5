#include "agentHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// These cases start the real agent, which always connects to the fixed port 3008, and play
// its controller from this process.
namespace {

const int connectLimitMs = 15000;
const int reportLimitMs = 10000;

QJsonObject command(const char* type, const QJsonObject& data = {})
{
    QJsonObject object{{QStringLiteral("type"), QString::fromLatin1(type)}};
    if (!data.isEmpty()) {
        object.insert(QStringLiteral("data"), data);
    }
    return object;
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// A window titled as the controller's, for the watch to find.
class ControllerWindow final
{
public:
    explicit ControllerWindow(const QString& title) : window(new QWidget)
    {
        window->setWindowTitle(title);
        window->resize(640, 360);
        window->show();
        exposed = QTest::qWaitForWindowExposed(window.get());
    }
    bool isExposed() const { return exposed; }
    // The controller's window goes away: destroyed, not merely hidden.
    void destroy() { window.reset(); }

private:
    std::unique_ptr<QWidget> window;
    bool exposed = false;
};

class AgentTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(controller.listening()) << "port 3008 is taken"; }

    void startAndConnect()
    {
        agent.start();
        QTRY_VERIFY_WITH_TIMEOUT(controller.connected(), connectLimitMs);
        ASSERT_TRUE(controller.connected());
    }

    bool waitForReports(int count, int ms = reportLimitMs)
    {
        QDeadlineTimer deadline(ms);
        while (controller.statusReports().size() < count && !deadline.hasExpired()) {
            QTest::qWait(20);
        }
        return controller.statusReports().size() >= count;
    }

    FakeController controller;
    AgentProcess agent;
};

TEST_F(AgentTest, QuitEndsTheProcessWithExitCodeZero)
{
    startAndConnect();
    controller.send(command("quitKuv"));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(controller.statusReports().isEmpty());
}

TEST_F(AgentTest, UnknownTypesAreIgnoredAndStopRecordIsReported)
{
    startAndConnect();
    controller.send(command("JoinMeeting"));
    controller.send(command("noSuchCommand"));
    controller.send(QJsonObject{{QStringLiteral("type"), 5}});
    controller.send(command("setVolume", {{QStringLiteral("audioType"), QStringLiteral("speaker")},
                                          {QStringLiteral("volume"), 50}}));
    controller.send(command("stopRecord"));
    ASSERT_TRUE(waitForReports(1));
    const QJsonObject report = controller.statusReports().first();
    EXPECT_EQ(report, (QJsonObject{{QStringLiteral("type"), QStringLiteral("statusCb")},
                                   {QStringLiteral("status"), QStringLiteral("stopRecord")},
                                   {QStringLiteral("code"), 0},
                                   {QStringLiteral("result"), 0}}));
    // Only the heartbeat may have come besides the report.
    for (const QJsonObject& message : controller.received()) {
        const QString type = message.value(QStringLiteral("type")).toString();
        EXPECT_TRUE(type == QLatin1String("statusCb") || type == QLatin1String("hello")) << type.toStdString();
    }
    EXPECT_TRUE(agent.running());
}

TEST_F(AgentTest, TheLoginTokenNeverReachesTheLog)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display for the controller's window";
    }
    ControllerWindow window(QStringLiteral("KUV token test"));
    startAndConnect();
    const QString token = QStringLiteral("secret-login-token-4711");
    controller.send(command("initAndLogin", {{QStringLiteral("token"), token},
                                             {QStringLiteral("isCustom"), false},
                                             {QStringLiteral("wndName"), QStringLiteral("KUV token test")}}));
    ASSERT_TRUE(waitForReports(1));
    controller.send(command("quitKuv"));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    const QString log = agent.logText();
    EXPECT_TRUE(log.contains(QStringLiteral("recvMsg"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("KUV token test")));
    EXPECT_FALSE(log.contains(token)) << log.toStdString();
    EXPECT_FALSE(log.contains(QString::fromLatin1(testAppSecret)));
    for (const QJsonObject& line : agent.trace()) {
        const QString text = QString::fromUtf8(QJsonDocument(line).toJson());
        EXPECT_FALSE(text.contains(token)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(testAppSecret))) << text.toStdString();
    }
}

TEST_F(AgentTest, WatchEndsTheAgentWhenTheControllerWindowIsMissing)
{
    startAndConnect();
    controller.send(command("initAndLogin", {{QStringLiteral("token"), QStringLiteral("t")},
                                             {QStringLiteral("wndName"), QStringLiteral("no such window 93")}}));
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
}

TEST_F(AgentTest, WatchFollowsTheWindowOfTheLastJoin)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs a display for the controller's window";
    }
    ControllerWindow first(QStringLiteral("KUV first window"));
    ControllerWindow second(QStringLiteral("KUV second window"));
    startAndConnect();
    controller.send(command("initAndLogin", {{QStringLiteral("token"), QStringLiteral("t")},
                                             {QStringLiteral("wndName"), QStringLiteral("KUV first window")}}));
    controller.send(command("joinMeeting", {{QStringLiteral("wndName"), QStringLiteral("KUV second window")},
                                            {QStringLiteral("meetingNum"), 123}}));
    first.destroy();
    // Several watch ticks pass: the agent follows the second window now and stays.
    QTest::qWait(4000);
    EXPECT_TRUE(agent.running());
    second.destroy();
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitCode(), 0);
}

// Real time: the agent's heartbeat ticks every 10 s.
TEST_F(AgentTest, HeartbeatFlowsAndASilentControllerIsReopened)
{
    controller.setAnswerHello(false);
    startAndConnect();
    QTRY_VERIFY_WITH_TIMEOUT(controller.helloCount() >= 1, 15000);
    QTRY_VERIFY_WITH_TIMEOUT(controller.connections() >= 2, 25000);
    EXPECT_GE(controller.connections(), 2);
}

TEST_F(AgentTest, AnsweredHeartbeatKeepsOneConnection)
{
    startAndConnect();
    QTRY_VERIFY_WITH_TIMEOUT(controller.helloCount() >= 2, 30000);
    EXPECT_EQ(controller.connections(), 1);
}

} // namespace
