#pragma once

#include "kuvos/system.h"

#include <atomic>
#include <string>

namespace kuvos {

// A file's change notification on Windows: a change handle on the file's folder (names,
// sizes and write times of its files). changed() looks at the handle's state without waiting;
// the handle is shared for reading, writing and deletion, so it locks nobody out.
class Win32FileWatch final : public FileWatch
{
public:
    explicit Win32FileWatch(const std::string& path);
    ~Win32FileWatch() override;
    Win32FileWatch(const Win32FileWatch&) = delete;
    Win32FileWatch& operator=(const Win32FileWatch&) = delete;

    bool changed() override;
    void rearm() override;

private:
    void close();

    const std::string folderPath;
    // The change handle (a HANDLE; INVALID_HANDLE_VALUE while the folder cannot be watched).
    std::atomic<void*> handle;
};

} // namespace kuvos
