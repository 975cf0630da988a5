#pragma once

#include "recorder/recorder.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// Codes recorder_start gives when a recording cannot begin.
enum RecorderStartError : int
{
    RecorderNotInitialised = 1,
    RecorderAlreadyRunning = 2,
    RecorderNoScreen = 3,
    RecorderCannotWrite = 4,
    RecorderNoEncoder = 5,
    RecorderBadScenario = 6,
    RecorderNoEngine = 7,
};

// Figures of one recording, for the trace and the benchmark.
struct AudioTrack;

struct RecordingFigures
{
    std::int64_t frames = 0;       // frames written
    std::int64_t dropped = 0;      // frame times that passed without a picture
    std::int64_t previews = 0;     // preview pictures handed out
    std::int64_t captureCpuNs = 0; // CPU time of the recording thread
    std::int64_t durationMs = 0;   // from the first picture to the stop
    int width = 0;                 // picture size in the file
    int height = 0;
    int audioStreams = 0; // sound streams in the file
    int error = 0;        // a failure that ended the recording early
};

// One recording of the X11 screen into a file with FFmpeg's libraries: x11grab reads the
// screen at the frame rate, each picture is scaled, encoded and written on a thread of its own,
// and a small copy goes to the preview callback about once a second. The chosen microphone and
// speaker, where the audio server (PulseAudio or PipeWire's server for it) has them, add a
// sound stream each, read on threads of their own. On Windows screenRecordingWin32.cpp makes
// the same recording with GDI into a Motion-JPEG AVI file, without sound.
class ScreenRecording final
{
public:
    ScreenRecording(const RecordSettings& settings, const RecordCallbacks& callbacks);
    ~ScreenRecording();
    ScreenRecording(const ScreenRecording&) = delete;
    ScreenRecording& operator=(const ScreenRecording&) = delete;

    // Opens the screen, the encoder and the file, then starts the thread; 0 or a
    // RecorderStartError.
    int start();
    // Ends the thread and completes the file.
    RecordingFigures stop();

private:
    struct Media;

    int open();
    void run();
    void recordSound(AudioTrack* track);

    RecordSettings settings;
    RecordCallbacks callbacks;
    std::unique_ptr<Media> media;
    std::atomic<bool> stopping{false};
    std::thread thread;
    RecordingFigures figures;
};
