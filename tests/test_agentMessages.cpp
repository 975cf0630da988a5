#include "agentHarness.h"
#include "commands.h"
#include "agentSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// What the agent tells whoever started it: --help and --version, a controller that is not
// there, application credentials it cannot use. Never a secret.
namespace {

const int messageLimitMs = 15000;

const QString unreachable = QStringLiteral("cannot reach the controller at ws://127.0.0.1:3008");

QString settingsFileOf(const AgentProcess& agent)
{
    return agent.homePath() + QStringLiteral("/.config/kuvagent/kuvagent.ini");
}

void writeSettingsFile(const AgentProcess& agent, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(settingsFileOf(agent)).path());
    QFile file(settingsFileOf(agent));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

bool hasErrorLine(const QString& log, const QString& text)
{
    const QRegularExpression line(QStringLiteral("\\[ERROR\\]\\[[A-Za-z]+\\.cpp\\(\\d+\\)\\] [^\\n]*") +
                                  QRegularExpression::escape(text));
    return line.match(log).hasMatch();
}

struct SettingsCase
{
    const char* name;
    QString envKey;
    QString envSecret;
    QByteArray file;
    QString keySource;
    QString secretSource;
    // The problems named, in order; %1 stands for the settings file's path.
    QStringList problems;
};

// A 36-character key with one character the SDK does not take.
const QString dashedKey = QStringLiteral("AAAAAAAAAAAAAAAAAA-AAAAAAAAAAAAAAAAA");

std::vector<SettingsCase> settingsCases()
{
    const QString key = QString::fromLatin1(testAppKey);
    const QString secret = QString::fromLatin1(testAppSecret);
    const QString fromKeyVariable = QStringLiteral("the environment variable KUV_APP_KEY");
    const QString fromSecretVariable = QStringLiteral("the environment variable KUV_APP_SECRET");
    const QString fromFile = QStringLiteral("the settings file %1");
    return {
        {"BothFromTheEnvironment", key, secret, {}, fromKeyVariable, fromSecretVariable, {}},
        {"TheEnvironmentWinsOverTheFile",
         key,
         secret,
         "[sdk]\nappKey=short\nappSecret=short\n",
         fromKeyVariable,
         fromSecretVariable,
         {}},
        {"SecretFromTheFile",
         key,
         {},
         "[sdk]\nappSecret=" + secret.toLatin1() + "\n",
         fromKeyVariable,
         fromFile,
         {}},
        {"BothMissing",
         {},
         {},
         {},
         {},
         {},
         {QStringLiteral("the application key is missing: set KUV_APP_KEY, or appKey in section [sdk] of %1"),
          QStringLiteral(
              "the application secret is missing: set KUV_APP_SECRET, or appSecret in section [sdk] of %1")}},
        {"ShortKeyInTheEnvironment",
         QStringLiteral("short"),
         secret,
         {},
         fromKeyVariable,
         fromSecretVariable,
         {QStringLiteral(
             "the application key from the environment variable KUV_APP_KEY is not 36 letters and "
             "digits")}},
        {"DashedKeyInTheFile",
         {},
         secret,
         "[sdk]\nappKey=" + dashedKey.toLatin1() + "\n",
         fromFile,
         fromSecretVariable,
         {QStringLiteral("the application key from the settings file %1 is not 36 letters and digits")}},
        {"BlankSecretInTheEnvironment",
         key,
         QStringLiteral("   "),
         {},
         fromKeyVariable,
         {},
         {QStringLiteral(
             "the application secret is missing: set KUV_APP_SECRET, or appSecret in section [sdk] of %1")}},
    };
}

class SettingsReadTest : public ::testing::TestWithParam<SettingsCase>
{
};

TEST_P(SettingsReadTest, NamesTheSourceOfEachValueAndWhatIsWrong)
{
    const SettingsCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kuvagent.ini"));
    if (!c.file.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
    }
    // read() overwrites the texts it is given, buffers shared with them included: hand it
    // copies of its own so that the table stays whole for the cases after this one.
    const AgentSettings settings =
        AgentSettings::read(QString(c.envKey.constData(), c.envKey.size()),
                            QString(c.envSecret.constData(), c.envSecret.size()), path);
    const auto withPath = [&path](const QString& text) {
        return QString(text).replace(QLatin1String("%1"), path);
    };
    EXPECT_EQ(settings.keySource(), withPath(c.keySource));
    EXPECT_EQ(settings.secretSource(), withPath(c.secretSource));
    QStringList expected;
    for (const QString& problem : c.problems) {
        expected.append(withPath(problem));
    }
    EXPECT_EQ(settings.problems(), expected);
    EXPECT_EQ(settings.keyUsable() && settings.secretUsable(), c.problems.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Settings, SettingsReadTest, ::testing::ValuesIn(settingsCases()),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

class HelpTest : public ::testing::TestWithParam<const char*>
{
};

// The settings are shown, the process ends at once: no connection, no log.
TEST_P(HelpTest, PrintsTheSettingsAndStartsNothing)
{
    FakeController controller;
    ASSERT_TRUE(controller.listening()) << "port " << controllerAddress::port << " is taken";
    AgentProcess agent;
    agent.start({QString::fromLatin1(GetParam())});
    ASSERT_TRUE(agent.waitForExit(messageLimitMs));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    const QString out = QString::fromUtf8(agent.process().readAllStandardOutput());
    for (const QString& shown :
         {QStringLiteral("KUV_APP_KEY"), QStringLiteral("KUV_APP_SECRET"),
          QStringLiteral("application key     from the environment variable KUV_APP_KEY"),
          settingsFileOf(agent), agent.homePath() + QStringLiteral("/Documents/KUVLog "),
          agent.homePath() + QStringLiteral("/Documents/KUVLog/kuv.ini (present)"),
          QStringLiteral("key Level: now 2")}) {
        EXPECT_TRUE(out.contains(shown)) << "missing " << shown.toStdString() << " in\n" << out.toStdString();
    }
    EXPECT_FALSE(out.contains(QString::fromLatin1(testAppKey)));
    EXPECT_FALSE(out.contains(QString::fromLatin1(testAppSecret)));
    const QStringList logs = QDir(agent.homePath() + QStringLiteral("/Documents/KUVLog"))
                                 .entryList({QStringLiteral("*.log")}, QDir::Files);
    EXPECT_TRUE(logs.isEmpty()) << logs.join(QLatin1Char(' ')).toStdString();
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.connections(), 0);
}

INSTANTIATE_TEST_SUITE_P(Options, HelpTest, ::testing::Values("--help", "-h", "--version"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return QString::fromLatin1(info.param).remove(QLatin1Char('-')).toStdString();
                         });

TEST(HelpTest, VersionNamesTheProgramAndItsVersion)
{
    AgentProcess agent;
    agent.start({QStringLiteral("--version")});
    ASSERT_TRUE(agent.waitForExit(messageLimitMs));
    EXPECT_TRUE(agent.process().readAllStandardOutput().startsWith("kuvagent " KUV_EXPECTED_VERSION "\n"));
}

// Nothing listens on the port: the agent says so once, logs it as an error and stays up, since
// the link does not try again before it has been connected.
TEST(ControllerMissingTest, SaysOnceThatItWillNotRetry)
{
    AgentProcess agent;
    agent.captureStandardError();
    agent.start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return hasErrorLine(agent.logText(), unreachable) && agent.standardError().contains(unreachable);
        },
        messageLimitMs))
        << agent.logText().toStdString();
    const QString errors = agent.standardError();
    EXPECT_EQ(errors.count(unreachable), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("the agent will not try again"))) << errors.toStdString();
    EXPECT_EQ(agent.logText().count(unreachable), 1);
    EXPECT_TRUE(agent.running());
}

