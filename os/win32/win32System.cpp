#include "win32/win32System.h"

#include "common/lineFile.h"
#include "win32/win32FileWatch.h"

#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlobj.h>

namespace kuvos {

Win32System::Win32System(std::chrono::milliseconds recheckInterval) : documents(recheckInterval) {}

void Win32System::terminateProcess(int exitCode)
{
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
}

std::string Win32System::documentsFolder()
{
    return documents.get(std::string(), [] {
        char buffer[1025] = {};
        const bool found = SHGetSpecialFolderPathA(nullptr, buffer, 5 /* CSIDL_PERSONAL */, TRUE);
        return std::string(found ? buffer : "");
    });
}

bool Win32System::createDirectory(const std::string& path)
{
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

int Win32System::readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                                int defaultValue)
{
    // The profile call itself would read whatever the path opens; it is given only a regular
    // file of bounded size.
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return defaultValue;
    }
    LARGE_INTEGER size;
    const bool regular =
        GetFileType(file) == FILE_TYPE_DISK && GetFileSizeEx(file, &size) && size.QuadPart <= maxProfileBytes;
    CloseHandle(file);
    if (!regular) {
        return defaultValue;
    }
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

std::unique_ptr<FileWatch> Win32System::watchFile(const std::string& path)
{
    return std::make_unique<Win32FileWatch>(path);
}

std::FILE* Win32System::openForAppend(const std::string& path)
{
    // Only a file on disk, as for the profile: whatever else the path opens is closed again.
    // The sharing keeps the file open to other programs.
    HANDLE handle =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return nullptr;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return nullptr;
    }
    // Text mode turns the line feed into CR LF.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_APPEND | _O_TEXT);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "a");
    if (!file) {
        _close(fd);
    }
    return file;
}

bool Win32System::appendLine(const std::string& path, const std::string& line)
{
    return writeLineAndClose(openForAppend(path), line);
}

std::time_t Win32System::currentTime()
{
    return std::time(nullptr);
}

std::tm Win32System::localTime(std::time_t time)
{
    std::tm local{};
    if (localtime_s(&local, &time) != 0) {
        return std::tm{};
    }
    return local;
}

namespace {

struct ThreadExitCall
{
    void (*callback)(void*);
    void* argument;
    ThreadExitCall* next;
};

void WINAPI runThreadExitCalls(void* value)
{
    auto* call = static_cast<ThreadExitCall*>(value);
    while (call) {
        ThreadExitCall* next = call->next;
        call->callback(call->argument);
        delete call;
        call = next;
    }
}

DWORD threadExitSlot()
{
    static const DWORD slot = FlsAlloc(runThreadExitCalls);
    return slot;
}

} // namespace

bool callAtThreadExit(void (*callback)(void*), void* argument)
{
    const DWORD slot = threadExitSlot();
    if (slot == FLS_OUT_OF_INDEXES || !callback) {
        return false;
    }
    auto* call = new ThreadExitCall{callback, argument, static_cast<ThreadExitCall*>(FlsGetValue(slot))};
    if (!FlsSetValue(slot, call)) {
        delete call;
        return false;
    }
    return true;
}

} // namespace kuvos
