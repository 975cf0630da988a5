#include "common/log.h"

#include "boundedCall.h"
#include "ignoredSignal.h"
#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"
#include "waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

// The log runs on the in-memory system: real files in a temporary Documents folder and a clock
// held at 2026-12-30 10:00:00, so the day's file and every time stamp are known.
// Runs the calling thread, and the threads it starts, on one processor for a scope.
class OneProcessor
{
public:
    OneProcessor()
    {
        CPU_ZERO(&saved);
        pthread_getaffinity_np(pthread_self(), sizeof saved, &saved);
        cpu_set_t one;
        CPU_ZERO(&one);
        const int current = sched_getcpu();
        CPU_SET(current >= 0 && CPU_ISSET(current, &saved) ? current : firstOf(saved), &one);
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
    }
    ~OneProcessor() { pthread_setaffinity_np(pthread_self(), sizeof saved, &saved); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    static int firstOf(const cpu_set_t& set)
    {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &set)) {
                return cpu;
            }
        }
        return 0;
    }

    cpu_set_t saved;
};

// Runs the calling thread only when no other thread wants its processor, for a scope.
class IdleScheduling
{
public:
    IdleScheduling()
    {
        savedPolicy = sched_getscheduler(0);
        sched_getparam(0, &savedParam);
        const sched_param idle{};
        sched_setscheduler(0, SCHED_IDLE, &idle);
    }
    ~IdleScheduling() { sched_setscheduler(0, savedPolicy, &savedParam); }
    IdleScheduling(const IdleScheduling&) = delete;
    IdleScheduling& operator=(const IdleScheduling&) = delete;

private:
    int savedPolicy = SCHED_OTHER;
    sched_param savedParam{};
};

class LogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kuvlog-XXXXXX").string();
        temp = mkdtemp(pattern.data());
        documents = temp + "/Documents";
        fs::create_directories(documents);
        system.setDocumentsFolder(documents);
        system.setCurrentTime(localMoment(2026, 12, 30, 10, 0, 0));
    }

    void TearDown() override
    {
        stopWriter();
        theLog.reset();
        std::error_code ignored;
        fs::remove_all(temp, ignored);
    }

    void startLog()
    {
        theLog = std::make_shared<CLog>();
        startWriter();
    }

    void startWriter()
    {
        writerLog = theLog;
        writer = std::thread([log = theLog] { log->run(); });
    }

    void stopWriter()
    {
        if (writer.joinable()) {
            writerLog->stop();
            writer.join();
        }
        writerLog.reset();
    }

    std::string logFolder() const { return documents + "/KUVLog"; }
    std::string logFile(const std::string& date = "2026-12-30") const
    {
        return logFolder() + "/" + date + ".log";
    }

    void writeIni(const std::string& content)
    {
        fs::create_directories(logFolder());
        std::ofstream(logFolder() + "/kuv.ini", std::ios::trunc) << content;
    }

    std::vector<std::string> lines(const std::string& date = "2026-12-30") const
    {
        std::ifstream file(logFile(date), std::ios::binary);
        std::vector<std::string> result;
        for (std::string line; std::getline(file, line);) {
            result.push_back(line);
        }
        return result;
    }

    bool contains(const std::string& text, const std::string& date = "2026-12-30") const
    {
        for (const std::string& line : lines(date)) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    // The writer runs on its own thread: wait for the line, with a generous limit.
    bool waitForLine(const std::string& text, const std::string& date = "2026-12-30") const
    {
        return waitFor([&] { return contains(text, date); });
    }

    // Logs an information line and an error line for case i and waits for the error line:
    // whether the information line was written then, nothing if the error line never came.
    // Lines of one thread keep their order, so once the error line is there the information
    // line is there too if it was queued.
    std::optional<bool> infoLineWritten(std::size_t i) const
    {
        const std::string info = "info of case " + std::to_string(i) + ".";
        const std::string error = "error of case " + std::to_string(i) + ".";
        writeLog(2, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, info.c_str());
        writeLog(0, "[ERROR][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, error.c_str());
        if (!waitForLine(error)) {
            return std::nullopt;
        }
        return contains(info);
    }

    kuvos::MemorySystem system{""};
    const ScopedBackEnd<kuvos::System> installed{system};
    std::string temp;
    std::string documents;
    std::shared_ptr<CLog> writerLog;
    std::thread writer;
};

TEST_F(LogTest, ConfiguredLevelDecidesWhichLinesAreWritten)
{
    struct Case
    {
        const char* ini; // null: no kuv.ini
        bool infoWritten;
    };
    const Case cases[] = {
        {nullptr, false},
        {"[Log]\nLevel=0\n", false},
        {"[Log]\nLevel=1\n", false},
        {"[Log]\nLevel=2\n", true},
        {"[log]\nlevel=5\n", true},
        {"[Log]\nLevel=abc\n", false},
        {"[Other]\nLevel=2\n", false},
        // Compared as unsigned numbers, -1 lets everything through.
        {"[Log]\nLevel=-1\n", true},
    };
    startLog();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].ini ? cases[i].ini : "no kuv.ini");
        fs::remove(logFolder() + "/kuv.ini");
        if (cases[i].ini) {
            writeIni(cases[i].ini);
        }
        const std::optional<bool> written = infoLineWritten(i);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, cases[i].infoWritten);
    }
}