class CredentialMessageTest : public ::testing::TestWithParam<SettingsCase>
{
};

// The agent names what is wrong with its credentials on standard error and in the log, with
// their source, and never shows a value.
TEST_P(CredentialMessageTest, NamesTheSourceNeverTheValue)
{
    const SettingsCase& c = GetParam();
    AgentProcess agent;
    agent.setEnv(QStringLiteral("KUV_APP_KEY"), c.envKey);
    agent.setEnv(QStringLiteral("KUV_APP_SECRET"), c.envSecret);
    if (!c.file.isEmpty()) {
        writeSettingsFile(agent, c.file);
    }
    agent.captureStandardError();
    agent.start();
    // The settings are judged before the link's first attempt, whose failure marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return agent.standardError().contains(unreachable); }, messageLimitMs))
        << agent.standardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasErrorLine(agent.logText(), unreachable); }, messageLimitMs));
    const QString errors = agent.standardError();
    const QString log = agent.logText();
    for (const QString& problem : c.problems) {
        const QString text = QString(problem).replace(QLatin1String("%1"), settingsFileOf(agent));
        EXPECT_TRUE(errors.contains(QStringLiteral("kuvagent: ") + text)) << errors.toStdString();
        EXPECT_TRUE(hasErrorLine(log, text)) << log.toStdString();
    }
    if (c.problems.isEmpty()) {
        EXPECT_FALSE(errors.contains(QStringLiteral("the application"))) << errors.toStdString();
    }
    for (const QString& secret : {c.envKey.trimmed(), c.envSecret.trimmed(), dashedKey,
                                  QString::fromLatin1(testAppKey), QString::fromLatin1(testAppSecret)}) {
        if (secret.isEmpty()) {
            continue;
        }
        EXPECT_FALSE(errors.contains(secret)) << errors.toStdString();
        EXPECT_FALSE(log.contains(secret));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, CredentialMessageTest, ::testing::ValuesIn(settingsCases()),
                         [](const ::testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

// A scenario file of the simulated SDK or of the stand-in recorder with a misspelt key is
// refused once on standard error, naming the file and the key; the SDK's initialisation and
// the recorder's start fail, so the broken set-up shows at once.
TEST(ScenarioMessageTest, NamesTheFileAndTheKeyOnce)
{
    FakeController controller;
    ASSERT_TRUE(controller.listening()) << "port " << controllerAddress::port << " is taken";
    AgentProcess agent;
    agent.setScenario(QStringLiteral("{\n  \"particpants\": []\n}\n"));
    const QString sdkScenario = agent.homePath() + QStringLiteral("/scenario.json");
    const QString recorderScenario = agent.homePath() + QStringLiteral("/recorder.json");
    QFile file(recorderScenario);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"start": {"reslut": 12}})");
    file.close();
    agent.setEnv(QStringLiteral("KUVREC_SCENARIO"), recorderScenario);
    agent.captureStandardError();
    agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.connected(); }, messageLimitMs));
    controller.send(commandMessage(command::type::startRecord,
                                   {{command::field::path, agent.homePath() + QStringLiteral("/a.mkv")}}));
    controller.send(
        commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("t")}}));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return controller.statusSequence().contains(QStringLiteral("initSdk 3")); }, messageLimitMs))
        << controller.statusSequence().join(QLatin1Char(' ')).toStdString();
    const QString sdkLine =
        QStringLiteral("kuvsim: bad scenario %1: unknown key \"particpants\" at the top level\n")
            .arg(sdkScenario);
    const QString recorderLine =
        QStringLiteral("recorder: bad scenario %1: unknown key \"reslut\" in start\n").arg(recorderScenario);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return agent.standardError().contains(sdkLine) && agent.standardError().contains(recorderLine);
        },
        messageLimitMs))
        << agent.standardError().toStdString();
    EXPECT_TRUE(agent.waitForExit(messageLimitMs));
    const QString errors = agent.standardError();
    EXPECT_EQ(errors.count(sdkLine), 1) << errors.toStdString();
    // The recording service tries four times; the file is judged once.
    EXPECT_EQ(errors.count(QStringLiteral("recorder: bad scenario")), 1) << errors.toStdString();
    bool refusedRecording = false;
    for (const QJsonObject& msg : controller.received()) {
        refusedRecording =
            refusedRecording || (msg.value(QStringLiteral("type")) == QStringLiteral("startRecordIsSuc") &&
                                 msg.value(QStringLiteral("isSuc")) == QJsonValue(false));
    }
    EXPECT_TRUE(refusedRecording);
}

} // namespace
