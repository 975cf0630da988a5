// The parts of kuvctl's web console that decide what reaches its page and what it answers;
// tests/web/console.test.mjs drives the whole console in a browser.
#include "options.h"
#include "scriptLine.h"
#include "secretFilter.h"
#include "sessionScript.h"
#include "webRequest.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

struct HeadCase
{
    const char* name;
    const char* head;
    bool parses;
    const char* path;
};

// Lines within a head are parted by \r\n, and no closing blank line is included. The expected path
// keeps its query, so "/console.js?v=1" is compared whole. The refused rows have an empty path
// because it is not compared for them.
const HeadCase headCases[] = {
    {"a plain GET", "GET / HTTP/1.1\r\nHost: 127.0.0.1:3080", true, "/"},
    {"a GET with a query", "GET /console.js?v=1 HTTP/1.1\r\nHost: x", true, "/console.js?v=1"},
    {"no header at all", "GET / HTTP/1.0", true, "/"},
    {"a request line of two words", "GET /\r\nHost: x", false, ""},
    {"not HTTP", "GET / FTP/1.1\r\nHost: x", false, ""},
    {"a path that is no path", "GET http://evil.example/ HTTP/1.1\r\nHost: x", false, ""},
    {"a header line without a colon", "GET / HTTP/1.1\r\nHost x", false, ""},
    {"a header line without a name", "GET / HTTP/1.1\r\n: x", false, ""},
};

TEST(WebRequestParse, ReadsTheRequestLineAndRefusesWhatIsNotARequest)
{
    for (const HeadCase& c : headCases) {
        SCOPED_TRACE(c.name);
        WebRequest request;
        // A wrong outcome ends the whole test here, so the fields of a request that failed to
        // parse are not read; the EXPECT lines below let the loop go on to the next row.
        ASSERT_EQ(WebRequest::parse(c.head, &request), c.parses);
        if (c.parses) {
            EXPECT_EQ(request.method, "GET");
            EXPECT_EQ(request.path, c.path);
        }
    }
}

// HOST and host count as the same header, so the second one is noted in repeated under its
// lower-case name. Letter case does not matter in the Upgrade value either: "WebSocket" makes
// isUpgrade() true, here without a Connection header.
TEST(WebRequestParse, HeaderNamesInLowerCaseAndRepeatsNoted)
{
    WebRequest request;
    ASSERT_TRUE(WebRequest::parse("GET /ws HTTP/1.1\r\nHOST: 127.0.0.1:9\r\nUpgrade: WebSocket\r\nhost: "
                                  "evil.example:9",
                                  &request));
    EXPECT_EQ(request.repeated, "host");
    EXPECT_TRUE(request.isUpgrade());
    // The first Host on its own would fit port 9; with the second one present the request is no
    // longer taken as meant for the console.
    EXPECT_FALSE(request.isForConsole(9));
}

struct AccessCase
{
    const char* name;
    const char* headers;
    bool forConsole;
    bool fromPage;
};

// The console listens on port 3080 in these cases.
const AccessCase accessCases[] = {
    {"its own address, no Origin", "Host: 127.0.0.1:3080", true, false},
    {"the name localhost", "Host: localhost:3080", true, false},
    {"the name localhost in capitals", "Host: LOCALHOST:3080", true, false},
    {"its own page's Origin", "Host: 127.0.0.1:3080\r\nOrigin: http://127.0.0.1:3080", true, true},
    {"its page under localhost", "Host: localhost:3080\r\nOrigin: http://localhost:3080", true, true},
    {"no Host", "Origin: http://127.0.0.1:3080", false, false},
    {"another name rebound to 127.0.0.1", "Host: evil.example:3080", false, false},
    {"its address without the port", "Host: 127.0.0.1", false, false},
    {"its address on another port", "Host: 127.0.0.1:3081", false, false},
    {"another address of the loopback", "Host: 127.0.0.2:3080", false, false},
    {"a longer name ending in its own", "Host: evil127.0.0.1:3080", false, false},
    {"another site's page", "Host: 127.0.0.1:3080\r\nOrigin: http://evil.example", false, false},
    {"a local page on another port", "Host: 127.0.0.1:3080\r\nOrigin: http://127.0.0.1:8000", false, false},
    {"its address over https", "Host: 127.0.0.1:3080\r\nOrigin: https://127.0.0.1:3080", false, false},
    {"an Origin that only begins like its own",
     "Host: 127.0.0.1:3080\r\nOrigin: http://127.0.0.1:3080.evil.example", false, false},
    {"a file page (Origin null)", "Host: 127.0.0.1:3080\r\nOrigin: null", false, false},
    {"an empty Origin", "Host: 127.0.0.1:3080\r\nOrigin: ", false, false},
    {"two Origins, the second another site's",
     "Host: 127.0.0.1:3080\r\nOrigin: http://127.0.0.1:3080\r\nOrigin: http://evil.example", false, false},
};

