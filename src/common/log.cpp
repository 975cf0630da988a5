#include "common/log.h"

#include "common/logFormat.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A formatted text that needs this many bytes or more with its terminating zero is replaced.
constexpr std::size_t textBufferSize = 0x3000;
constexpr std::size_t maxTextLength = textBufferSize - 2;
constexpr std::size_t timeStampLength = 19;

// "写日志数组越界" (log write array out of bounds) in UTF-8, the file's encoding on every
// platform, spelt out so that it does not depend on the compiler's execution character set.
constexpr char overflowText[] =
    "\xE5\x86\x99\xE6\x97\xA5\xE5\xBF\x97\xE6\x95\xB0\xE7\xBB\x84\xE8\xB6\x8A\xE7\x95\x8C";

// Lines are taken into the file's buffer in chunks of this size rather than written one by one.
constexpr std::size_t fileBufferSize = 64 * 1024;
constexpr std::size_t retainedQueueBytes = 4 * 1024 * 1024;
// Lines beyond this many queued bytes are dropped: a writer that cannot write (a file that
// blocks) must not let the queue take all the memory.
constexpr std::size_t queueLimitBytes = 8 * 1024 * 1024;
// How long a woken writer lets lines gather before it writes them.
constexpr std::chrono::milliseconds gatherTime{2};

std::string logFolderName()
{
    return std::string(1, kuvos::system().pathSeparator()) + "KUVLog";
}

// Bumped by each new log, so that every thread looks its level up afresh for it; and the
// logs alive, without which writeLog drops its lines before looking at anything.
std::atomic<std::uint64_t> logGeneration{0};
std::atomic<int> liveLogs{0};

// What one thread knows of the configured level (see CLog::configuredLevel).
struct ThreadLevel
{
    std::uint64_t generation = 0;
    // The second in which the path was last looked up.
    std::time_t pathCheckedAt = -1;
    bool pathKnown = false;
    std::string path;
    // Null while the path is empty (no usable Documents folder): the level is then logError.
    std::unique_ptr<kuvos::FileWatch> watch;
    unsigned level = logError;
    // Set when the thread ends: its watch is gone, and a line it still logs (from a destructor
    // at its exit) reads the file.
    bool ended = false;
};

// A plain pointer, so that the filtered line's check costs no guard of a thread_local object.
thread_local ThreadLevel* threadLevel = nullptr;

// Every thread's state, kept until the process ends: a thread that ended may still log a last
// line after its watch was released, and the states stay reachable for leak checkers. A few
// dozen bytes for each thread that ever logged.
std::mutex threadLevelsMutex;
std::vector<std::unique_ptr<ThreadLevel>>* threadLevels = new std::vector<std::unique_ptr<ThreadLevel>>;

// At the thread's end (no thread_local is touched: the run-time library may have freed them).
void endThreadLevel(void* state)
{
    auto* known = static_cast<ThreadLevel*>(state);
    known->watch.reset();
    known->pathCheckedAt = -1;
    known->ended = true;
}

ThreadLevel* newThreadLevel()
{
    auto state = std::make_unique<ThreadLevel>();
    ThreadLevel* made = state.get();
    {
        std::lock_guard<std::mutex> lock(threadLevelsMutex);
        threadLevels->push_back(std::move(state));
    }
    kuvos::callAtThreadExit(endThreadLevel, made);
    return made;
}

std::string dateText(const std::tm& local)
{
    char text[50];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

} // namespace

// Built after the platform services, so it is destroyed before them: the last reference
// usually goes at process exit, and the destructor still writes the exit line through them.
std::shared_ptr<CLog> theLog = [] {
    kuvos::system();
    return std::shared_ptr<CLog>();
}();

CLog::CLog()
{
    logGeneration.fetch_add(1);
    liveLogs.fetch_add(1);
    writeLine(currentTimeText() + " KUV start......");
}

CLog::~CLog()
{
    writeLine(currentTimeText() + " KUV exit......");
    liveLogs.fetch_sub(1);
}

void CLog::pushLine(const std::string& line)
{
    pushLine(line.data(), line.size());
}

