#pragma once

#include "kuvos/system.h"

#include <mutex>
#include <string>

namespace kuvos {

// Linux and other POSIX systems. The documents folder is the XDG one.
class PosixSystem final : public System
{
public:
    PosixSystem() = default;
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    void terminateProcess(int exitCode) override;
    std::string documentsFolder() override;
    char pathSeparator() const override { return '/'; }
    bool createDirectory(const std::string& path) override;
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override;
    bool fileStamp(const std::string& path, FileStamp* stamp) override;
    bool appendLine(const std::string& path, const std::string& line) override;
    std::time_t currentTime() override;
    std::tm localTime(std::time_t time) override;

private:
    // What the documents folder was last resolved from: the log asks for it at every line, and
    // parsing user-dirs.dirs each time would cost more than the rest of the call.
    struct ResolvedFolder
    {
        std::string home;
        std::string dirsPath;
        bool dirsFound = false;
        FileStamp dirsStamp;
        std::string folder;
    };

    std::mutex folderMutex;
    bool hasResolved = false;
    ResolvedFolder resolved;
};

} // namespace kuvos
