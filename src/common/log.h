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
    // Writes the start line, on the constructing thread.
    CLog();
    // Writes the exit line, on the destroying thread.
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Queues one line (without line end) for the writer thread.
    void pushLine(std::string line);
    // The writer thread's body: writes queued lines in order until stop() is seen; lines
    // still queued then are dropped.
    void run();
    void stop();
    // Appends the line to the day's file at once. An empty line is ignored.
    void writeLine(const std::string& line);

private:
    std::deque<std::string> lines;
    std::mutex queueMutex;
    std::condition_variable wakeUp;
    bool stopped = false;
};

// The one log; null before main creates it (writeLog then drops its lines).
extern std::shared_ptr<CLog> theLog;

#if defined(__GNUC__)
#define KUV_PRINTF_FORMAT(a, b) __attribute__((format(printf, a, b)))
#else
#define KUV_PRINTF_FORMAT(a, b)
#endif

// The two levels the agent writes at: errors always reach the file; information lines only
// when kuv.ini raises the level to 2.
inline constexpr unsigned logError = 0;
inline constexpr unsigned logInfo = 2;

// Formats and queues one line when level is not above the level configured in kuv.ini
// (section "Log", key "Level", 0 when missing), which is consulted at every call.
// Callable from any thread.
void writeLog(unsigned level, const char* format, ...) KUV_PRINTF_FORMAT(2, 3);

// Whether writeLog at this level would write its line now, so that a caller can skip building
// what only that line needs.
bool logLevelEnabled(unsigned level);

// The bare file name of a source path of either OS: the text after the last '\' or '/'.
const char* fileNameOf(const char* path);

// Local time as "YYYY-MM-DD hh:mm:ss" and local date as "YYYY-MM-DD".
std::string currentTimeText();
std::string currentDateText();

// The Documents folder joined with name (which begins with the OS's separator); name alone
// when the OS gives no Documents folder; empty when the result would be longer than 259
// characters, the limit of the Windows calls, so that no cut path is ever used.
std::string documentsPath(const std::string& name);
