#include "common/log.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"
#include "waitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <spawn.h>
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
        const std::string info = "info of case " + std::to_string(i) + ".";
        const std::string error = "error of case " + std::to_string(i) + ".";
        writeLog(2, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, info.c_str());
        writeLog(0, "[ERROR][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, error.c_str());
        // Lines of one thread keep their order, so once the error line is there the info line
        // is there too if it was queued.
        ASSERT_TRUE(waitForLine(error));
        EXPECT_EQ(contains(info), cases[i].infoWritten);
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

TEST_F(LogTest, IniIsReadAgainOnlyWhenItsStampChanges)
{
    startLog();
    const std::string ini = logFolder() + "/kuv.ini";
    writeIni("[Log]\nLevel=2\n");
    fs::last_write_time(ini, fs::file_time_type::clock::now() - std::chrono::hours(1));

    const int readsBefore = system.profileReadCount();
    for (int i = 0; i < 5; ++i) {
        writeLog(2, "[INFO][%s(%d)] cached %d", fileNameOf(__FILE__), __LINE__, i);
    }
    EXPECT_EQ(system.profileReadCount(), readsBefore + 1);

    // Same size, older time: only the stamp tells the files apart.
    writeIni("[Log]\nLevel=0\n");
    fs::last_write_time(ini, fs::file_time_type::clock::now() - std::chrono::minutes(30));
    writeLog(2, "[INFO][%s(%d)] after the change", fileNameOf(__FILE__), __LINE__);
    EXPECT_EQ(system.profileReadCount(), readsBefore + 2);

    writeLog(0, "[ERROR][%s(%d)] marker", fileNameOf(__FILE__), __LINE__);
    ASSERT_TRUE(waitForLine("marker"));
    EXPECT_TRUE(contains("cached 4"));
    EXPECT_FALSE(contains("after the change"));
}

TEST_F(LogTest, OverlongTextIsReplacedByTheFixedText)
{
    struct Case
    {
        std::size_t length;
        bool whole;
    };
    const Case cases[] = {{12285, true}, {12286, true}, {12287, false}, {20000, false}};
    startLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        writeLog(0, "%s", text.c_str());
        writeLog(0, "[ERROR][%s(%d)] marker %zu", fileNameOf(__FILE__), __LINE__, c.length);
        ASSERT_TRUE(waitForLine("marker " + std::to_string(c.length)));
        const std::vector<std::string> all = lines();
        ASSERT_GE(all.size(), 2u);
        const std::string& line = all[all.size() - 2];
        EXPECT_EQ(line, "2026-12-30 10:00:00" + (c.whole ? text : std::string("写日志数组越界")));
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

TEST_F(LogTest, TooLongPathDropsTheLine)
{
    // 240 characters of folder plus "/KUVLog/2026-12-30.log" is beyond the 259 the Windows
    // calls allow; the line must not go to a cut path.
    std::string deep = documents;
    while (deep.size() < 240) {
        deep += "/" + std::string(std::min<std::size_t>(40, 239 - deep.size()), 'd');
    }
    ASSERT_EQ(deep.size(), 240u);
    fs::create_directories(deep);
    system.setDocumentsFolder(deep);
    theLog = std::make_shared<CLog>();
    theLog.reset();
    EXPECT_TRUE(fs::is_empty(deep));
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
    const std::string at259(252, 'a');
    struct Case
    {
        std::string folder;
        std::string expected;
    };
    const Case cases[] = {
        {"/home/u/Documents", "/home/u/Documents/KUVLog"},          {"", "/KUVLog"},   {"/", "/KUVLog"},
        {"/" + at259.substr(1), "/" + at259.substr(1) + "/KUVLog"}, {"/" + at259, ""},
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
