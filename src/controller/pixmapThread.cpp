#include "controller/pixmapThread.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

namespace {

const unsigned long pausedSleepMs = 500;
const unsigned long passSleepMs = 50;
// A preview picture's PNG is well below this; one allocation serves a whole pass.
const int pngReserveBytes = 64 * 1024;

} // namespace

QPixmap PixmapThread::grab(QScreen* screen, WId window)
{
    return screen ? screen->grabWindow(window, 0, 0, -1, -1) : QPixmap();
}

QByteArray PixmapThread::toPng(QPixmap picture)
{
    QImage image = picture.toImage();
    // The image alone holds the pixels now, so nothing below copies them.
    picture = QPixmap();
    // A window's pixels are opaque: read premultiplied ones as plain RGB instead of letting the
    // PNG writer convert every row.
    if (image.format() == QImage::Format_ARGB32_Premultiplied) {
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    QByteArray bytes;
    if (image.isNull()) {
        return bytes;
    }
    bytes.reserve(pngReserveBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png", -1);
    return bytes;
}

void PixmapThread::run()
{
    while (running) {
        if (paused) {
            msleep(pausedSleepMs);
            continue;
        }
        const QByteArray png = toPng(grab(QGuiApplication::primaryScreen(), windowId));
        // A window that could not be read gives no picture rather than an empty one.
        if (!png.isEmpty()) {
            emit sendPicBase64Str(QString::fromLatin1(png.toBase64()));
        }
        msleep(passSleepMs);
    }
}
