// The Win32 system services and the log, end to end, under Wine or Windows.

#include "check.h"
#include "testFiles.h"
#include "waitFor.h"
#include "common/log.h"
#include "profileIntCases.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "win32/win32System.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <share.h>
#include <windows.h>

namespace {

bool isDirectory(const std::string& path)
{
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the first
    // test a missing path would pass for a folder.
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string uniqueToken()
{
    // The process id keeps programs running at the same time apart; the tick count does so for
    // later runs that get the same id.
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
}

std::string makeTemporaryFolder(kuvos::System& system)
{
    char base[MAX_PATH + 1] = {};
    GetTempPathA(sizeof base, base);
    const std::string folder = std::string(base) + "kuvsystem-" + uniqueToken();
    CHECK(system.createDirectory(folder));
    return folder;
}

// A second run of this program that ends itself through the service.
int runTerminatingChild(const char* program, int code)
{
    // The quotes keep a program path with spaces as one argument, so the child still sees argc 3,
    // with --terminate in argv[1] and the code in argv[2].
    std::string commandLine = std::string("\"") + program + "\" --terminate " + std::to_string(code);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    // The command line parameter is a non-const char pointer, hence &commandLine[0] and not
    // c_str().
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return -1;
    }
    // If the child is still running after 30 seconds, GetExitCodeProcess gives 259 (STILL_ACTIVE),
    // which differs from the expected 7, so the caller's check fails.
    WaitForSingleObject(process.hProcess, 30000);
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(exitCode);
}

void checkFolders(kuvos::System& system, const std::string& temp)
{
    const std::string documents = system.documentsFolder();
    CHECK(!documents.empty());
    CHECK(isDirectory(documents));
    CHECK_EQ(system.pathSeparator(), '\\');

    const std::string folder = temp + "\\made";
    CHECK(system.createDirectory(folder));
    CHECK(isDirectory(folder));
    // A folder that already exists counts as a failure, and so does one whose parent is missing:
    // only the last part of the path is made.
    CHECK(!system.createDirectory(folder));
    CHECK(!system.createDirectory(temp + "\\no\\parent"));
}

// What a recording path names, looked at without opening it.
void checkPathKinds(kuvos::System& system, const std::string& temp)
{
    using kuvos::PathKind;
    const std::string file = temp + "\\kind.mp4";
    writeFile(file, "x");
    const std::string folder = temp + "\\kinds";
    CHECK(system.createDirectory(folder));
    CHECK(system.createDirectory(folder + "\\Inner"));
    // Device names are reserved whatever their case, extension or spaces before the dot, so
    // "con.mp4" and "Com3 .txt" are devices even inside a folder. "console.mp4" only begins like
    // one and is an ordinary missing file.
    const struct
    {
        std::string path;
        PathKind kind;
    } cases[] = {
        {file, PathKind::File},
        {folder, PathKind::Folder},
        {temp + "\\absent.mp4", PathKind::Missing},
        {temp + "\\absent\\x.mp4", PathKind::Missing},
        {"NUL", PathKind::Device},
        {temp + "\\con.mp4", PathKind::Device},
        {temp + "\\Com3 .txt", PathKind::Device},
        {"\\\\.\\pipe\\lesson", PathKind::Pipe},
        {"\\\\.\\C:", PathKind::Device},
        {temp + "\\console.mp4", PathKind::Missing},
    };
    for (const auto& c : cases) {
        // The kinds are cast because equal() takes numbers or strings, not a scoped enum.
        CHECK_EQ(static_cast<int>(system.pathKind(c.path, false)), static_cast<int>(c.kind));
    }
    CHECK(system.pathKind(folder, true) == PathKind::Folder);
    CHECK(system.pathKind(file, true) == PathKind::File);

    // A folder counts as within itself, letter case is ignored and ".." is resolved. "kinds" plus
    // "s" begins with the same text but is a sibling name, so comparing prefixes alone would not
    // be enough. A path that does not exist is not within the folder.
    CHECK(system.folderWithin(folder, folder));
    CHECK(system.folderWithin(folder + "\\Inner", folder));
    CHECK(system.folderWithin(folder + "\\inner", folder));
    CHECK(system.folderWithin(folder + "\\Inner\\..", folder));
    CHECK(!system.folderWithin(temp, folder));
    CHECK(!system.folderWithin(folder + "s", folder));
    CHECK(!system.folderWithin(folder + "\\absent", folder));
}

// The same rules the POSIX back end follows, read here by the real GetPrivateProfileIntA.
void checkProfileReading(kuvos::System& system, const std::string& temp)
{
    const std::string path = temp + "\\kuv.ini";
    for (const ProfileIntCase& c : profileIntCases) {
        if (!c.onWindows) {
            continue;
        }
        writeFile(path, c.content);
        // CHECK_EQ returns the result, so a failure can also show which ini text caused it. 9 is
        // the default handed in, the value to expect where a case yields no number of its own.
        if (!CHECK_EQ(system.readProfileInt(path, c.section, c.key, 9), c.expected)) {
            std::printf("    for \"%s\"\n", c.content);
        }
    }
    CHECK_EQ(system.readProfileInt(temp + "\\missing.ini", "Log", "Level", 4), 4);
}

bool waitUntil(const std::function<bool()>& condition)
{
    // The deadline is looked at only after the condition has returned false, so a condition that
    // is slow itself can run past the 20 seconds. It is called again on each round, so its side
    // effects repeat.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!condition()) {
        if (GetTickCount64() > deadline) {
            return false;
        }
        Sleep(5);
    }
    return true;
}