void CLog::pushLine(const char* line, std::size_t length)
{
    if (length == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    if (lines.bytes.size() + length + 1 > queueLimitBytes) {
        ++droppedCount;
        return;
    }
    lines.bytes.append(line, length).push_back('\n');
    lines.lengths.push_back(length + 1);
    ++queuedCount;
    // Only a writer that has gone to sleep needs waking, and only once.
    if (writerAsleep) {
        writerAsleep = false;
        wakeUp.notify_all();
    }
}

void CLog::run()
{
    for (;;) {
        std::uint64_t dropped = 0;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            // The batch written last is counted here rather than under a lock of its own,
            // so the writer takes the lock that callers queue under once per batch.
            if (batchQueuedLines > 0) {
                writtenCount += batchQueuedLines;
                batchQueuedLines = 0;
                batchWritten.notify_all();
            }
            batch.bytes.clear();
            batch.lengths.clear();
            if (lines.lengths.empty() && !stopped.load()) {
                writerAsleep = true;
                wakeUp.wait(lock, [this] { return !lines.lengths.empty() || stopped.load(); });
                writerAsleep = false;
                // Woken for one line, the writer lets the lines that follow it gather first:
                // callers wake it once per batch instead of once per line, and the file is
                // opened once for all of them. A flush or a stop cuts the wait short.
                wakeUp.wait_for(lock, gatherTime, [this] { return flushWaiters > 0 || stopped.load(); });
            }
            if (stopped.load()) {
                return;
            }
            // What a burst made the buffers grow to is not kept for ever.
            if (batch.bytes.capacity() > retainedQueueBytes) {
                batch = LineQueue();
            }
            std::swap(batch, lines);
            batchQueuedLines = batch.lengths.size();
            dropped = droppedCount;
            droppedCount = 0;
        }
        // Said where the lines went missing, after those queued before them.
        if (dropped > 0) {
            char note[200];
            const int length = std::snprintf(
                note, sizeof note, "%s[ERROR][%s(%d)] %llu log lines dropped: the log queue was full\n",
                currentTimeText().c_str(), fileNameOf(__FILE__), __LINE__,
                static_cast<unsigned long long>(dropped));
            if (length > 0 && static_cast<std::size_t>(length) < sizeof note) {
                batch.bytes.append(note, static_cast<std::size_t>(length));
                batch.lengths.push_back(static_cast<std::size_t>(length));
            }
        }
        writeBatch(batch);
    }
}

void CLog::writeBatch(const LineQueue& queued)
{
    kuvos::System& system = kuvos::system();
    const std::string folderName = logFolderName();
    std::FILE* file = nullptr;
    std::time_t dayStart = 0;
    std::time_t dayEnd = 0;
    const char* line = queued.bytes.data();
    for (const std::size_t length : queued.lengths) {
        if (stopped.load(std::memory_order_relaxed)) {
            break;
        }
        // The day of writing, not of queueing: a line queued before midnight and written
        // after goes to the new day's file.
        const std::time_t now = system.currentTime();
        if (!file || now < dayStart || now >= dayEnd) {
            if (file) {
                std::fclose(file);
            }
            std::tm local = system.localTime(now);
            const std::string path =
                documentsPath(folderName + system.pathSeparator() + dateText(local) + ".log");
            file = path.empty() ? nullptr : system.openForAppend(path);
            if (!file && !path.empty()) {
                const std::string folder = documentsPath(folderName);
                if (!folder.empty()) {
                    system.createDirectory(folder);
                }
                file = system.openForAppend(path);
            }
            if (file) {
                std::setvbuf(file, nullptr, _IOFBF, fileBufferSize);
            }
            local.tm_hour = 0;
            local.tm_min = 0;
            local.tm_sec = 0;
            local.tm_isdst = -1;
            dayStart = std::mktime(&local);
            local.tm_mday += 1;
            local.tm_isdst = -1;
            dayEnd = std::mktime(&local);
            // A clock that mktime cannot place: the next line looks again.
            if (dayStart == static_cast<std::time_t>(-1) || dayEnd == static_cast<std::time_t>(-1)) {
                dayStart = now;
                dayEnd = now + 1;
            }
        }
        if (file) {
            std::fwrite(line, 1, length, file);
        }
        line += length;
    }
    if (file) {
        std::fclose(file);
    }
}

void CLog::stop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopped.store(true);
    }
    wakeUp.notify_all();
    batchWritten.notify_all();
}

bool CLog::flush(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(queueMutex);
    const std::uint64_t target = queuedCount;
    ++flushWaiters;
    wakeUp.notify_all();
    const bool written =
        batchWritten.wait_for(lock, limit, [&] { return writtenCount >= target || stopped.load(); });
    --flushWaiters;
    return written;
}

void CLog::writeLine(const std::string& line)
{
    if (line.empty()) {
        return;
    }
    kuvos::System& system = kuvos::system();
    const std::string folderName = logFolderName();
    const std::string path = documentsPath(folderName + system.pathSeparator() + currentDateText() + ".log");
    if (path.empty() || system.appendLine(path, line)) {
        return;
    }
    const std::string folder = documentsPath(folderName);
    if (!folder.empty()) {
        system.createDirectory(folder);
    }
    system.appendLine(path, line);
}