// Rewrites of the same size within the time-stamp granularity of the file system leave the
// file's stamp unchanged; each must still be seen at the next line. Every version gets the
// same recent modification time here, as on a file system with coarse time stamps.
TEST_F(LogTest, ChangedIniTakesEffectAtTheNextLine)
{
    startLog();
    const std::string ini = logFolder() + "/kuv.ini";
    const auto sameTime = fs::file_time_type::clock::now();
    const auto rewrite = [&](const char* content) {
        writeIni(content);
        fs::last_write_time(ini, sameTime);
    };
    rewrite("[Log]\nLevel=0\n");
    writeLog(2, "[INFO][%s(%d)] dropped one", fileNameOf(__FILE__), __LINE__);
    rewrite("[Log]\nLevel=2\n");
    writeLog(2, "[INFO][%s(%d)] written", fileNameOf(__FILE__), __LINE__);
    rewrite("[Log]\nLevel=0\n");
    writeLog(2, "[INFO][%s(%d)] dropped two", fileNameOf(__FILE__), __LINE__);
    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("marker"));
    EXPECT_TRUE(contains("] written"));
    EXPECT_FALSE(contains("dropped one"));
    EXPECT_FALSE(contains("dropped two"));
}

TEST_F(LogTest, IniIsReadAgainOnlyWhenItChanges)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    const int readsBefore = system.profileReadCount();
    for (int i = 0; i < 200; ++i) {
        writeLog(2, "[INFO][%s(%d)] unchanged %d", fileNameOf(__FILE__), __LINE__, i);
    }
    // The writer appends to the day's file in the same folder meanwhile: no reason to read.
    ASSERT_TRUE(waitForLine("unchanged 199"));
    writeLog(2, "[INFO][%s(%d)] still unchanged", fileNameOf(__FILE__), __LINE__);
    EXPECT_EQ(system.profileReadCount(), readsBefore + 1);

    writeIni("[Log]\nLevel=0\n");
    writeLog(2, "[INFO][%s(%d)] after the change", fileNameOf(__FILE__), __LINE__);
    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    EXPECT_EQ(system.profileReadCount(), readsBefore + 2);
    ASSERT_TRUE(waitForLine("marker"));
    EXPECT_FALSE(contains("after the change"));
}

