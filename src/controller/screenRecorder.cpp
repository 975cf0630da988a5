#include "controller/screenRecorder.h"

#include "common/log.h"

#include "kuvos/windows.h"

#include <cstring>

namespace {

const int retryCount = 3;
const std::int32_t scalePercent = 100;
const std::int32_t videoBitRate = 1280000;
const std::int32_t frameRate = 30;
const unsigned char chosenFlag = 1;

// The library may call this on a thread of its own; writing a log line is safe from any thread.
void RECORDER_CALL on_preview_image(const unsigned char*, int size, int, int, int type)
{
    writeLog(2, "[INFO][%s(%d)] on_preview_image size:%d type %d", fileNameOf(__FILE__), __LINE__, size,
             type);
}

// The last entry that carries the flag, copied whole; the target stays zero when none does.
void takeFlagged(const RecorderDevice* devices, int count, RecorderDevice* target)
{
    if (!devices) {
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (devices[i].flag == chosenFlag) {
            std::memcpy(target, &devices[i], sizeof *target);
        }
    }
}

} // namespace

RecordingService* RecordingService::instance()
{
    // A function-local static is initialised once even when threads race to it; the object
    // itself is never destroyed.
    static RecordingService* const service = new RecordingService;
    return service;
}

bool RecordingService::startWithRetry(const QByteArray& path)
{
    // A path that does not fit fails every attempt alike: refused once, without retries.
    if (!pathFits(path)) {
        return false;
    }
    if (start(path)) {
        return true;
    }
    for (int retry = 1; retry <= retryCount; ++retry) {
        writeLog(2, "[INFO][%s(%d)] retry Record: %d", fileNameOf(__FILE__), __LINE__, retry);
        if (start(path)) {
            return true;
        }
    }
    return false;
}

bool RecordingService::start(const QByteArray& path)
{
    if (recording) {
        writeLog(0, "[ERROR][%s(%d)] Record is running do not start again", fileNameOf(__FILE__), __LINE__);
        return false;
    }
    if (!pathFits(path)) {
        return false;
    }
    RecordSettings settings;
    RecordCallbacks callbacks;
    std::memset(&settings, 0, sizeof settings);
    std::memset(&callbacks, 0, sizeof callbacks);

    // The lists of an earlier failed attempt go back before new ones are fetched.
    giveBackArrays();
    const int speakerCount = recorder_get_speakers(&speakerArray);
    const int micCount = recorder_get_mics(&micArray);

    kuvos::Size screen;
    if (kuvos::windows().screenSize(&screen)) {
        settings.width = screen.width;
        settings.height = screen.height;
    } else {
        writeLog(0, "[ERROR][%s(%d)] screen size unknown", fileNameOf(__FILE__), __LINE__);
    }
    settings.scalePercent = scalePercent;
    settings.videoBitRate = videoBitRate;
    settings.frameRate = frameRate;
    std::memcpy(settings.path, path.constData(), std::size_t(path.size()));
    takeFlagged(speakerArray, speakerCount, &settings.speaker);
    takeFlagged(micArray, micCount, &settings.microphone);

    callbacks.onPreviewImage = on_preview_image;
    recorder_init(&settings, &callbacks);

    const int result = recorder_start();
    if (result == 0) {
        recording = true;
        return true;
    }
    writeLog(2, "[INFO][%s(%d)] recorder_start err %d", fileNameOf(__FILE__), __LINE__, result);
    return false;
}

void RecordingService::stop()
{
    if (!recording) {
        return;
    }
    recording = false;
    recorder_stop();
    recorder_release();
    giveBackArrays();
}

bool RecordingService::pathFits(const QByteArray& path)
{
    if (path.size() > maxPathBytes) {
        writeLog(0, "[ERROR][%s(%d)] Record path too long: %d bytes, at most %d", fileNameOf(__FILE__),
                 __LINE__, path.size(), maxPathBytes);
        return false;
    }
    if (path.contains('\0')) {
        writeLog(0, "[ERROR][%s(%d)] Record path holds a zero byte", fileNameOf(__FILE__), __LINE__);
        return false;
    }
    return true;
}

void RecordingService::giveBackArrays()
{
    if (speakerArray) {
        recorder_free_array(speakerArray);
        speakerArray = nullptr;
    }
    if (micArray) {
        recorder_free_array(micArray);
        micArray = nullptr;
    }
}
