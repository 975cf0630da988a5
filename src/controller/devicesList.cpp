/*
 * Turns three SDK device lists into one JSON report: toJson runs the cameras, speakers and
 * microphones through the same lambda and hands the three arrays to the report builder.
 */
#include "controller/devicesList.h"

#include "reports.h"

#include <QJsonArray>

namespace {

QString textOf(const wchar_t* text)
{
    return text ? QString::fromWCharArray(text) : QString();
}

} // namespace

QJsonObject DevicesList::toJson(const DeviceSequence& cameras, const DeviceSequence& speakers,
                                const DeviceSequence& microphones) const
{
    const auto entries = [this](const DeviceSequence& devices) {
        QJsonArray array;
        for (std::size_t i = 0; i < devices.size(); ++i) {
            KUVSDK::IDeviceInfo* device = devices[i];
            if (!device) {
                continue;
            }
            const QString name = textOf(device->GetDeviceName());
            const QString id = textOf(device->GetDeviceId());
            // The index counts skipped elements too: for a list of A, null, B the array has two
            // entries, with indexes 0 and 2.
            array.append(deviceJson(static_cast<int>(i), id, name));
        }
        return array;
    };
    return report::devicesList(entries(cameras), entries(speakers), entries(microphones));
}

QJsonObject DevicesList::deviceJson(int index, const QString& deviceId, const QString& deviceName) const
{
    return report::deviceEntry(index, deviceId, deviceName);
}
