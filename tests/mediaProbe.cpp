#include "mediaProbe.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QWidget>

namespace {

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

double ratio(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 2 || parts[1].toDouble() == 0) {
        return 0;
    }
    return parts[0].toDouble() / parts[1].toDouble();
}

} // namespace

MediaFacts probeMedia(const QString& path)
{
    MediaFacts facts;
    const QByteArray probed =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("v:0"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,width,height,r_frame_rate:format=format_name,"
                            "duration"),
             QStringLiteral("-of"), QStringLiteral("json"), QStringLiteral("file:") + path});
    const QJsonObject root = QJsonDocument::fromJson(probed).object();
    const QJsonArray streams = root.value(QStringLiteral("streams")).toArray();
    if (streams.isEmpty()) {
        return facts;
    }
    const QJsonObject stream = streams.first().toObject();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    facts.formatName = format.value(QStringLiteral("format_name")).toString();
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
    for (const QByteArray& line : sums.split('\n')) {
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        ++facts.frames;
        distinct.insert(line.mid(line.lastIndexOf(',') + 1).trimmed());
    }
    facts.distinctFrames = distinct.size();
    facts.read = true;
    return facts;
}

ChangingWindow::ChangingWindow() : window(new QWidget)
{
    window->setWindowTitle(QStringLiteral("KUV changing picture"));
    window->setGeometry(0, 0, 400, 300);
    window->setAutoFillBackground(true);
    window->show();
    isExposed = QTest::qWaitForWindowExposed(window);
}

ChangingWindow::~ChangingWindow()
{
    delete window;
}

void ChangingWindow::changeFor(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, QColor::fromHsv((step * 47) % 360, 255, 255));
        window->setPalette(palette);
        window->update();
        ++step;
        QTest::qWait(100);
    }
}
