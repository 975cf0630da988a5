// "startRecord" and "stopRecord" end to end: the real agent with the stand-in recorder, played
// from this process or by kuvctl, its recordings read back with FFmpeg's tools.

#include "agentHarness.h"
#include "commands.h"
#include "mediaProbe.h"
#include "reports.h"
#include "silentAudioServer.h"

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}
const int connectLimitMs = 15000;
const int reportLimitMs = 10000;

// The real agent with the stand-in recorder, played from this process.
class AgentRecordingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(controller.listening()) << "port 3008 is taken";
        agent.setEnv(QStringLiteral("KUVREC_TRACE"), agent.homePath() + QStringLiteral("/recorder.jsonl"));
    }

    void setRecorderScenario(const QByteArray& json)
    {
        const QString path = agent.homePath() + QStringLiteral("/recorder-scenario.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        agent.setEnv(QStringLiteral("KUVREC_SCENARIO"), path);
    }

    bool startAndConnect()
    {
        agent.start();
        return QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs);
    }

    QList<QJsonObject> answers() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& message : controller.received()) {
            if (message.value(QStringLiteral("type")) == QLatin1String("startRecordIsSuc")) {
                found.append(message);
            }
        }
        return found;
    }

    bool waitForAnswers(int count)
    {
        return QTest::qWaitFor([&] { return answers().size() >= count; }, reportLimitMs);
    }

    QList<QJsonObject> recorderTrace(const char* op) const
    {
        QList<QJsonObject> lines;
        QFile file(agent.homePath() + QStringLiteral("/recorder.jsonl"));
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const QJsonObject object = QJsonDocument::fromJson(line).object();
                if (object.value(QStringLiteral("op")) == QLatin1String(op)) {
                    lines.append(object);
                }
            }
        }
        return lines;
    }

    FakeController controller;
    AgentProcess agent;
};

TEST_F(AgentRecordingTest, ARefusingRecorderAnswersFalseAfterItsRetries)
{
    setRecorderScenario(R"({"start": {"result": 12}})");
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::startRecord,
                                   {{command::field::path, agent.homePath() + QStringLiteral("/a.mp4")}}));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_EQ(answers().first(), (QJsonObject{{QStringLiteral("type"), QStringLiteral("startRecordIsSuc")},
                                              {QStringLiteral("isSuc"), false}}));
    EXPECT_EQ(recorderTrace("recorder_start").size(), 4);
    // Nothing runs: the stop is reported all the same.
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    EXPECT_EQ(controller.statusSequence(), QStringList{QStringLiteral("stopRecord 0")});
    EXPECT_TRUE(recorderTrace("recorder_stop").isEmpty());
    const QString log = agent.logText();
    EXPECT_EQ(log.count(QStringLiteral("recorder_start err 12")), 4) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("retry Record: ")), 3) << log.toStdString();
}

TEST_F(AgentRecordingTest, APathTooLongIsRefusedAndNeverCut)
{
    ASSERT_TRUE(startAndConnect());
    const QString path = QStringLiteral("/tmp/") + QString(388, QChar(0x00e9)) + QStringLiteral(".mp4");
    ASSERT_GT(path.toUtf8().size(), 780);
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    EXPECT_FALSE(answers().first().value(QStringLiteral("isSuc")).toBool(true));
    EXPECT_TRUE(recorderTrace("recorder_init").isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record path too long")); }, reportLimitMs));
}

TEST_F(AgentRecordingTest, AMissingOrMistypedPathReachesTheLibraryAsText)
{
    setRecorderScenario(R"({"start": {"result": 4}})");
    ASSERT_TRUE(startAndConnect());
    controller.send(commandMessage(command::type::startRecord));
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, 2026}}));
    ASSERT_TRUE(waitForAnswers(2));
    const QList<QJsonObject> inits = recorderTrace("recorder_init");
    ASSERT_EQ(inits.size(), 8);
    auto pathOf = [](const QJsonObject& line) {
        return line.value(QStringLiteral("settings")).toObject().value(QStringLiteral("path")).toString();
    };
    EXPECT_EQ(pathOf(inits.first()), QString());
    EXPECT_EQ(pathOf(inits.last()), QStringLiteral("2026"));
}

