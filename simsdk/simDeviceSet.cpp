#include "simDeviceSet.h"

#include "simDeviceInfo.h"
#include "simScenario.h"
#include "simState.h"

#include <algorithm>

SimDeviceSet::SimDeviceSet(const QVector<SimDevice>& scenarioDevices)
    : deviceList(SimState::instance().adopt(new SimList<KUVSDK::IDeviceInfo*>()))
{
    for (const SimDevice& device : scenarioDevices) {
        devices.push_back(
            device.null ? nullptr : SimState::instance().adopt(new SimDeviceInfo(device.id, device.name)));
    }
    // The system's default device is selected from the start.
    const auto first =
        std::find_if(devices.begin(), devices.end(), [](SimDeviceInfo* d) { return d != nullptr; });
    if (first != devices.end()) {
        selected = *first;
        selected->setSelected(true);
    }
}

KUVSDK::IDeviceList* SimDeviceSet::list()
{
    deviceList->assign(std::vector<KUVSDK::IDeviceInfo*>(devices.begin(), devices.end()));
    return deviceList;
}

SimDeviceInfo* SimDeviceSet::find(const wchar_t* deviceId) const
{
    for (SimDeviceInfo* device : devices) {
        if (device && device->id() == deviceId) {
            return device;
        }
    }
    return nullptr;
}

int SimDeviceSet::select(const wchar_t* deviceId)
{
    if (!deviceId || !*deviceId) {
        return KUVSDK::ErrInvalidArgument;
    }
    SimDeviceInfo* device = find(deviceId);
    if (!device) {
        return KUVSDK::ErrNoDevice;
    }
    if (selected) {
        selected->setSelected(false);
    }
    selected = device;
    selected->setSelected(true);
    return KUVSDK::ErrSuccess;
}

int SimDeviceSet::check(const wchar_t* deviceId) const
{
    if (!deviceId) {
        return KUVSDK::ErrInvalidArgument;
    }
    if (!*deviceId) {
        return selected ? KUVSDK::ErrSuccess : KUVSDK::ErrNoDevice;
    }
    return find(deviceId) ? KUVSDK::ErrSuccess : KUVSDK::ErrNoDevice;
}

QString SimDeviceSet::nameOf(const wchar_t* deviceId) const
{
    const SimDeviceInfo* device = deviceId && *deviceId ? find(deviceId) : selected;
    return device ? QString::fromStdWString(device->label()) : QString();
}
