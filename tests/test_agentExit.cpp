// Every way the agent ends while it records leaves a file that plays: the real agent with the
// stand-in recorder, ended each way in turn.

#include "agentHarness.h"
#include "commands.h"
#include "mediaProbe.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "posix/posixSystem.h"

#include <chrono>
#include <thread>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const int connectLimitMs = 15000;
const int reportLimitMs = 10000;

const char* const loginScenario = R"({"login": {"statuses": [{"delay": 20, "status": 2}]},
    "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 50, "status": 3}]}})";

enum class Way
{
    quit,
    windowGone,
    exitTimer,
    sessionEnded,
    meetingEnded,
    signalTerm,
    signalInt,
    signalHup,
    displayLost,
};

struct WayOutCase
{
    const char* name;
    Way way;
    const char* scenario; // the simulated SDK's
};

void PrintTo(const WayOutCase& c, std::ostream* out)
{
    *out << c.name;
}

const WayOutCase waysOut[] = {
    {"QuitCommand", Way::quit, "{}"},
    {"ControllerWindowGone", Way::windowGone, "{}"},
    {"ExitTimerAfterAFailedStep", Way::exitTimer, "{}"},
    {"SdkEndsTheSession", Way::sessionEnded, R"({"auth": {"sessionEndedDelay": 300}})"},
    {"EndOfTheMeeting", Way::meetingEnded, loginScenario},
    {"Sigterm", Way::signalTerm, "{}"},
    {"Sigint", Way::signalInt, "{}"},
    {"Sighup", Way::signalHup, "{}"},
    {"DisplayConnectionLost", Way::displayLost, "{}"},
};

// An X server of the case's own, so that it can be taken away from the agent.
class OwnDisplay final
{
public:
    bool start()
    {
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("640x480x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (!server.waitForStarted(10000) ||
            !QTest::qWaitFor([this] { return server.canReadLine(); }, connectLimitMs)) {
            return false;
        }
        number = QString::fromLatin1(server.readLine().trimmed());
        return !number.isEmpty();
    }
    QString name() const { return QStringLiteral(":") + number; }
    void kill()
    {
        server.kill();
        server.waitForFinished(10000);
    }
    ~OwnDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            kill();
        }
    }

private:
    QProcess server;
    QString number;
};

class WayOutTest : public ::testing::TestWithParam<WayOutCase>
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X display";
        }
        ASSERT_TRUE(controller.listening()) << "port 3008 is taken";
        agent.setEnv(QStringLiteral("KUVREC_TRACE"), agent.homePath() + QStringLiteral("/recorder.jsonl"));
        agent.setScenario(QString::fromLatin1(GetParam().scenario));
        path = agent.homePath() + QStringLiteral("/lesson.mp4");
    }

    bool startAndConnect()
    {
        agent.start();
        return QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs);
    }

    bool arrived(const char* status, int code)
    {
        const QString wanted = QStringLiteral("%1 %2").arg(QLatin1String(status)).arg(code);
        return QTest::qWaitFor([&] { return controller.statusSequence().contains(wanted); }, reportLimitMs);
    }

    // Starts a recording and waits until the recorder has taken a picture (it shows the first
    // of each second as a preview, which the agent logs).
    void record()
    {
        controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
        const QJsonObject started{{QStringLiteral("type"), QStringLiteral("startRecordIsSuc")},
                                  {QStringLiteral("isSuc"), true}};
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.received().contains(started); }, reportLimitMs));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return agent.logText().contains(QStringLiteral("on_preview_image")); }, reportLimitMs));
    }

    int stopsTraced() const
    {
        QFile file(agent.homePath() + QStringLiteral("/recorder.jsonl"));
        int stops = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                stops += QJsonDocument::fromJson(line).object().value(QStringLiteral("op")) ==
                                 QLatin1String("recorder_stop")
                             ? 1
                             : 0;
            }
        }
        return stops;
    }

    void signal(int number) { ASSERT_EQ(::kill(static_cast<pid_t>(agent.process().processId()), number), 0); }

    FakeController controller;
    AgentProcess agent;
    QString path;
};