// The recorder's preview callback and the SDK log from threads of their own. A change of
// kuv.ini made before such a thread logs holds for that line. Here one thread writes the level
// and hands over to another, which logs at once; the main thread stands for a busy
// user-interface thread, which gets the processor only when the other two leave it idle.
TEST_F(LogTest, ChangedIniTakesEffectAtTheNextLineOfAnotherThread)
{
    writeIni("[Log]\nLevel=0\n");
    startLog();
    const OneProcessor oneProcessor;
    constexpr int trials = 200;
    enum class Turn
    {
        Changer,
        Logger,
        Main
    };
    std::mutex mutex;
    std::condition_variable turnChanged;
    Turn turn = Turn::Main;
    const auto waitForTurn = [&](Turn mine) {
        std::unique_lock<std::mutex> lock(mutex);
        turnChanged.wait(lock, [&] { return turn == mine; });
    };
    const auto passTurn = [&](Turn next) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            turn = next;
        }
        turnChanged.notify_all();
    };
    std::thread logger([&] {
        writeLog(2, "[INFO][%s(%d)] before the trials", fileNameOf(__FILE__), __LINE__);
        for (int i = 0; i < trials; ++i) {
            waitForTurn(Turn::Logger);
            writeLog(2, "[INFO][%s(%d)] trial %d.", fileNameOf(__FILE__), __LINE__, i);
            passTurn(Turn::Main);
        }
    });
    // One write to a file kept open: one change notice, and no other to make up for it.
    const int ini = open((logFolder() + "/kuv.ini").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(ini, 0);
    std::thread changer([&] {
        for (int i = 0; i < trials; ++i) {
            waitForTurn(Turn::Changer);
            const std::string_view level = i % 2 == 0 ? "[Log]\nLevel=2\n" : "[Log]\nLevel=0\n";
            EXPECT_EQ(pwrite(ini, level.data(), level.size(), 0), static_cast<ssize_t>(level.size()));
            passTurn(Turn::Logger);
        }
    });
    {
        const IdleScheduling idle;
        for (int i = 0; i < trials; ++i) {
            passTurn(Turn::Changer);
            waitForTurn(Turn::Main);
        }
    }
    changer.join();
    logger.join();
    close(ini);
    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("] marker"));
    int wrong = 0;
    for (int i = 0; i < trials; ++i) {
        const bool written = contains("] trial " + std::to_string(i) + ".");
        wrong += written != (i % 2 == 0) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "of " << trials << " trials";
}

// Should the OS's change notice be lost, the level still follows kuv.ini within a second or two.
// Each logging thread holds a watch of kuv.ini while it lives; a thread that ends gives its
// watch back (an agent that records many times starts and ends a thread each time).
TEST_F(LogTest, ThreadThatEndsReleasesItsWatch)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                             std::filesystem::directory_iterator());
    };
    writeLog(2, "[INFO][%s(%d)] the main thread's watch", fileNameOf(__FILE__), __LINE__);
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        std::thread([i] {
            writeLog(2, "[INFO][%s(%d)] thread %d", fileNameOf(__FILE__), __LINE__, i);
        }).join();
    }
    EXPECT_EQ(openFiles(), before);
    // The level still follows kuv.ini on a new thread.
    writeIni("[Log]\nLevel=0\n");
    std::thread([] {
        writeLog(2, "[INFO][%s(%d)] filtered after the change", fileNameOf(__FILE__), __LINE__);
    }).join();
    writeLog(0, "[ERROR][%s(%d)] the last line", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("the last line"));
    EXPECT_TRUE(contains("thread 19"));
    EXPECT_FALSE(contains("filtered after the change"));
}

TEST_F(LogTest, ChangeWhoseNoticeWasLostIsFollowedSoon)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    ASSERT_EQ(theLog->configuredLevel(), 2u);
    {
        const IgnoredSignal lost(SIGIO);
        writeIni("[Log]\nLevel=0\n");
    }
    EXPECT_TRUE(waitFor([&] { return theLog->configuredLevel() == 0u; }));
}

// However kuv.ini is changed, the next line follows it, and nothing but a bounded regular
// file is read: a pipe or a device must neither hang the caller nor set a level.
TEST_F(LogTest, EveryWayOfChangingTheIniIsFollowedAtTheNextLine)
{
    const std::string ini = logFolder() + "/kuv.ini";
    struct Case
    {
        const char* name;
        std::function<void()> change;
        bool infoWritten;
    };
    const Case cases[] = {
        {"written", [&] { writeIni("[Log]\nLevel=2\n"); }, true},
        {"replaced by a rename",
         [&] {
             std::ofstream(ini + ".new") << "[Log]\nLevel=0\n";
             fs::rename(ini + ".new", ini);
         },
         false},
        {"written after the rename", [&] { writeIni("[Log]\nLevel=2\n"); }, true},
        {"removed", [&] { fs::remove(ini); }, false},
        {"a named pipe", [&] { ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0); }, false},
        {"a regular file again",
         [&] {
             fs::remove(ini);
             writeIni("[Log]\nLevel=2\n");
         },
         true},
        {"a link to /dev/zero",
         [&] {
             fs::remove(ini);
             fs::create_symlink("/dev/zero", ini);
         },
         false},
        {"a folder",
         [&] {
             fs::remove(ini);
             fs::create_directories(ini);
         },
         false},
        {"too large",
         [&] {
             fs::remove(ini);
             std::string content = "[Log]\nLevel=2\n";
             content.resize(static_cast<std::size_t>(kuvos::maxProfileBytes) + 1, ';');
             writeIni(content);
         },
         false},
        {"the whole folder made again",
         [&] {
             fs::remove_all(logFolder());
             writeIni("[Log]\nLevel=2\n");
         },
         true},
    };
    startLog();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        cases[i].change();
        const std::optional<bool> written = infoLineWritten(i);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, cases[i].infoWritten);
    }
}

