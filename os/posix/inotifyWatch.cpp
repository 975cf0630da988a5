#include "posix/inotifyWatch.h"

#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kuvos {
namespace {

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

constexpr std::uint32_t folderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t fileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

InotifyWatch::InotifyWatch(const std::string& path)
    : filePath(path), folderPath(folderOf(path)), instance(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    rearm();
}

InotifyWatch::~InotifyWatch()
{
    if (instance >= 0) {
        close(instance);
    }
}

bool InotifyWatch::changed()
{
    if (!armed.load()) {
        return true;
    }
    int waiting = 0;
    return ioctl(instance, FIONREAD, &waiting) != 0 || waiting > 0;
}

void InotifyWatch::rearm()
{
    if (instance < 0) {
        return;
    }
    alignas(inotify_event) char events[4096];
    while (read(instance, events, sizeof events) > 0) {
    }
    // Adding a watch that exists returns it again; a folder or file replaced since gets a new one.
    armed.store(inotify_add_watch(instance, folderPath.c_str(), folderEvents) >= 0);
    const int watch = inotify_add_watch(instance, filePath.c_str(), fileEvents);
    if (fileWatch >= 0 && watch != fileWatch) {
        inotify_rm_watch(instance, fileWatch);
    }
    fileWatch = watch;
}

} // namespace kuvos
