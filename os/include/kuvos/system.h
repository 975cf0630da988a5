#pragma once

// Process, file and profile services of the host OS. Free of Qt so that the log and the
// Win32 back end also build with the Windows cross-compilers.

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace kuvos {

// Tells, without blocking, whether a file may have changed since it was last read: the OS's
// change notification on the file and its folder, so that a reader can keep what it read
// until the file changes instead of reading it again at every use.
class FileWatch
{
public:
    virtual ~FileWatch() = default;

    // True when the OS reported a change of the file or its folder since the last rearm(), or
    // when the watch is not in place (the folder is missing), so no change can be ruled out.
    // Never blocks; callable from any thread, but prompt only on the thread that made the
    // watch: the OS may deliver its notice to that thread alone.
    virtual bool changed() = 0;

    // changed() may rest on a notice the OS delivered to the process earlier; this asks the OS
    // itself, so a notice that never arrived (its signal blocked, say) is caught here. A system
    // call: for a check now and then, not at every use.
    virtual bool changedAskingOs() { return changed(); }

    // Takes the reported changes and puts the watch in place again (the file or its folder
    // may have been replaced). Call it before reading the file: a change made while the file
    // is read is then reported by the next changed(). One thread at a time.
    virtual void rearm() = 0;

    // True only when changed() would be false and that is known from a counter of the OS's
    // notices alone, without a call into the watch: for a caller that asks at every use.
    // False tells nothing; ask changed() then.
    bool quiet() const
    {
        const std::atomic<std::uint64_t>* counter = notices.load(std::memory_order_acquire);
        return counter &&
               counter->load(std::memory_order_acquire) == noticesAtRearm.load(std::memory_order_relaxed);
    }

protected:
    // Set by a watch whose notices bump a counter: the counter (null while the watch cannot
    // be judged by it) and its value when the watch was last rearmed.
    std::atomic<const std::atomic<std::uint64_t>*> notices{nullptr};
    std::atomic<std::uint64_t> noticesAtRearm{0};
};

// What a path names, as found without opening it.
enum class PathKind
{
    Missing,
    File,
    Folder,
    Link,
    Pipe,
    Device,
    // A socket or anything else that is neither a plain file nor a folder.
    Other,
    // The path could not be looked at (no permission on a folder on the way, say).
    Unknown,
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
    // when the file, the section or the key is missing. Only a regular file of at most
    // maxProfileBytes is read, and opening it never waits: anything else (a pipe, a device,
    // a folder, a larger file) gives defaultValue.
    virtual int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                               int defaultValue) = 0;

    // A change notification for the file at path, whether it exists yet or not. Never null.
    virtual std::unique_ptr<FileWatch> watchFile(const std::string& path) = 0;

    // Opens the file for appending as text (created if missing, left readable and writable
    // by other programs); null when it could not be opened. Only a regular file is opened,
    // and opening never waits: anything else there (a pipe, a device, a folder) gives null.
    // The caller writes lines ending in '\n' (the platform's line end in the file) and closes
    // the stream.
    virtual std::FILE* openForAppend(const std::string& path) = 0;

    // Opens the file as openForAppend does, writes the line and the platform's line end,
    // flushes and closes. false when the file could not be opened.
    virtual bool appendLine(const std::string& path, const std::string& line) = 0;

    // What the path (UTF-8) names. A link at its end is Link, unless followLink asks for
    // what it leads to. Never opens the path, so never waits on a pipe or a device. A back end
    // that cannot look answers Unknown.
    virtual PathKind pathKind(const std::string& /*utf8Path*/, bool /*followLink*/)
    {
        return PathKind::Unknown;
    }

    // Whether the folder utf8Folder (UTF-8) is the folder ancestor (in the encoding of
    // documentsFolder()) or lies inside it, every link resolved; false when either is missing
    // (and from a back end that cannot tell).
    virtual bool folderWithin(const std::string& /*utf8Folder*/, const std::string& /*ancestor*/)
    {
        return false;
    }

    // The calendar time in seconds.
    virtual std::time_t currentTime() = 0;

    // The local calendar time of a moment. Thread-safe, unlike std::localtime.
    virtual std::tm localTime(std::time_t time) = 0;

    // Calls onRequest when the process is asked from outside to end: SIGTERM, SIGINT and SIGHUP
    // on POSIX; on Windows a console's Ctrl+C, Ctrl+Break or close, the user's log-off and the
    // system's shut-down (console control events and WM_ENDSESSION). onRequest runs on a thread
    // of the back end (POSIX: a watch thread; Windows: the console's handler thread, or the
    // calling thread for WM_ENDSESSION) and should end the process: on Windows the OS ends it
    // once the handler returns. Call once, on the thread that runs the event loop. false when
    // the requests cannot be watched; the default watches none.
    virtual bool watchExitRequests(std::function<void()> onRequest)
    {
        (void)onRequest;
        return false;
    }

    // Keeps the process's memory out of core files and crash dumps, and out of reach of other
    // processes of the same user. false when the OS refused; the default does nothing.
    virtual bool keepMemoryPrivate() { return false; }
};

// The largest private profile file that readProfileInt reads; kuv.ini holds a few bytes.
constexpr long long maxProfileBytes = 64 * 1024;

// The longest path, in characters, that the OS's file calls take: MAX_PATH less its zero on
// Windows, the platform's own limit elsewhere.
#if defined(_WIN32)
constexpr std::size_t maxPathLength = 259;
#elif defined(PATH_MAX)
constexpr std::size_t maxPathLength = PATH_MAX - 1;
#else
constexpr std::size_t maxPathLength = 4095;
#endif

// Calls callback(argument) on the calling thread when that thread ends (threads the process
// started itself; its first thread ends with the process and calls nothing). Returns false
// where the platform cannot. Unlike a thread_local object's destructor, it is safe with every
// run-time library the agent is built with: MinGW's emulated thread-local storage may be
// freed before such a destructor runs. The callback must not touch thread_local variables.
bool callAtThreadExit(void (*callback)(void*), void* argument);

// The process-wide services: the platform's own back end unless a test installed another.
System& system();

// Installs a back end (tests); null restores the platform's. Not thread-safe: call it while
// no other thread uses the services.
void setSystem(System* replacement);

} // namespace kuvos
