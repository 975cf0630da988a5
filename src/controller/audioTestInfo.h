#pragma once

#include <QString>

// The fields of a "testAudio" command.
struct AudioTestInfo
{
    QString audioType;
    QString action;
};
