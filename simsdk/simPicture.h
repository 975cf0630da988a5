#pragma once

// The synthetic picture of a participant's video: the participant's colour, bands of a darker
// shade moving with the frame number, and the display name in the middle.

#include <QImage>
#include <QString>

// 0xRRGGBB: the colour that fills most of a participant's picture; differs between users.
unsigned int simUserColour(unsigned int userId);

QImage simUserPicture(unsigned int userId, const QString& name, int width, int height, int frame);
