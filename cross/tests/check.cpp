/*
 * Tallies check results for a test program and turns them into a closing line and an exit code.
 * Both equal() overloads pass through that(), which alone changes the two counters, and print the
 * two values when it returns false. The counters are plain ints without a lock, so checks belong
 * on one thread, with finish() after the last.
 */
#include "check.h"

#include <cstdio>

namespace check {
namespace {

int passed = 0;
int failed = 0;

// Bytes outside printable ASCII are shown as \xNN, so GBK and line ends stay readable.
std::string printable(const std::string& text)
{
    std::string shown;
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            shown += escaped;
        }
    }
    // The cut counts escaped characters: 75 GBK bytes give 300 and stay whole, 76 give 304 and are
    // cut.
    return shown.size() > 300 ? shown.substr(0, 300) + "..." : shown;
}

} // namespace

bool that(bool condition, const char* what, const char* file, int line)
{
    if (condition) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAILED %s(%d): %s\n", file, line, what);
        std::fflush(stdout);
    }
    return condition;
}

bool equal(long long actual, long long expected, const char* what, const char* file, int line)
{
    if (!that(actual == expected, what, file, line)) {
        std::printf("    actual %lld, expected %lld\n", actual, expected);
        return false;
    }
    return true;
}

bool equal(const std::string& actual, const std::string& expected, const char* what, const char* file,
           int line)
{
    if (!that(actual == expected, what, file, line)) {
        std::printf("    actual   \"%s\"\n    expected \"%s\"\n", printable(actual).c_str(),
                    printable(expected).c_str());
        return false;
    }
    return true;
}

int finish(const char* suite)
{
    std::printf("%s: %d passed, %d failed\n", suite, passed, failed);
    std::fflush(stdout);
    // With no check run, 0 failed still returns 1.
    return failed == 0 && passed > 0 ? 0 : 1;
}

} // namespace check
