#include "recordingEngine.h"

#define ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

struct EngineRecording
{
    explicit EngineRecording(const RecordSettings& settings, const RecordCallbacks& callbacks)
        : recording(settings, callbacks)
    {
    }
    ScreenRecording recording;
};

ENGINE_EXPORT EngineRecording* kuvrec_engine_start(const RecordSettings* settings,
                                                   const RecordCallbacks* callbacks, int* code)
{
    auto* started = new EngineRecording(*settings, *callbacks);
    *code = started->recording.start();
    if (*code != 0) {
        delete started;
        return nullptr;
    }
    return started;
}

ENGINE_EXPORT void kuvrec_engine_stop(EngineRecording* recording, RecordingFigures* figures)
{
    *figures = recording->recording.stop();
    delete recording;
}
