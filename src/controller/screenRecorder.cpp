#include "controller/screenRecorder.h"

#include "common/log.h"

#include "kuvos/system.h"
#include "kuvos/windows.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>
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
    writeLog(logInfo, "[INFO][%s(%d)] on_preview_image size:%d type %d", fileNameOf(__FILE__), __LINE__, size,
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

// The path as it may stand in a log line: control bytes (a line end would begin a line of its
// own) written as \xNN.
QByteArray printable(const QByteArray& path)
{
    QByteArray text;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            text.append(escaped);
        } else {
            text.append(c);
        }
    }
    return text;
}

// The folder the path's file is in: "." for a bare name, the root for a name in it.
QByteArray folderOf(const QByteArray& path)
{
    const int at = std::max(path.lastIndexOf('/'), path.lastIndexOf(kuvos::system().pathSeparator()));
    if (at < 0) {
        return QByteArrayLiteral(".");
    }
    // "/name", and "C:\name" on Windows.
    if (at == 0 || (at == 2 && path.at(1) == ':')) {
        return path.left(at + 1);
    }
    return path.left(at);
}

// Why the recorder must not write to what the path names; null when it may.
const char* refusalOf(kuvos::PathKind kind)
{
    switch (kind) {
    case kuvos::PathKind::Missing:
    case kuvos::PathKind::File:
        return nullptr;
    case kuvos::PathKind::Folder:
        return "is a folder";
    case kuvos::PathKind::Link:
        return "is a link, not followed";
    case kuvos::PathKind::Pipe:
        return "is a pipe";
    case kuvos::PathKind::Device:
        return "is a device";
    case kuvos::PathKind::Other:
        return "is neither a file nor a folder";
    case kuvos::PathKind::Unknown:
        break;
    }
    return "cannot be looked at";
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
    // A path that does not fit or must not be written fails every attempt alike: refused
    // once, without retries.
    if (!pathFits(path) || !pathWritable(path)) {
        return false;
    }
    if (start(path)) {
        return true;
    }
    for (int retry = 1; retry <= retryCount; ++retry) {
        writeLog(logInfo, "[INFO][%s(%d)] retry Record: %d", fileNameOf(__FILE__), __LINE__, retry);
        if (start(path)) {
            return true;
        }
    }
    return false;
}

bool RecordingService::start(const QByteArray& path)
{
    if (recording) {
        writeLog(logError, "[ERROR][%s(%d)] Record is running do not start again", fileNameOf(__FILE__),
                 __LINE__);
        return false;
    }
    if (!pathFits(path) || !pathWritable(path)) {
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
        writeLog(logError, "[ERROR][%s(%d)] screen size unknown", fileNameOf(__FILE__), __LINE__);
    }
    settings.scalePercent = scalePercent;
    settings.videoBitRate = videoBitRate;
    settings.frameRate = frameRate;
    std::memcpy(settings.path, path.constData(), std::size_t(path.size()));
    takeFlagged(speakerArray, speakerCount, &settings.speaker);
    takeFlagged(micArray, micCount, &settings.microphone);

    callbacks.onError = onRecordError;
    callbacks.onPreviewImage = on_preview_image;
    recorder_init(&settings, &callbacks);

    const int result = recorder_start();
    if (result == 0) {
        recording = true;
        recordingPath = path;
        return true;
    }
    writeLog(logInfo, "[INFO][%s(%d)] recorder_start err %d", fileNameOf(__FILE__), __LINE__, result);
    return false;
}

void RecordingService::stop()
{
    if (recording) {
        end();
    }
}

void RecordingService::setBreakOffHandler(std::function<void(int code)> handler)
{
    breakOffHandler = std::move(handler);
}

void RecordingService::onRecordError(int code)
{
    RecordingService* service = instance();
    const unsigned number = service->endedCount.load();
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application, [service, number, code] { service->onBrokeOff(number, code); },
            Qt::QueuedConnection);
    }
}

void RecordingService::onBrokeOff(unsigned number, int code)
{
    if (!recording || number != endedCount.load()) {
        return;
    }
    writeLog(logError, "[ERROR][%s(%d)] Record broke off, code %d: %s", fileNameOf(__FILE__), __LINE__, code,
             printable(recordingPath).constData());
    // The library still holds the broken recording: ended here, a new start records again.
    end();
    if (breakOffHandler) {
        breakOffHandler(code);
    }
}

void RecordingService::end()
{
    recording = false;
    ++endedCount;
    recorder_stop();
    recorder_release();
    giveBackArrays();
}

bool RecordingService::pathFits(const QByteArray& path)
{
    if (path.size() > maxPathBytes) {
        writeLog(logError, "[ERROR][%s(%d)] Record path too long: %d bytes, at most %d", fileNameOf(__FILE__),
                 __LINE__, path.size(), maxPathBytes);
        return false;
    }
    if (path.contains('\0')) {
        writeLog(logError, "[ERROR][%s(%d)] Record path holds a zero byte", fileNameOf(__FILE__), __LINE__);
        return false;
    }
    return true;
}

bool RecordingService::pathWritable(const QByteArray& path)
{
    kuvos::System& system = kuvos::system();
    const std::string folder = folderOf(path).toStdString();
    const kuvos::PathKind folderKind = system.pathKind(folder, true);
    if (folderKind != kuvos::PathKind::Folder) {
        writeLog(logError, "[ERROR][%s(%d)] Record folder %s: %s", fileNameOf(__FILE__), __LINE__,
                 folderKind == kuvos::PathKind::Missing ? "missing" : "is no folder to write in",
                 printable(path).constData());
        return false;
    }
    if (const char* refusal = refusalOf(system.pathKind(path.toStdString(), false))) {
        writeLog(logError, "[ERROR][%s(%d)] Record path %s: %s", fileNameOf(__FILE__), __LINE__, refusal,
                 printable(path).constData());
        return false;
    }
    // The day's log and kuv.ini are there.
    if (system.folderWithin(folder, logFolderPath())) {
        writeLog(logError, "[ERROR][%s(%d)] Record path lies in the log folder: %s", fileNameOf(__FILE__),
                 __LINE__, printable(path).constData());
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
