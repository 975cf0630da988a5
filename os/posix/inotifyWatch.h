#pragma once

#include "kuvos/system.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace kuvos {

// A file's change notification on Linux: one inotify instance with a watch on the file's
// folder (names created, removed or moved there, the folder itself removed or moved) and one
// on the file (written, closed after writing, attributes changed, removed or moved).
// The instance signals each event it queues (SIGIO, as signal-driven I/O) to the thread that
// made the watch, and the handler counts it, so changed() compares two counters instead of
// asking the kernel: the kernel queues the event and makes the signal pending on that thread
// inside the call that changed the file, and the thread handles it before it next runs its
// own code, so on that thread a change made before a call (by any thread or process) is
// counted by that call. Other threads may see it late: each thread that asks keeps a watch
// of its own. Where the signal cannot be set up, changed() asks the instance at every call
// instead.
class InotifyWatch final : public FileWatch
{
public:
    explicit InotifyWatch(const std::string& path);
    ~InotifyWatch() override;
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    bool changed() override;
    bool changedAskingOs() override;
    void rearm() override;

private:
    const std::string filePath;
    const std::string folderPath;
    const int instance;
    int fileWatch = -1;
    // The folder watch is what sees the file appear; without it nothing can be ruled out.
    std::atomic<bool> armed{false};
    bool signalled = false;
    // The signal count when the events were last taken.
    std::atomic<std::uint64_t> seenSignals{0};
};

} // namespace kuvos
