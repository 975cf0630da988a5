#include "log.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <type_traits>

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

constexpr std::int64_t pathCheckIntervalNs = 1'000'000'000;

// Lines are taken into the file's buffer in chunks of this size rather than written one by one.
constexpr std::size_t fileBufferSize = 64 * 1024;
constexpr std::size_t retainedQueueBytes = 4 * 1024 * 1024;

std::int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

enum class LengthModifier
{
    None,
    Char,
    Short,
    Long,
    LongLong,
    Max,
    Size,
    Difference,
    LongDouble
};

// Formats printf-style into out, which holds maxTextLength bytes and a zero, and stops as soon
// as the text is known to be longer: a text argument is measured only as far as the room left,
// so an over-long line costs no more than one that fits. Returns the length, or a value above
// maxTextLength for a text too long. Plain texts, characters and decimal integers are written
// here; other conversions, and any with flags, width or precision, go to snprintf one by one.
class BoundedFormatter
{
public:
    explicit BoundedFormatter(char* out) : out(out) {}

    std::size_t format(const char* format, va_list* args)
    {
        const char* c = format;
        while (*c && !full()) {
            const char* percent = std::strchr(c, '%');
            const std::size_t literal = percent ? static_cast<std::size_t>(percent - c) : std::strlen(c);
            append(c, literal);
            if (!percent) {
                break;
            }
            c = conversion(percent + 1, args);
        }
        if (!full()) {
            out[length] = '\0';
        }
        return length;
    }

private:
    // One conversion as parsed; spec holds it for snprintf with any '*' replaced by its number.
    struct Conversion
    {
        char spec[64];
        std::size_t specLength = 0;
        bool leftAligned = false;
        bool flags = false;
        int width = -1;
        int precision = -1;
        LengthModifier modifier = LengthModifier::None;
        char kind = 0;

        void add(const char* text, std::size_t size)
        {
            size = std::min(size, sizeof spec - 1 - specLength);
            std::memcpy(spec + specLength, text, size);
            specLength += size;
            spec[specLength] = '\0';
        }
        void addNumber(int number)
        {
            char digits[16];
            add(digits, static_cast<std::size_t>(std::snprintf(digits, sizeof digits, "%d", number)));
        }
        bool plain() const { return !flags && width < 0 && precision < 0; }
    };

    bool full() const { return length > maxTextLength; }
    std::size_t room() const { return maxTextLength - length; }
    void overflow() { length = maxTextLength + 1; }

    void append(const char* text, std::size_t size)
    {
        if (size > room()) {
            overflow();
            return;
        }
        std::memcpy(out + length, text, size);
        length += size;
    }

    void appendBlanks(std::size_t count)
    {
        if (count > room()) {
            overflow();
            return;
        }
        std::memset(out + length, ' ', count);
        length += count;
    }

    void appendPadded(const char* text, std::size_t size, const Conversion& conversion)
    {
        const std::size_t width = conversion.width > 0 ? static_cast<std::size_t>(conversion.width) : 0;
        const std::size_t padding = width > size ? width - size : 0;
        if (!conversion.leftAligned) {
            appendBlanks(padding);
        }
        if (!full()) {
            append(text, size);
        }
        if (conversion.leftAligned && !full()) {
            appendBlanks(padding);
        }
    }

