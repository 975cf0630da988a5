#pragma once

#include <QList>
#include <QString>

#include <cstdint>

// What FFmpeg's own tools read from a recorded file: ffprobe for the container and the video
// stream, ffmpeg's per-frame checksums for the pictures.
struct MediaFacts
{
    bool read = false;
    QString formatName;
    QString codec;
    int width = 0;
    int height = 0;
    double frameRate = 0;
    double duration = 0;
    int frames = 0;
    // The end of the last picture that decodes, in seconds: also for a file whose index
    // never got written (the process recording it was killed).
    double playedSeconds = 0;
    int distinctFrames = 0;
    // Of each sound stream, in seconds (0 where the container does not tell).
    QList<double> audioDurations;
};

MediaFacts probeMedia(const QString& path);

// A window in the screen's top left corner whose colour keeps changing, so a recording of the
// screen has pictures that differ. Drawn over xcb directly: the pictures need no toolkit.
class ChangingWindow final
{
public:
    ChangingWindow();
    ~ChangingWindow();
    ChangingWindow(const ChangingWindow&) = delete;
    ChangingWindow& operator=(const ChangingWindow&) = delete;

    bool exposed() const { return isShown; }
    // Keeps the event loop turning for ms, changing the colour every 100 ms.
    void changeFor(int ms);

private:
    struct Connection;
    Connection* x;
    bool isShown = false;
    int step = 0;
};
