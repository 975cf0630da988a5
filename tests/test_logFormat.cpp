// What the log makes of a line's text: printf's conversions, the bound on a line's length,
// and line breaks in logged texts.

#include "logFixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

TEST_F(LogTest, OverlongTextIsReplacedByTheFixedText)
{
    struct Case
    {
        std::size_t length;
        bool whole;
    };
    const Case cases[] = {{12285, true}, {12286, true}, {12287, false}, {20000, false}, {10 << 20, false}};
    startLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        // Split over a literal, a number and a text, so every part counts towards the bound.
        const std::size_t tail = c.length - 15;
        writeLog(logError, "xxx%010dxx%s", 0, text.substr(0, tail).c_str());
        writeLog(logError, "[ERROR][%s(%d)] marker %zu", fileNameOf(__FILE__), __LINE__, c.length);
        ASSERT_TRUE(waitForLine("marker " + std::to_string(c.length)));
        const std::vector<std::string> all = lines();
        ASSERT_GE(all.size(), 2u);
        const std::string& line = all[all.size() - 2];
        const std::string expected = c.whole ? "xxx0000000000xx" + text.substr(0, tail) : "写日志数组越界";
        EXPECT_EQ(line, "2026-12-30 10:00:00" + expected);
    }
}

// The log formats by itself so that it can stop at the bound; what it writes must still be
// what printf would.
TEST_F(LogTest, FormattingMatchesPrintf)
{
    std::vector<std::string> expected;
    const auto check = [&](const char* format, auto... args) {
        writeLog(logError, format, args...);
        char text[512];
        std::snprintf(text, sizeof text, format, args...);
        expected.push_back("2026-12-30 10:00:00" + std::string(text));
    };
    int unused = 0;
    startLog();
    check("[ERROR][%s(%d)] plain %s and %d", "file.cpp", 42, "text", -7);
    check("%i %u %x %X %o %c|%%", -2147483647 - 1, 4294967295u, 255u, 255u, 8u, 'z');
    check("%ld %lu %lld %llu %zu %zd %jd %td", -5L, 5UL, -9223372036854775807LL - 1, 18446744073709551615ULL,
          std::size_t(12), std::ptrdiff_t(-12), std::intmax_t(-1), std::ptrdiff_t(3));
    check("%hhd %hhu %hd %hu", 300, 300, 70000, 70000);
    check("[%5d] [%-5d] [%05d] [%+d] [% d] [%#x] [%#o] [%.3d]", 42, 42, 42, 42, 42, 42u, 8u, 7);
    check("[%*d] [%-*d] [%*d] [%.*s] [%.*s]", 6, 1, 6, 2, -6, 3, 2, "abcdef", -1, "whole");
    check("[%10s] [%-10s] [%.2s] [%5.1s] [%-5c] [%3c]", "right", "left", "cut", "xyz", 'a', 'b');
    check("%f %.2f %10.3f %e %E %g %G %a", 3.14159, 2.5, -1.0, 12345.678, 0.00012, 0.0001, 1e20, 1.0);
    check("%Lf %5.1Lf", 2.5L, 7.25L);
    check("%p %p", static_cast<void*>(&unused), static_cast<void*>(nullptr));
    check("%s", "");
    check("ends with a percent %");
    check("text with a %c zero byte", '\0');
    // %n writes nothing through its pointer here; printf would, so it is checked on its own.
    writeLog(logError, "before %n after %d", &unused, 5);
    expected.push_back("2026-12-30 10:00:00before  after 5");
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("] marker"));
    EXPECT_EQ(unused, 0);

    std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 1 + expected.size() + 1);
    all.erase(all.begin());
    all.pop_back();
    EXPECT_EQ(all, expected);
}

// Texts from outside (a received message, a name the SDK gives, a path) are logged through
// "%s" and "%c": whatever line breaks they hold, each message stays one line, and none can
// add a line that looks like the agent's own.
TEST_F(LogTest, LineBreaksInLoggedTextsCannotForgeLines)
{
    const std::string forged = "{\"type\":\"x\"}\r\n2026-12-30 10:00:00[ERROR][application.cpp(1)] forged";
    struct Case
    {
        std::function<void()> log;
        const char* expected;
    };
    const Case cases[] = {
        {[&] { writeLog(logError, "recvMsg: %s", forged.c_str()); },
         "recvMsg: {\"type\":\"x\"}\\r\\n2026-12-30 10:00:00[ERROR][application.cpp(1)] forged"},
        {[] { writeLog(logError, "lone: %s|%s|%s", "a\rb", "c\nd", "\n\n"); }, "lone: a\\rb|c\\nd|\\n\\n"},
        {[] { writeLog(logError, "cut: %.3s|%5s|%-4s|", "a\nbcd", "\n", "\r"); },
         "cut: a\\nb|    \\n|\\r   |"},
        {[] { writeLog(logError, "character: %c%c", '\n', '\r'); }, "character: \\n\\r"},
        {[] { writeLog(logError, "wide: %ls", L"x\ny"); }, "wide: x\\ny"},
        // The agent's own text keeps what it says.
        {[] { writeLog(logError, "own text %d", 1); }, "own text 1"},
    };
    startLog();
    for (const Case& c : cases) {
        c.log();
    }
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("] marker"));
    std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 1 + std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(all[i + 1], std::string("2026-12-30 10:00:00") + cases[i].expected);
    }
}

// The escapes count towards the bound: a text that fits only without them is too long.
TEST_F(LogTest, EscapedLineBreaksCountTowardsTheBound)
{
    struct Case
    {
        std::size_t length;
        bool whole;
    };
    const Case cases[] = {{12285, true}, {12286, false}};
    startLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string text(c.length, 'x');
        text.back() = '\n';
        writeLog(logError, "%s", text.c_str());
        writeLog(logError, "[ERROR][%s(%d)] marker %zu", fileNameOf(__FILE__), __LINE__, c.length);
        ASSERT_TRUE(waitForLine("marker " + std::to_string(c.length)));
        const std::vector<std::string> all = lines();
        ASSERT_GE(all.size(), 2u);
        const std::string expected = c.whole ? text.substr(0, c.length - 1) + "\\n" : "写日志数组越界";
        EXPECT_TRUE(all[all.size() - 2] == "2026-12-30 10:00:00" + expected);
    }
}
} // namespace