    template <typename Integer> void appendInteger(Integer value, const Conversion& conversion)
    {
        if (!conversion.plain() ||
            (conversion.kind != 'd' && conversion.kind != 'i' && conversion.kind != 'u')) {
            appendBySnprintf(conversion, value);
            return;
        }
        using Unsigned = std::make_unsigned_t<Integer>;
        char digits[24];
        char* end = digits + sizeof digits;
        char* p = end;
        const bool negative = value < 0;
        Unsigned magnitude =
            negative ? Unsigned(0) - static_cast<Unsigned>(value) : static_cast<Unsigned>(value);
        do {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (negative) {
            *--p = '-';
        }
        append(p, static_cast<std::size_t>(end - p));
    }

    template <typename Value> void appendBySnprintf(const Conversion& conversion, Value value)
    {
        const int size = std::snprintf(out + length, room() + 1, conversion.spec, value);
        if (size < 0) {
            return;
        }
        if (static_cast<std::size_t>(size) > room()) {
            overflow();
            return;
        }
        length += static_cast<std::size_t>(size);
    }

    static int number(const char** c)
    {
        int value = 0;
        for (; **c >= '0' && **c <= '9'; ++*c) {
            // Beyond any width that could fit; kept from overflowing.
            value = value < 1000000 ? value * 10 + (**c - '0') : value;
        }
        return value;
    }

    static const char* parse(const char* c, va_list* args, Conversion* conversion)
    {
        conversion->add("%", 1);
        for (; *c && std::strchr("-+ #0'", *c); ++c) {
            conversion->leftAligned = conversion->leftAligned || *c == '-';
            conversion->flags = true;
            conversion->add(c, 1);
        }
        if (*c == '*') {
            ++c;
            conversion->width = va_arg(*args, int);
            if (conversion->width < 0) {
                conversion->leftAligned = true;
                conversion->width = conversion->width == INT_MIN ? INT_MAX : -conversion->width;
                conversion->add("-", 1);
            }
            conversion->addNumber(conversion->width);
        } else if (*c >= '0' && *c <= '9') {
            conversion->width = number(&c);
            conversion->addNumber(conversion->width);
        }
        if (*c == '.') {
            ++c;
            int precision = 0;
            if (*c == '*') {
                ++c;
                precision = va_arg(*args, int);
            } else {
                precision = number(&c);
            }
            // A negative precision counts as none.
            if (precision >= 0) {
                conversion->precision = precision;
                conversion->add(".", 1);
                conversion->addNumber(precision);
            }
        }
        const char* modifierStart = c;
        if (c[0] == 'h' && c[1] == 'h') {
            conversion->modifier = LengthModifier::Char;
            c += 2;
        } else if (c[0] == 'l' && c[1] == 'l') {
            conversion->modifier = LengthModifier::LongLong;
            c += 2;
        } else if (*c && std::strchr("hlLqjzt", *c)) {
            const char modifiers[] = "hlLqjzt";
            const LengthModifier kinds[] = {LengthModifier::Short,      LengthModifier::Long,
                                            LengthModifier::LongDouble, LengthModifier::LongLong,
                                            LengthModifier::Max,        LengthModifier::Size,
                                            LengthModifier::Difference};
            conversion->modifier = kinds[std::strchr(modifiers, *c) - modifiers];
            ++c;
        }
        conversion->add(modifierStart, static_cast<std::size_t>(c - modifierStart));
        conversion->kind = *c;
        if (*c) {
            conversion->add(c, 1);
            ++c;
        }
        return c;
    }

    // Handles one conversion; spec points after its '%'. Returns where the format goes on.
    const char* conversion(const char* spec, va_list* args)
    {
        Conversion conversion;
        const char* next = parse(spec, args, &conversion);
        switch (conversion.kind) {
        case '\0':
            break;
        case '%':
            append("%", 1);
            break;
        case 's':
            if (conversion.modifier == LengthModifier::Long) {
                appendBySnprintf(conversion, va_arg(*args, const wchar_t*));
            } else {
                const char* text = va_arg(*args, const char*);
                if (!text) {
                    text = "(null)";
                }
                // Measured only as far as it can matter.
                std::size_t limit = room() + 1;
                if (conversion.precision >= 0 && static_cast<std::size_t>(conversion.precision) < limit) {
                    limit = static_cast<std::size_t>(conversion.precision);
                }
                appendPadded(text, strnlen(text, limit), conversion);
            }
            break;
        case 'c':
            if (conversion.modifier == LengthModifier::Long) {
                appendBySnprintf(conversion, static_cast<wint_t>(va_arg(*args, unsigned)));
            } else {
                const char character = static_cast<char>(va_arg(*args, int));
                appendPadded(&character, 1, conversion);
            }
            break;
        case 'd':
        case 'i':
            signedInteger(conversion, args);
            break;
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            unsignedInteger(conversion, args);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (conversion.modifier == LengthModifier::LongDouble) {
                appendBySnprintf(conversion, va_arg(*args, long double));
            } else {
                appendBySnprintf(conversion, va_arg(*args, double));
            }
            break;
        case 'p':
            appendBySnprintf(conversion, va_arg(*args, void*));
            break;
        case 'n':
            // Writing through a pointer from a log format is never wanted: the argument is skipped.
            va_arg(*args, void*);
            break;
        default:
            // Not a conversion: shown as written.
            append(spec - 1, static_cast<std::size_t>(next - spec + 1));
            break;
        }
        return next;
    }

    void signedInteger(const Conversion& conversion, va_list* args)
    {
        switch (conversion.modifier) {
        case LengthModifier::Long:
            appendInteger(va_arg(*args, long), conversion);
            break;
        case LengthModifier::LongLong:
            appendInteger(va_arg(*args, long long), conversion);
            break;
        case LengthModifier::Max:
            appendInteger(va_arg(*args, std::intmax_t), conversion);
            break;
        case LengthModifier::Size:
            appendInteger(va_arg(*args, std::make_signed_t<std::size_t>), conversion);
            break;
        case LengthModifier::Difference:
            appendInteger(va_arg(*args, std::ptrdiff_t), conversion);
            break;
        case LengthModifier::Char:
            appendInteger(static_cast<int>(static_cast<signed char>(va_arg(*args, int))), conversion);
            break;
        case LengthModifier::Short:
            appendInteger(static_cast<int>(static_cast<short>(va_arg(*args, int))), conversion);
            break;
        default:
            appendInteger(va_arg(*args, int), conversion);
            break;
        }
    }

    void unsignedInteger(const Conversion& conversion, va_list* args)
    {
        switch (conversion.modifier) {
        case LengthModifier::Long:
            appendInteger(va_arg(*args, unsigned long), conversion);
            break;
        case LengthModifier::LongLong:
            appendInteger(va_arg(*args, unsigned long long), conversion);
            break;
        case LengthModifier::Max:
            appendInteger(va_arg(*args, std::uintmax_t), conversion);
            break;
        case LengthModifier::Size:
            appendInteger(va_arg(*args, std::size_t), conversion);
            break;
        case LengthModifier::Difference:
            appendInteger(static_cast<std::make_unsigned_t<std::ptrdiff_t>>(va_arg(*args, std::ptrdiff_t)),
                          conversion);
            break;
        case LengthModifier::Char:
            appendInteger(static_cast<unsigned>(static_cast<unsigned char>(va_arg(*args, unsigned))),
                          conversion);
            break;
        case LengthModifier::Short:
            appendInteger(static_cast<unsigned>(static_cast<unsigned short>(va_arg(*args, unsigned))),
                          conversion);
            break;
        default:
            appendInteger(va_arg(*args, unsigned), conversion);
            break;
        }
    }

    char* out;
    std::size_t length = 0;
};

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
    // The writer waits only for an empty queue: a line behind others wakes nobody.
    const bool wasEmpty = lines.lengths.empty();
    lines.bytes.append(line, length).push_back('\n');
    lines.lengths.push_back(length + 1);
    ++queuedCount;
    if (wasEmpty) {
        wakeUp.notify_all();
    }
}

