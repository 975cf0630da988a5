#pragma once

// Checks for the Windows test programs, which run under Wine without a test framework. Each
// failed check prints its place; finish() prints the closing line, e.g.
// "win32-system: 12 passed, 0 failed", and gives the program's exit code.

#include <string>

namespace check {

bool that(bool condition, const char* what, const char* file, int line);
bool equal(long long actual, long long expected, const char* what, const char* file, int line);
bool equal(const std::string& actual, const std::string& expected, const char* what, const char* file,
           int line);

// 0 when every check passed (and at least one ran), 1 otherwise.
int finish(const char* suite);

} // namespace check

#define CHECK(condition) ::check::that((condition), #condition, __FILE__, __LINE__)
#define CHECK_EQ(actual, expected)                                                                           \
    ::check::equal((actual), (expected), #actual " == " #expected, __FILE__, __LINE__)
