#include "simDeviceSet.h"

#include "simDeviceInfo.h"
#include "simScenario.h"
#include "simState.h"

SimDeviceSet::SimDeviceSet(const QVector<SimDevice>& scenarioDevices)
    : deviceList(SimState::instance().adopt(new SimList<KUVSDK::IDeviceInfo*>()))
{
    for (const SimDevice& device : scenarioDevices) {
        devices.push_back(SimState::instance().adopt(new SimDeviceInfo(device.id, device.name)));
    }
    // The system's default device is selected from the start.
    if (!devices.empty()) {
        selected = devices.front();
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
        if (device->id() == deviceId) {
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
