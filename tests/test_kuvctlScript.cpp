// kuvctl's scripts against a stand-in agent: steps and their progress lines, sends, expects
// and how a script ends, and the example scripts.

#include "kuvctlHarness.h"

#include "commands.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVector>

#include <ostream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

// Each step ends with one progress line naming the reports it got, counted when repeated; the
// step that fails says so before the failure report.
TEST(KuvctlSteps, PrintOneProgressLinePerStepWithItsReports)
{
    // Seven script lines make three steps. The first two can pass with what the agent sends below.
    // The third expects a mediaStatus that the agent does not send, so it runs out its 300 ms and
    // the whole script ends as failed, which is why the exit code checked below is 1.
    ScriptFile script({QStringLiteral("{\"step\": \"Log in\"}"), QStringLiteral("{\"waitConnected\": 15000}"),
                       QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"status\": \"initSdk\"}}"),
                       QStringLiteral("{\"step\": \"Pictures\"}"),
                       QStringLiteral("{\"expect\": {\"type\": \"marker\"}}"),
                       QStringLiteral("{\"step\": \"Never comes\"}"),
                       QStringLiteral("{\"expect\": {\"type\": \"mediaStatus\"}, \"timeout\": 300}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    // Port 0 stands for a program that did not come to listen, for instance because it refused its
    // script.
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send({{QStringLiteral("type"), QStringLiteral("statusCb")},
                {QStringLiteral("status"), QStringLiteral("initSdk")},
                {QStringLiteral("code"), 0},
                {QStringLiteral("result"), 0}});
    // The first report has to be in before the next ones go out. Otherwise the pictures might
    // arrive while step 1 is still open and be listed on its line instead of that of step 2.
    ASSERT_TRUE(ctl.waitForReceivedLine(QStringLiteral("statusCb")));
    agent.send(imageMessage("AAAA"));
    agent.send(
        {{QStringLiteral("type"), QStringLiteral("startRecordIsSuc")}, {QStringLiteral("isSuc"), false}});
    // The two pictures are split by another report on purpose. The line expected for step 2 still
    // has them as one entry, "imageBase64Str x2", at the place of the first, so repeats are
    // counted over the whole step and not just when they are neighbours.
    agent.send(imageMessage("AAAA"));
    // The marker ends step 2, because it is what that step's expect waits for. Reports sent before
    // it are passed over by the expect but still belong to the step's line.
    agent.send(ofType(QStringLiteral("marker")));
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 1);
    const QStringList errors = ctl.errors().split(QLatin1Char('\n'));
    // Guards the at() calls below, which need four lines: one for each of the three steps and the
    // first line of the failure report.
    ASSERT_GE(errors.size(), 4) << ctl.errors().toStdString();
    // A statusCb is shown by its status and code, "initSdk 0", and not by its type. In the next
    // line startRecordIsSuc comes with its value, and a report without a value to show, such as
    // marker, with its type alone.
    EXPECT_EQ(errors.at(0), QStringLiteral("kuvctl: step 1 passed: Log in: initSdk 0"));
    EXPECT_EQ(
        errors.at(1),
        QStringLiteral("kuvctl: step 2 passed: Pictures: imageBase64Str x2, startRecordIsSuc false, marker"));
    EXPECT_EQ(errors.at(2), QStringLiteral("kuvctl: step 3 FAILED: Never comes: (no reports)"));
    EXPECT_TRUE(errors.at(3).contains(QLatin1String("mediaStatus"))) << errors.at(3).toStdString();
}

// The script waits for the agent by itself before its first send, sends the object as it is,
// prints it, and when done closes the link normally before it exits.
TEST(KuvctlScript, SendReachesTheAgentThatConnectsLater)
{
    // Nested data, a number, a boolean and non-ASCII text in one object, so that a loss in any of
    // them on the way through script, program and socket shows up as a difference.
    const QJsonObject join{
        {QStringLiteral("type"), command::type::joinMeeting},
        {QStringLiteral("data"), QJsonObject{{command::field::meetingNum, 123456},
                                             {command::field::wndName, QStringLiteral("课堂")},
                                             {command::field::isVideoOff, false}}}};
    ScriptFile script({QStringLiteral("{\"send\": %1}").arg(compact(join)),
                       QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"status\": \"joinSdk\"}}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    ASSERT_TRUE(agent.waitForTexts(1));
    // Both sides are compared as parsed objects, so the order of the keys and the spacing of the
    // text do not matter here.
    EXPECT_EQ(parseObject(agent.texts.constFirst().toUtf8()), join);
    EXPECT_TRUE(ctl.waitForLine([&](const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QLatin1String("send") &&
               line.value(QStringLiteral("msg")) == join;
    }));
    // Matches the script's expect although it has two more fields: an expect lists the fields that
    // must be there and lets others pass. The script is then done, which starts the close checked
    // next.
    agent.send({{QStringLiteral("type"), QStringLiteral("statusCb")},
                {QStringLiteral("status"), QStringLiteral("joinSdk")},
                {QStringLiteral("code"), 0},
                {QStringLiteral("result"), 0}});
    // The close code can be read once the link is down, so this wait comes before the check of the
    // code and before the wait for the program's end.
    ASSERT_TRUE(agent.waitDisconnected());
    EXPECT_EQ(agent.socket.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("scriptPassed");
    }));
}

// A script with just a sleep of 0 needs no agent and passes before one is there. The agent
// connects after the scriptPassed line, so the hello it gets back shows that the program still
// listens and answers when --stay is given.
TEST(KuvctlScript, StayKeepsServingAfterThePassedScript)
{
    ScriptFile script({QStringLiteral("{\"sleep\": 0}")});
    Kuvctl ctl({QStringLiteral("--script"), script.path(), QStringLiteral("--stay")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    ASSERT_TRUE(ctl.waitForLine([](const QJsonObject& line) {
        return line.value(QStringLiteral("kuvctl")) == QLatin1String("scriptPassed");
    }));
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    agent.send(hello());
    ASSERT_TRUE(agent.waitForTexts(1));
    // Compared as text, not as an object: the answer is the compact form with no spaces.
    EXPECT_EQ(agent.texts.constFirst(), QStringLiteral("{\"type\":\"hello\"}"));
}

// One run of the program: the script's lines, what the agent does meanwhile, and how the run must
// end. Lines are counted from 1, so in a script that begins with waitForAgent the first line after
// it has number 2.
struct ScriptCase
{
    // Also becomes part of the test's name, so it must be unique in the table and hold just
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    QStringList script;
    bool agentConnects;
    QVector<QJsonObject> agentSends; // right after connecting
    bool agentCloses;                // after sending
    int exitCode;
    int failingLine;       // 0 when the script passes
    QString errorMentions; // a text the failure report must hold
};

// A status report with the given status and code; result is 0 in all of them. The name is read as
// Latin-1.
QJsonObject status(const char* name, int code)
{
    return {{QStringLiteral("type"), QStringLiteral("statusCb")},
            {QStringLiteral("status"), QLatin1String(name)},
            {QStringLiteral("code"), code},
            {QStringLiteral("result"), 0}};
}

// Must stay above the table: both are set up at run time in the order they are written, and the
// table copies this string. As a script's first line it also keeps the time limits of later lines
// from running before the agent is there.
const QString waitForAgent = QStringLiteral("{\"waitConnected\": 15000}");

// Short limits only where the script is meant to fail; the failure report shows what had
// arrived, so a late message cannot pass for a mismatch unnoticed.
const ScriptCase scriptCases[] = {
    {"nestedSubsetMatches",
     {waitForAgent, QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"extra\": {\"a\": 1}}}")},
     true,
     {{{QStringLiteral("type"), QStringLiteral("statusCb")},
       {QStringLiteral("code"), 2},
       {QStringLiteral("extra"), QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}}}},
     false,
     0,
     0,
     {}},
    {"differentValueTimesOut",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\", \"code\": 0}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 3)},
     false,
     1,
     2,
     QStringLiteral("\"code\":3")},
    {"missingFieldTimesOut",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"type\": \"statusCb\", \"errCode\": 0}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0)},
     false,
     1,
     2,
     QStringLiteral("\"status\":\"initSdk\"")},
    {"nestedValueDiffers",
     {waitForAgent, QStringLiteral("{\"expect\": {\"extra\": {\"a\": 2}}, \"timeout\": 3000}")},
     true,
     {{{QStringLiteral("extra"), QJsonObject{{QStringLiteral("a"), 1}}}}},
     false,
     1,
     2,
     QStringLiteral("\"extra\"")},
    {"equalArrayMatches",
     {waitForAgent, QStringLiteral("{\"expect\": {\"data\": [1, 2, 3]}}")},
     true,
     {{{QStringLiteral("type"), command::type::showUsers}, {QStringLiteral("data"), QJsonArray{1, 2, 3}}}},
     false,
     0,
     0,
     {}},
    {"partOfAnArrayDoesNotMatch",
     {waitForAgent, QStringLiteral("{\"expect\": {\"data\": [1, 2]}, \"timeout\": 3000}")},
     true,
     {{{QStringLiteral("type"), command::type::showUsers}, {QStringLiteral("data"), QJsonArray{1, 2, 3}}}},
     false,
     1,
     2,
     QStringLiteral("[1,2,3]")},
    {"expectsMatchInOrder",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"authSdk\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0), status("authSdk", 0)},
     false,
     1,
     3,
     QStringLiteral("(nothing)")},
    {"aMessageIsMatchedOnce",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}, \"timeout\": 3000}")},
     true,
     {status("initSdk", 0)},
     false,
     1,
     3,
     QStringLiteral("(nothing)")},
    {"twoAlikeMatchTwoExpects",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"loginResult\"}}"),
      QStringLiteral("{\"expect\": {\"status\": \"loginResult\", \"code\": 2}}")},
     true,
     {status("loginResult", 1), status("loginResult", 2)},
     false,
     0,
     0,
     {}},
    {"expectNoneFailsAtOnce",
     {waitForAgent, QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 600000}")},
     true,
     {ofType(QStringLiteral("errInfo"))},
     false,
     1,
     2,
     QStringLiteral("errInfo")},
    {"expectNoneLetsOthersPass",
     {waitForAgent, QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 1000}"),
      QStringLiteral("{\"expect\": {\"status\": \"initSdk\"}}")},
     true,
     {status("initSdk", 0)},
     false,
     0,
     0,
     {}},
    {"expectNoneIgnoresMatchedMessages",
     {waitForAgent, QStringLiteral("{\"expect\": {\"type\": \"errInfo\"}}"),
      QStringLiteral("{\"expectNone\": {\"type\": \"errInfo\"}, \"for\": 500}")},
     true,
     {ofType(QStringLiteral("errInfo"))},
     false,
     0,
     0,
     {}},
    {"expectClosedSeesTheClose",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 15000}")},
     true,
     {},
     true,
     0,
     0,
     {}},
    {"expectClosedTimesOut",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 500}")},
     true,
     {},
     false,
     1,
     2,
     QStringLiteral("still connected")},
    {"sendWithoutAgentFails",
     {waitForAgent, QStringLiteral("{\"expectClosed\": 15000}"),
      QStringLiteral("{\"send\": {\"type\": \"quitKuv\"}}")},
     true,
     {},
     true,
     1,
     3,
     QStringLiteral("no agent connected")},
    {"waitConnectedTimesOut",
     {QStringLiteral("{\"waitConnected\": 300}")},
     false,
     {},
     false,
     1,
     1,
     QStringLiteral("no agent")},
    {"sleepThenPass", {QStringLiteral("{\"sleep\": 10}")}, false, {}, false, 0, 0, {}},
    // A pending expect ends when the agent goes, not when its (here very long) time is out.
    {"expectEndsWhenTheAgentDisconnects",
     {waitForAgent, QStringLiteral("{\"expect\": {\"status\": \"loginResult\"}, \"timeout\": 600000}")},
     true,
     {status("initSdk", 0)},
     true,
     1,
     2,
     QStringLiteral("the agent disconnected (or ended) before a matching message arrived")},
    // Well-known codes of the messages shown are explained.
    {"failureNotesTheRefusedCredentials",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"authResult\", \"code\": 0}, \"timeout\": 2000}")},
     true,
     {status("authResult", 3)},
     false,
     1,
     2,
     QStringLiteral("\"code\":3,\"result\":0,\"status\":\"authResult\",\"type\":\"statusCb\"}\n"
                    "      (authResult 3: key or secret refused)")},
    {"failureNotesAShareRefused",
     {waitForAgent,
      QStringLiteral("{\"expect\": {\"status\": \"startShare\", \"code\": 0}, \"timeout\": 2000}")},
     true,
     {status("startShare", 1000)},
     false,
     1,
     2,
     QStringLiteral("(startShare 1000: another participant is sharing)")},
};