// The Documents folder can move while the agent runs (the user's folder settings change); the
// log follows it within a second or two, kuv.ini of the new folder included.
TEST_F(LogTest, LevelFollowsAMovedDocumentsFolder)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    writeLog(2, "[INFO][%s(%d)] in the first folder", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("in the first folder"));

    const std::string moved = temp + "/Moved";
    fs::create_directories(moved + "/KUVLog");
    std::ofstream(moved + "/KUVLog/kuv.ini") << "[Log]\nLevel=0\n";
    system.setDocumentsFolder(moved);
    const auto movedLines = [&] {
        std::ifstream file(moved + "/KUVLog/2026-12-30.log");
        std::vector<std::string> result;
        for (std::string line; std::getline(file, line);) {
            result.push_back(line);
        }
        return result;
    };
    // Lines go to the new folder at once; its level holds from the next look-up of the path.
    const auto holds = [&](const std::string& text) {
        for (const std::string& line : movedLines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    int probe = 0;
    EXPECT_TRUE(waitFor([&] {
        const std::string number = std::to_string(probe++);
        writeLog(2, "[INFO][%s(%d)] info probe %s.", fileNameOf(__FILE__), __LINE__, number.c_str());
        writeLog(0, "[ERROR][%s(%d)] error probe %s.", fileNameOf(__FILE__), __LINE__, number.c_str());
        if (!waitFor([&] { return holds("] error probe " + number + "."); })) {
            return false;
        }
        return !holds("] info probe " + number + ".");
    }));
}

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
        writeLog(0, "xxx%010dxx%s", 0, text.substr(0, tail).c_str());
        writeLog(0, "[ERROR][%s(%d)] marker %zu", fileNameOf(__FILE__), __LINE__, c.length);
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
        writeLog(0, format, args...);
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
    writeLog(0, "before %n after %d", &unused, 5);
    expected.push_back("2026-12-30 10:00:00before  after 5");
    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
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
        {[&] { writeLog(0, "recvMsg: %s", forged.c_str()); },
         "recvMsg: {\"type\":\"x\"}\\r\\n2026-12-30 10:00:00[ERROR][application.cpp(1)] forged"},
        {[] { writeLog(0, "lone: %s|%s|%s", "a\rb", "c\nd", "\n\n"); }, "lone: a\\rb|c\\nd|\\n\\n"},
        {[] { writeLog(0, "cut: %.3s|%5s|%-4s|", "a\nbcd", "\n", "\r"); }, "cut: a\\nb|    \\n|\\r   |"},
        {[] { writeLog(0, "character: %c%c", '\n', '\r'); }, "character: \\n\\r"},
        {[] { writeLog(0, "wide: %ls", L"x\ny"); }, "wide: x\\ny"},
        // The agent's own text keeps what it says.
        {[] { writeLog(0, "own text %d", 1); }, "own text 1"},
    };
    startLog();
    for (const Case& c : cases) {
        c.log();
    }
    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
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
        writeLog(0, "%s", text.c_str());
        writeLog(0, "[ERROR][%s(%d)] marker %zu", fileNameOf(__FILE__), __LINE__, c.length);
        ASSERT_TRUE(waitForLine("marker " + std::to_string(c.length)));
        const std::vector<std::string> all = lines();
        ASSERT_GE(all.size(), 2u);
        const std::string expected = c.whole ? text.substr(0, c.length - 1) + "\\n" : "写日志数组越界";
        EXPECT_TRUE(all[all.size() - 2] == "2026-12-30 10:00:00" + expected);
    }
}

