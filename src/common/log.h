#pragma once

// The process-wide log: one writer thread appends time-stamped lines to a file per day in
// the folder KUVLog under the user's Documents folder. Free of Qt.

#include "kuvos/system.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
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

    // Queues one line (without line end) for the writer thread. An empty line is ignored; so
    // is a line that would make the queue hold more than 8 MiB (a writer that cannot write):
    // when the writer next takes the queue, it writes after its lines one line saying how
    // many were dropped.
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

    // "Level" of section "Log" in kuv.ini, 0 when missing, as the calling thread knows it.
    // Each thread that logs keeps a watch of its own on the file (and its folder) and reads
    // the file again only when that watch reports a change: the OS aims its change notice at
    // the thread that made the watch, so a change made before a thread's call is seen by
    // that call, whichever thread or process made it, for the cost of asking whether a notice
    // came. In each new second the path is looked up again, as the OS back ends look up the
    // Documents folder, and the OS is asked itself whether a change waits, in case its notice
    // was lost. Needs no CLog of its own: a filtered line touches no log object.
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
    // The queued lines in batch (the writer adds a line of its own after them at times).
    std::size_t batchQueuedLines = 0;
    // Lines not queued because the queue was full, since the writer last took it.
    std::uint64_t droppedCount = 0;
    std::condition_variable batchWritten;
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
// Inline, so that for a literal such as __FILE__ the compiler finds the name while compiling
// and a filtered line does not pay for the search.
inline const char* fileNameOf(const char* path)
{
    if (!path) {
        return "";
    }
    const char* slash = std::strrchr(path, '/');
    const char* backslash = std::strrchr(path, '\\');
    const char* last = !backslash || (slash && slash > backslash) ? slash : backslash;
    return last ? last + 1 : path;
}

// Local time as "YYYY-MM-DD hh:mm:ss" and local date as "YYYY-MM-DD".
std::string currentTimeText();
std::string currentDateText();

// The Documents folder joined with name (which begins with the OS's separator); name alone
// when the OS gives no Documents folder; empty when the result would be longer than the OS's
// file calls take (kuvos::maxPathLength: 259 characters on Windows), so that no cut path is
// ever used.
std::string documentsPath(const std::string& name);

// Ends the process at once with exitCode, as kuvos::System::terminateProcess does, once the
// lines queued so far are in the file or exitFlushLimit has passed: the agent's own ways of
// ending itself lose no line that was logged before.
void terminateAfterLogFlush(int exitCode);
constexpr std::chrono::milliseconds exitFlushLimit{250};
