#pragma once

#include "kuvos/system.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace kuvos {

// A file's change notification on Windows: a change handle on the file's folder (names,
// sizes and write times of its files), looked at without waiting. The handle also fires for
// the folder's other files (the log's own among them); when the file's size and write time
// are those it had when it was last read, and that write time is old enough for a rewrite
// to have changed it, the notice is taken as not concerning the file. The handle is shared
// for reading, writing and deletion, so it locks nobody out.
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
    struct Stamp
    {
        bool exists = false;
        std::int64_t size = 0;
        std::int64_t written = 0;
        bool operator==(const Stamp& other) const
        {
            return exists == other.exists && size == other.size && written == other.written;
        }
    };

    Stamp currentStamp() const;
    void close();

    const std::string filePath;
    const std::string folderPath;
    // The change handle (a HANDLE; INVALID_HANDLE_VALUE while the folder cannot be watched).
    std::atomic<void*> handle;
    std::mutex noticeMutex;
    Stamp readStamp;
    // When readStamp was taken, in the units of the file times.
    std::int64_t readAt = 0;
};

} // namespace kuvos
