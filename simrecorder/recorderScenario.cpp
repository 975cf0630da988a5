#include "recorderScenario.h"

#include "scenarioCheck.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const std::size_t halfIdentification = sizeof(RecorderDevice::identification) / 2;

// Every key a scenario may hold (docs/stand-in-recorder.md); anything else is refused by name.
const std::vector<ScenarioField> scenarioFields = {
    {"microphones", scenarioArray},
    {"microphones[]", scenarioObject},
    {"microphones[].id", scenarioText},
    {"microphones[].name", scenarioText},
    {"microphones[].flag", scenarioNumber},
    {"speakers", scenarioArray},
    {"speakers[]", scenarioObject},
    {"speakers[].id", scenarioText},
    {"speakers[].name", scenarioText},
    {"speakers[].flag", scenarioNumber},
    {"start", scenarioObject},
    {"start.result", scenarioNumber},
    {"start.times", scenarioNumber},
    {"breakOff", scenarioObject},
    {"breakOff.afterMs", scenarioNumber},
    {"breakOff.code", scenarioNumber},
};

// A scenario that cannot be used, said once, with the file when there is one.
RecorderScenario refused(const std::string& path, const QString& reason)
{
    std::fprintf(stderr, "recorder: bad scenario%s%s: %s\n", path.empty() ? "" : " ", path.c_str(),
                 reason.toLocal8Bit().constData());
    RecorderScenario broken;
    broken.valid = false;
    return broken;
}

std::vector<RecorderScenario::Device> devicesOf(const QJsonValue& value)
{
    std::vector<RecorderScenario::Device> devices;
    const QJsonArray list = value.toArray();
    for (const QJsonValue& item : list) {
        const QJsonObject object = item.toObject();
        RecorderScenario::Device device;
        device.id = object.value(QStringLiteral("id")).toString().toStdString();
        device.name = object.value(QStringLiteral("name")).toString().toStdString();
        device.flag = object.value(QStringLiteral("flag")).toInt() & 0xff;
        devices.push_back(device);
    }
    return devices;
}

// Copies at most room - 1 bytes, never ending inside a UTF-8 sequence, and the terminator.
void copyText(const std::string& text, unsigned char* target, std::size_t room)
{
    std::size_t length = text.size() < room ? text.size() : room - 1;
    while (length > 0 && length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) {
        --length;
    }
    std::memcpy(target, text.data(), length);
    target[length] = 0;
}

} // namespace

RecorderScenario RecorderScenario::fromJson(const std::string& text, const std::string& path)
{
    RecorderScenario scenario;
    if (text.empty()) {
        return scenario;
    }
    QJsonObject root;
    const QString fault = checkScenario(QByteArray::fromStdString(text), scenarioFields, &root);
    if (!fault.isEmpty()) {
        return refused(path, fault);
    }
    scenario.microphones = devicesOf(root.value(QStringLiteral("microphones")));
    scenario.speakers = devicesOf(root.value(QStringLiteral("speakers")));
    const QJsonObject start = root.value(QStringLiteral("start")).toObject();
    scenario.startResult = start.value(QStringLiteral("result")).toInt(0);
    scenario.startFailures = start.value(QStringLiteral("times")).toInt(-1);
    const QJsonValue breakOff = root.value(QStringLiteral("breakOff"));
    if (breakOff.isObject()) {
        scenario.breakOffAfterMs = breakOff[QStringLiteral("afterMs")].toInt(0);
        // FFmpeg's code for an input/output error, as a device that fails gives it.
        scenario.breakOffCode = breakOff[QStringLiteral("code")].toInt(-5);
    }
    return scenario;
}

RecorderScenario RecorderScenario::fromEnvironment()
{
    const char* path = std::getenv("KUVREC_SCENARIO");
    if (!path || !*path) {
        return {};
    }
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return refused(path, QStringLiteral("cannot read it: %1").arg(file.errorString()));
    }
    return fromJson(file.readAll().toStdString(), path);
}

RecorderDevice RecorderScenario::entryOf(const Device& device)
{
    RecorderDevice entry{};
    copyText(device.id, entry.identification, halfIdentification);
    copyText(device.name, entry.identification + halfIdentification, halfIdentification);
    entry.flag = static_cast<unsigned char>(device.flag);
    return entry;
}

std::string RecorderScenario::idOf(const RecorderDevice& entry)
{
    const char* id = reinterpret_cast<const char*>(entry.identification);
    return std::string(id, strnlen(id, halfIdentification));
}
