#include "screenRecording.h"

#include "aviWriter.h"
#include "screenGrab.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// The Windows recording: GDI copies the screen, Qt's JPEG writer (the qjpeg image plugin)
// encodes each picture, and AviWriter puts them into a Motion-JPEG AVI file. There is no sound.

namespace {

const int previewWidth = 320;
// Good enough to read a slide, small enough for a long lesson.
const int jpegQuality = 75;
// The codes an ended recording reports, as FFmpeg's negative error numbers give them on Linux.
const int fileFullError = -EFBIG;
const int writeError = -EIO;

std::int64_t threadCpuNs()
{
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user)) {
        return 0;
    }
    auto ticks = [](const FILETIME& time) {
        return (std::int64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    return (ticks(kernel) + ticks(user)) * 100;
}

QByteArray jpegOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    return writer.write(picture) ? bytes : QByteArray();
}

void report(const char* what)
{
    std::fprintf(stderr, "recorder: %s\n", what);
}

} // namespace

struct ScreenRecording::Media
{
    // The captured area of the screen.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int frameRate = 30;
    AviWriter file;
    std::atomic<bool> stopping{false};
};

ScreenRecording::ScreenRecording(const RecordSettings& settings, const RecordCallbacks& callbacks)
    : settings(settings), callbacks(callbacks), media(std::make_unique<Media>())
{
}

ScreenRecording::~ScreenRecording()
{
    stop();
}

int ScreenRecording::start()
{
    const int result = open();
    if (result != 0) {
        media = std::make_unique<Media>();
        return result;
    }
    thread = std::thread(&ScreenRecording::run, this);
    return 0;
}

int ScreenRecording::open()
{
    const RECT desktop{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                       GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    media->left = settings.left;
    media->top = settings.top;
    // No size: the primary screen's.
    const bool sized = settings.width > 0 && settings.height > 0;
    media->width = sized ? settings.width : GetSystemMetrics(SM_CXSCREEN);
    media->height = sized ? settings.height : GetSystemMetrics(SM_CYSCREEN);
    // In 64 bits: the record's numbers may be anything.
    if (media->width <= 0 || media->height <= 0 || media->left < desktop.left || media->top < desktop.top ||
        static_cast<long long>(media->left) + media->width > desktop.right ||
        static_cast<long long>(media->top) + media->height > desktop.bottom) {
        report("the area is not on the screen");
        return RecorderNoScreen;
    }

    // The file's path must end in its terminator inside the record.
    const std::size_t pathLength = strnlen(settings.path, sizeof settings.path);
    if (pathLength == 0 || pathLength == sizeof settings.path) {
        report("no output path");
        return RecorderCannotWrite;
    }
    // Asked here, on the caller's thread, which also loads the plugin once.
    if (!QImageWriter::supportedImageFormats().contains("jpeg")) {
        report("no JPEG writer: imageformats/qjpeg.dll must be beside the program");
        return RecorderNoEncoder;
    }
    media->frameRate = settings.frameRate > 0 ? settings.frameRate : 30;
    const int scale = settings.scalePercent > 0 ? settings.scalePercent : 100;
    figures.width = std::max(1, int(static_cast<long long>(media->width) * scale / 100));
    figures.height = std::max(1, int(static_cast<long long>(media->height) * scale / 100));
    if (!media->file.open(QString::fromUtf8(settings.path, int(pathLength)), figures.width, figures.height,
                          media->frameRate)) {
        report("the file cannot be written");
        return RecorderCannotWrite;
    }
    return 0;
}

void ScreenRecording::run()
{
    using Clock = std::chrono::steady_clock;
    const std::int64_t cpuAtStart = threadCpuNs();
    const int frameRate = media->frameRate;
    const bool scaled = figures.width != media->width || figures.height != media->height;
    ScreenGrab grab(media->width, media->height);
    std::vector<uchar> last;
    Clock::time_point first;
    std::int64_t lastIndex = -1;
    std::int64_t lastPreviewSecond = -1;
    int failure = grab.ready() ? 0 : writeError;

    // Writes one frame time: a picture, or a repeat of the one before (an empty picture).
    auto write = [&](const QByteArray& picture) {
        if (!media->file.fits(picture.size())) {
            failure = fileFullError;
        } else if (!media->file.addFrame(picture)) {
            failure = writeError;
        }
    };

    if (callbacks.onStarted && failure == 0) {
        callbacks.onStarted();
    }
    // At least one picture, so that even a stop right after the start leaves a file to play.
    while ((!media->stopping.load() || figures.frames == 0) && failure == 0) {
        if (lastIndex >= 0) {
            std::this_thread::sleep_until(first +
                                          std::chrono::microseconds((lastIndex + 1) * 1000000 / frameRate));
        }
        const Clock::time_point now = Clock::now();
        const QImage screen = grab.take(media->left, media->top);
        if (screen.isNull()) {
            failure = writeError;
            break;
        }
        if (lastIndex < 0) {
            first = now;
        }
        // The picture's place in time comes from the clock: the frame times a late picture
        // missed are counted and repeat the picture before, so the file keeps the time.
        const std::int64_t index =
            std::llround(std::chrono::duration<double>(now - first).count() * frameRate);
        if (index <= lastIndex) {
            continue;
        }
        for (std::int64_t missed = lastIndex + 1; missed < index && failure == 0; ++missed) {
            write(QByteArray());
            ++figures.dropped;
        }
        lastIndex = index;
        const std::size_t bytes = std::size_t(screen.sizeInBytes());
        const bool unchanged =
            last.size() == bytes && std::memcmp(last.data(), screen.constBits(), bytes) == 0;
        if (unchanged) {
            write(QByteArray());
        } else {
            last.assign(screen.constBits(), screen.constBits() + bytes);
            const QByteArray picture =
                jpegOf(scaled ? screen.scaled(figures.width, figures.height, Qt::IgnoreAspectRatio,
                                              Qt::SmoothTransformation)
                              : screen);
            if (picture.isEmpty()) {
                failure = writeError;
                break;
            }
            write(picture);
        }
        if (failure != 0) {
            break;
        }
        ++figures.frames;
        const std::int64_t second = index / frameRate;
        if (second != lastPreviewSecond) {
            lastPreviewSecond = second;
            const QImage preview =
                screen
                    .scaled(previewWidth, std::max(1, media->height * previewWidth / media->width),
                            Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_ARGB32);
            ++figures.previews;
            if (callbacks.onPreviewImage) {
                callbacks.onPreviewImage(preview.constBits(), int(preview.sizeInBytes()), preview.width(),
                                         preview.height(), RecorderPreviewBgra);
            }
            if (callbacks.onProgress) {
                callbacks.onProgress(index * 1000 / frameRate);
            }
        }
    }
    if (lastIndex >= 0) {
        figures.durationMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - first).count();
    }
    if (failure != 0) {
        report(failure == fileFullError ? "the recording broke off: the file is full"
                                        : "the recording broke off: the screen or the file failed");
        figures.error = failure;
    }
    figures.captureCpuNs = threadCpuNs() - cpuAtStart;
    if (failure != 0 && callbacks.onError) {
        callbacks.onError(failure);
    }
}

RecordingFigures ScreenRecording::stop()
{
    media->stopping = true;
    if (thread.joinable()) {
        thread.join();
        if (!media->file.finish() && figures.error == 0) {
            figures.error = writeError;
        }
        media = std::make_unique<Media>();
        if (callbacks.onStopped) {
            callbacks.onStopped();
        }
    }
    return figures;
}
