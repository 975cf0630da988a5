// The log's writer and its files: the file of each day, the bounded queue, files that are no
// regular files, stopping, the order of lines, paths, and the lines written as the process ends.

#include "logFixture.h"

#include "boundedCall.h"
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
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

TEST_F(LogTest, LineQueuedBeforeMidnightGoesToTheNewDaysFile)
{
    system.setCurrentTime(localMoment(2026, 12, 30, 23, 59, 59));
    theLog = std::make_shared<CLog>();
    writeLog(logError, "[ERROR][%s(%d)] late", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logError, "[ERROR][%s(%d)] line %d", fileNameOf(__FILE__), __LINE__, i);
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
    writeLog(logError, "[ERROR][%s(%d)] first", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitFor([&] { return gated.writerWaits(); }));

    constexpr int logged = 10000;
    const std::string text(1000, 'q');
    for (int i = 0; i < logged; ++i) {
        writeLog(logError, "[ERROR][%s(%d)] %05d %s", fileNameOf(__FILE__), __LINE__, i, text.c_str());
    }
    gated.openGate();
    const std::regex note(
        R"(2026-12-30 10:00:00\[ERROR\]\[log\.cpp\(\d+\)\] (\d+) log lines dropped: the log queue was full)");
    ASSERT_TRUE(waitFor([&] {
        const std::vector<std::string> all = lines();
        return !all.empty() && std::regex_match(all.back(), note);
    }));
    writeLog(logError, "[ERROR][%s(%d)] after", fileNameOf(__FILE__), __LINE__);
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
    writeLog(logError, "[ERROR][%s(%d)] after removal", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logError, "[ERROR][%s(%d)] lost %s", fileNameOf(__FILE__), __LINE__, c.name);
        EXPECT_TRUE(theLog->flush(std::chrono::seconds(10)));
        if (reader >= 0) {
            close(reader);
        }
        fs::remove_all(logFile());
        writeLog(logError, "[ERROR][%s(%d)] found %s", fileNameOf(__FILE__), __LINE__, c.name);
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
    writeLog(logError, "[ERROR][%s(%d)] before stop", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("before stop"));
    stopWriter();
    writeLog(logError, "[ERROR][%s(%d)] after stop", fileNameOf(__FILE__), __LINE__);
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
    writeLog(logInfo, "[INFO][%s(%d)] hello %s", fileNameOf(__FILE__), infoLine, "world");
    system.setCurrentTime(localMoment(2026, 12, 30, 9, 5, 7));
    const int errorLine = __LINE__ + 1;
    writeLog(logError, "[ERROR][%s(%d)] failed %d", fileNameOf(__FILE__), errorLine, 7);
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
    writeLog(logError, "[ERROR][%s(%d)] nobody listens", fileNameOf(__FILE__), __LINE__);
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
        writeLog(logInfo, "[INFO][%s(%d)] before the end %d", fileNameOf(__FILE__), __LINE__, i);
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
        writeLog(logError, "[ERROR][%s(%d)] never written %s", fileNameOf(__FILE__), __LINE__, c.name);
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