TEST_F(LogTest, LineQueuedBeforeMidnightGoesToTheNewDaysFile)
{
    system.setCurrentTime(localMoment(2026, 12, 30, 23, 59, 59));
    theLog = std::make_shared<CLog>();
    writeLog(0, "[ERROR][%s(%d)] late", fileNameOf(__FILE__), __LINE__);
    system.setCurrentTime(localMoment(2026, 12, 31, 0, 0, 1));
    startWriter();

    ASSERT_TRUE(waitForLine("] late", "2026-12-31"));
    const std::vector<std::string> newDay = lines("2026-12-31");
    ASSERT_EQ(newDay.size(), 1u);
    EXPECT_EQ(newDay[0].substr(0, 19), "2026-12-30 23:59:59");
    EXPECT_EQ(lines("2026-12-30"), std::vector<std::string>{"2026-12-30 23:59:59 KUV start......"});
}

// The system's services passed on to the in-memory ones, for a test to change one of them.
class ForwardingSystem : public kuvos::System
{
public:
    explicit ForwardingSystem(kuvos::MemorySystem* base) : base(base) {}
    void terminateProcess(int exitCode) override { base->terminateProcess(exitCode); }
    std::string documentsFolder() override { return base->documentsFolder(); }
    char pathSeparator() const override { return base->pathSeparator(); }
    bool createDirectory(const std::string& path) override { return base->createDirectory(path); }
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override
    {
        return base->readProfileInt(path, section, key, defaultValue);
    }
    std::unique_ptr<kuvos::FileWatch> watchFile(const std::string& path) override
    {
        return base->watchFile(path);
    }
    std::FILE* openForAppend(const std::string& path) override { return base->openForAppend(path); }
    bool appendLine(const std::string& path, const std::string& line) override
    {
        return base->appendLine(path, line);
    }
    std::time_t currentTime() override { return base->currentTime(); }
    std::tm localTime(std::time_t time) override { return base->localTime(time); }

private:
    kuvos::MemorySystem* base;
};

// A clock that moves to the next day after a given number of readings, so that midnight
// falls in the middle of what the writer takes at once.
class MidnightSystem final : public ForwardingSystem
{
public:
    MidnightSystem(kuvos::MemorySystem* base, std::time_t before, std::time_t after, int readingsBefore)
        : ForwardingSystem(base), before(before), after(after), readingsLeft(readingsBefore)
    {
    }
    std::time_t currentTime() override { return readingsLeft-- > 0 ? before : after; }

private:
    const std::time_t before;
    const std::time_t after;
    std::atomic<int> readingsLeft;
};

// Opening the log's file waits until the test opens the gate, as a file that blocks would.
class GatedSystem final : public ForwardingSystem
{
public:
    using ForwardingSystem::ForwardingSystem;
    std::FILE* openForAppend(const std::string& path) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        changed.wait(lock, [this] { return open; });
        return ForwardingSystem::openForAppend(path);
    }
    bool writerWaits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waiting > 0;
    }
    void openGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool open = false;
};

