#include "memory/memorySystem.h"

#include "common/platform.h"

namespace kuvos {

MemorySystem::MemorySystem(std::string documentsFolder)
    : host(newPlatformSystem()), folder(std::move(documentsFolder))
{
}

MemorySystem::~MemorySystem() = default;

void MemorySystem::terminateProcess(int exitCode)
{
    std::function<void(int)> hook;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++terminateCalls;
        lastExitCode = exitCode;
        hook = terminateHook;
    }
    // Outside the lock, so the hook may ask this object about the call.
    if (hook) {
        hook(exitCode);
    }
}

std::string MemorySystem::documentsFolder()
{
    std::lock_guard<std::mutex> lock(mutex);
    return folder;
}

char MemorySystem::pathSeparator() const
{
    return host->pathSeparator();
}

bool MemorySystem::createDirectory(const std::string& path)
{
    return host->createDirectory(path);
}

int MemorySystem::readProfileInt(const std::string& path, const std::string& section, const std::string& key,
                                 int defaultValue)
{
    ++profileReads;
    return host->readProfileInt(path, section, key, defaultValue);
}

std::unique_ptr<FileWatch> MemorySystem::watchFile(const std::string& path)
{
    return host->watchFile(path);
}

std::FILE* MemorySystem::openForAppend(const std::string& path)
{
    return host->openForAppend(path);
}

bool MemorySystem::appendLine(const std::string& path, const std::string& line)
{
    return host->appendLine(path, line);
}

PathKind MemorySystem::pathKind(const std::string& utf8Path, bool followLink)
{
    return host->pathKind(utf8Path, followLink);
}

bool MemorySystem::folderWithin(const std::string& utf8Folder, const std::string& ancestor)
{
    return host->folderWithin(utf8Folder, ancestor);
}

std::time_t MemorySystem::currentTime()
{
    const std::time_t held = heldTime.load();
    return held != 0 ? held : host->currentTime();
}

std::tm MemorySystem::localTime(std::time_t time)
{
    return host->localTime(time);
}

void MemorySystem::setDocumentsFolder(std::string documentsFolder)
{
    std::lock_guard<std::mutex> lock(mutex);
    folder = std::move(documentsFolder);
}

void MemorySystem::setCurrentTime(std::time_t time)
{
    heldTime.store(time);
}

bool MemorySystem::terminated() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return terminateCalls > 0;
}

int MemorySystem::exitCode() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return lastExitCode;
}

int MemorySystem::terminateCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return terminateCalls;
}

void MemorySystem::setTerminateHook(std::function<void(int)> hook)
{
    std::lock_guard<std::mutex> lock(mutex);
    terminateHook = std::move(hook);
}

void MemorySystem::clearTermination()
{
    std::lock_guard<std::mutex> lock(mutex);
    terminateCalls = 0;
    lastExitCode = -1;
}

int MemorySystem::profileReadCount() const
{
    return profileReads.load();
}

} // namespace kuvos
