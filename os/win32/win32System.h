#pragma once

#include "kuvos/system.h"

#include <mutex>
#include <string>

namespace kuvos {

// Windows: the shell's per-user documents folder and the private profile calls.
class Win32System final : public System
{
public:
    Win32System() = default;
    Win32System(const Win32System&) = delete;
    Win32System& operator=(const Win32System&) = delete;

    void terminateProcess(int exitCode) override;
    std::string documentsFolder() override;
    char pathSeparator() const override { return '\\'; }
    bool createDirectory(const std::string& path) override;
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override;
    bool fileStamp(const std::string& path, FileStamp* stamp) override;
    bool appendLine(const std::string& path, const std::string& line) override;
    std::time_t currentTime() override;
    std::tm localTime(std::time_t time) override;

private:
    // The shell's answer, kept while the folder exists: the log asks at every line.
    std::mutex folderMutex;
    std::string knownFolder;
};

} // namespace kuvos