TEST_F(LogTest, MidnightWithinOneWriteSplitsTheLinesByTheDayOfWriting)
{
    theLog = std::make_shared<CLog>();
    system.setCurrentTime(localMoment(2026, 12, 30, 23, 59, 59));
    for (int i = 0; i < 10; ++i) {
        writeLog(0, "[ERROR][%s(%d)] line %d", fileNameOf(__FILE__), __LINE__, i);
    }
    // The writer reads the clock once per line: four lines before midnight, six after.
    MidnightSystem midnight(&system, localMoment(2026, 12, 30, 23, 59, 59),
                            localMoment(2026, 12, 31, 0, 0, 0), 4);
    kuvos::setSystem(&midnight);
    startWriter();
    ASSERT_TRUE(waitForLine("] line 9", "2026-12-31"));
    stopWriter();
    kuvos::setSystem(&system);

    const auto numbers = [&](const std::string& date) {
        std::vector<int> found;
        for (const std::string& line : lines(date)) {
            const std::size_t at = line.find("] line ");
            if (at != std::string::npos) {
                found.push_back(std::stoi(line.substr(at + 7)));
                EXPECT_EQ(line.substr(0, 19), "2026-12-30 23:59:59");
            }
        }
        return found;
    };
    EXPECT_EQ(numbers("2026-12-30"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(numbers("2026-12-31"), (std::vector<int>{4, 5, 6, 7, 8, 9}));
}

// A writer that cannot write does not let the queue grow without bound: lines beyond 8 MiB
// are dropped, and once the writer goes on it says how many, where they went missing.
TEST_F(LogTest, QueueOfABlockedWriterIsBounded)
{
    theLog = std::make_shared<CLog>();
    GatedSystem gated(&system);
    kuvos::setSystem(&gated);
    startWriter();
    writeLog(0, "[ERROR][%s(%d)] first", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitFor([&] { return gated.writerWaits(); }));

    constexpr int logged = 10000;
    const std::string text(1000, 'q');
    for (int i = 0; i < logged; ++i) {
        writeLog(0, "[ERROR][%s(%d)] %05d %s", fileNameOf(__FILE__), __LINE__, i, text.c_str());
    }
    gated.openGate();
    const std::regex note(
        R"(2026-12-30 10:00:00\[ERROR\]\[log\.cpp\(\d+\)\] (\d+) log lines dropped: the log queue was full)");
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> all = lines();
        return !all.empty() && std::regex_match(all.back(), note);
    }));
    writeLog(0, "[ERROR][%s(%d)] after", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("] after"));
    stopWriter();
    kuvos::setSystem(&system);

    const std::vector<std::string> all = lines();
    // The start line, the first line, the lines kept, the note and the line after it.
    ASSERT_GE(all.size(), 5u);
    const std::size_t kept = all.size() - 4;
    std::size_t keptBytes = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        char number[32];
        std::snprintf(number, sizeof number, "] %05zu ", i);
        EXPECT_NE(all[2 + i].find(number), std::string::npos) << "kept in order";
        keptBytes += all[2 + i].size() + 1;
    }
    EXPECT_LE(keptBytes, 8u * 1024 * 1024);
    EXPECT_LT(kept, static_cast<std::size_t>(logged));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(all[all.size() - 2], match, note));
    EXPECT_EQ(std::stoul(match[1]) + kept, static_cast<std::size_t>(logged));
    EXPECT_NE(all.back().find("] after"), std::string::npos);
}

TEST_F(LogTest, MissingFolderIsCreatedForTheLine)
{
    ASSERT_FALSE(fs::exists(logFolder()));
    startLog();
    EXPECT_EQ(lines(), std::vector<std::string>{"2026-12-30 10:00:00 KUV start......"});

    fs::remove_all(logFolder());
    writeLog(0, "[ERROR][%s(%d)] after removal", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("after removal"));
    EXPECT_EQ(lines().size(), 1u);
}

