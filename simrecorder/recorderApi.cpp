// The recorder library's entry points over the scenario and the screen recording.

#include "engineModule.h"
#include "recorderScenario.h"
#include "recordingEngine.h"
#include "simrecorder/recorderControl.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#define RECORDER_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The engine module, loaded once from the folder this library was loaded from.
struct Engine
{
    EngineStart start = nullptr;
    EngineStop stop = nullptr;

    static const Engine& instance()
    {
        static const Engine engine = load();
        return engine;
    }

    static Engine load()
    {
        Engine engine;
        engine.start = reinterpret_cast<EngineStart>(engineSymbol(engineStartName));
        engine.stop = reinterpret_cast<EngineStop>(engineSymbol(engineStopName));
        if (!engine.start || !engine.stop) {
            engine.start = nullptr;
            engine.stop = nullptr;
        }
        return engine;
    }
};

struct State
{
    std::mutex mutex;
    bool loaded = false;
    RecorderScenario scenario;
    bool initialised = false;
    RecordSettings settings{};
    RecordCallbacks callbacks{};
    EngineRecording* recording = nullptr;
    int injectedFailures = 0;
    std::map<std::string, int> calls;
    std::set<RecorderDevice*> arrays;
    QString tracePath;
};

// Kept alive through process exit: an agent may end with a recording still running.
State& state()
{
    static State* const instance = [] {
        auto* created = new State;
        // Read as text, not bytes: on Windows a path's bytes are in the ANSI code page.
        created->tracePath = qEnvironmentVariable("KUVREC_TRACE");
        return created;
    }();
    return *instance;
}

// Callers hold the state's mutex.
RecorderScenario& scenarioOf(State& s)
{
    if (!s.loaded) {
        s.scenario = RecorderScenario::fromEnvironment();
        s.loaded = true;
    }
    return s.scenario;
}

void trace(State& s, const char* name, QJsonObject line)
{
    ++s.calls[name];
    if (s.tracePath.isEmpty()) {
        return;
    }
    line.insert(QStringLiteral("op"), QLatin1String(name));
    QFile file(s.tracePath);
    if (file.open(QIODevice::Append)) {
        file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    }
}

QJsonObject deviceJson(const RecorderDevice& device)
{
    return QJsonObject{{QStringLiteral("id"), QString::fromStdString(RecorderScenario::idOf(device))},
                       {QStringLiteral("flag"), int(device.flag)}};
}

QJsonObject settingsJson(const RecordSettings& settings)
{
    const QByteArray path(settings.path, int(strnlen(settings.path, sizeof settings.path)));
    return QJsonObject{
        {QStringLiteral("left"), settings.left},
        {QStringLiteral("top"), settings.top},
        {QStringLiteral("width"), settings.width},
        {QStringLiteral("height"), settings.height},
        {QStringLiteral("scalePercent"), settings.scalePercent},
        {QStringLiteral("videoBitRate"), settings.videoBitRate},
        {QStringLiteral("frameRate"), settings.frameRate},
        {QStringLiteral("audioBitRate"), settings.audioBitRate},
        {QStringLiteral("path"), QString::fromUtf8(path)},
        {QStringLiteral("pathHex"), QString::fromLatin1(path.toHex())},
        {QStringLiteral("microphone"), deviceJson(settings.microphone)},
        {QStringLiteral("speaker"), deviceJson(settings.speaker)},
    };
}

QJsonObject figuresJson(const RecordingFigures& figures)
{
    return QJsonObject{
        {QStringLiteral("frames"), qint64(figures.frames)},
        {QStringLiteral("dropped"), qint64(figures.dropped)},
        {QStringLiteral("previews"), qint64(figures.previews)},
        {QStringLiteral("captureCpuNs"), qint64(figures.captureCpuNs)},
        {QStringLiteral("durationMs"), qint64(figures.durationMs)},
        {QStringLiteral("width"), figures.width},
        {QStringLiteral("height"), figures.height},
        {QStringLiteral("audioStreams"), figures.audioStreams},
        {QStringLiteral("error"), figures.error},
    };
}

int handOut(State& s, const std::vector<RecorderScenario::Device>& devices, RecorderDevice** array)
{
    if (!array) {
        return 0;
    }
    auto* entries = new RecorderDevice[devices.empty() ? 1 : devices.size()]();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        entries[i] = RecorderScenario::entryOf(devices[i]);
    }
    s.arrays.insert(entries);
    *array = entries;
    return int(devices.size());
}

