#pragma once

#include "kuvos/system.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kuvos {

// The back end for tests: files are real (the host's own calls), the documents folder is one
// the test chooses, the clock can be held at a chosen moment, and terminateProcess is only
// recorded, so a test can check that the process would have ended and with which code.
class MemorySystem final : public System
{
public:
    // documentsFolder: the folder to report (a real folder, so written files can be read
    // back); empty reports that the OS gave none.
    explicit MemorySystem(std::string documentsFolder);
    ~MemorySystem() override;
    MemorySystem(const MemorySystem&) = delete;
    MemorySystem& operator=(const MemorySystem&) = delete;

    // Records the call and its code, calls the hook if one is set, and returns.
    void terminateProcess(int exitCode) override;
    // The chosen folder as it is, neither checked nor created.
    std::string documentsFolder() override;
    char pathSeparator() const override;
    bool createDirectory(const std::string& path) override;
    int readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                       int defaultValue) override;
    std::unique_ptr<FileWatch> watchFile(const std::string& path) override;
    std::FILE* openForAppend(const std::string& path) override;
    bool appendLine(const std::string& path, const std::string& line) override;
    PathKind pathKind(const std::string& utf8Path, bool followLink) override;
    bool folderWithin(const std::string& utf8Folder, const std::string& ancestor) override;
    // The held moment when one is set, otherwise the host's clock.
    std::time_t currentTime() override;
    std::tm localTime(std::time_t time) override;

    void setDocumentsFolder(std::string folder);

    // Holds the clock at this moment; 0 lets it run again.
    void setCurrentTime(std::time_t time);

    bool terminated() const;
    // The code of the last terminateProcess call; -1 before any.
    int exitCode() const;
    int terminateCount() const;
    // Called on the terminating thread with the code, after the call is recorded.
    void setTerminateHook(std::function<void(int)> hook);
    void clearTermination();

    // How many times a profile value was read: the log is meant to read kuv.ini only when
    // the file changed.
    int profileReadCount() const;

private:
    std::unique_ptr<System> host;
    mutable std::mutex mutex;
    std::string folder;
    std::function<void(int)> terminateHook;
    int terminateCalls = 0;
    int lastExitCode = -1;
    std::atomic<std::time_t> heldTime{0};
    std::atomic<int> profileReads{0};
};

} // namespace kuvos