// Something other than a regular file where the day's log goes (a pipe, whose open would
// wait for a reader; a device; a folder) blocks neither the start nor the writer: its lines are
// lost, and once the file is a regular one again the lines reach it.
TEST_F(LogTest, DayFileThatIsNoRegularFileBlocksNothing)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string& path)> make;
    };
    const Case cases[] = {
        {"named pipe", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"link to /dev/null", [](const std::string& path) { fs::create_symlink("/dev/null", path); }},
        {"folder", [](const std::string& path) { fs::create_directories(path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(logFolder());
        c.make(logFile());
        // Unblocks an open that waits on the pipe, and keeps it readable to the end.
        int reader = -1;
        ASSERT_TRUE(returnsPromptly([&] { startLog(); },
                                    [&] { reader = open(logFile().c_str(), O_RDONLY | O_NONBLOCK); }));
        writeLog(0, "[ERROR][%s(%d)] lost %s", fileNameOf(__FILE__), __LINE__, c.name);
        EXPECT_TRUE(theLog->flush(std::chrono::seconds(10)));
        if (reader >= 0) {
            close(reader);
        }
        fs::remove_all(logFile());
        writeLog(0, "[ERROR][%s(%d)] found %s", fileNameOf(__FILE__), __LINE__, c.name);
        EXPECT_TRUE(waitForLine(std::string("found ") + c.name));
        EXPECT_FALSE(contains("lost"));
        stopWriter();
        theLog.reset();
        fs::remove_all(logFolder());
    }
}

TEST_F(LogTest, LinesAfterStopAreDroppedButTheExitLineIsWritten)
{
    startLog();
    writeLog(0, "[ERROR][%s(%d)] before stop", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("before stop"));
    stopWriter();
    writeLog(0, "[ERROR][%s(%d)] after stop", fileNameOf(__FILE__), __LINE__);
    theLog.reset();

    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "2026-12-30 10:00:00 KUV start......");
    EXPECT_NE(all[1].find("before stop"), std::string::npos);
    EXPECT_EQ(all[2], "2026-12-30 10:00:00 KUV exit......");
}

TEST_F(LogTest, EveryLineStartsWithItsTimeStamp)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    const int infoLine = __LINE__ + 1;
    writeLog(2, "[INFO][%s(%d)] hello %s", fileNameOf(__FILE__), infoLine, "world");
    system.setCurrentTime(localMoment(2026, 12, 30, 9, 5, 7));
    const int errorLine = __LINE__ + 1;
    writeLog(0, "[ERROR][%s(%d)] failed %d", fileNameOf(__FILE__), errorLine, 7);
    ASSERT_TRUE(waitForLine("failed 7"));
    stopWriter();
    theLog.reset();

    const std::vector<std::string> expected = {
        "2026-12-30 10:00:00 KUV start......",
        "2026-12-30 10:00:00[INFO][test_log.cpp(" + std::to_string(infoLine) + ")] hello world",
        "2026-12-30 09:05:07[ERROR][test_log.cpp(" + std::to_string(errorLine) + ")] failed 7",
        "2026-12-30 09:05:07 KUV exit......",
    };
    EXPECT_EQ(lines(), expected);
    const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}[\[ ].*)");
    for (const std::string& line : lines()) {
        EXPECT_TRUE(std::regex_match(line, stamp)) << line;
    }
}

TEST_F(LogTest, WithoutALogLinesAreDropped)
{
    ASSERT_FALSE(theLog);
    writeLog(0, "[ERROR][%s(%d)] nobody listens", fileNameOf(__FILE__), __LINE__);
    EXPECT_FALSE(fs::exists(logFolder()));
}

TEST_F(LogTest, LinesOfEachThreadKeepTheirOrder)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                writeLog(i % 2 == 0 ? 0 : 2, "[INFO][%s(%d)] thread %d line %d", fileNameOf(__FILE__),
                         __LINE__, t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(waitFor([&] { return lines().size() == 1 + threadCount * linesPerThread; }));

    const std::regex pattern(R"(2026-12-30 10:00:00\[INFO\]\[test_log\.cpp\(\d+\)\] thread (\d) line (\d+))");
    int next[threadCount] = {};
    const std::vector<std::string> all = lines();
    for (std::size_t i = 1; i < all.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(all[i], match, pattern)) << all[i];
        const int thread = std::stoi(match[1]);
        EXPECT_EQ(std::stoi(match[2]), next[thread]++);
    }
}

// 259 characters is a limit of the Windows calls only: here a Documents folder deeper than
// that still gets its log, and only one beyond the platform's own limit loses it.
TEST_F(LogTest, PathsUpToThePlatformsLimitAreUsed)
{
    const std::string tail = "/KUVLog/2026-12-30.log";
    struct Case
    {
        std::size_t folderLength;
        bool written;
    };
    const Case cases[] = {{300, true},
                          {kuvos::maxPathLength - tail.size(), true},
                          {kuvos::maxPathLength - tail.size() + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderLength);
        std::string deep = documents;
        while (deep.size() < c.folderLength) {
            deep += "/" + std::string(std::min<std::size_t>(200, c.folderLength - deep.size() - 1), 'd');
        }
        ASSERT_EQ(deep.size(), c.folderLength);
        fs::create_directories(deep);
        system.setDocumentsFolder(deep);
        theLog = std::make_shared<CLog>();
        theLog.reset();
        std::error_code tooLong;
        EXPECT_EQ(fs::exists(deep + tail, tooLong), c.written);
        if (!c.written) {
            EXPECT_TRUE(fs::is_empty(deep)) << "no cut path is used";
        }
    }
}

