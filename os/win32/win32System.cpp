#include "win32/win32System.h"

#include "common/lineFile.h"
#include "common/threadExitCalls.h"
#include "common/titleMatch.h"
#include "win32/win32FileWatch.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shlobj.h>

namespace kuvos {
namespace {

bool startsWith(const std::wstring& text, const wchar_t* prefix)
{
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

// The DOS device names (CON, NUL, COM1, ...), which name a device in every folder and with any
// extension.
bool isDeviceName(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = path.substr(slash == std::wstring::npos ? 0 : slash + 1);
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ') {
        name.pop_back();
    }
    for (wchar_t& c : name) {
        c = static_cast<wchar_t>(std::towupper(c));
    }
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (name == device) {
            return true;
        }
    }
    return name.size() == 4 && (startsWith(name, L"COM") || startsWith(name, L"LPT")) && name[3] >= L'1' &&
           name[3] <= L'9';
}

// The folder's final path, links resolved, without the "\\?\" prefix; empty when it is missing
// or no folder.
std::wstring finalFolder(const std::wstring& path)
{
    HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info;
    std::wstring final(32768, L'\0');
    DWORD length = 0;
    if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        length = GetFinalPathNameByHandleW(handle, &final[0], static_cast<DWORD>(final.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(handle);
    if (length == 0 || length >= final.size()) {
        return {};
    }
    final.resize(length);
    if (startsWith(final, L"\\\\?\\UNC\\")) {
        return L"\\" + final.substr(7);
    }
    return startsWith(final, L"\\\\?\\") ? final.substr(4) : final;
}

// Errors that say no such file is there; a name too long or not allowed names nothing either.
bool nothingThere(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_INVALID_NAME;
}

std::wstring fromAnsi(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    }
    return wide;
}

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

PathKind Win32System::pathKind(const std::string& utf8Path, bool followLink)
{
    std::wstring path;
    if (!toUtf16(utf8Path, &path)) {
        return PathKind::Unknown;
    }
    // The device namespace: pipes, consoles, volumes, ...
    if (startsWith(path, L"\\\\.\\pipe\\") || startsWith(path, L"//./pipe/")) {
        return PathKind::Pipe;
    }
    if (startsWith(path, L"\\\\.\\") || startsWith(path, L"//./") || startsWith(path, L"\\\\?\\GLOBALROOT") ||
        isDeviceName(path)) {
        return PathKind::Device;
    }
    if (followLink) {
        HANDLE handle = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            return nothingThere(error) ? PathKind::Missing : PathKind::Unknown;
        }
        BY_HANDLE_FILE_INFORMATION info;
        const bool known = GetFileInformationByHandle(handle, &info) != 0;
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (!known) {
            return type == FILE_TYPE_PIPE ? PathKind::Pipe : PathKind::Device;
        }
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return nothingThere(error) ? PathKind::Missing : PathKind::Unknown;
    }
    // Of the reparse points, links and junctions lead elsewhere; others (files kept by a cloud
    // service, say) are the file itself.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(path.c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            if (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT) {
                return PathKind::Link;
            }
        }
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
}

bool Win32System::folderWithin(const std::string& utf8Folder, const std::string& ancestor)
{
    std::wstring path;
    if (!toUtf16(utf8Folder, &path)) {
        return false;
    }
    const std::wstring inner = finalFolder(path);
    std::wstring outer = finalFolder(fromAnsi(ancestor));
    if (inner.empty() || outer.empty()) {
        return false;
    }
    if (outer.back() != L'\\') {
        outer += L'\\';
    }
    // Names compare as the file system does: without regard to letter case.
    const auto same = [](const std::wstring& a, const std::wstring& b, std::size_t length) {
        return a.size() >= length && b.size() >= length &&
               CompareStringOrdinal(a.c_str(), static_cast<int>(length), b.c_str(), static_cast<int>(length),
                                    TRUE) == CSTR_EQUAL;
    };
    return (inner.size() + 1 == outer.size() && same(inner, outer, inner.size())) ||
           same(inner, outer, outer.size());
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

void WINAPI onThreadEnd(void* head)
{
    runThreadExitCalls(head);
}

DWORD threadExitSlot()
{
    static const DWORD slot = FlsAlloc(onThreadEnd);
    return slot;
}

} // namespace

bool callAtThreadExit(void (*callback)(void*), void* argument)
{
    const DWORD slot = threadExitSlot();
    if (slot == FLS_OUT_OF_INDEXES || !callback) {
        return false;
    }
    void* head = withThreadExitCall(FlsGetValue(slot), callback, argument);
    if (!FlsSetValue(slot, head)) {
        withoutFrontCall(head);
        return false;
    }
    return true;
}

} // namespace kuvos

// Exit requests and the memory's privacy: apart from the file services above.
namespace kuvos {
namespace {

// Set once by watchExitRequests, before either entry below can be called.
std::function<void()>* exitRequestHandler = nullptr;

BOOL WINAPI onConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        (*exitRequestHandler)();
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT CALLBACK onSessionWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The session may end the process as soon as this returns: the request is handled here,
    // on the thread whose event loop dispatched the message.
    if (message == WM_ENDSESSION && wParam) {
        (*exitRequestHandler)();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

bool Win32System::watchExitRequests(std::function<void()> onRequest)
{
    static std::function<void()> handler;
    handler = std::move(onRequest);
    exitRequestHandler = &handler;
    const bool console = SetConsoleCtrlHandler(onConsoleControl, TRUE) != 0;
    // A hidden top-level window of the calling thread: message-only windows are not told of
    // the session's end.
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = onSessionWindowMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KuvSessionWatch";
    const bool window = RegisterClassW(&windowClass) != 0 &&
                        CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr) != nullptr;
    return console && window;
}

bool Win32System::keepMemoryPrivate()
{
    // No crash dialog, and the crash reports Windows makes carry no heap memory
    // (WER_FAULT_REPORTING_FLAG_NOHEAP). WerSetFlags is looked up, as older systems lack it.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    using WerSetFlagsCall = HRESULT(WINAPI*)(DWORD);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto werSetFlags =
        kernel ? reinterpret_cast<WerSetFlagsCall>(GetProcAddress(kernel, "WerSetFlags")) : nullptr;
    const DWORD noHeap = 1;
    return werSetFlags && SUCCEEDED(werSetFlags(noHeap));
}

} // namespace kuvos
