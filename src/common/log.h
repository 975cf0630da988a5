#pragma once

// The process-wide log: one writer thread appends time-stamped lines to a file per day in
// the folder KUVLog under the user's Documents folder. Free of Qt.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

class CLog final
{
public:
    CLog();
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    void pushLine(std::string line);
    void run();
    void stop();
    void writeLine(const std::string& line);

private:
    std::deque<std::string> lines;
    std::mutex queueMutex;
    std::condition_variable wakeUp;
    bool stopped = false;
};

extern std::shared_ptr<CLog> theLog;

#if defined(__GNUC__)
#define KUV_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define KUV_PRINTF_FORMAT(a, b)
#endif

// Formats and queues one line when level is not above the level configured in kuv.ini.
void writeLog(unsigned level, const char* format, ...) KUV_PRINTF_FORMAT(2, 3);

// The bare file name of a source path of either OS.
const char* fileNameOf(const char* path);

std::string currentTimeText();
std::string currentDateText();

// The Documents folder joined with name (which begins with a separator).
std::string documentsPath(const std::string& name);
