#pragma once

#include "kuvos/system.h"

#include "common/cachedFolder.h"

#include <chrono>
#include <string>

namespace kuvos {

// Windows: the shell's per-user documents folder and the private profile calls.
class Win32System final : public System
{
public:
    // The shell is asked for the documents folder again (and creates it if missing) once
    // recheckInterval has passed since it was last asked.
    explicit Win32System(std::chrono::milliseconds recheckInterval = std::chrono::seconds(1));
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;

    void terminateProcess(int exitCode) override;
    std::string documentsFolder() override;
    char pathSeparator() const override { return '\\'; }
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
