// The stand-in recorder on Windows, under Wine or Windows: the scenario and the trace named by
// KUVREC_SCENARIO and KUVREC_TRACE with Windows paths, the start's codes, failure injection, and
// a recording of a window that changes colour. The file is then read on the Linux side
// (tests/windows/check-recording.sh); this program writes what it must show beside it, in
// "<file>.expected": the picture's width and height and the milliseconds recorded.
//
// Usage: win_recorder_test <output file>, with KUVREC_SCENARIO naming
// examples/recorder/devices.json and KUVREC_TRACE a file that does not exist yet.

#include "check.h"
#include "waitFor.h"

#include "recorder/recorder.h"
#include "simrecorder/recorderControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<int> started{0};
std::atomic<int> previews{0};
std::atomic<int> badPreviews{0};
std::atomic<long long> progress{0};
std::atomic<int> stopped{0};

void onStarted()
{
    ++started;
}

void onPreviewImage(const unsigned char* data, int size, int width, int height, int type)
{
    ++previews;
    if (!data || width != 320 || height <= 0 || size != width * height * 4 || type != RecorderPreviewBgra) {
        ++badPreviews;
    }
}

void onProgress(std::int64_t milliseconds)
{
    progress = milliseconds;
}

void onStopped()
{
    ++stopped;
}

