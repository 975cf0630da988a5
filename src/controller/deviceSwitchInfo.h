#pragma once

#include <QString>

// The fields of a "switchDevices" command. "deviceType" is "camera", "speaker" or
// "microphone", compared exactly.
struct DeviceSwitchInfo
{
    QString deviceType;
    QString deviceId;
    QString deviceName;
};
