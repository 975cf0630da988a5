#include "win32/win32System.h"

#include "common/lineFile.h"

#include <cstdio>

#include <share.h>
#include <windows.h>
#include <shlobj.h>

namespace kuvos {
namespace {

// FILETIME counts 100 ns steps from 1601-01-01 UTC.
constexpr std::int64_t fileTimeOfUnixEpoch = 116444736000000000LL;

} // namespace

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
    return static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), defaultValue, path.c_str()));
}

bool Win32System::fileStamp(const std::string& path, FileStamp* stamp)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    const std::int64_t written = (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                 data.ftLastWriteTime.dwLowDateTime;
    stamp->modifiedNs = (written - fileTimeOfUnixEpoch) * 100;
    stamp->size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

bool Win32System::appendLine(const std::string& path, const std::string& line)
{
    // Text mode turns the line feed into CR LF; _SH_DENYNO keeps the file open to other programs.
    return writeLineAndClose(_fsopen(path.c_str(), "a", _SH_DENYNO), line);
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

} // namespace kuvos