TEST(WebRequestAccess, OnlyItsOwnAddressAndItsOwnPage)
{
    for (const AccessCase& c : accessCases) {
        SCOPED_TRACE(c.name);
        WebRequest request;
        // Parsing has to succeed in every row, even with two Origins, so that each refusal comes
        // from the two checks below and not from parse(). The QByteArray is needed because two
        // character pointers cannot be added.
        ASSERT_TRUE(WebRequest::parse(QByteArray("GET /ws HTTP/1.1\r\n") + c.headers, &request));
        EXPECT_EQ(request.isForConsole(3080), c.forConsole);
        EXPECT_EQ(request.isFromConsolePage(3080), c.fromPage);
    }
}

struct FilterCase
{
    const char* name;
    const char* text;
    const char* cleaned;
};

// The filter knows the secret "SECRET0123456789" and learnt the token "tok-4711" from a send.
const FilterCase filterCases[] = {
    {"a token member", R"({"type":"initAndLogin","data":{"token":"abc"}})",
     R"({"type":"initAndLogin","data":{"token":"***"}})"},
    {"a token member in other letters, deeper", R"({"a":[{"TOKEN":"x"}]})", R"({"a":[{"TOKEN":"***"}]})"},
    {"the learnt token in another member", R"({"errMsg":"bad tok-4711 given"})",
     R"({"errMsg":"bad *** given"})"},
    {"the secret in free text", R"({"errMsg":"key SECRET0123456789!"})", R"({"errMsg":"key ***!"})"},
    {"the secret twice", "SECRET0123456789SECRET0123456789", "******"},
    {"a text that is not JSON with the learnt token", "x tok-4711", "x ***"},
    {"a text that is not JSON with a token member", R"({"token":"abc)",
     "<withheld: 13 bytes of text that is not JSON>"},
    {"a report without secrets", R"({"type":"hello"})", R"({"type":"hello"})"},
};

// Two rules work together: a member named token is masked whatever its value, so "abc" goes
// although the filter was never told of it, and a known value is masked wherever it stands. Text
// that is not JSON still gets the second rule, as "x tok-4711" shows, but if it has a token
// member, as in the 13 bytes of {"token":"abc, it is withheld whole.
TEST(SecretFilterCleaned, MasksTokensAndEveryKnownSecret)
{
    SecretFilter filter;
    filter.addSecret(QStringLiteral("SECRET0123456789"));
    // Has to come before the calls to cleaned(): the token is picked out of the sent message here,
    // and the rows with tok-4711 outside a token member depend on it.
    filter.learnFromSent(QStringLiteral(R"({"type":"initAndLogin","data":{"token":"tok-4711"}})"));
    for (const FilterCase& c : filterCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filter.cleaned(QString::fromUtf8(c.text)), QString::fromUtf8(c.cleaned));
    }
}