TEST_P(WayOutTest, FinishesTheRecordingFirst)
{
    const WayOutCase& c = GetParam();
    OwnDisplay display;
    if (c.way == Way::displayLost) {
        ASSERT_TRUE(display.start()) << "Xvfb did not start";
        agent.setEnv(QStringLiteral("DISPLAY"), display.name());
    }
    ASSERT_TRUE(startAndConnect());
    if (c.way == Way::meetingEnded) {
        controller.send(
            commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
        ASSERT_TRUE(arrived("loginResult", 2));
        controller.send(commandMessage(command::type::joinMeeting,
                                       {{command::field::phone, QStringLiteral("13800000000")}}));
        ASSERT_TRUE(arrived("meetingResult", 3));
    }
    record();
    if (HasFatalFailure()) {
        return;
    }
    switch (c.way) {
    case Way::quit:
        controller.send(commandMessage(command::type::quitKuv));
        break;
    case Way::windowGone:
        // The watch follows this title from now on, and finds no window of it.
        controller.send(commandMessage(command::type::initAndLogin,
                                       {{command::field::token, QStringLiteral("t")},
                                        {command::field::wndName, QStringLiteral("no such window")}}));
        break;
    case Way::exitTimer:
        // Before any login the join has no meeting service: "joinSdk" -1 arms the exit.
        controller.send(commandMessage(command::type::joinMeeting));
        ASSERT_TRUE(arrived("joinSdk", -1));
        break;
    case Way::sessionEnded:
        controller.send(
            commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
        break;
    case Way::meetingEnded:
        controller.send(commandMessage(command::type::leaveMeeting,
                                       {{command::field::leaveType, command::leave::endMeeting}}));
        ASSERT_TRUE(arrived("meetingResult", 7));
        break;
    case Way::signalTerm:
        signal(SIGTERM);
        break;
    case Way::signalInt:
        signal(SIGINT);
        break;
    case Way::signalHup:
        signal(SIGHUP);
        break;
    case Way::displayLost:
        display.kill();
        break;
    }
    ASSERT_TRUE(agent.waitForExit(reportLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    if (c.way != Way::displayLost) {
        EXPECT_EQ(agent.process().exitCode(), 0);
    }
    EXPECT_EQ(stopsTraced(), 1);
    const MediaFacts facts = probeMedia(path);
    EXPECT_TRUE(facts.read) << path.toStdString();
    EXPECT_GT(facts.duration, 0.0);
}

// The OS layer's calls change the process they run in: each case runs them in a child.
int exitStatusOfChild(int (*body)(int), int argument)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(body(argument));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ExitSignalTest : public ::testing::TestWithParam<int>
{
};

TEST_P(ExitSignalTest, IsHandedToTheWatchInsteadOfEndingTheProcess)
{
    const auto body = [](int number) {
        kuvos::PosixSystem system;
        if (!system.watchExitRequests([] { _exit(0); })) {
            return 1;
        }
        raise(number);
        // The watch thread ends the process; this bound only keeps a failing case finite.
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 2;
    };
    EXPECT_EQ(exitStatusOfChild(body, GetParam()), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, ExitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "Sigterm"
                                                : info.param == SIGINT ? "Sigint"
                                                                       : "Sighup");
                         });

TEST(PosixMemoryPrivacy, TheProcessIsNotDumpableAndMakesNoCore)
{
    const auto body = [](int) {
        kuvos::PosixSystem system;
        struct rlimit core = {};
        const bool kept = system.keepMemoryPrivate();
        return kept && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && getrlimit(RLIMIT_CORE, &core) == 0 &&
                       core.rlim_cur == 0 && core.rlim_max == 0
                   ? 0
                   : 1;
    };
    EXPECT_EQ(exitStatusOfChild(body, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(WaysOut, WayOutTest, ::testing::ValuesIn(waysOut),
                         [](const ::testing::TestParamInfo<WayOutCase>& info) { return info.param.name; });

} // namespace
