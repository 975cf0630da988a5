#pragma once

// The synthetic picture of a participant's video: the participant's colour, bands of a darker
// shade moving with the frame number, and the display name in the middle.

#include <QImage>
#include <QString>

// 0xRRGGBB: the colour that fills most of a participant's picture; differs between users.
unsigned int simUserColour(unsigned int userId);

QImage simUserPicture(unsigned int userId, const QString& name, int width, int height, int frame);

// The synthetic screen a participant shares: a desktop in the participant's colour with one
// window on it, titled with the display name, whose content (a bar and a counter) moves with
// the frame number.
QImage simSharedScreen(unsigned int userId, const QString& name, int width, int height, int frame);