TEST_F(AgentRecordingTest, PathsThatWouldHoldTheAgentOrDestroyItsLogAreRefusedAtOnce)
{
    ASSERT_TRUE(startAndConnect());
    const QString pipe = agent.homePath() + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(mkfifo(pipe.toUtf8().constData(), 0600), 0);
    const QString dayLog = agent.homePath() + QStringLiteral("/Documents/KUVLog/") +
                           QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                           QStringLiteral(".log");
    const QString missing = agent.homePath() + QStringLiteral("/absent/x.mp4");
    for (const QString& path : {pipe, dayLog, missing}) {
        controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    }
    // Answered while the heartbeat still runs: nothing waited for a reader of the pipe.
    ASSERT_TRUE(waitForAnswers(3));
    for (const QJsonObject& answer : answers()) {
        EXPECT_FALSE(answer.value(QStringLiteral("isSuc")).toBool(true));
    }
    const QStringList lines{QStringLiteral("Record path is a pipe: ") + pipe,
                            QStringLiteral("Record path lies in the log folder: ") + dayLog,
                            QStringLiteral("Record folder missing: ") + missing};
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.logText().contains(lines.last()); }, reportLimitMs));
    const QString log = agent.logText();
    for (const QString& line : lines) {
        EXPECT_EQ(log.count(line), 1) << log.toStdString();
    }
    EXPECT_TRUE(log.contains(QStringLiteral("KUV start"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("retry Record"))) << log.toStdString();
    EXPECT_TRUE(recorderTrace("recorder_init").isEmpty());
}

TEST_F(AgentRecordingTest, AnAudioServerThatNeverAnswersLeavesTheStartAnsweredAndTheSoundOut)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    SilentAudioServer server(agent.homePath() + QStringLiteral("/silent.sock"));
    ASSERT_TRUE(server.listening());
    agent.setEnv(QStringLiteral("PULSE_SERVER"), server.address());
    setRecorderScenario(R"({"microphones": [{"id": "kuvmic", "flag": 1}],
                            "speakers": [{"id": "kuvspeaker", "flag": 1}]})");
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/unanswered.mkv");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    // Answered while the server still holds both devices' connections unanswered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.waitingClients() == 2; }, reportLimitMs));
    EXPECT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read);
    EXPECT_TRUE(facts.audioDurations.isEmpty());
}

QList<QJsonObject> errInfos(const FakeController& controller)
{
    QList<QJsonObject> found;
    for (const QJsonObject& message : controller.received()) {
        if (message.value(report::field::type) == report::type::errInfo) {
            found.append(message);
        }
    }
    return found;
}

TEST_F(AgentRecordingTest, ARecordingThatBreaksOffIsReportedAndTheNextStartRecords)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    setRecorderScenario(R"({"breakOff": {"afterMs": 500, "code": -5}})");
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/broken.mkv");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errInfos(controller).isEmpty(); }, reportLimitMs));
    EXPECT_EQ(errInfos(controller).first(), report::recordingBrokeOff(-5));
    EXPECT_EQ(errInfos(controller).first().value(report::field::errMsg).toString(),
              QStringLiteral("录制中断"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record broke off, code -5: ") + path); },
        reportLimitMs));
    controller.send(commandMessage(command::type::startRecord,
                                   {{command::field::path, agent.homePath() + QStringLiteral("/next.mkv")}}));
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(answers().at(0).value(QStringLiteral("isSuc")).toBool());
    EXPECT_TRUE(answers().at(1).value(QStringLiteral("isSuc")).toBool());
    EXPECT_FALSE(agent.logText().contains(QStringLiteral("Record is running")));
    EXPECT_TRUE(probeMedia(path).read);
}

// A folder on a small file system of its own, in a mount namespace of the agent's own, so the
// disk fills while it records. The mount is made by the command that starts the agent.
QStringList smallDiskLauncher(const QString& folder)
{
    return {QStringLiteral("unshare"),
            geteuid() == 0 ? QStringLiteral("-m") : QStringLiteral("-rm"),
            QStringLiteral("sh"),
            QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs -o size=128k kuvsmall \"$0\" && exec \"$@\""),
            folder};
}

TEST_F(AgentRecordingTest, AFullDiskIsReportedAndTheNextRecordingGoesElsewhere)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    const QString small = agent.homePath() + QStringLiteral("/small");
    ASSERT_TRUE(QDir().mkpath(small));
    if (QProcess::execute(smallDiskLauncher(small).first(), smallDiskLauncher(small).mid(1)
                                                                << QStringLiteral("true")) != 0) {
        GTEST_SKIP() << "no mount namespace for a small file system here";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    agent.startUnder(smallDiskLauncher(small));
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller.connected(); }, connectLimitMs));
    const QString path = small + QStringLiteral("/lesson.mp4");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    QDeadlineTimer deadline(60000);
    while (errInfos(controller).isEmpty() && !deadline.hasExpired()) {
        window.changeFor(200);
    }
    ASSERT_EQ(errInfos(controller).size(), 1);
    // FFmpeg's code for ENOSPC.
    EXPECT_EQ(errInfos(controller).first(), report::recordingBrokeOff(-ENOSPC));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return agent.logText().contains(QStringLiteral("Record broke off, code -28: ") + path); },
        reportLimitMs));

    const QString next = agent.homePath() + QStringLiteral("/next.mp4");
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, next}}));
    ASSERT_TRUE(waitForAnswers(2));
    EXPECT_TRUE(answers().at(1).value(QStringLiteral("isSuc")).toBool());
    window.changeFor(1000);
    controller.send(commandMessage(command::type::stopRecord));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.statusReports().isEmpty(); }, reportLimitMs));
    EXPECT_EQ(controller.statusSequence(), QStringList{QStringLiteral("stopRecord 0")});
    EXPECT_TRUE(probeMedia(next).read);
    EXPECT_EQ(errInfos(controller).size(), 1);
}

