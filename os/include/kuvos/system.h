#pragma once

// Process, file and profile services of the host OS. Free of Qt so that the log and the
// Win32 back end also build with the Windows cross-compilers.

#include <cstdint>
#include <ctime>
#include <string>

namespace kuvos {

// What the log needs to know whether a file changed since it was last read. modifiedNs counts
// nanoseconds since 1970-01-01 UTC on every OS, so it compares with the wall clock.
struct FileStamp
{
    std::int64_t modifiedNs = 0;
    std::int64_t size = -1;
    bool operator==(const FileStamp& other) const
    {
        return modifiedNs == other.modifiedNs && size == other.size;
    }
    bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class System
{
public:
    virtual ~System() = default;

    // Ends the process at once with the given code, running no destructor and no clean-up.
    // Only the in-memory back end returns from it (it records the call for the test).
    virtual void terminateProcess(int exitCode) = 0;

    // The user's Documents folder, created if missing; empty when the OS cannot give one.
    virtual std::string documentsFolder() = 0;

    // The separator between folder names in a path of this OS.
    virtual char pathSeparator() const = 0;

    // Creates one folder; false when it could not be created (an existing folder included).
    virtual bool createDirectory(const std::string& path) = 0;

    // An integer from a private profile (ini) file: section and key compared without regard
    // to letter case, the value's leading digits (with an optional sign) taken, defaultValue
    // when the file, the section or the key is missing.
    virtual int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                               int defaultValue) = 0;

    // The file's modification time and size; false when the file does not exist.
    virtual bool fileStamp(const std::string& path, FileStamp* stamp) = 0;

    // Opens the file for appending as text (created if missing, left readable and writable
    // by other programs), writes the line and the platform's line end, flushes and closes.
    // false when the file could not be opened.
    virtual bool appendLine(const std::string& path, const std::string& line) = 0;

    // The calendar time in seconds.
    virtual std::time_t currentTime() = 0;

    // The local calendar time of a moment. Thread-safe, unlike std::localtime.
    virtual std::tm localTime(std::time_t time) = 0;
};

// Narrow text in files: the ANSI code page on Windows (GBK, code page 936, on the machines the
// agent serves), UTF-8 elsewhere. Texts that must reach a file in those bytes whatever the
// compiler's execution character set pick their bytes by this.
enum class TextEncoding
{
    Utf8,
    Gbk
};
#if defined(_WIN32)
constexpr TextEncoding fileTextEncoding = TextEncoding::Gbk;
#else
constexpr TextEncoding fileTextEncoding = TextEncoding::Utf8;
#endif

// The process-wide services: the platform's own back end unless a test installed another.
System& system();

// Installs a back end (tests); null restores the platform's. Not thread-safe: call it while
// no other thread uses the services.
void setSystem(System* replacement);

} // namespace kuvos
