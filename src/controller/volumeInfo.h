#pragma once

#include <QString>

// The fields of a "setVolume" command.
struct VolumeInfo
{
    QString audioType;
    int volume = 0;
};
