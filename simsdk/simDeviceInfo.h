#pragma once

// One camera, microphone or speaker of the scenario.

#include "simObject.h"

#include <QString>

#include <string>

#include "kuvsdk/kuvObjects.h"

class SimDeviceInfo final : public KUVSDK::IDeviceInfo, public SimObject
{
public:
    SimDeviceInfo(const QString& id, const QString& name);

    const wchar_t* GetDeviceId() override;
    const wchar_t* GetDeviceName() override;
    bool IsSelectedDevice() override;

    const std::wstring& id() const { return deviceId; }
    const std::wstring& label() const { return deviceName; }
    void setSelected(bool value) { selected = value; }

private:
    std::wstring deviceId;
    std::wstring deviceName;
    bool selected = false;
};
