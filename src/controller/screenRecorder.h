#pragma once

#include "recorder/recorder.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>

// The one wrapper of the process around the screen recorder library: picks the flagged
// microphone and speaker from the library's lists, fills its settings record with the primary
// screen's size and the output path, and starts and stops the recording. Called on the GUI
// thread only.
class RecordingService final
{
public:
    // The longest output path, in UTF-8 bytes, that the settings record holds with its
    // terminator.
    static constexpr int maxPathBytes = int(sizeof(RecordSettings::path)) - 1;

    // The single instance, created at the first call from whichever thread. It lives until
    // the process ends and is never destroyed, so a running recording is never stopped by it.
    static RecordingService* instance();

    // One start, then up to three retries at once; true when one of them started.
    bool startWithRetry(const QByteArray& path);
    // One attempt; path is UTF-8.
    bool start(const QByteArray& path);
    // Stops and releases a running recording; nothing while none runs.
    void stop();

    // Called on the GUI thread with the recorder's code when a running recording broke off by
    // itself (a full disk, a device that failed), after the service has logged it and ended
    // the recording, so the next start may record again.
    void setBreakOffHandler(std::function<void(int code)> handler);

private:
    RecordingService() = default;
    ~RecordingService() = default;
    Q_DISABLE_COPY(RecordingService)

    // A path the record holds as asked: not longer than its room and without a zero byte,
    // which would end it early. Logs why not.
    static bool pathFits(const QByteArray& path);
    // A path the recorder may write to: its folder is there, and it names a plain file or
    // nothing yet, outside the log's folder. A link is not followed (it may lead to any file of
    // the user), and a pipe or a device would hold the recorder's open() until a reader comes.
    // Logs why not, once, naming the path.
    static bool pathWritable(const QByteArray& path);
    void giveBackArrays();
    // The recorder's error notification, on a thread of its own: hands the code to the GUI
    // thread.
    static void onRecordError(int code);
    // On the GUI thread: the recording numbered ended by itself, unless it was stopped since.
    void onBrokeOff(unsigned number, int code);
    // Stops and releases the running recording.
    void end();

    bool recording = false;
    QByteArray recordingPath;
    // Counts the recordings that ended, so a late notice of one finds a later one running.
    std::atomic<unsigned> endedCount{0};
    std::function<void(int)> breakOffHandler;
    RecorderDevice* speakerArray = nullptr;
    RecorderDevice* micArray = nullptr;
};