TEST(SecretFilterCleaned, FindsASecretAsJsonWritesItAndLeavesShortOnesToTheTokenMask)
{
    SecretFilter filter;
    filter.addSecret(QStringLiteral("a\"b/c\\d"));
    filter.addSecret(QStringLiteral("abc"));
    // Inside a JSON string the secret a"b/c\d is written a\"b/c\\d, so looking for its plain form
    // alone would miss it. The slash stands unescaped in both.
    EXPECT_EQ(filter.cleaned(QStringLiteral(R"({"m":"x a\"b/c\\d y"})")),
              QStringLiteral(R"({"m":"x *** y"})"));
    // Three characters are too few for a secret to be looked for in other members, while the four
    // of "abcd" in the next test are enough.
    EXPECT_EQ(filter.cleaned(QStringLiteral(R"({"m":"abc"})")), QStringLiteral(R"({"m":"abc"})"));
}

TEST(SecretFilterCleaned, ALongerSecretHoldingAShorterIsReplacedWhole)
{
    SecretFilter filter;
    // The shorter secret is added first on purpose for this check: replaced in that order,
    // "abcdefgh" would become "***efgh" and leave half of the longer one readable.
    filter.addSecret(QStringLiteral("abcd"));
    filter.addSecret(QStringLiteral("abcdefgh"));
    EXPECT_EQ(filter.cleaned(QStringLiteral(R"({"m":"abcdefgh abcd"})")),
              QStringLiteral(R"({"m":"*** ***"})"));
}

TEST(SecretFilterSettings, KnowsTheApplicationSecretOfTheEnvironment)
{
    const QByteArray secret = "ENVSECRET00000000000000000000000000X";
    qputenv("KUV_APP_SECRET", secret);
    const SecretFilter filter = SecretFilter::forAgentSettings();
    // Removed before cleaned() is called, so the masking below shows that the secret was read when
    // the filter was made, and later tests in this process do not see the variable.
    qunsetenv("KUV_APP_SECRET");
    EXPECT_EQ(filter.cleaned(QStringLiteral(R"({"m":"%1"})").arg(QString::fromLatin1(secret))),
              QStringLiteral(R"({"m":"***"})"));
}

// Feeds in a session event by event, compares the resulting text line by line and then parses the
// same text as a script. The first onConnected() leaves no line while the second becomes
// waitConnected, and a hello leaves none in either direction.
TEST(SessionScriptText, ASessionBecomesAScriptThatReadsBackLineByLine)
{
    SessionScript session;
    session.onConnected();
    // Members come out in alphabetical order, so type followed by data is expected as data
    // followed by type.
    session.onSent(QStringLiteral(R"({"type":"initAndLogin","data":{"token":"t","isCustom":true}})"));
    // This report is spread over several lines but must end up on one, since a script is read line
    // by line.
    session.onReceived(
        QStringLiteral("{\n    \"code\": 0,\n    \"status\": \"initSdk\",\n    \"type\": \"statusCb\"\n}\n"));
    session.onReceived(QStringLiteral(R"({"type":"hello"})"));
    session.onSent(QStringLiteral(R"({"type":"hello"})"));
    session.onSent(QStringLiteral(R"({"type":"settingDevice","data":{}})"));
    session.onReceived(QStringLiteral(R"({"type":"devicesList","microVol":200})"));
    // Two pictures in a row become a single expect line, and that line holds only the type, so a
    // replay does not depend on the picture's data.
    session.onReceived(QStringLiteral(R"({"type":"imageBase64Str","data":"AAAA"})"));
    session.onReceived(QStringLiteral(R"({"type":"imageBase64Str","data":"BBBB"})"));
    session.onSent(QStringLiteral(R"({"type":"closeSetting","data":{}})"));
    // Still on its way when the settings closed: a replay need not see it.
    session.onReceived(QStringLiteral(R"({"type":"imageBase64Str","data":"CCCC"})"));
    // Unreadable text is treated by direction: received, it leaves no trace; sent, it leaves a
    // comment with its size, 7 bytes for "{broken".
    session.onReceived(QStringLiteral("not JSON"));
    session.onSent(QStringLiteral("{broken"));
    session.onSent(QStringLiteral(R"({"type":"quitKuv"})"));
    session.onDisconnected();
    session.onConnected();
    session.onSent(QStringLiteral(R"({"type":"showUsers","data":[{"phone":"1"}]})"));

    // The text ends with a line break, so the split gives one empty string after the last line;
    // the closing QString() in the expected list stands for it.
    const QStringList lines = QString::fromUtf8(session.text(QStringLiteral("now"))).split(QLatin1Char('\n'));
    const QStringList expected = {
        QStringLiteral(
            "# A session of kuvctl's web console, saved now; replay it with kuvctl --script FILE."),
        QStringLiteral(R"({"send":{"data":{"isCustom":true,"token":"t"},"type":"initAndLogin"}})"),
        QStringLiteral(R"({"expect":{"code":0,"status":"initSdk","type":"statusCb"},"timeout":30000})"),
        QStringLiteral(R"({"send":{"data":{},"type":"settingDevice"}})"),
        QStringLiteral(R"({"expect":{"microVol":200,"type":"devicesList"},"timeout":30000})"),
        QStringLiteral(R"({"expect":{"type":"imageBase64Str"},"timeout":30000})"),
        QStringLiteral(R"({"send":{"data":{},"type":"closeSetting"}})"),
        QStringLiteral("# a sent text that is not a JSON object is left out (7 bytes)"),
        QStringLiteral(R"({"send":{"type":"quitKuv"}})"),
        QStringLiteral(R"({"expectClosed":30000})"),
        QStringLiteral(R"({"waitConnected":30000})"),
        QStringLiteral(R"({"send":{"data":[{"phone":"1"}],"type":"showUsers"}})"),
        QString(),
    };
    EXPECT_EQ(lines, expected);

    QVector<ScriptLine> script;
    QString error;
    ASSERT_TRUE(parseScript(QString::fromUtf8(session.text(QStringLiteral("now"))), 1000, &script, &error))
        << error.toStdString();
    // The replay waits for the agent before the first send, as a script of one's own does.
    EXPECT_EQ(script.first().kind, ScriptLine::Kind::waitConnected);
}