void checkFiles(kuvos::System& system, const std::string& temp)
{
    const std::string path = temp + "\\a.log";
    CHECK(system.appendLine(path, "first"));
    CHECK(system.appendLine(path, "second"));
    std::FILE* file = system.openForAppend(path);
    CHECK(file != nullptr);
    if (file) {
        // The third line is still in the stream's buffer, so the read below sees two lines.
        // Closing the stream writes it out, and text mode turns its line feed into CR LF.
        std::fputs("third\n", file);
        // Others may read and write the file while it is open.
        CHECK_EQ(readFile(path), "first\r\nsecond\r\n");
        // _SH_DENYNO denies others nothing, so this open fails only if the stream already open
        // refuses to share writing.
        std::FILE* other = _fsopen(path.c_str(), "a", _SH_DENYNO);
        CHECK(other != nullptr);
        if (other) {
            std::fclose(other);
        }
        std::fclose(file);
    }
    CHECK_EQ(readFile(path), "first\r\nsecond\r\nthird\r\n");
    CHECK(!system.appendLine(temp + "\\missing\\a.log", "x"));
    CHECK(system.openForAppend(temp + "\\missing\\a.log") == nullptr);

    // Only a bounded regular file is handed to the profile call.
    const std::string large = temp + "\\large.ini";
    std::string content = "[Log]\r\nLevel=2\r\n";
    // The padding is one long comment line, so Level=2 stays readable and only the size differs.
    // One byte over the limit must give the default 9; exactly at the limit must give 2.
    content.resize(static_cast<std::size_t>(kuvos::maxProfileBytes) + 1, ';');
    writeFile(large, content);
    CHECK_EQ(system.readProfileInt(large, "Log", "Level", 9), 9);
    content.resize(static_cast<std::size_t>(kuvos::maxProfileBytes));
    writeFile(large, content);
    CHECK_EQ(system.readProfileInt(large, "Log", "Level", 9), 2);
    // The path of a folder gives the default as well.
    CHECK_EQ(system.readProfileInt(temp, "Log", "Level", 9), 9);
}

