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

} // namespace

Win32FileWatch::Win32FileWatch(const std::string& path)
    : folderPath(folderOf(path)), handle(INVALID_HANDLE_VALUE)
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
    return current == INVALID_HANDLE_VALUE || WaitForSingleObject(current, 0) != WAIT_TIMEOUT;
}

void Win32FileWatch::rearm()
{
    void* current = handle.load();
    // A folder that was removed or replaced ends the notification; watch the one now there.
    if (current != INVALID_HANDLE_VALUE && FindNextChangeNotification(current)) {
        return;
    }
    close();
    handle.store(FindFirstChangeNotificationA(folderPath.c_str(), FALSE, watchedChanges));
}

void Win32FileWatch::close()
{
    void* current = handle.exchange(INVALID_HANDLE_VALUE);
    if (current != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(current);
    }
}

} // namespace kuvos
