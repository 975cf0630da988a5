#include "common/log.h"

#include "kuvos/system.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A formatted text that needs this many bytes or more with its terminating zero is replaced.
constexpr int textBufferSize = 0x3000;

constexpr std::size_t maxPathLength = 259;

// "写日志数组越界" (log write array out of bounds) as bytes of the file's encoding, spelt out so
// that they do not depend on the compiler's execution character set.
constexpr char overflowTextGbk[] = "\xD0\xB4\xC8\xD5\xD6\xBE\xCA\xFD\xD7\xE9\xD4\xBD\xBD\xE7";
constexpr char overflowTextUtf8[] =
    "\xE5\x86\x99\xE6\x97\xA5\xE5\xBF\x97\xE6\x95\xB0\xE7\xBB\x84\xE8\xB6\x8A\xE7\x95\x8C";

const char* overflowText()
{
    return kuvos::fileTextEncoding == kuvos::TextEncoding::Gbk ? overflowTextGbk : overflowTextUtf8;
}

// A file written less than this before it was read may have been written again since with an
// unchanged stamp (same size, a time stamp as coarse as the file system's: a few milliseconds
// on Linux, two seconds on FAT), so its cached level is not trusted until it is older.
constexpr std::int64_t stampGranularityNs = 2'000'000'000;

// The last level read from kuv.ini: kept while the file's stamp is unchanged, so the level can
// be consulted at every call for the cost of one file status query.
struct CachedLevel
{
    std::mutex mutex;
    bool valid = false;
    std::string path;
    kuvos::FileStamp stamp;
    std::int64_t readAtNs = 0;
    unsigned level = 0;
};

CachedLevel cachedLevel;

std::int64_t wallClockNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string logFolderName()
{
    return std::string(1, kuvos::system().pathSeparator()) + "KUVLog";
}

unsigned configuredLevel()
{
    kuvos::System& system = kuvos::system();
    const std::string path = documentsPath(logFolderName() + system.pathSeparator() + "kuv.ini");
    kuvos::FileStamp stamp;
    if (path.empty() || !system.fileStamp(path, &stamp)) {
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(cachedLevel.mutex);
        if (cachedLevel.valid && cachedLevel.path == path && cachedLevel.stamp == stamp &&
            stamp.modifiedNs < cachedLevel.readAtNs - stampGranularityNs) {
            return cachedLevel.level;
        }
    }
    const std::int64_t readAtNs = wallClockNs();
    // Both sides count as unsigned: a negative level lets every line through.
    const unsigned level =
        static_cast<unsigned>(system.readProfileInt(path, "Log", "Level", static_cast<int>(logError)));
    std::lock_guard<std::mutex> lock(cachedLevel.mutex);
    cachedLevel.valid = true;
    cachedLevel.path = path;
    cachedLevel.stamp = stamp;
    cachedLevel.readAtNs = readAtNs;
    cachedLevel.level = level;
    return level;
}

void appendFormatted(std::string* line, const char* format, va_list args)
{
    va_list measuring;
    va_copy(measuring, args);
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A format the C library refuses leaves the text empty.
    if (length < 0) {
        return;
    }
    if (length + 1 >= textBufferSize) {
        line->append(overflowText());
        return;
    }
    const std::size_t start = line->size();
    line->resize(start + static_cast<std::size_t>(length) + 1);
    std::vsnprintf(&(*line)[start], static_cast<std::size_t>(length) + 1, format, args);
    // The text ends at its first zero byte, as a C string would.
    line->resize(start + std::strlen(line->c_str() + start));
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

void CLog::pushLine(std::string line)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    lines.push_back(std::move(line));
    wakeUp.notify_all();
}

void CLog::run()
{
    for (;;) {
        std::unique_lock<std::mutex> lock(queueMutex);
        wakeUp.wait(lock, [this] { return !lines.empty() || stopped; });
        if (stopped) {
            return;
        }
        const std::string line = std::move(lines.front());
        lines.pop_front();
        lock.unlock();
        writeLine(line);
    }
}

void CLog::stop()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        stopped = true;
    }
    wakeUp.notify_all();
}

void CLog::writeLine(const std::string& line)
{
    if (line.empty()) {
        return;
    }
    kuvos::System& system = kuvos::system();
    const std::string folderName = logFolderName();
    // The date of writing, not of queueing: a line queued before midnight and written after
    // goes to the new day's file.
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

void writeLog(unsigned level, const char* format, ...)
{
    const std::shared_ptr<CLog> log = std::atomic_load(&theLog);
    if (!log || !format || level > configuredLevel()) {
        return;
    }
    std::string line = currentTimeText();
    va_list args;
    va_start(args, format);
    appendFormatted(&line, format, args);
    va_end(args);
    log->pushLine(std::move(line));
}

bool logLevelEnabled(unsigned level)
{
    return std::atomic_load(&theLog) && level <= configuredLevel();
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
    const std::tm local = system.localTime(system.currentTime());
    char text[50];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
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
    if (path.size() > maxPathLength) {
        return {};
    }
    return path;
}