// The agent ends itself at once on several occasions; the lines it logged just before must
// be in the file by then, and a writer that cannot keep up does not keep it alive.
TEST_F(LogTest, TerminatingWritesTheQueuedLinesFirst)
{
    writeIni("[Log]\nLevel=2\n");
    startLog();
    std::size_t linesAtTermination = 0;
    system.setTerminateHook([&](int) { linesAtTermination = lines().size(); });
    for (int i = 0; i < 2000; ++i) {
        writeLog(2, "[INFO][%s(%d)] before the end %d", fileNameOf(__FILE__), __LINE__, i);
    }
    terminateAfterLogFlush(0);
    EXPECT_EQ(system.terminateCount(), 1);
    EXPECT_EQ(system.exitCode(), 0);
    EXPECT_EQ(linesAtTermination, 2001u);
}

TEST_F(LogTest, TerminatingDoesNotWaitForAWriterThatIsNotThere)
{
    struct Case
    {
        const char* name;
        bool stopped;
    };
    for (const Case& c : {Case{"writer never started", false}, Case{"writer stopped", true}}) {
        SCOPED_TRACE(c.name);
        system.clearTermination();
        theLog = std::make_shared<CLog>();
        if (c.stopped) {
            startWriter();
            stopWriter();
        }
        writeLog(0, "[ERROR][%s(%d)] never written %s", fileNameOf(__FILE__), __LINE__, c.name);
        terminateAfterLogFlush(0);
        EXPECT_EQ(system.terminateCount(), 1);
        theLog.reset();
        EXPECT_FALSE(contains(std::string("never written ") + c.name));
    }
}

// The last reference to the log usually goes at process exit, in the static destructors;
// the platform's services must still be there for the exit line.
TEST_F(LogTest, ExitLineIsWrittenAtProcessExit)
{
    const std::string home = temp + "/home";
    fs::create_directories(home);
    // The probe keeps this environment (the sanitizers' options among it) but for its home.
    const std::string homeVariable = "HOME=" + home;
    std::vector<char*> environment{const_cast<char*>(homeVariable.c_str())};
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry(*variable);
        if (entry.rfind("HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    char* const arguments[] = {const_cast<char*>(KUV_LOG_EXIT_PROBE), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, KUV_LOG_EXIT_PROBE, nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> written;
    for (const fs::directory_entry& entry : fs::directory_iterator(home + "/Documents/KUVLog")) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);) {
            written.push_back(line.substr(19));
        }
    }
    EXPECT_EQ(written, (std::vector<std::string>{" KUV start......", " KUV exit......"}));
}

TEST(LogPaths, DocumentsPathJoinsAndLimitsTheLength)
{
    kuvos::MemorySystem system("");
    const ScopedBackEnd<kuvos::System> installed(system);
    // A folder that makes the joined path exactly as long as the platform allows.
    const std::string atLimit(kuvos::maxPathLength - std::string("/KUVLog").size(), 'a');
    struct Case
    {
        std::string folder;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/u/Documents", "/home/u/Documents/KUVLog"},
        {"", "/KUVLog"},
        {"/", "/KUVLog"},
        {"/" + atLimit.substr(1), "/" + atLimit.substr(1) + "/KUVLog"},
        {"/" + atLimit, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        system.setDocumentsFolder(c.folder);
        EXPECT_EQ(documentsPath("/KUVLog"), c.expected);
    }
}

TEST(LogPaths, FileNameOfTakesTheTextAfterTheLastSeparator)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {"a\\b\\c.cpp", "c.cpp"}, {"a/b/c.cpp", "c.cpp"}, {"c.cpp", "c.cpp"}, {"a/b\\c.cpp", "c.cpp"},
        {"a\\b/c.cpp", "c.cpp"},  {"dir/", ""},           {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(fileNameOf(c.path), c.expected) << c.path;
    }
}

TEST(LogPaths, TimeTextsHaveFixedWidths)
{
    kuvos::MemorySystem system("");
    const ScopedBackEnd<kuvos::System> installed(system);
    system.setCurrentTime(localMoment(2027, 1, 2, 3, 4, 5));
    EXPECT_EQ(currentTimeText(), "2027-01-02 03:04:05");
    EXPECT_EQ(currentDateText(), "2027-01-02");
}

} // namespace
