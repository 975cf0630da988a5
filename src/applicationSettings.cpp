// Application: the device settings sequence of "settingDevice" and the device switch that its
// defaults and "switchDevices" share.

#include "application.h"

#include "commands.h"
#include "controller/deviceSwitchInfo.h"
#include "controller/devicesList.h"
#include "controller/settingController.h"
#include "fieldReader.h"

#include <memory>

void Application::switchDevice(const QString& deviceType, const QString& deviceId, const QString& deviceName)
{
    const DeviceSwitchInfo info{deviceType, deviceId, deviceName};
    if (settingController) {
        settingController->switchDevice(info);
    }
}

void Application::onSettingDevice(const MsgInfo& msg)
{
    if (!settingController) {
        return;
    }
    const FieldReader fields(msg.data);
    settingController->setWndName(fields.text(command::field::wndName));
    settingController->showPreview();
    // The lists are the SDK's; they serve this command only.
    const DeviceSequence cameras = settingController->cameraList();
    const DeviceSequence microphones = settingController->microphoneList();
    const DeviceSequence speakers = settingController->speakerList();

    const QJsonObject settingInfo = fields.object(command::field::settingInfo);
    if (settingInfo.isEmpty()) {
        const auto first = [](const DeviceSequence& devices) {
            return devices.empty() ? nullptr : devices.front();
        };
        const auto textOf = [](const wchar_t* text) {
            return text ? QString::fromWCharArray(text) : QString();
        };
        if (KUVSDK::IDeviceInfo* camera = first(cameras)) {
            settingController->startPreview(textOf(camera->GetDeviceId()));
        }
        if (KUVSDK::IDeviceInfo* microphone = first(microphones)) {
            switchDevice(command::device::microphone, textOf(microphone->GetDeviceId()),
                         textOf(microphone->GetDeviceName()));
        }
        if (KUVSDK::IDeviceInfo* speaker = first(speakers)) {
            switchDevice(command::device::speaker, textOf(speaker->GetDeviceId()),
                         textOf(speaker->GetDeviceName()));
        }
        settingController->setVolume(command::device::speaker, 100);
        settingController->setVolume(command::device::microphone, 200);
    } else {
        const FieldReader info(settingInfo);
        settingController->startPreview(info.strictText(command::field::cameraId));
        switchDevice(command::device::speaker, info.strictText(command::field::speakerId),
                     info.strictText(command::field::speakerName));
        switchDevice(command::device::microphone, info.strictText(command::field::microId),
                     info.strictText(command::field::microName));
    }
    const auto devicesList = std::make_shared<DevicesList>();
    sendMsg(devicesList->toJson(cameras, speakers, microphones));
}
