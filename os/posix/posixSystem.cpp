#include "posix/posixSystem.h"

#include "common/lineFile.h"
#include "common/threadExitCalls.h"
#include "posix/inotifyWatch.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace kuvos {
namespace {

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        const unsigned char lowerX = (x >= 'A' && x <= 'Z') ? x + ('a' - 'A') : x;
        const unsigned char lowerY = (y >= 'A' && y <= 'Z') ? y + ('a' - 'A') : y;
        if (lowerX != lowerY) {
            return false;
        }
    }
    return true;
}

// The profile value as the Windows call reads it: one pair of surrounding quotes removed.
std::string unquoted(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Leading digits with an optional sign, as the Windows call converts them: "12ab" is 12, "ab" is 0.
int leadingInteger(const std::string& value)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    long long number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        if (number <= static_cast<long long>(INT_MAX) + 1) {
            number = number * 10 + (value[i] - '0');
        }
    }
    if (negative) {
        number = -number;
    }
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home) {
        return home;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// The whole content of a regular file of at most maxProfileBytes. Opening without waiting
// matters for a pipe, which would block until a writer comes; the type is checked on the
// opened file, so it cannot be swapped between the check and the read.
bool readRegularFile(const std::string& path, std::string* content)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info;
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxProfileBytes;
    if (regular) {
        char buffer[4096];
        for (ssize_t n; regular && (n = read(fd, buffer, sizeof buffer)) != 0;) {
            if (n < 0) {
                regular = errno == EINTR;
                continue;
            }
            content->append(buffer, static_cast<std::size_t>(n));
            // A file that grew past the bound since fstat.
            regular = content->size() <= static_cast<std::size_t>(maxProfileBytes);
        }
    }
    close(fd);
    return regular;
}

// The shell-quoted value of XDG_DOCUMENTS_DIR with $HOME expanded; empty when the file has
// no usable entry (the format allows only "$HOME/..." and absolute paths).
std::string documentsEntry(const std::string& dirsPath, const std::string& home)
{
    // Read as kuv.ini is: a pipe, a device or a folder there would hang or never end a read.
    std::string content;
    if (!readRegularFile(dirsPath, &content)) {
        return {};
    }
    std::istringstream file(content);
    std::string found;
    std::string line;
    while (std::getline(file, line)) {
        line = trimmed(line);
        const std::string name = "XDG_DOCUMENTS_DIR";
        if (line.compare(0, name.size(), name) != 0) {
            continue;
        }
        std::string rest = trimmed(line.substr(name.size()));
        if (rest.empty() || rest[0] != '=') {
            continue;
        }
        rest = trimmed(rest.substr(1));
        if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') {
            rest = rest.substr(1, rest.size() - 2);
        }
        std::string value;
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size()) {
                ++i;
            }
            value += rest[i];
        }
        const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0 &&
            (value.size() == homeVariable.size() || value[homeVariable.size()] == '/')) {
            if (home.empty()) {
                continue;
            }
            value = home + value.substr(homeVariable.size());
        } else if (value.empty() || value[0] != '/') {
            continue;
        }
        while (value.size() > 1 && value.back() == '/') {
            value.pop_back();
        }
        // Later assignments win, as when the file is sourced by a shell.
        found = value;
    }
    return found;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and any missing parent.
bool makeDirectories(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) && isDirectory(path);
}

} // namespace

PosixSystem::PosixSystem(std::chrono::milliseconds recheckInterval) : documents(recheckInterval) {}

void PosixSystem::terminateProcess(int exitCode)
{
    _exit(exitCode);
}

std::string PosixSystem::documentsFolder()
{
    const std::string home = homeFolder();
    const char* configVariable = std::getenv("XDG_CONFIG_HOME");
    const std::string configHome = configVariable ? configVariable : "";
    // A NUL cannot occur in either variable, so the key keeps them apart.
    return documents.get(home + '\0' + configHome, [&] {
        // XDG_CONFIG_HOME counts only when absolute.
        std::string dirsPath;
        if (!configHome.empty() && configHome[0] == '/') {
            dirsPath = configHome + "/user-dirs.dirs";
        } else if (!home.empty()) {
            dirsPath = home + "/.config/user-dirs.dirs";
        }
        std::string folder = dirsPath.empty() ? std::string() : documentsEntry(dirsPath, home);
        if (folder.empty() && !home.empty()) {
            folder = (home == "/" ? std::string() : home) + "/Documents";
        }
        if (!folder.empty() && !isDirectory(folder) && !makeDirectories(folder)) {
            folder.clear();
        }
        return folder;
    });
}

bool PosixSystem::createDirectory(const std::string& path)
{
    return mkdir(path.c_str(), 0755) == 0;
}