// Callers hold the state's mutex.
void stopRecording(State& s, QJsonObject* line)
{
    if (!s.recording) {
        return;
    }
    RecordingFigures figures;
    Engine::instance().stop(s.recording, &figures);
    s.recording = nullptr;
    if (line) {
        line->insert(QStringLiteral("figures"), figuresJson(figures));
    }
}

} // namespace

RECORDER_EXPORT int recorder_get_speakers(RecorderDevice** devices)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int count = handOut(s, scenarioOf(s).speakers, devices);
    trace(s, "recorder_get_speakers", {{QStringLiteral("result"), count}});
    return count;
}

RECORDER_EXPORT int recorder_get_mics(RecorderDevice** devices)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int count = handOut(s, scenarioOf(s).microphones, devices);
    trace(s, "recorder_get_mics", {{QStringLiteral("result"), count}});
    return count;
}

RECORDER_EXPORT int recorder_init(const RecordSettings* settings, const RecordCallbacks* callbacks)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!settings) {
        trace(s, "recorder_init", {{QStringLiteral("result"), 1}});
        return 1;
    }
    s.settings = *settings;
    s.callbacks = callbacks ? *callbacks : RecordCallbacks{};
    s.initialised = true;
    const RecordCallbacks& set = s.callbacks;
    const QJsonArray given{set.onStarted != nullptr, set.onError != nullptr, set.onProgress != nullptr,
                           set.onPreviewImage != nullptr, set.onStopped != nullptr};
    trace(s, "recorder_init",
          {{QStringLiteral("result"), 0},
           {QStringLiteral("settings"), settingsJson(*settings)},
           {QStringLiteral("callbacks"), given}});
    return 0;
}

RECORDER_EXPORT int recorder_start()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const RecorderScenario& scenario = scenarioOf(s);
    int result = 0;
    if (!scenario.valid) {
        result = RecorderBadScenario;
    } else if (!s.initialised) {
        result = RecorderNotInitialised;
    } else if (s.recording) {
        result = RecorderAlreadyRunning;
    } else if (scenario.startResult != 0 &&
               (scenario.startFailures < 0 || s.injectedFailures < scenario.startFailures)) {
        ++s.injectedFailures;
        result = scenario.startResult;
    } else {
        const Engine& engine = Engine::instance();
        if (engine.start) {
            s.recording = engine.start(&s.settings, &s.callbacks, &result);
        } else {
            result = RecorderNoEngine;
        }
    }
    trace(s, "recorder_start", {{QStringLiteral("result"), result}});
    return result;
}

RECORDER_EXPORT int recorder_stop()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int result = s.recording ? 0 : 1;
    QJsonObject line{{QStringLiteral("result"), result}};
    stopRecording(s, &line);
    trace(s, "recorder_stop", line);
    return result;
}

RECORDER_EXPORT int recorder_release()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    QJsonObject line{{QStringLiteral("result"), 0}};
    stopRecording(s, &line);
    s.initialised = false;
    trace(s, "recorder_release", line);
    return 0;
}

RECORDER_EXPORT void recorder_free_array(RecorderDevice* devices)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Only arrays of this library are given back; anything else is left alone.
    const bool known = s.arrays.erase(devices) == 1;
    if (known) {
        delete[] devices;
    }
    trace(s, "recorder_free_array", {{QStringLiteral("known"), known}});
}

RECORDER_EXPORT void kuvrec_reset(const char* scenarioJson)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    stopRecording(s, nullptr);
    for (RecorderDevice* array : s.arrays) {
        delete[] array;
    }
    s.arrays.clear();
    s.calls.clear();
    s.initialised = false;
    s.settings = RecordSettings{};
    s.callbacks = RecordCallbacks{};
    s.injectedFailures = 0;
    s.scenario =
        scenarioJson ? RecorderScenario::fromJson(scenarioJson) : RecorderScenario::fromEnvironment();
    s.loaded = true;
}

RECORDER_EXPORT bool kuvrec_last_init(RecordSettings* settings, RecordCallbacks* callbacks)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.calls["recorder_init"] == 0) {
        return false;
    }
    if (settings) {
        *settings = s.settings;
    }
    if (callbacks) {
        *callbacks = s.callbacks;
    }
    return true;
}

RECORDER_EXPORT int kuvrec_call_count(const char* name)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const auto found = s.calls.find(name ? name : "");
    return found == s.calls.end() ? 0 : found->second;
}

RECORDER_EXPORT int kuvrec_arrays_held(void)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return int(s.arrays.size());
}

RECORDER_EXPORT bool kuvrec_recording(void)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.recording != nullptr;
}
