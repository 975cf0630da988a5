#pragma once

// The recording engine: a module of its own (librecorder_engine.so beside librecorder.so,
// recorder_engine.dll beside recorder.dll) that the stand-in loads at the first start, so a
// process that never records never loads FFmpeg and the many libraries that come with it (on
// Windows: Qt's picture libraries).

#include "recorder/recorder.h"
#include "screenRecording.h"

extern "C" {

struct EngineRecording;

// A running recording, or null with the code of recorder_start in *code.
using EngineStart = EngineRecording* (*)(const RecordSettings* settings, const RecordCallbacks* callbacks,
                                         int* code);
// Ends the recording, completes its file, fills *figures and frees it.
using EngineStop = void (*)(EngineRecording* recording, RecordingFigures* figures);

} // extern "C"

constexpr const char* engineStartName = "kuvrec_engine_start";
constexpr const char* engineStopName = "kuvrec_engine_stop";