int PosixSystem::readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                                int defaultValue)
{
    std::string content;
    if (!readRegularFile(path, &content)) {
        return defaultValue;
    }
    bool inSection = false;
    bool firstLine = true;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(start, end - start);
        start = end + 1;
        if (firstLine && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        firstLine = false;
        line = trimmed(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') {
            continue;
        }
        if (line[0] == '[') {
            const std::size_t close = line.find(']');
            inSection =
                close != std::string::npos && equalsIgnoringCase(trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos ||
            !equalsIgnoringCase(trimmed(line.substr(0, equals)), key)) {
            continue;
        }
        const std::string value = unquoted(trimmed(line.substr(equals + 1)));
        // Like the Windows call, an empty value counts as missing.
        return value.empty() ? defaultValue : leadingInteger(value);
    }
    return defaultValue;
}

std::unique_ptr<FileWatch> PosixSystem::watchFile(const std::string& path)
{
    return std::make_unique<InotifyWatch>(path);
}

std::FILE* PosixSystem::openForAppend(const std::string& path)
{
    // Only a regular file: opening a pipe for writing waits for a reader, and a device or a
    // folder is no place for lines. Something else found there is not even opened; opening
    // without waiting and checking the opened file cover what is swapped in meanwhile.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        return nullptr;
    }
    const int fd =
        open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags == -1 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "a");
    if (!file) {
        close(fd);
    }
    return file;
}

bool PosixSystem::appendLine(const std::string& path, const std::string& line)
{
    return writeLineAndClose(openForAppend(path), line);
}

PathKind PosixSystem::pathKind(const std::string& utf8Path, bool followLink)
{
    struct stat info;
    if ((followLink ? stat(utf8Path.c_str(), &info) : lstat(utf8Path.c_str(), &info)) != 0) {
        // A name too long for the file system names nothing either.
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? PathKind::Missing
                                                                            : PathKind::Unknown;
    }
    if (S_ISREG(info.st_mode)) {
        return PathKind::File;
    }
    if (S_ISDIR(info.st_mode)) {
        return PathKind::Folder;
    }
    if (S_ISLNK(info.st_mode)) {
        return PathKind::Link;
    }
    if (S_ISFIFO(info.st_mode)) {
        return PathKind::Pipe;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return PathKind::Device;
    }
    return PathKind::Other;
}

bool PosixSystem::folderWithin(const std::string& utf8Folder, const std::string& ancestor)
{
    char* folder = realpath(utf8Folder.c_str(), nullptr);
    char* outer = realpath(ancestor.c_str(), nullptr);
    bool within = false;
    if (folder && outer && isDirectory(folder) && isDirectory(outer)) {
        const std::string inner(folder);
        std::string prefix(outer);
        if (prefix.back() != '/') {
            prefix += '/';
        }
        within = inner == outer || inner.compare(0, prefix.size(), prefix) == 0;
    }
    std::free(folder);
    std::free(outer);
    return within;
}

std::time_t PosixSystem::currentTime()
{
    return std::time(nullptr);
}

std::tm PosixSystem::localTime(std::time_t time)
{
    std::tm local{};
    if (!localtime_r(&time, &local)) {
        return std::tm{};
    }
    return local;
}

namespace {

pthread_key_t threadExitKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t made{};
        return pthread_key_create(&made, runThreadExitCalls) == 0 ? made : static_cast<pthread_key_t>(-1);
    }();
    return key;
}

} // namespace

bool callAtThreadExit(void (*callback)(void*), void* argument)
{
    const pthread_key_t key = threadExitKey();
    if (key == static_cast<pthread_key_t>(-1) || !callback) {
        return false;
    }
    void* head = withThreadExitCall(pthread_getspecific(key), callback, argument);
    if (pthread_setspecific(key, head) != 0) {
        withoutFrontCall(head);
        return false;
    }
    return true;
}

} // namespace kuvos

// Exit requests and the memory's privacy: apart from the file services above.
namespace kuvos {
namespace {

// The write end of the pipe the exit signals' handler writes to; -1 before the watch.
std::atomic<int> exitSignalPipe{-1};

void onExitSignal(int)
{
    const int savedErrno = errno;
    const int fd = exitSignalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe holds a request already.
        const ssize_t written = write(fd, &byte, 1);
        (void)written;
    }
    errno = savedErrno;
}

} // namespace

bool PosixSystem::watchExitRequests(std::function<void()> onRequest)
{
    static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    exitSignalPipe.store(fds[1]);
    // The handler only writes to the pipe; the request is handled on a thread of its own, where
    // anything may be called.
    std::thread([readEnd = fds[0], onRequest = std::move(onRequest)] {
        for (;;) {
            char byte;
            const ssize_t n = read(readEnd, &byte, 1);
            if (n == 1) {
                onRequest();
            } else if (n == 0 || errno != EINTR) {
                return;
            }
        }
    }).detach();
    bool installed = true;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction previous = {};
        if (sigaction(number, nullptr, &previous) != 0) {
            installed = false;
            continue;
        }
        // A signal the starter chose to ignore (nohup, a background job) stays ignored.
        if (number != SIGTERM && previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = onExitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed = sigaction(number, &action, nullptr) == 0 && installed;
    }
    return installed;
}

bool PosixSystem::keepMemoryPrivate()
{
    // No core file at all, and on Linux not dumpable: neither a core nor another process of
    // the same user (a debugger, /proc/<pid>/mem) reads the memory.
    struct rlimit noCore = {0, 0};
    bool kept = setrlimit(RLIMIT_CORE, &noCore) == 0;
#if defined(__linux__)
    kept = prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && kept;
#endif
    return kept;
}

} // namespace kuvos