bool waitWithEvents(const std::function<bool()>& condition)
{
    return waitFor(condition, std::chrono::seconds(20),
                   [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
}

RecordSettings settingsFor(const RECT& area, const std::string& path)
{
    RecordSettings settings{};
    settings.left = area.left;
    settings.top = area.top;
    settings.width = area.right - area.left;
    settings.height = area.bottom - area.top;
    settings.scalePercent = 100;
    settings.videoBitRate = 1280000;
    settings.frameRate = 30;
    std::strncpy(settings.path, path.c_str(), sizeof settings.path - 1);
    return settings;
}

std::string idOf(const RecorderDevice& device)
{
    const char* id = reinterpret_cast<const char*>(device.identification);
    return std::string(id, strnlen(id, 260));
}

// The lists come from the scenario file that KUVREC_SCENARIO names.
void checkDevices()
{
    RecorderDevice* mics = nullptr;
    RecorderDevice* speakers = nullptr;
    if (CHECK_EQ(recorder_get_mics(&mics), 2) && CHECK(mics != nullptr)) {
        CHECK_EQ(idOf(mics[0]), std::string("alsa_input.usb-headset.analog-mono"));
        CHECK_EQ(mics[0].flag, 0);
        CHECK_EQ(mics[1].flag, 1);
    }
    if (CHECK_EQ(recorder_get_speakers(&speakers), 1) && CHECK(speakers != nullptr)) {
        CHECK_EQ(speakers[0].flag, 1);
    }
    CHECK_EQ(kuvrec_arrays_held(), 2);
    recorder_free_array(mics);
    recorder_free_array(speakers);
    CHECK_EQ(kuvrec_arrays_held(), 0);
}

// The start's codes when a recording cannot begin, as on Linux.
void checkRefusals(const RECT& window, const std::string& folder)
{
    kuvrec_reset(nullptr);
    CHECK_EQ(recorder_start(), 1);
    struct Case
    {
        const char* what;
        RecordSettings settings;
        int code;
    };
    RECT offScreen = window;
    OffsetRect(&offScreen, -100000, 0);
    RecordSettings huge = settingsFor(window, folder + "\\huge.avi");
    huge.width = 0x7fffffff;
    const Case cases[] = {
        {"no path", settingsFor(window, ""), 4},
        {"an area beyond any screen's size", huge, 3},
        {"a missing folder", settingsFor(window, folder + "\\missing\\class.avi"), 4},
        {"an area off the screen", settingsFor(offScreen, folder + "\\off.avi"), 3},
    };
    for (const Case& c : cases) {
        std::printf("refusal: %s\n", c.what);
        RecordCallbacks none{};
        CHECK_EQ(recorder_init(&c.settings, &none), 0);
        CHECK_EQ(recorder_start(), c.code);
        CHECK(!kuvrec_recording());
        CHECK_EQ(recorder_release(), 0);
    }
    CHECK(GetFileAttributesA((folder + "\\off.avi").c_str()) == INVALID_FILE_ATTRIBUTES);
}

// Every call went into the trace file, the Windows path of the recording among them.
void checkTrace(const std::string& path)
{
    const char* tracePath = std::getenv("KUVREC_TRACE");
    if (!CHECK(tracePath != nullptr)) {
        return;
    }
    QFile trace(QString::fromLocal8Bit(tracePath));
    if (!CHECK(trace.open(QIODevice::ReadOnly))) {
        return;
    }
    int starts = 0;
    bool pathSeen = false;
    bool figuresSeen = false;
    while (!trace.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(trace.readLine()).object();
        const QString op = line.value(QStringLiteral("op")).toString();
        starts += op == QLatin1String("recorder_start");
        pathSeen =
            pathSeen || line.value(QStringLiteral("settings")).toObject().value(QStringLiteral("path")) ==
                            QString::fromStdString(path);
        const QJsonObject figures = line.value(QStringLiteral("figures")).toObject();
        figuresSeen = figuresSeen || (op == QLatin1String("recorder_stop") &&
                                      figures.value(QStringLiteral("frames")).toInt() > 0 &&
                                      figures.value(QStringLiteral("error")).toInt(-1) == 0);
    }
    CHECK_EQ(starts, 8);
    CHECK(pathSeen);
    CHECK(figuresSeen);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::printf("usage: %s <output file>\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const std::string folder = path.substr(0, path.find_last_of("\\/"));

    // A window whose colour changes ten times a second, above the others.
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.setGeometry(100, 100, 320, 240);
    window.setAutoFillBackground(true);
    int hue = 0;
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, [&] {
        hue = (hue + 37) % 360;
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromHsv(hue, 255, 230));
        window.setPalette(palette);
    });
    repaint.start(100);
    window.show();
    CHECK(waitWithEvents([&] { return window.windowHandle()->isExposed(); }));
    RECT area{};
    GetWindowRect(reinterpret_cast<HWND>(window.winId()), &area);

    checkDevices();
    checkRefusals(area, folder);

    // The first start is refused by the scenario, the second records.
    kuvrec_reset(R"({"start": {"result": 12, "times": 1}})");
    const RecordSettings settings = settingsFor(area, path);
    RecordCallbacks callbacks{};
    callbacks.onStarted = onStarted;
    callbacks.onProgress = onProgress;
    callbacks.onPreviewImage = onPreviewImage;
    callbacks.onStopped = onStopped;
    CHECK_EQ(recorder_init(&settings, &callbacks), 0);
    CHECK_EQ(recorder_start(), 12);
    QElapsedTimer clock;
    clock.start();
    if (CHECK_EQ(recorder_start(), 0)) {
        CHECK_EQ(recorder_start(), 2);
        // About three seconds of the changing window.
        CHECK(waitWithEvents([&] { return clock.elapsed() >= 3000; }));
        const long long recordedMs = clock.elapsed();
        CHECK_EQ(recorder_stop(), 0);
        CHECK_EQ(stopped.load(), 1);
        CHECK_EQ(recorder_stop(), 1);
        CHECK_EQ(started.load(), 1);
        CHECK(previews.load() >= 2);
        CHECK_EQ(badPreviews.load(), 0);
        CHECK(progress.load() >= 1000);

        QFile expected(QString::fromStdString(path + ".expected"));
        if (CHECK(expected.open(QIODevice::WriteOnly))) {
            expected.write(QByteArray::number(int(area.right - area.left)) + ' ' +
                           QByteArray::number(int(area.bottom - area.top)) + ' ' +
                           QByteArray::number(recordedMs) + '\n');
        }
    }
    CHECK_EQ(recorder_release(), 0);
    CHECK(QFile(QString::fromStdString(path)).size() > 10000);
    checkTrace(path);
    return check::finish("win32-recorder");
}
