// The level of kuv.ini: which lines are written, and how soon a change of the file, made in
// any way and seen from any thread, takes effect.

#include "logFixture.h"

#include "ignoredSignal.h"
#include "waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// How long a case waits for the writer to have written what was queued.
constexpr std::chrono::seconds writtenLimit{10};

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
    writeLog(logInfo, "[INFO][%s(%d)] dropped one", fileNameOf(__FILE__), __LINE__);
    rewrite("[Log]\nLevel=2\n");
    writeLog(logInfo, "[INFO][%s(%d)] written", fileNameOf(__FILE__), __LINE__);
    rewrite("[Log]\nLevel=0\n");
    writeLog(logInfo, "[INFO][%s(%d)] dropped two", fileNameOf(__FILE__), __LINE__);
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logInfo, "[INFO][%s(%d)] unchanged %d", fileNameOf(__FILE__), __LINE__, i);
    }
    // The writer appends to the day's file in the same folder meanwhile: no reason to read.
    ASSERT_TRUE(waitForLine("unchanged 199"));
    writeLog(logInfo, "[INFO][%s(%d)] still unchanged", fileNameOf(__FILE__), __LINE__);
    EXPECT_EQ(system.profileReadCount(), readsBefore + 1);

    writeIni("[Log]\nLevel=0\n");
    writeLog(logInfo, "[INFO][%s(%d)] after the change", fileNameOf(__FILE__), __LINE__);
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logInfo, "[INFO][%s(%d)] before the trials", fileNameOf(__FILE__), __LINE__);
        for (int i = 0; i < trials; ++i) {
            waitForTurn(Turn::Logger);
            writeLog(logInfo, "[INFO][%s(%d)] trial %d.", fileNameOf(__FILE__), __LINE__, i);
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
    writeLog(logError, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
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
    writeLog(logInfo, "[INFO][%s(%d)] the main thread's watch", fileNameOf(__FILE__), __LINE__);
    // The writer holds the day's file while it writes a batch: each count waits until the
    // lines queued so far are written and the file is closed again.
    ASSERT_TRUE(theLog->flush(writtenLimit));
    const auto before = openFiles();
    for (int i = 0; i < 20; ++i) {
        std::thread([i] {
            writeLog(logInfo, "[INFO][%s(%d)] thread %d", fileNameOf(__FILE__), __LINE__, i);
        }).join();
    }
    ASSERT_TRUE(theLog->flush(writtenLimit));
    EXPECT_EQ(openFiles(), before);
    // The level still follows kuv.ini on a new thread.
    writeIni("[Log]\nLevel=0\n");
    std::thread([] {
        writeLog(logInfo, "[INFO][%s(%d)] filtered after the change", fileNameOf(__FILE__), __LINE__);
    }).join();
    writeLog(logError, "[ERROR][%s(%d)] the last line", fileNameOf(__FILE__), __LINE__);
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
    writeLog(logInfo, "[INFO][%s(%d)] in the first folder", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logInfo, "[INFO][%s(%d)] info probe %s.", fileNameOf(__FILE__), __LINE__, number.c_str());
        writeLog(logError, "[ERROR][%s(%d)] error probe %s.", fileNameOf(__FILE__), __LINE__, number.c_str());
        if (!waitFor([&] { return holds("] error probe " + number + "."); })) {
            return false;
        }
        return !holds("] info probe " + number + ".");
    }));
}
} // namespace
