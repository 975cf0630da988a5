/*
 * Paints a participant's striped name card and a mock shared screen, both coloured from the user
 * id. Nothing is kept between calls: motion comes from the caller raising the frame number, as
 * SimNormalVideoElement::drawFrame() does after ruling out empty sizes.
 */
#include "simPicture.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

// Bands a quarter as wide as their period, so the participant's colour keeps three quarters
// of the picture whatever the frame.
const int bandPeriod = 48;
const int bandWidth = 12;
// Pixels a band moves per frame; 48 / 3 makes the pattern repeat every 16 frames.
const int bandStep = 3;

} // namespace

// Ids 1, 2 and 3 give hues 137, 274 and 51. As 137 and 360 share no factor, ids 0 to 359 all get
// different hues.
unsigned int simUserColour(unsigned int userId)
{
    // Neighbouring ids land far apart on the colour wheel.
    const int hue = static_cast<int>((userId * 137u) % 360u);
    // The mask drops the alpha byte, which the painting functions put back as 0xFF.
    return QColor::fromHsv(hue, 200, 220).rgb() & 0xFFFFFFu;
}

QImage simUserPicture(unsigned int userId, const QString& name, int width, int height, int frame)
{
    QImage picture(width, height, QImage::Format_RGB32);
    const QColor colour(QRgb(0xFF000000u | simUserColour(userId)));
    picture.fill(colour);
    QPainter painter(&picture);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.darker(160));
    const int offset = (frame * bandStep) % bandPeriod;
    // Bands lean right by the picture's height, so they start that far left of it to cover the top
    // left corner. The extra period fills the gap that opens there as the offset grows: at height
    // 100 and offset 45 the first band starts at -103 and touches the top edge from -3 to 9.
    for (int x = -height - bandPeriod + offset; x < width; x += bandPeriod) {
        const QPolygon band({QPoint(x, height), QPoint(x + bandWidth, height),
                             QPoint(x + bandWidth + height, 0), QPoint(x + height, 0)});
        painter.drawPolygon(band);
    }
    QFont font = painter.font();
    // A height of 180 gives 30 pixels, while 30 gives the minimum of 8 instead of 5.
    font.setPixelSize(std::max(8, height / 6));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(picture.rect(), Qt::AlignCenter | Qt::TextWordWrap, name);
    return picture;
}

QImage simSharedScreen(unsigned int userId, const QString& name, int width, int height, int frame)
{
    QImage screen(width, height, QImage::Format_RGB32);
    const QColor colour(QRgb(0xFF000000u | simUserColour(userId)));
    screen.fill(colour.darker(200));
    QPainter painter(&screen);
    const QRect window(width / 10, height / 10, width * 8 / 10, height * 8 / 10);
    const int titleHeight = std::max(12, height / 12);
    painter.fillRect(window, Qt::white);
    painter.fillRect(QRect(window.left(), window.top(), window.width(), titleHeight), colour);
    QFont font = painter.font();
    font.setPixelSize(std::max(8, titleHeight * 2 / 3));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(window.left(), window.top(), window.width(), titleHeight), Qt::AlignCenter,
                     QStringLiteral("Screen of %1").arg(name));
    // A bar sweeping across the window's body, and the frame counter under it.
    const int body = window.top() + titleHeight;
    const int barWidth = std::max(1, window.width() / 5);
    // At least 1, because it divides the bar's position below. A window 512 wide has a bar of 102
    // and a travel of 410, so the bar stays inside and jumps back at frame 69, where 414 % 410 is
    // 4.
    const int travel = std::max(1, window.width() - barWidth);
    painter.fillRect(
        QRect(window.left() + (frame * bandStep * 2) % travel, body + titleHeight, barWidth, titleHeight),
        colour.darker(140));
    painter.setPen(Qt::black);
    painter.drawText(QRect(window.left(), body + titleHeight * 3, window.width(), titleHeight * 2),
                     Qt::AlignCenter, QString::number(frame));
    return screen;
}
