#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

#include "kuvsdk/kuvsdk.h"

// Devices as the SDK lists them, in its order; an element may be null. The objects belong to
// the SDK.
using DeviceSequence = std::vector<KUVSDK::IDeviceInfo*>;

// Builds the "devicesList" report from the three device lists. It keeps no state.
struct DevicesList
{
    // Null elements are skipped; the others keep their position in the SDK's list as "index".
    QJsonObject toJson(const DeviceSequence& cameras, const DeviceSequence& speakers,
                       const DeviceSequence& microphones) const;
    QJsonObject deviceJson(int index, const QString& deviceId, const QString& deviceName) const;
};
