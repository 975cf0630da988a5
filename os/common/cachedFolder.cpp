#include "common/cachedFolder.h"

namespace kuvos {

CachedFolder::CachedFolder(std::chrono::milliseconds recheckInterval) : recheckInterval(recheckInterval) {}

std::string CachedFolder::get(const std::string& key, const std::function<std::string()>& lookUp)
{
    const std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (valid && knownKey == key && now - checkedAt < recheckInterval) {
            return folder;
        }
    }
    std::string found = lookUp();
    std::lock_guard<std::mutex> lock(mutex);
    valid = true;
    knownKey = key;
    checkedAt = now;
    folder = found;
    return found;
}

} // namespace kuvos
