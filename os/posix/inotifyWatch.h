#pragma once

#include "kuvos/system.h"

#include <atomic>
#include <string>

namespace kuvos {

// A file's change notification on Linux: one inotify instance with a watch on the file's
// folder (names created, removed or moved there, the folder itself removed or moved) and one
// on the file (written, closed after writing, attributes changed, removed or moved). changed()
// asks the instance whether events wait, without taking them.
class InotifyWatch final : public FileWatch
{
public:
    explicit InotifyWatch(const std::string& path);
    ~InotifyWatch() override;
    InotifyWatch(const InotifyWatch&) = delete;
    InotifyWatch& operator=(const InotifyWatch&) = delete;

    bool changed() override;
    void rearm() override;

private:
    const std::string filePath;
    const std::string folderPath;
    const int instance;
    int fileWatch = -1;
    // The folder watch is what sees the file appear; without it nothing can be ruled out.
    std::atomic<bool> armed{false};
};

} // namespace kuvos