// A recording that the agent's death ends: the file holds what was recorded up to about a
// second before.
class KilledWhileRecordingTest : public AgentRecordingTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(KilledWhileRecordingTest, LeavesAPlayableFileOfAlmostAllOfIt)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    ASSERT_TRUE(startAndConnect());
    const QString path = agent.homePath() + QStringLiteral("/lesson.") + QLatin1String(GetParam());
    controller.send(commandMessage(command::type::startRecord, {{command::field::path, path}}));
    ASSERT_TRUE(waitForAnswers(1));
    ASSERT_TRUE(answers().first().value(QStringLiteral("isSuc")).toBool());
    window.changeFor(10000);
    agent.process().kill();
    ASSERT_TRUE(agent.waitForExit(10000));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::CrashExit);

    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read) << path.toStdString();
    EXPECT_GE(facts.playedSeconds, 8.0);
    EXPECT_GT(facts.distinctFrames, 50);
}

INSTANTIATE_TEST_SUITE_P(Containers, KilledWhileRecordingTest, ::testing::Values("mp4", "mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// kuvctl's output lines: the time of the first message of the given type in the given direction.
QDateTime timeOf(const QString& output, const char* dir, const char* type)
{
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        if (object.value(QStringLiteral("dir")) == QLatin1String(dir) &&
            object.value(QStringLiteral("msg")).toObject().value(QStringLiteral("type")) ==
                QLatin1String(type)) {
            return QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        }
    }
    return {};
}

TEST(RecordingEndToEndTest, KuvctlRecordsAChangingScreenIntoAPlayableFile)
{
    if (!hasDisplay()) {
        GTEST_SKIP() << "needs an X display";
    }
    ChangingWindow window;
    ASSERT_TRUE(window.exposed());
    AgentProcess agent;
    const QString path = agent.homePath() + QStringLiteral("/Videos/class 100% \u8bfe\u5802.mp4");
    ASSERT_TRUE(QDir().mkpath(agent.homePath() + QStringLiteral("/Videos")));
    const QString scriptPath = agent.homePath() + QStringLiteral("/record.jsonl");
    QFile script(scriptPath);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    const QJsonObject start = commandMessage(command::type::startRecord, {{command::field::path, path}});
    const QString startLine = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("send"), start}}).toJson(QJsonDocument::Compact));
    script.write(
        (startLine + QStringLiteral("\n") +
         QStringLiteral("{\"expect\": {\"type\": \"startRecordIsSuc\", \"isSuc\": true}}\n"
                        "{\"sleep\": 1500}\n") +
         // While recording the agent still answers at once: a second start is refused.
         startLine +
         QStringLiteral(
             "\n{\"expect\": {\"type\": \"startRecordIsSuc\", \"isSuc\": false}, \"timeout\": 3000}\n"
             "{\"sleep\": 1500}\n"
             "{\"send\": {\"type\": \"stopRecord\"}}\n"
             "{\"expect\": {\"type\": \"statusCb\", \"status\": \"stopRecord\", \"code\": 0, "
             "\"result\": 0}}\n"
             "{\"send\": {\"type\": \"quitKuv\"}}\n"
             "{\"expectClosed\": 10000}\n"))
            .toUtf8());
    script.close();

    QProcess kuvctl;
    kuvctl.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), scriptPath});
    // The agent tries its link once at start, so kuvctl must be listening first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return kuvctl.canReadLine() || kuvctl.state() == QProcess::NotRunning; }, 10000));
    ASSERT_EQ(kuvctl.state(), QProcess::Running) << kuvctl.readAllStandardError().toStdString();
    agent.start();
    QDeadlineTimer deadline(60000);
    while (kuvctl.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        window.changeFor(100);
    }
    const QString output = QString::fromUtf8(kuvctl.readAllStandardOutput());
    ASSERT_EQ(kuvctl.exitCode(), 0) << output.toStdString() << kuvctl.readAllStandardError().toStdString();
    ASSERT_TRUE(agent.waitForExit(10000));

    const QDateTime started = timeOf(output, "recv", "startRecordIsSuc");
    const QDateTime stopped = timeOf(output, "send", "stopRecord");
    ASSERT_TRUE(started.isValid() && stopped.isValid()) << output.toStdString();
    const double recordedSeconds = started.msecsTo(stopped) / 1000.0;

    const MediaFacts facts = probeMedia(path);
    ASSERT_TRUE(facts.read) << path.toStdString();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size() *
                         QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(facts.width, screen.width());
    EXPECT_EQ(facts.height, screen.height());
    EXPECT_DOUBLE_EQ(facts.frameRate, 30.0);
    EXPECT_NEAR(facts.duration, recordedSeconds, 1.0);
    EXPECT_GT(facts.distinctFrames, 5);
}

} // namespace
