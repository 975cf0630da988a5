#include "agentExit.h"

#include "common/log.h"
#include "controller/screenRecorder.h"

#include <kuvos/system.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// The thread of the event loop is given this long to act on an exit request before the
// request's own thread ends the process: a stalled event loop must not keep the agent alive.
constexpr std::chrono::milliseconds eventLoopAnswerLimit{5000};

void onProcessExit()
{
    finishRecording();
}

} // namespace

void finishRecording()
{
    // On a thread of its own, so that a recorder that hangs costs the bound and no more; the
    // thread is left behind then and ends with the process.
    auto stopped = std::make_shared<std::promise<void>>();
    std::future<void> done = stopped->get_future();
    std::thread([stopped] {
        RecordingService::instance()->stop();
        stopped->set_value();
    }).detach();
    if (done.wait_for(recordingStopLimit) != std::future_status::ready) {
        writeLog(logError, "[ERROR][%s(%d)] The recorder did not stop within %d ms", fileNameOf(__FILE__),
                 __LINE__, static_cast<int>(recordingStopLimit.count()));
    }
}

void exitAgent(int exitCode)
{
    static std::timed_mutex ending;
    std::unique_lock<std::timed_mutex> lock(ending, std::defer_lock);
    if (!lock.try_lock_for(recordingStopLimit + exitFlushLimit + std::chrono::seconds(1))) {
        kuvos::system().terminateProcess(exitCode);
        return;
    }
    finishRecording();
    terminateAfterLogFlush(exitCode);
}

void watchExitRequests()
{
    std::atexit(onProcessExit);
    QCoreApplication* app = QCoreApplication::instance();
    const bool watched = kuvos::system().watchExitRequests([app] {
        writeLog(logInfo, "[INFO][%s(%d)] Asked by the system to end: exit", fileNameOf(__FILE__), __LINE__);
        if (QThread::currentThread() == app->thread()) {
            exitAgent(0);
            return;
        }
        QMetaObject::invokeMethod(
            app, [] { exitAgent(0); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(eventLoopAnswerLimit);
        exitAgent(0);
    });
    if (!watched) {
        writeLog(logError, "[ERROR][%s(%d)] The system's exit requests are not watched", fileNameOf(__FILE__),
                 __LINE__);
    }
}
