#pragma once

// A looked-up folder remembered for a while, for the back ends' documents folder: the log asks
// for it at every line, and the OS's look-up costs more than the rest of the call.

#include <chrono>
#include <functional>
#include <mutex>
#include <string>

namespace kuvos {

class CachedFolder final
{
public:
    explicit CachedFolder(std::chrono::milliseconds recheckInterval);
    CachedFolder(const CachedFolder&) = delete;
    CachedFolder& operator=(const CachedFolder&) = delete;

    // The folder remembered for this key (what the look-up depends on, such as environment
    // variables) while it is younger than the interval; otherwise lookUp's answer, which is
    // remembered then. lookUp runs without the lock held, so callers never wait on it.
    std::string get(const std::string& key, const std::function<std::string()>& lookUp);

private:
    const std::chrono::milliseconds recheckInterval;
    std::mutex mutex;
    bool valid = false;
    std::string knownKey;
    std::chrono::steady_clock::time_point checkedAt;
    std::string folder;
};

} // namespace kuvos
