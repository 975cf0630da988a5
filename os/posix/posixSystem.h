#pragma once

#include "kuvos/system.h"

namespace kuvos {

// Linux and other POSIX systems.
class PosixSystem : public System
{
public:
    void terminateProcess(int exitCode) override;
    std::string documentsFolder() override;
    char pathSeparator() const override { return '/'; }
    bool createDirectory(const std::string& path) override;
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override;
    bool fileStamp(const std::string& path, FileStamp* stamp) override;
    bool appendLine(const std::string& path, const std::string& line) override;
};

} // namespace kuvos
