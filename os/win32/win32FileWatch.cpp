#include "win32/win32FileWatch.h"

#include <windows.h>

namespace kuvos {
namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        return ".";
    }
    // "C:\kuv.ini" lies in the root "C:\", which keeps its separator.
    return separator == 0 || path[separator - 1] == ':' ? path.substr(0, separator + 1)
                                                        : path.substr(0, separator);
}

constexpr DWORD watchedChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                                 FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

// Write times are as coarse as the file system keeps them (two seconds on FAT): a file
// written less than this before it was read may have been written again with the same stamp.
constexpr std::int64_t stampGranularity = 2 * 10000000LL;

std::int64_t fileTimeValue(const FILETIME& time)
{
    return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

Win32FileWatch::Win32FileWatch(const std::string& path)
    : filePath(path), folderPath(folderOf(path)), handle(INVALID_HANDLE_VALUE)
{
    rearm();
}

Win32FileWatch::~Win32FileWatch()
{
    close();
}

bool Win32FileWatch::changed()
{
    void* current = handle.load();
    if (current == INVALID_HANDLE_VALUE) {
        return true;
    }
    if (WaitForSingleObject(current, 0) == WAIT_TIMEOUT) {
        return false;
    }
    std::lock_guard<std::mutex> lock(noticeMutex);
    // Another caller may have dismissed the notice meanwhile.
    const DWORD state = WaitForSingleObject(current, 0);
    if (state == WAIT_TIMEOUT) {
        return false;
    }
    if (state != WAIT_OBJECT_0 || !(currentStamp() == readStamp) ||
        readStamp.written > readAt - stampGranularity) {
        return true;
    }
    // A notice for another file. Changes made since it fired are kept by the handle and
    // fire it again at once.
    return !FindNextChangeNotification(current);
}

void Win32FileWatch::rearm()
{
    std::lock_guard<std::mutex> lock(noticeMutex);
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    readAt = fileTimeValue(now);
    readStamp = currentStamp();
    void* current = handle.load();
    // A folder that was removed or replaced ends the notification; watch the one now there.
    if (current != INVALID_HANDLE_VALUE && FindNextChangeNotification(current)) {
        return;
    }
    close();
    handle.store(FindFirstChangeNotificationA(folderPath.c_str(), FALSE, watchedChanges));
}

Win32FileWatch::Stamp Win32FileWatch::currentStamp() const
{
    Stamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(filePath.c_str(), GetFileExInfoStandard, &data)) {
        stamp.exists = true;
        stamp.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        stamp.written = fileTimeValue(data.ftLastWriteTime);
    }
    return stamp;
}

void Win32FileWatch::close()
{
    void* current = handle.exchange(INVALID_HANDLE_VALUE);
    if (current != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(current);
    }
}

} // namespace kuvos
