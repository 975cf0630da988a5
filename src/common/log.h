#pragma once

// The process-wide log: one writer thread appends time-stamped lines to a file per day in
// the folder KUVLog under the user's Documents folder. Free of Qt.

#include "kuvos/system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CLog final
{
public:
    // Writes the start line, on the constructing thread.
    CLog();
    // Writes the exit line, on the destroying thread.
    ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    // Queues one line (without line end) for the writer thread. An empty line is ignored.
    void pushLine(const std::string& line);
    void pushLine(const char* line, std::size_t length);
    // The writer thread's body until stop() is seen: takes all the lines the queue holds,
    // writes them in order with the day's file opened once, closes it and waits for more,
    // so no file handle is held while the queue is empty; woken by a line, it lets the lines
    // that follow gather for a moment (not for flush() or stop()). Each line goes to the file of the
    // day on which it is written. Lines not yet written when stop() is seen are dropped.
    void run();
    void stop();
    // Waits until the lines queued before the call have been written, the log has stopped,
    // or limit has passed; false in the last case.
    bool flush(std::chrono::milliseconds limit);
    // Appends the line to the day's file at once. An empty line is ignored.
    void writeLine(const std::string& line);

    // "Level" of section "Log" in kuv.ini, 0 when missing. The file is read again only when
    // the OS reports a change of it (or of its folder), so the answer follows every change
    // at the next call for the cost of asking whether a change notice came. The path is
    // looked up again in each new second, as the OS back ends look up the Documents folder,
    // and the OS is then asked itself whether a change waits, in case its notice was lost.
    unsigned configuredLevel();

private:
    // Lines waiting for the writer, in order: their bytes one after the other, each with its
    // line end, and the length of each. Lines are appended and taken in bulk, so that no line
    // costs an allocation of its own once the buffers have grown to the load.
    struct LineQueue
    {
        std::string bytes;
        std::vector<std::size_t> lengths;
    };

    unsigned rereadLevel(std::time_t now);
    void writeBatch(const LineQueue& batch);

    LineQueue lines;
    // The writer's side, swapped with lines under queueMutex.
    LineQueue batch;
    std::mutex queueMutex;
    std::condition_variable wakeUp;
    // Written under queueMutex; also read between the lines of a batch.
    std::atomic<bool> stopped{false};
    // The writer waits for lines without a time limit: the next line must wake it.
    bool writerAsleep = false;
    // Callers waiting in flush(): the writer does not let lines gather for them.
    int flushWaiters = 0;
    // Lines queued and lines written (or dropped) so far, for flush().
    std::uint64_t queuedCount = 0;
    std::uint64_t writtenCount = 0;
    std::condition_variable batchWritten;

    std::mutex levelMutex;
    bool levelKnown = false;
    std::string levelPath;
    std::unique_ptr<kuvos::FileWatch> levelWatch;
    // Watches of earlier paths: a caller may still be asking one, so they live as long as the log.
    std::vector<std::unique_ptr<kuvos::FileWatch>> retiredWatches;
    std::atomic<kuvos::FileWatch*> currentWatch{nullptr};
    std::atomic<unsigned> knownLevel{0};
    // The second in which the path was last looked up.
    std::atomic<std::time_t> pathCheckedAt{-1};
    // Set while the level is read again: a caller that finds no change waiting must not use
    // the old level if another thread has just taken the change and not yet read the file.
    std::atomic<bool> rereading{false};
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
// when the OS gives no Documents folder; empty when the result would be longer than the OS's
// file calls take (kuvos::maxPathLength: 259 characters on Windows), so that no cut path is
// ever used.
std::string documentsPath(const std::string& name);

// The log's folder, KUVLog in the Documents folder, and its kuv.ini, as documentsPath gives
// them; neither is created.
std::string logFolderPath();
std::string logLevelFilePath();

// Ends the process at once with exitCode, as kuvos::System::terminateProcess does, once the
// lines queued so far are in the file or exitFlushLimit has passed: the agent's own ways of
// ending itself lose no line that was logged before.
void terminateAfterLogFlush(int exitCode);
constexpr std::chrono::milliseconds exitFlushLimit{250};
