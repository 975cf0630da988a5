#include "posix/inotifyWatch.h"

#include <csignal>
#include <fcntl.h>
#include <mutex>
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

// Every SIGIO counts, whichever descriptor raised it: pending SIGIOs merge into one, so the
// one delivered may name another descriptor than ours. A count too many only costs a re-read.
std::atomic<std::uint64_t> signalCount{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "counted in a signal handler");
struct sigaction previousAction;

void onSignal(int number, siginfo_t* info, void* context)
{
    signalCount.fetch_add(1, std::memory_order_relaxed);
    // Whoever handled SIGIO before keeps getting it.
    if (previousAction.sa_flags & SA_SIGINFO) {
        if (previousAction.sa_sigaction) {
            previousAction.sa_sigaction(number, info, context);
        }
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(number);
    }
}

bool handlerInstalled()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_sigaction = onSignal;
        sigemptyset(&action.sa_mask);
        // Interrupted calls of other threads go on as if nothing happened.
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        installed = sigaction(SIGIO, &action, &previousAction) == 0;
    });
    return installed;
}

// The instance raises SIGIO at the calling thread for each event it queues. Aimed at the
// process, the signal would go to whichever thread the kernel picks (usually the main one),
// and the thread that asks next could miss a change made before it asked.
bool signalEvents(int instance)
{
    if (!handlerInstalled()) {
        return false;
    }
    const int flags = fcntl(instance, F_GETFL);
    const f_owner_ex owner{F_OWNER_TID, gettid()};
    return flags != -1 && fcntl(instance, F_SETOWN_EX, &owner) == 0 &&
           fcntl(instance, F_SETSIG, SIGIO) == 0 && fcntl(instance, F_SETFL, flags | O_ASYNC) == 0;
}

} // namespace

InotifyWatch::InotifyWatch(const std::string& path)
    : filePath(path), folderPath(folderOf(path)), instance(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    signalled = instance >= 0 && signalEvents(instance);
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
    if (!signalled) {
        return changedAskingOs();
    }
    return !armed.load() || signalCount.load(std::memory_order_acquire) != seenSignals.load();
}

bool InotifyWatch::changedAskingOs()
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
    // Counted before the events are taken: a signal in between only makes one spare re-read.
    seenSignals.store(signalCount.load(std::memory_order_acquire));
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
