/*
 * Measures a recording with FFmpeg's tools, and draws a window that gives a recording something to
 * show. probeMedia() first asks ffprobe for the streams and the container, then has ffmpeg decode
 * the video and counts the pictures from its checksum lines. ChangingWindow holds an X connection
 * of its own from construction to destruction, and its colour changes only while changeFor() runs.
 */
#include "mediaProbe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QColor>
#include <QTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace {

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A tool that is missing, takes over two minutes, crashes or reports an error gives empty
    // output, which the callers read as nothing found.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

double ratio(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    // "30000/1001" gives about 29.97; "0/0", or text without a slash, gives 0 instead of a
    // division by zero.
    if (parts.size() != 2 || parts[1].toDouble() == 0) {
        return 0;
    }
    return parts[0].toDouble() / parts[1].toDouble();
}

} // namespace

MediaFacts probeMedia(const QString& path)
{
    MediaFacts facts;
    // The "file:" prefix keeps a path with a colon in it from being taken for a protocol name.
    const QByteArray probed = run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
         QStringLiteral("stream=codec_type,codec_name,width,height,r_frame_rate,duration:format=format_name,"
                        "duration"),
         QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + path});
    const QJsonObject root = QJsonDocument::fromJson(probed).object();
    QJsonObject stream;
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject candidate = value.toObject();
        const QString type = candidate.value(QStringLiteral("codec_type")).toString();
        // Only the first video stream counts, the same one that "0:v:0" picks for ffmpeg below.
        // Sound streams are all gathered, even when no video is found and read stays false.
        if (type == QLatin1String("video") && stream.isEmpty()) {
            stream = candidate;
        } else if (type == QLatin1String("audio")) {
            facts.audioDurations.append(candidate.value(QStringLiteral("duration")).toString().toDouble());
        }
    }
    if (stream.isEmpty()) {
        return facts;
    }
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    facts.formatName = format.value(QStringLiteral("format_name")).toString();
    // ffprobe writes durations as JSON strings but width and height as numbers, hence the detour
    // through toString().
    facts.duration = format.value(QStringLiteral("duration")).toString().toDouble();
    facts.codec = stream.value(QStringLiteral("codec_name")).toString();
    facts.width = stream.value(QStringLiteral("width")).toInt();
    facts.height = stream.value(QStringLiteral("height")).toInt();
    facts.frameRate = ratio(stream.value(QStringLiteral("r_frame_rate")).toString());

    // One line per decoded picture: "stream, dts, pts, duration, size, md5".
    const QByteArray sums =
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
             QStringLiteral("file:") + path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
             QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    QSet<QByteArray> distinct;
    double timeBase = 0;
    for (const QByteArray& line : sums.split('\n')) {
        // The time base stands in the header, ahead of the picture lines that need it. With "#tb
        // 0: 1/30", a picture with pts 59 and duration 1 ends at (59 + 1) / 30 = 2 seconds.
        if (line.startsWith("#tb 0:")) {
            timeBase = ratio(QString::fromLatin1(line.mid(6).trimmed()));
        }
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        const QList<QByteArray> columns = line.split(',');
        if (columns.size() > 3) {
            facts.playedSeconds =
                std::max(facts.playedSeconds,
                         (columns[2].trimmed().toDouble() + columns[3].trimmed().toDouble()) * timeBase);
        }
        ++facts.frames;
        // The last column is the picture's checksum, so equal pictures fall together: 60 pictures
        // of a still screen give frames 60 and distinctFrames 1.
        distinct.insert(line.mid(line.lastIndexOf(',') + 1).trimmed());
    }
    facts.distinctFrames = distinct.size();
    // Says that ffprobe found a video stream. If ffmpeg gave no output, this is still true and
    // frames is 0.
    facts.read = true;
    return facts;
}

struct ChangingWindow::Connection
{
    xcb_connection_t* xcb = nullptr;
    xcb_window_t window = XCB_NONE;
};

ChangingWindow::ChangingWindow() : x(new Connection)
{
    x->xcb = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even when it fails, so the destructor disconnects in either
    // case; exposed() then stays false.
    if (xcb_connection_has_error(x->xcb)) {
        return;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x->xcb)).data;
    x->window = xcb_generate_id(x->xcb);
    // Not managed, so it stays where it is put and above the managed windows.
    const std::uint32_t values[] = {0x000000, 1};
    // The values must follow the order of the mask's bits: black for the background pixel, then 1
    // for override-redirect.
    xcb_create_window(x->xcb, XCB_COPY_FROM_PARENT, x->window, screen->root, 0, 0, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(x->xcb, x->window);
    xcb_flush(x->xcb);
    QElapsedTimer timer;
    timer.start();
    while (!isShown && timer.elapsed() < 10000) {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(x->xcb, xcb_get_window_attributes(x->xcb, x->window), nullptr);
        isShown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        // The reply belongs to the caller; it is null if the request failed, which free() accepts.
        std::free(attributes);
        QTest::qWait(10);
    }
}

ChangingWindow::~ChangingWindow()
{
    xcb_disconnect(x->xcb);
    delete x;
}

void ChangingWindow::changeFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        // Hues run 0, 47, 94 and on to 329, then 16. As 47 and 360 share no factor, no hue returns
        // within 360 steps, and step carries on across calls.
        const QColor colour = QColor::fromHsv((step * 47) % 360, 255, 255);
        const std::uint32_t pixel = colour.rgb() & 0xffffff;
        xcb_change_window_attributes(x->xcb, x->window, XCB_CW_BACK_PIXEL, &pixel);
        // A new background pixel does not repaint by itself. Clearing does, and a width and height
        // of 0 reach to the window's far edges.
        xcb_clear_area(x->xcb, 0, x->window, 0, 0, 0, 0);
        xcb_flush(x->xcb);
        ++step;
        QTest::qWait(100);
    }
}