void CLog::run()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            wakeUp.wait(lock, [this] { return !lines.lengths.empty() || stopped.load(); });
            if (stopped.load()) {
                return;
            }
            std::swap(batch, lines);
        }
        writeBatch(batch);
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            writtenCount += batch.lengths.size();
        }
        batchWritten.notify_all();
        batch.bytes.clear();
        batch.lengths.clear();
        // What a burst made the buffers grow to is not kept for ever.
        if (batch.bytes.capacity() > retainedQueueBytes) {
            batch = LineQueue();
        }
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
    return batchWritten.wait_for(lock, limit, [&] { return writtenCount >= target || stopped.load(); });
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
    const std::int64_t nowNs = steadyNs();
    kuvos::FileWatch* watch = currentWatch.load();
    const bool unchanged = nowNs < pathCheckDueNs.load() && (!watch || !watch->changed());
    // Asked last: see rereading.
    if (unchanged && !rereading.load()) {
        return knownLevel.load();
    }
    return rereadLevel(nowNs);
}

unsigned CLog::rereadLevel(std::int64_t nowNs)
{
    std::lock_guard<std::mutex> lock(levelMutex);
    const bool pathDue = nowNs >= pathCheckDueNs.load();
    // Another thread may have read the change while this one waited for the lock.
    if (!pathDue && (!levelWatch || !levelWatch->changed())) {
        return knownLevel.load();
    }
    rereading.store(true);
    kuvos::System& system = kuvos::system();
    if (pathDue) {
        const std::string path = documentsPath(logFolderName() + system.pathSeparator() + "kuv.ini");
        if (path != levelPath || !levelWatch) {
            if (levelWatch) {
                retiredWatches.push_back(std::move(levelWatch));
            }
            levelPath = path;
            if (!path.empty()) {
                levelWatch = system.watchFile(path);
            }
            currentWatch.store(levelWatch.get());
        }
    }
    if (levelWatch) {
        levelWatch->rearm();
    }
    // Both sides count as unsigned: a negative level lets every line through.
    const unsigned level =
        levelPath.empty() ? 0u : static_cast<unsigned>(system.readProfileInt(levelPath, "Log", "Level", 0));
    knownLevel.store(level);
    if (pathDue) {
        pathCheckDueNs.store(nowNs + pathCheckIntervalNs);
    }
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
    std::size_t length = BoundedFormatter(text).format(format, &args);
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
