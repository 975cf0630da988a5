// The preview picture stream: the settings controller shows the preview over an outer window,
// the simulated camera draws into it and the capture thread streams it, as in the agent.
// Printed: pictures per second reached against the 20 that the 50 ms pause allows, bytes per
// message as the link sends it, and the CPU time of one picture split into grab, PNG encoding
// and Base64, measured on a thread of its own with the capture's own steps. The floor is the
// same PNG encoding of the same picture by bare Qt (QImage::save on the picture as the screen
// gave it), measured in the same run. Needs an X display (run it under scripts/xsession.sh).

#include "controller/pixmapThread.h"
#include "controller/settingController.h"
#include "reportSink.h"
#include "sdk/sdkInterfaceWrap.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

#include "kuvsdk/kuvsdk.h"
#include "simsdk/simControl.h"

namespace {

// Hands the preview pictures to a function; the settings' other reports are not measured.
class PictureCounter final : public ReportSink
{
public:
    explicit PictureCounter(std::function<void(const QJsonObject&)> count) : count(std::move(count)) {}
    void sendMsg(const QJsonObject&) override {}
    void sendPicture(const QJsonObject& picture) override { count(picture); }
    void onMeetingStatus(KUVSDK::MeetingStatus, int) override {}

private:
    std::function<void(const QJsonObject&)> count;
};

const int streamSeconds = 5;
const int encodeRuns = 300;

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct StepCosts
{
    double grabMs = 0;
    double pngMs = 0;
    double base64Ms = 0;
    double bareMs = 0;
    double grabWallMs = 0;
    int format = 0;
    int pngBytes = 0;
};

// The capture's steps on a thread other than the GUI thread, as in the agent, each timed in
// that thread's CPU time; the bare encoding runs on the same pictures.
StepCosts measureSteps(WId window)
{
    StepCosts costs;
    QThread* worker = QThread::create([&costs, window] {
        QScreen* screen = QGuiApplication::primaryScreen();
        for (int i = 0; i < encodeRuns; ++i) {
            if (i % 100 == 0) {
                std::fprintf(stderr, "stream_bench: measuring the capture's steps, runs %d to %d of %d\n",
                             i + 1, std::min(i + 100, encodeRuns), encodeRuns);
            }
            QElapsedTimer wall;
            wall.start();
            double at = threadCpuMs();
            QPixmap picture = PixmapThread::grab(screen, window);
            costs.grabMs += threadCpuMs() - at;
            costs.grabWallMs += wall.nsecsElapsed() / 1e6;

            // The floor: bare Qt on a copy of the same picture, in the screen's own format.
            const QImage same = picture.toImage().copy();
            costs.format = same.format();
            at = threadCpuMs();
            QByteArray bare;
            QBuffer buffer(&bare);
            buffer.open(QIODevice::WriteOnly);
            same.save(&buffer, "png");
            costs.bareMs += threadCpuMs() - at;

            at = threadCpuMs();
            const QByteArray png = PixmapThread::toPng(std::move(picture));
            costs.pngMs += threadCpuMs() - at;
            costs.pngBytes += png.size();

            at = threadCpuMs();
            const QString text = QString::fromLatin1(png.toBase64());
            costs.base64Ms += threadCpuMs() - at;
            if (text.isEmpty()) {
                std::fprintf(stderr, "stream_bench: the window gave no picture\n");
            }
            QThread::msleep(5);
        }
    });
    worker->start();
    while (!worker->wait(10)) {
        QCoreApplication::processEvents();
    }
    delete worker;
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr,
                     "stream_bench: needs an X display (scripts/xsession.sh build/bench/stream_bench)\n");
        return 2;
    }
    kuvsim_reset(R"({"devices": {"cameras": [{"id": "cam", "name": "Bench Camera"}]}})");
    KUVSDK::InitParam param;
    if (SDKInterfaceWrap::Instance()->InitSDK(&param) != 0) {
        std::fprintf(stderr, "stream_bench: the SDK did not start\n");
        return 1;
    }

    // The controller's window leaves room for the preview that lies beneath it.
    QWidget outer;
    outer.setWindowTitle(QStringLiteral("KUV Bench"));
    outer.setWindowFlags(Qt::FramelessWindowHint);
    outer.setGeometry(100, 100, 640, 360);
    outer.setMask(QRegion(0, 0, 640, 360) - QRegion(640 - 214, 120, 214, 120));
    outer.show();
    if (!QTest::qWaitForWindowExposed(&outer)) {
        std::fprintf(stderr, "stream_bench: the outer window did not show\n");
        return 1;
    }

    int pictures = 0;
    qint64 messageBytes = 0;
    bool counting = false;
    {
        PictureCounter sink([&](const QJsonObject& message) {
            if (counting && message.value(QStringLiteral("type")) == QLatin1String("imageBase64Str")) {
                ++pictures;
                messageBytes += QJsonDocument(message).toJson(QJsonDocument::Indented).size();
            }
        });
        SettingController controller(sink);
        controller.getSettingService();
        controller.initAudioSettings();
        controller.initVideoSettings();
        controller.setWndName(QStringLiteral("KUV Bench"));
        controller.showPreview();
        controller.startPreview(QStringLiteral("cam"));
        QTest::qWait(1000);

        counting = true;
        QElapsedTimer elapsed;
        elapsed.start();
        // A line per second: the run says where it is.
        for (int second = 1; second <= streamSeconds; ++second) {
            QTest::qWait(1000);
            std::fprintf(stderr, "stream_bench: streaming, second %d of %d: %d pictures so far\n", second,
                         streamSeconds, pictures);
        }
        counting = false;
        const double seconds = elapsed.nsecsElapsed() / 1e9;

        WId preview = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QLatin1String("settingVideo")) {
                preview = widget->winId();
            }
        }
        // The stream pauses so that only the measuring thread grabs.
        controller.closeSetting();
        controller.showPreview();
        QTest::qWait(600);
        const StepCosts costs = measureSteps(preview);
        controller.closeSetting();

        const double fps = pictures / seconds;
        std::printf(
            "stream: %d pictures in %.2f s: %.1f per second, %.0f %% of the 20 the 50 ms pause allows\n",
            pictures, seconds, fps, 100.0 * fps / 20.0);
        std::printf("message: %.0f bytes per \"imageBase64Str\" message (PNG %.0f bytes)\n",
                    pictures ? static_cast<double>(messageBytes) / pictures : 0.0,
                    static_cast<double>(costs.pngBytes) / encodeRuns);
        const double grab = costs.grabMs / encodeRuns;
        const double png = costs.pngMs / encodeRuns;
        const double base64 = costs.base64Ms / encodeRuns;
        const double bare = costs.bareMs / encodeRuns;
        std::printf("cpu per picture (capture thread, %d runs): grab %.3f ms (wall %.3f ms), png %.3f ms, "
                    "base64 %.3f ms, total %.3f ms\n",
                    encodeRuns, grab, costs.grabWallMs / encodeRuns, png, base64, grab + png + base64);
        std::printf(
            "floor: bare QImage::save of the same picture (format %d) %.3f ms; png step / floor = %.2f\n",
            costs.format, bare, bare > 0 ? png / bare : 0.0);
    }
    SDKInterfaceWrap::Instance()->CleanUPSDK();
    return 0;
}