// The change handle on the file's folder, as the log uses it: a write of the file shows.
void checkFileWatch(kuvos::System& system, const std::string& temp)
{
    const std::string folder = temp + "\\watched";
    CHECK(system.createDirectory(folder));
    const std::string ini = folder + "\\kuv.ini";
    const std::unique_ptr<kuvos::FileWatch> watch = system.watchFile(ini);
    // The watch is armed before the write, so that this write is the change it reports.
    watch->rearm();
    writeFile(ini, "[Log]\r\nLevel=2\r\n");
    CHECK(waitUntil([&] { return watch->changed(); }));
    // Asking does not use up the change: changed() stays true until rearm().
    CHECK(watch->changed());
    watch->rearm();
    // Wine may deliver notices of one change late; once they are taken, the handle is quiet.
    CHECK(waitUntil([&] {
        // Each round that returns false has dismissed one notice; the wait ends at the first look
        // that finds none.
        if (!watch->changed()) {
            return true;
        }
        watch->rearm();
        return false;
    }));
    writeFile(ini, "[Log]\r\nLevel=0\r\n");
    CHECK(waitUntil([&] { return watch->changed(); }));

    // Once kuv.ini is old, appending to the log's files beside it is no change of it.
    HANDLE file = CreateFileA(ini.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    FILETIME longAgo;
    GetSystemTimeAsFileTime(&longAgo);
    ULARGE_INTEGER value;
    value.LowPart = longAgo.dwLowDateTime;
    value.HighPart = longAgo.dwHighDateTime;
    // FILETIME counts units of 100 ns, so 3600 times 10,000,000 is one hour. The two halves are
    // joined into 64 bits first, so that a borrow from the low half reaches the high one.
    value.QuadPart -= 3600ULL * 10000000ULL;
    longAgo.dwLowDateTime = value.LowPart;
    longAgo.dwHighDateTime = value.HighPart;
    CHECK(SetFileTime(file, nullptr, nullptr, &longAgo));
    CloseHandle(file);
    // Setting the time was itself a change in the folder, so the watch is armed again before the
    // appends.
    watch->rearm();
    for (int i = 0; i < 20; ++i) {
        CHECK(system.appendLine(folder + "\\2026-12-30.log", "line"));
    }
    // Wine delivers the notices late: each one, once there, must be dismissed.
    const ULONGLONG quietUntil = GetTickCount64() + 1000;
    bool quiet = true;
    while (GetTickCount64() < quietUntil) {
        // Once false, quiet stays false, so a single wrong report during the second fails the
        // check even if later looks are quiet.
        quiet = quiet && !watch->changed();
        Sleep(5);
    }
    CHECK(quiet);
    // After the dismissed notices a real write must still be reported; a watch that had simply
    // gone silent would fail here.
    writeFile(ini, "[Log]\r\nLevel=2\r\n");
    CHECK(waitUntil([&] { return watch->changed(); }));
}

// 259 characters is the limit of the Windows calls: a longer joined path is never used.
void checkPathLimit()
{
    CHECK_EQ(static_cast<long long>(kuvos::maxPathLength), 259LL);
    kuvos::MemorySystem memory("");
    kuvos::setSystem(&memory);
    const std::string name = "\\KUVLog";
    // With 7 characters in the name and 3 in the drive part, 259 - 7 - 3 leaves 249 letters, so
    // the joined path has exactly 259. One letter more makes 260, and documentsPath() must return
    // an empty string.
    const std::string atLimit = "C:\\" + std::string(kuvos::maxPathLength - name.size() - 3, 'a');
    memory.setDocumentsFolder(atLimit);
    CHECK_EQ(documentsPath(name), atLimit + name);
    memory.setDocumentsFolder(atLimit + "a");
    CHECK_EQ(documentsPath(name), std::string());
    // The global must not keep pointing to the local object, and main calls kuvos::system() for
    // the log check after this.
    kuvos::setSystem(nullptr);
}

void checkClock(kuvos::System& system)
{
    const std::time_t now = system.currentTime();
    CHECK(std::llabs(static_cast<long long>(now - std::time(nullptr))) < 60);
    // mktime() turns local time back into a count of seconds, so the round trip must return the
    // same number. It may also adjust the structure, so local is not const.
    std::tm local = system.localTime(now);
    CHECK_EQ(static_cast<long long>(std::mktime(&local)), static_cast<long long>(now));
}

bool waitForText(const std::string& path, const std::string& text)
{
    return waitFor([&] { return readFile(path).find(text) != std::string::npos; }, std::chrono::seconds(20));
}

// What the agent does: the log thread started by main, the level from kuv.ini in the
// Documents folder, lines in the day's file in UTF-8 with CR LF line ends.
void checkLogEndToEnd(kuvos::System& system)
{
    const std::string folder = system.documentsFolder() + "\\KUVLog";
    CHECK_EQ(documentsPath("\\KUVLog"), folder);
    // The result is not checked, because createDirectory() returns false when the folder is
    // already there.
    system.createDirectory(folder);
    const std::string ini = folder + "\\kuv.ini";
    // Run outside the test script, this may be the user's own Documents folder: keep their file.
    const bool hadIni = GetFileAttributesA(ini.c_str()) != INVALID_FILE_ATTRIBUTES;
    // The text is read in binary mode before the test's own settings replace it, so the same bytes
    // can be put back.
    const std::string savedIni = hadIni ? readFile(ini) : std::string();
    writeFile(ini, "[Log]\r\nLevel=2\r\n");

    // The day's file may already hold lines of earlier runs, so this run's lines are told apart by
    // the token.
    const std::string token = uniqueToken();
    theLog = std::make_shared<CLog>();
    std::thread writer([log = theLog] { log->run(); });
    writeLog(logInfo, "[INFO][%s(%d)] end to end %s", fileNameOf(__FILE__), __LINE__, token.c_str());
    writeLog(logError, "%s", std::string(12287, 'x').c_str());
    writeLog(logError, "[ERROR][%s(%d)] marker %s", fileNameOf(__FILE__), __LINE__, token.c_str());

    const std::string file = folder + "\\" + currentDateText() + ".log";
    CHECK(waitForText(file, "marker " + token));

    // A lowered level is followed once the change handle has fired.
    writeFile(ini, "[Log]\r\nLevel=0\r\n");
    int probe = 0;
    CHECK(waitUntil([&] {
        // A fresh number for each round is needed because info lines sent before the new level
        // took hold may stay in the file, and would otherwise spoil every later round.
        const std::string number = token + "-" + std::to_string(probe++);
        writeLog(logInfo, "[INFO][%s(%d)] info probe %s", fileNameOf(__FILE__), __LINE__, number.c_str());
        writeLog(logError, "[ERROR][%s(%d)] error probe %s", fileNameOf(__FILE__), __LINE__, number.c_str());
        // The error line is sent after the info line, so once it has arrived, a missing info line
        // was dropped and is not merely late.
        return waitForText(file, "error probe " + number) &&
               readFile(file).find("info probe " + number) == std::string::npos;
    }));
    theLog->stop();
    writer.join();
    theLog.reset();
    // The ini file is put back, or deleted if there was none, only after the writer has been
    // joined, so the log thread does not see this last change.
    if (hadIni) {
        writeFile(ini, savedIni);
    } else {
        DeleteFileA(ini.c_str());
    }

    const std::string content = readFile(file);
    // rfind() takes the last start line, that of this run. The 19 characters before it are the
    // line's time stamp, so run begins at start - 19.
    const std::size_t start = content.rfind(" KUV start......\r\n");
    CHECK(start != std::string::npos && start >= 19);
    const std::string run = start == std::string::npos ? std::string() : content.substr(start - 19);
    // The first message must directly follow the start line: 19 for the stamp, 18 for the start
    // text with CR LF and 19 for the next stamp put "[INFO]" at index 56.
    CHECK(run.find("[INFO][systemTest.cpp(") == 19 + std::strlen(" KUV start......\r\n") + 19);
    CHECK(run.find(")] end to end " + token + "\r\n") != std::string::npos);
    // "写日志数组越界" in UTF-8.
    CHECK(run.find(
              "\xE5\x86\x99\xE6\x97\xA5\xE5\xBF\x97\xE6\x95\xB0\xE7\xBB\x84\xE8\xB6\x8A\xE7\x95\x8C\r\n") !=
          std::string::npos);
    CHECK(run.find("marker " + token + "\r\n") != std::string::npos);
    const std::string exitLine = " KUV exit......\r\n";
    // The size is compared first, because the unsigned subtraction would wrap for a run shorter
    // than the exit line. The exit line must be the very last text, with nothing written after it.
    CHECK(run.size() > exitLine.size() &&
          run.compare(run.size() - exitLine.size(), exitLine.size(), exitLine) == 0);
    bool everyLineEndsWithCrLf = true;
    for (std::size_t i = 0; i < run.size(); ++i) {
        // A line feed at index 0 has no character before it, so it counts as bare without reading
        // run[-1].
        if (run[i] == '\n' && (i == 0 || run[i - 1] != '\r')) {
            everyLineEndsWithCrLf = false;
        }
    }
    CHECK(everyLineEndsWithCrLf);
}

} // namespace

int main(int argc, char** argv)
{
    kuvos::Win32System system;
    // This is the child's side of runTerminatingChild(), handled before any folder is made or
    // check is run.
    if (argc == 3 && std::strcmp(argv[1], "--terminate") == 0) {
        std::printf("unflushed");
        system.terminateProcess(std::atoi(argv[2]));
        // Reached only if terminateProcess() returns; the parent then gets 99 where it expects 7.
        return 99;
    }

    const std::string temp = makeTemporaryFolder(system);
    checkFolders(system, temp);
    checkProfileReading(system, temp);
    checkFiles(system, temp);
    checkPathKinds(system, temp);
    checkFileWatch(system, temp);
    checkPathLimit();
    checkClock(system);
    CHECK_EQ(runTerminatingChild(argv[0], 7), 7);
    // This check takes the system from kuvos::system(), as the log functions are given none, while
    // the others above use the local object.
    checkLogEndToEnd(kuvos::system());
    return check::finish("win32-system");
}