struct WebOptionCase
{
    QStringList arguments;
    // When this is false only the outcome is checked, so the port numbers in those rows have no
    // effect.
    bool valid;
    bool web;
    int webPort;
    int port;
};

TEST(OptionsWeb, ThePortIsOptionalAndChecked)
{
    // A bare --web takes the next argument as its port unless that is an option itself: in "--web
    // --port 0" the 0 goes to port and webPort keeps its default, while "--web abc" fails. After
    // an equals sign a value is required, so "--web=" fails too. 0 is accepted, and 70000 is above
    // 65535, the highest port there is.
    const WebOptionCase cases[] = {
        {{}, true, false, Options::defaultWebPort, Options::defaultPort},
        {{QStringLiteral("--web")}, true, true, Options::defaultWebPort, Options::defaultPort},
        {{QStringLiteral("--web"), QStringLiteral("0")}, true, true, 0, Options::defaultPort},
        {{QStringLiteral("--web"), QStringLiteral("4000")}, true, true, 4000, Options::defaultPort},
        {{QStringLiteral("--web=4001")}, true, true, 4001, Options::defaultPort},
        {{QStringLiteral("--web"), QStringLiteral("--port"), QStringLiteral("0")},
         true,
         true,
         Options::defaultWebPort,
         0},
        {{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--web")},
         true,
         true,
         Options::defaultWebPort,
         0},
        {{QStringLiteral("--web"), QStringLiteral("70000")}, false, false, 0, 0},
        {{QStringLiteral("--web"), QStringLiteral("abc")}, false, false, 0, 0},
        {{QStringLiteral("--web=")}, false, false, 0, 0},
    };
    for (const WebOptionCase& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        Options options;
        QString message;
        // The list starts with the program's name, as command-line arguments do, so the row's own
        // arguments begin at the second place.
        const Options::Outcome outcome =
            Options::parse(QStringList{QStringLiteral("kuvctl")} + c.arguments, &options, &message);
        ASSERT_EQ(outcome, c.valid ? Options::Outcome::run : Options::Outcome::error)
            << message.toStdString();
        if (c.valid) {
            EXPECT_EQ(options.web, c.web);
            EXPECT_EQ(options.webPort, c.webPort);
            EXPECT_EQ(options.port, c.port);
        }
    }
}

} // namespace
