#include "simCameraPicture.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPainter>
#include <QPointF>
#include <QRect>

#include <algorithm>

namespace {

const int stripe = 16;
const int dotSize = 20;

} // namespace

QImage simCameraPicture(const QString& deviceName, int width, int height, qint64 elapsedMs, bool mirrored,
                        unsigned int quarterTurns)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(static_cast<int>((elapsedMs / 20) % 360), 90, 70));
    QPainter painter(&picture);

    // What the camera sees, turned and mirrored as the settings say.
    painter.save();
    painter.translate(width / 2.0, height / 2.0);
    painter.rotate(90.0 * (quarterTurns % 4));
    if (mirrored) {
        painter.scale(-1.0, 1.0);
    }
    const int side = std::max(width, height);
    const int shift = static_cast<int>((elapsedMs / 10) % (2 * stripe));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    for (int x = -side - 2 * stripe + shift; x < side; x += 2 * stripe) {
        const QPointF band[] = {{x * 1.0, -side / 2.0},
                                {x + stripe * 1.0, -side / 2.0},
                                {x + stripe + side / 2.0, side / 2.0},
                                {x + side / 2.0, side / 2.0}};
        painter.drawPolygon(band, 4);
    }
    const int travel = std::max(1, width - dotSize - 4);
    const int dot = static_cast<int>((elapsedMs / 5) % (2 * travel));
    painter.setBrush(QColor(240, 200, 40));
    painter.drawEllipse(
        QRect(-width / 2 + (dot < travel ? dot : 2 * travel - dot), -height / 2 + 4, dotSize, dotSize));
    painter.restore();

    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(std::max(10, height / 9));
    painter.setFont(font);
    const QRect text(4, 0, width - 8, height - 4);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, deviceName);
    painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                     QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    return picture;
}
