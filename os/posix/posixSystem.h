#pragma once

#include "kuvos/system.h"

#include "common/cachedFolder.h"

#include <chrono>
#include <string>

namespace kuvos {

// Linux and other POSIX systems. The documents folder is the XDG one.
class PosixSystem final : public System
{
public:
    // The documents folder is looked up again (user-dirs.dirs read, the folder created if
    // missing) when HOME or XDG_CONFIG_HOME changed or recheckInterval has passed.
    explicit PosixSystem(std::chrono::milliseconds recheckInterval = std::chrono::seconds(1));
    PosixSystem(const PosixSystem&) = delete;
    PosixSystem& operator=(const PosixSystem&) = delete;

    void terminateProcess(int exitCode) override;
    std::string documentsFolder() override;
    char pathSeparator() const override { return '/'; }
    bool createDirectory(const std::string& path) override;
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override;
    std::unique_ptr<FileWatch> watchFile(const std::string& path) override;
    std::FILE* openForAppend(const std::string& path) override;
    bool appendLine(const std::string& path, const std::string& line) override;
    PathKind pathKind(const std::string& utf8Path, bool followLink) override;
    bool folderWithin(const std::string& utf8Folder, const std::string& ancestor) override;
    std::time_t currentTime() override;
    std::tm localTime(std::time_t time) override;
    bool watchExitRequests(std::function<void()> onRequest) override;
    bool keepMemoryPrivate() override;

private:
    CachedFolder documents;
};

} // namespace kuvos
