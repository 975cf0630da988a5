// kuvctl's command line and the checks it makes before it listens: help, bad options, a port
// in use, bad script lines and window lines without a window.

#include "kuvctlHarness.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Each word is looked up in the whole help text, so its place and order are free. The script steps
// are searched with their opening brace, as in {"send", so a mere mention of the word in running
// text does not count.
TEST(KuvctlHelp, ExitsZeroAndDescribesOptionsAndScriptSteps)
{
    Kuvctl ctl({QStringLiteral("--help")}, false);
    ASSERT_TRUE(ctl.waitFinished());
    // Checked together with the exit code, since QProcess gives a meaningful exitCode() only after
    // a normal exit; a crash must not pass as 0.
    EXPECT_EQ(ctl.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(ctl.exitCode(), 0);
    const QString help = ctl.outputText();
    for (const char* word :
         {"--port",   "--script",          "--no-hello-reply",   "--image-chars",     "--exit-after-script",
          "--stay",   "{\"send\"",         "{\"expect\"",        "\"timeout\"",       "{\"expectNone\"",
          "\"for\"",  "{\"sleep\"",        "{\"waitConnected\"", "{\"expectClosed\"", "Examples:",
          "--window", "--window-geometry", "--save-images",      "{\"moveWindow\"",   "{\"screenshot\"",
          "--web"}) {
        EXPECT_TRUE(help.contains(QLatin1String(word))) << word;
    }
    // Run from the build tree: the package's folder of the examples is named.
    EXPECT_TRUE(help.contains(QStringLiteral("/usr/share/kuvagent/examples"))) << help.toStdString();
}

// All cases share one outcome: exit code 2, a message with the "kuvctl: " prefix on the error
// stream and nothing on standard output.
TEST(KuvctlUsage, BadCommandLinesExitTwoWithoutListening)
{
    // Each entry is one complete command line. Among them: 70000 is above 65535, the highest port;
    // a geometry is given without --window, without its offsets, or with width 0; --window= and
    // --save-images= carry empty values; and no folder can be made under /proc.
    const QStringList cases[] = {
        {QStringLiteral("--bogus")},
        {QStringLiteral("--port"), QStringLiteral("70000")},
        {QStringLiteral("--port"), QStringLiteral("abc")},
        {QStringLiteral("--image-chars"), QStringLiteral("-1")},
        {QStringLiteral("--script"), QStringLiteral("/nonexistent/dir/script.jsonl")},
        {QStringLiteral("--stay"), QStringLiteral("--exit-after-script")},
        {QStringLiteral("stray")},
        {QStringLiteral("--window-geometry"), QStringLiteral("640x480+0+0")},
        {QStringLiteral("--window"), QStringLiteral("T"), QStringLiteral("--window-geometry"),
         QStringLiteral("640x480")},
        {QStringLiteral("--window"), QStringLiteral("T"), QStringLiteral("--window-geometry"),
         QStringLiteral("0x480+0+0")},
        {QStringLiteral("--window="), QStringLiteral("--script"), QStringLiteral("x.jsonl")},
        {QStringLiteral("--save-images=")},
        {QStringLiteral("--save-images"), QStringLiteral("/proc/no/such/folder")},
    };
    for (const QStringList& arguments : cases) {
        // The loop body is shared, so the trace tells which command line a failure belongs to.
        SCOPED_TRACE(arguments.join(QLatin1Char(' ')).toStdString());
        Kuvctl ctl(arguments, false);
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 2);
        EXPECT_TRUE(ctl.errors().contains(QLatin1String("kuvctl: "))) << ctl.errors().toStdString();
        // A kuvctl that got as far as listening would have printed its "listening" line here.
        EXPECT_TRUE(ctl.lines().isEmpty());
    }
}

TEST(KuvctlUsage, PortInUseExitsThree)
{
    // Has to stay alive until the end of the test, as its running process is what holds the port.
    Kuvctl first({});
    const quint16 port = first.waitListening();
    // Stops here on 0, because a second kuvctl given port 0 would ask for any free port and meet
    // no conflict.
    ASSERT_NE(port, 0);
    Kuvctl second({QStringLiteral("--port"), QString::number(port)}, false);
    ASSERT_TRUE(second.waitFinished());
    // Differs from the 2 of a bad command line, so a caller can tell a busy port from a wrong
    // option.
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_TRUE(second.errors().contains(QString::number(port)));
}

class KuvctlBadScriptLine : public ::testing::TestWithParam<const char*>
{
};

// The whole script is checked first: a bad line stops it before anything listens or is sent.
TEST_P(KuvctlBadScriptLine, ExitsTwoNamingTheLine)
{
    ScriptFile script({QStringLiteral("# a comment"),
                       QStringLiteral("{\"send\": {\"type\": \"closeSetting\"}}"), QString(),
                       QString::fromUtf8(GetParam())});
    Kuvctl ctl({QStringLiteral("--script"), script.path()});
    ASSERT_TRUE(ctl.waitFinished());
    EXPECT_EQ(ctl.exitCode(), 2);
    EXPECT_TRUE(ctl.errors().contains(QLatin1String("line 4:"))) << ctl.errors().toStdString();
    EXPECT_TRUE(ctl.lines().isEmpty());
}

// The values cover text that is not JSON, JSON that is not an object, misspelled keys ("sned",
// "timout"), two steps in one line, values of the wrong type or range, and members that do not
// belong to the step, such as "z" in moveWindow or "timeout" beside "step".
INSTANTIATE_TEST_SUITE_P(
    Lines, KuvctlBadScriptLine,
    ::testing::Values("not json", "[1, 2]", "{\"sned\": {\"type\": \"x\"}}", "{\"send\": \"closeSetting\"}",
                      "{\"send\": {}, \"expect\": {}}", "{\"sleep\": -5}", "{\"sleep\": 1.5}",
                      "{\"waitConnected\": \"soon\"}", "{\"expect\": {\"type\": \"x\"}, \"timout\": 100}",
                      "{\"expect\": [\"type\"]}", "{\"expectNone\": {}, \"for\": \"long\"}",
                      "{\"expectClosed\": 100, \"for\": 100}", "{\"moveWindow\": {\"x\": 1, \"y\": 2}}",
                      "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 0, \"height\": 5}}",
                      "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4, \"z\": 1}}",
                      "{\"moveWindow\": {\"x\": \"1\", \"y\": 2, \"width\": 3, \"height\": 4}}",
                      "{\"screenshot\": \"\"}", "{\"screenshot\": 5}", "{\"step\": \"\"}",
                      "{\"step\": \"a\", \"timeout\": 5}"));

// Moving the window and taking the screen need the window: refused before anything listens.
TEST(KuvctlUsage, WindowLinesWithoutWindowExitTwo)
{
    // Both lines are well formed, so what gets them refused is the absent --window option, and the
    // message has to name it.
    for (const char* line : {"{\"screenshot\": \"shot.png\"}",
                             "{\"moveWindow\": {\"x\": 1, \"y\": 2, \"width\": 3, \"height\": 4}}"}) {
        SCOPED_TRACE(line);
        ScriptFile script({QString::fromUtf8(line)});
        Kuvctl ctl({QStringLiteral("--script"), script.path()});
        ASSERT_TRUE(ctl.waitFinished());
        EXPECT_EQ(ctl.exitCode(), 2);
        EXPECT_TRUE(ctl.errors().contains(QLatin1String("--window"))) << ctl.errors().toStdString();
        EXPECT_TRUE(ctl.lines().isEmpty());
    }
}

} // namespace