// GoogleTest finds this function by the argument's type and uses it to show a case by its name in
// messages, instead of as raw bytes.
void PrintTo(const ScriptCase& c, std::ostream* os)
{
    *os << c.name;
}

class KuvctlScriptRun : public ::testing::TestWithParam<ScriptCase>
{
};

TEST_P(KuvctlScriptRun, EndsWithTheExpectedCodeAndReport)
{
    const ScriptCase& c = GetParam();
    // Declared before the program, so it is destroyed after it and outlives the run that reads it.
    ScriptFile script(c.script);
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    if (c.agentConnects) {
        ASSERT_TRUE(agent.connectTo(port));
        for (const QJsonObject& msg : c.agentSends) {
            // Sent back to back, without waiting for the script to take each one. Messages that
            // arrive before their expect begins must therefore be kept for it.
            agent.send(msg);
        }
        if (c.agentCloses) {
            // Follows the sends at once, so the script may see the close soon after the last
            // message. A close that is expected must be found even if it came before the script
            // reached that line.
            agent.close();
        }
    }
    // Two cases have limits of 600000 ms. They end early because the forbidden message arrives or
    // the agent leaves; if the program sat out the limit instead, it would run for ten minutes.
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), c.exitCode) << ctl.errors().toStdString();
    // None of these scripts has a "step" line, so a passing run has no progress to print and its
    // error output must be empty. The return is needed: with 0 as failing line the index below
    // would be -1.
    if (c.failingLine == 0) {
        EXPECT_TRUE(ctl.errors().isEmpty()) << ctl.errors().toStdString();
        return;
    }
    const QString report = ctl.errors();
    EXPECT_TRUE(
        report.startsWith(QStringLiteral("kuvctl: %1:%2: failed: ").arg(script.path()).arg(c.failingLine)))
        << report.toStdString();
    EXPECT_TRUE(report.contains(c.script.at(c.failingLine - 1))) << report.toStdString();
    // A piece of the report that tells the reason or shows what had arrived, for example "code":3
    // where the script wanted code 0.
    EXPECT_TRUE(report.contains(c.errorMentions)) << report.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, KuvctlScriptRun, ::testing::ValuesIn(scriptCases),
                         [](const ::testing::TestParamInfo<ScriptCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(KuvctlExamples, EveryExampleScriptIsAccepted)
{
    const QDir examples(QStringLiteral(KUV_SOURCE_DIR "/examples"));
    const QStringList names = examples.entryList({QStringLiteral("*.jsonl")}, QDir::Files);
    // Without this check an empty or wrong folder would give an empty list, and the loop below
    // would pass without testing a script.
    EXPECT_TRUE(names.contains(QStringLiteral("login.jsonl")));
    for (const QString& name : names) {
        // Adds the script's name to a failure inside the loop, which otherwise would not tell
        // which file it was about.
        SCOPED_TRACE(name.toStdString());
        // With the controller's window, which the lesson's script moves and takes pictures of.
        Kuvctl ctl({QStringLiteral("--window"), QStringLiteral("KUV Classroom"), QStringLiteral("--script"),
                    examples.filePath(name)});
        // A script that is not valid ends the program before it listens.
        EXPECT_NE(ctl.waitListening(), 0) << ctl.errors().toStdString();
    }
}

// The agent's side of a successful start-up, answering the example's "initAndLogin".
TEST(KuvctlExamples, LoginScriptPassesAgainstASuccessfulStartUp)
{
    Kuvctl ctl({QStringLiteral("--script"), QStringLiteral(KUV_SOURCE_DIR "/examples/login.jsonl")});
    const quint16 port = ctl.waitListening();
    ASSERT_NE(port, 0);
    FakeAgent agent;
    ASSERT_TRUE(agent.connectTo(port));
    // The script sends its first command on its own once the agent is connected, so the test waits
    // for it before it plays the agent's answers.
    ASSERT_TRUE(agent.waitForTexts(1));
    const QJsonObject login = parseObject(agent.texts.constFirst().toUtf8());
    EXPECT_EQ(login.value(QStringLiteral("type")), command::type::initAndLogin);
    const QJsonObject data = login.value(QStringLiteral("data")).toObject();
    EXPECT_FALSE(data.value(command::field::token).toString().isEmpty());
    // Compared with a JSON boolean, so a string "true" or a number 1 would not do.
    EXPECT_EQ(data.value(command::field::isCustom), QJsonValue(true));
    EXPECT_FALSE(data.value(command::field::wndName).toString().isEmpty());
    // The first pair spells out its type, from which the type of the whole list follows; the
    // others can then be plain braces. The codes are 0 except for loginResult, which is answered
    // with 2.
    for (const auto& [name, code] : {std::pair<const char*, int>{"initSdk", 0},
                                     {"initResult", 0},
                                     {"authSdk", 0},
                                     {"authResult", 0},
                                     {"loginSdk", 0},
                                     {"loginResult", 2}}) {
        agent.send(status(name, code));
    }
    // Counts both texts received so far, the login command included, so the new one is at index 1.
    // It must hold the type and no other field.
    ASSERT_TRUE(agent.waitForTexts(2));
    EXPECT_EQ(parseObject(agent.texts.at(1).toUtf8()), ofType(command::type::quitKuv));
    // The agent closes the link itself after quitKuv, and the script must take that as a normal
    // end and exit with 0.
    agent.close();
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.errors().toStdString();
}

} // namespace
