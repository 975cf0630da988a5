/*
 * Gives each log case a fresh folder, a fixed clock and a log whose writer runs on a second
 * thread. Lines logged by the case are written by that thread, and the helpers check them by
 * reading the real file back.
 */
#include "logFixture.h"

#include "waitFor.h"

#include <filesystem>
#include <fstream>

#include <stdlib.h>

namespace fs = std::filesystem;

std::time_t localMoment(int year, int month, int day, int hour, int minute, int second)
{
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A negative value lets mktime() work out whether summer time applies at that date.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void LogTest::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "kuvlog-XXXXXX").string();
    // mkdtemp() replaces the X's in place, so it needs a writable buffer.
    temp = mkdtemp(pattern.data());
    documents = temp + "/Documents";
    fs::create_directories(documents);
    system.setDocumentsFolder(documents);
    system.setCurrentTime(localMoment(2026, 12, 30, 10, 0, 0));
}

void LogTest::TearDown()
{
    // The writer must have ended before its log is dropped and its folder is deleted.
    stopWriter();
    theLog.reset();
    std::error_code ignored;
    fs::remove_all(temp, ignored);
}

void LogTest::startLog()
{
    theLog = std::make_shared<CLog>();
    startWriter();
}

void LogTest::startWriter()
{
    // Remembers the log this thread runs, so stopWriter() stops that one even if theLog has been
    // replaced since.
    writerLog = theLog;
    writer = std::thread([log = theLog] { log->run(); });
}

void LogTest::stopWriter()
{
    // Lets TearDown() call this again after a case has already stopped the writer.
    if (writer.joinable()) {
        writerLog->stop();
        writer.join();
    }
    writerLog.reset();
}

std::string LogTest::logFile(const std::string& date) const
{
    return logFolder() + "/" + date + ".log";
}

void LogTest::writeIni(const std::string& content)
{
    fs::create_directories(logFolder());
    std::ofstream(logFolder() + "/kuv.ini", std::ios::trunc) << content;
}

std::vector<std::string> LogTest::lines(const std::string& date) const
{
    // A file that does not exist yet reads as no lines, so waitForLine() can start before the log
    // creates it.
    std::ifstream file(logFile(date), std::ios::binary);
    std::vector<std::string> result;
    for (std::string line; std::getline(file, line);) {
        result.push_back(line);
    }
    return result;
}

bool LogTest::contains(const std::string& text, const std::string& date) const
{
    for (const std::string& line : lines(date)) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LogTest::waitForLine(const std::string& text, const std::string& date) const
{
    return waitFor([&] { return contains(text, date); });
}

std::optional<bool> LogTest::infoLineWritten(std::size_t i) const
{
    // The closing full stop keeps "case 1." from matching "case 10.".
    const std::string info = "info of case " + std::to_string(i) + ".";
    const std::string error = "error of case " + std::to_string(i) + ".";
    writeLog(logInfo, "[INFO][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, info.c_str());
    writeLog(logError, "[ERROR][%s(%d)] %s", fileNameOf(__FILE__), __LINE__, error.c_str());
    if (!waitForLine(error)) {
        return std::nullopt;
    }
    return contains(info);
}
