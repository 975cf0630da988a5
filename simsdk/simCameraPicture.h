#pragma once

// The synthetic picture of a camera in the settings preview: a shifting
// background, moving stripes and a travelling dot, turned and mirrored as the
// camera settings say, with the camera's name and a clock to the millisecond on
// top. It differs from one millisecond to the next, so no two captures of the
// preview are alike.

#include <QImage>
#include <QString>

QImage simCameraPicture(const QString& deviceName, int width, int height, qint64 elapsedMs, bool mirrored,
                        unsigned int quarterTurns);
