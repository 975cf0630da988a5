#include "common/log.h"

#include "common/logFormat.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A formatted text that needs this many bytes or more with its terminating zero is replaced.
constexpr std::size_t textBufferSize = 0x3000;
constexpr std::size_t maxTextLength = textBufferSize - 2;
constexpr std::size_t timeStampLength = 19;

// "写日志数组越界" (log write array out of bounds) as bytes of the file's encoding, spelt out so
// that they do not depend on the compiler's execution character set.
constexpr char overflowTextGbk[] = "\xD0\xB4\xC8\xD5\xD6\xBE\xCA\xFD\xD7\xE9\xD4\xBD\xBD\xE7";
constexpr char overflowTextUtf8[] =
    "\xE5\x86\x99\xE6\x97\xA5\xE5\xBF\x97\xE6\x95\xB0\xE7\xBB\x84\xE8\xB6\x8A\xE7\x95\x8C";

const char* overflowText()
{
    return kuvos::fileTextEncoding == kuvos::TextEncoding::Gbk ? overflowTextGbk : overflowTextUtf8;
}

// Lines are taken into the file's buffer in chunks of this size rather than written one by one.
constexpr std::size_t fileBufferSize = 64 * 1024;
constexpr std::size_t retainedQueueBytes = 4 * 1024 * 1024;
// How long a woken writer lets lines gather before it writes them.
constexpr std::chrono::milliseconds gatherTime{2};

std::string logFolderName()
{
    return std::string(1, kuvos::system().pathSeparator()) + "KUVLog";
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
    writeLine(currentTimeText() + " KUV start......");
}

CLog::~CLog()
{
    writeLine(currentTimeText() + " KUV exit......");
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
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            // The batch written last is counted here rather than under a lock of its own,
            // so the writer takes the lock that callers queue under once per batch.
            if (!batch.lengths.empty()) {
                writtenCount += batch.lengths.size();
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

unsigned CLog::configuredLevel()
{
    // The calendar clock of the run-time library: the cheapest there is, and a second is
    // fine enough here.
    const std::time_t now = std::time(nullptr);
    kuvos::FileWatch* watch = currentWatch.load();
    const bool unchanged = now == pathCheckedAt.load() && (!watch || !watch->changed());
    // Asked last: see rereading.
    if (unchanged && !rereading.load()) {
        return knownLevel.load();
    }
    return rereadLevel(now);
}

unsigned CLog::rereadLevel(std::time_t now)
{
    std::lock_guard<std::mutex> lock(levelMutex);
    kuvos::System& system = kuvos::system();
    bool reread = !levelKnown;
    bool askOs = false;
    if (now != pathCheckedAt.load()) {
        askOs = true;
        const std::string path = logLevelFilePath();
        if (path != levelPath) {
            rereading.store(true);
            if (levelWatch) {
                retiredWatches.push_back(std::move(levelWatch));
            }
            levelPath = path;
            if (!path.empty()) {
                levelWatch = system.watchFile(path);
            }
            currentWatch.store(levelWatch.get());
            reread = true;
        }
        pathCheckedAt.store(now);
    }
    // Another thread may have read the change while this one waited for the lock.
    if (!reread && (!levelWatch || !(levelWatch->changed() || (askOs && levelWatch->changedAskingOs())))) {
        return knownLevel.load();
    }
    rereading.store(true);
    if (levelWatch) {
        levelWatch->rearm();
    }
    // Both sides count as unsigned: a negative level lets every line through.
    const unsigned level = levelPath.empty() ? logError
                                             : static_cast<unsigned>(system.readProfileInt(
                                                   levelPath, "Log", "Level", static_cast<int>(logError)));
    knownLevel.store(level);
    levelKnown = true;
    rereading.store(false);
    return level;
}

void writeLog(unsigned level, const char* format, ...)
{
    const std::shared_ptr<CLog> log = std::atomic_load(&theLog);
    if (!log || !format || level > log->configuredLevel()) {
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
    va_list args;
    va_start(args, format);
    std::size_t length = formatBounded(text, maxTextLength, format, &args);
    va_end(args);
    if (length > maxTextLength) {
        length = std::strlen(overflowText());
        std::memcpy(text, overflowText(), length);
    } else {
        // The text ends at its first zero byte, as a C string would.
        length = strnlen(text, length);
    }
    log->pushLine(line, timeStampLength + length);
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
    const std::shared_ptr<CLog> log = std::atomic_load(&theLog);
    return log && level <= log->configuredLevel();
}

const char* fileNameOf(const char* path)
{
    if (!path) {
        return "";
    }
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '\\' || *c == '/') {
            name = c + 1;
        }
    }
    return name;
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