namespace {

unsigned readLevel(const std::string& path)
{
    // Both sides count as unsigned: a negative level lets every line through.
    return path.empty() ? logError
                        : static_cast<unsigned>(kuvos::system().readProfileInt(path, "Log", "Level",
                                                                               static_cast<int>(logError)));
}

unsigned rereadLevel(std::time_t now)
{
    if (!threadLevel) {
        threadLevel = newThreadLevel();
    }
    ThreadLevel& known = *threadLevel;
    // A thread whose state has already ended (a line logged by a destructor at its exit)
    // reads the file each time.
    if (known.ended) {
        return readLevel(logLevelFilePath());
    }
    const std::uint64_t generation = logGeneration.load();
    bool reread = known.generation != generation;
    if (reread) {
        known.generation = generation;
        known.pathKnown = false;
        known.pathCheckedAt = -1;
        known.watch.reset();
    }
    if (now != known.pathCheckedAt) {
        const std::string path = logLevelFilePath();
        if (!known.pathKnown || path != known.path) {
            known.path = path;
            known.pathKnown = true;
            // Made on this thread, so that its notices come to this thread.
            known.watch = path.empty() ? nullptr : kuvos::system().watchFile(path);
            reread = true;
        } else if (known.watch && known.watch->changedAskingOs()) {
            reread = true;
        }
        known.pathCheckedAt = now;
    }
    if (!reread && (!known.watch || !known.watch->changed())) {
        return known.level;
    }
    if (known.watch) {
        known.watch->rearm();
    }
    known.level = readLevel(known.path);
    return known.level;
}

// The level as this thread knows it; the common case asks for nothing but whether a change
// notice came (for a watch that cannot tell that from its counter, the slow path asks it).
inline unsigned currentLevel()
{
    // The calendar clock of the run-time library: the cheapest there is, and a second is
    // fine enough here.
    const std::time_t now = std::time(nullptr);
    const ThreadLevel* known = threadLevel;
    if (known && known->pathCheckedAt == now &&
        known->generation == logGeneration.load(std::memory_order_relaxed) &&
        (!known->watch || known->watch->quiet())) {
        return known->level;
    }
    return rereadLevel(now);
}

} // namespace

unsigned CLog::configuredLevel()
{
    return currentLevel();
}

namespace {

// The part of writeLog after the level check, apart so that a filtered line does not set up
// the line's buffer.
void formatAndQueue(const char* format, va_list* args)
{
    const std::shared_ptr<CLog> log = std::atomic_load(&theLog);
    if (!log) {
        return;
    }
    // The time stamp changes once a second: each thread keeps the one it made last.
    thread_local std::time_t stampSecond = -1;
    thread_local char stamp[50];
    kuvos::System& system = kuvos::system();
    const std::time_t now = system.currentTime();
    if (now != stampSecond) {
        const std::tm local = system.localTime(now);
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
        stampSecond = now;
    }

    // The time stamp, then the text: the line is built where it is formatted.
    char line[timeStampLength + textBufferSize];
    std::memcpy(line, stamp, timeStampLength);
    char* text = line + timeStampLength;
    std::size_t length = formatBounded(text, maxTextLength, format, args);
    if (length > maxTextLength) {
        length = sizeof overflowText - 1;
        std::memcpy(text, overflowText, length);
    } else {
        // The text ends at its first zero byte, as a C string would.
        length = strnlen(text, length);
    }
    log->pushLine(line, timeStampLength + length);
}

} // namespace

void writeLog(unsigned level, const char* format, ...)
{
    // Decided before the log is looked at: a filtered line touches nothing shared but the
    // counters it reads.
    if (liveLogs.load(std::memory_order_relaxed) == 0 || !format || level > currentLevel()) {
        return;
    }
    va_list args;
    va_start(args, format);
    formatAndQueue(format, &args);
    va_end(args);
}

void terminateAfterLogFlush(int exitCode)
{
    const std::shared_ptr<CLog> log = std::atomic_load(&theLog);
    if (log) {
        log->flush(exitFlushLimit);
    }
    kuvos::system().terminateProcess(exitCode);
}

bool logLevelEnabled(unsigned level)
{
    return liveLogs.load(std::memory_order_relaxed) > 0 && level <= currentLevel() &&
           std::atomic_load(&theLog);
}

std::string currentTimeText()
{
    kuvos::System& system = kuvos::system();
    const std::tm local = system.localTime(system.currentTime());
    char text[50];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

std::string currentDateText()
{
    kuvos::System& system = kuvos::system();
    return dateText(system.localTime(system.currentTime()));
}

std::string documentsPath(const std::string& name)
{
    kuvos::System& system = kuvos::system();
    std::string path = system.documentsFolder();
    // A root folder ("C:\", "/") already ends with the separator that begins the name.
    if (!path.empty() && !name.empty() && path.back() == system.pathSeparator() &&
        name.front() == system.pathSeparator()) {
        path.pop_back();
    }
    path += name;
    if (path.size() > kuvos::maxPathLength) {
        return {};
    }
    return path;
}

std::string logFolderPath()
{
    return documentsPath(logFolderName());
}

std::string logLevelFilePath()
{
    return documentsPath(logFolderName() + kuvos::system().pathSeparator() + "kuv.ini");
}
