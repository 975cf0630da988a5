#include "simDeviceInfo.h"

#include "simCall.h"

#include <QString>

SimDeviceInfo::SimDeviceInfo(const QString& id, const QString& name)
    : SimObject("DeviceInfo"), deviceId(id.toStdWString()), deviceName(name.toStdWString())
{
}

const wchar_t* SimDeviceInfo::GetDeviceId()
{
    SimCall call(this, 0, "GetDeviceId");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(deviceId.c_str());
}

const wchar_t* SimDeviceInfo::GetDeviceName()
{
    SimCall call(this, 1, "GetDeviceName");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(deviceName.c_str());
}

bool SimDeviceInfo::IsSelectedDevice()
{
    SimCall call(this, 2, "IsSelectedDevice");
    if (call.refused()) {
        return call.refuseFlag();
    }
    return call.flag(selected);
}
