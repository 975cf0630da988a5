#include "reports.h"

#include <QJsonDocument>

#include <algorithm>

namespace report {
namespace {

const int speakerVolume = 100;
const int microphoneVolume = 200;
const QLatin1String shareDialogName("ShareDialog");

QJsonObject message(QLatin1String messageType)
{
    return QJsonObject{{field::type, messageType}};
}

} // namespace

QJsonObject hello()
{
    return message(type::hello);
}

QJsonObject statusCb(const QString& status, int code, int result)
{
    QJsonObject report = message(type::statusCb);
    report.insert(field::status, status);
    report.insert(field::code, code);
    report.insert(field::result, result);
    return report;
}

QByteArray statusCbText(const QString& status, int code, int result)
{
    // Status names are the agent's own words; a text the JSON writer would escape takes the
    // writer's own path.
    const bool plain = std::all_of(status.begin(), status.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\');
    });
    if (!plain) {
        return QJsonDocument(statusCb(status, code, result)).toJson(QJsonDocument::Indented);
    }
    // The members in ascending order of their keys, four blanks of indentation.
    QByteArray text;
    text.reserve(96 + status.size());
    text += "{\n    \"code\": ";
    text += QByteArray::number(code);
    text += ",\n    \"result\": ";
    text += QByteArray::number(result);
    text += ",\n    \"status\": \"";
    text += status.toLatin1();
    text += "\",\n    \"type\": \"statusCb\"\n}\n";
    return text;
}

QJsonObject errInfo(int errCode, const QString& errMsg, const QString& errFunction)
{
    QJsonObject report = message(type::errInfo);
    report.insert(field::errCode, errCode);
    report.insert(field::errMsg, errMsg);
    report.insert(field::errFunction, errFunction);
    return report;
}

QJsonObject recordingBrokeOff(int code)
{
    return errInfo(code, QStringLiteral("录制中断"), QStringLiteral("RecordCallbacks->onError"));
}

QJsonObject startRecordIsSuc(bool isSuc)
{
    QJsonObject report = message(type::startRecordIsSuc);
    report.insert(field::isSuc, isSuc);
    return report;
}

QJsonObject mediaStatus(int audio, int video)
{
    QJsonObject report = message(type::mediaStatus);
    report.insert(field::audio, audio);
    report.insert(field::video, video);
    return report;
}

QJsonObject showUser(const QString& phone, int index, bool show)
{
    QJsonObject report = userEntry(phone, index, show);
    report.insert(field::type, type::showUser);
    return report;
}

QJsonObject userEntry(const QString& phone, int index, bool show)
{
    return QJsonObject{{field::phone, phone}, {field::index, index}, {field::show, show}};
}

QJsonObject removedUserEntry(const QString& phone)
{
    return QJsonObject{{field::phone, phone}, {field::show, false}};
}

QJsonObject showUsers(const QJsonArray& entries)
{
    QJsonObject report = message(type::showUsers);
    report.insert(field::data, entries);
    return report;
}

QJsonObject popUsers(const QJsonArray& entries)
{
    QJsonObject report = message(type::popUsers);
    report.insert(field::data, entries);
    return report;
}

QJsonObject showShareDlg(bool show, const QString& phone)
{
    QJsonObject report = message(type::showShareDlg);
    report.insert(field::name, shareDialogName);
    report.insert(field::show, show);
    report.insert(field::phone, phone);
    return report;
}

QJsonObject deviceEntry(int index, const QString& deviceId, const QString& deviceName)
{
    return QJsonObject{{field::index, index}, {field::deviceName, deviceName}, {field::deviceId, deviceId}};
}

QJsonObject devicesList(const QJsonArray& cameras, const QJsonArray& speakers, const QJsonArray& microphones)
{
    QJsonObject report = message(type::devicesList);
    report.insert(field::cameras, cameras);
    report.insert(field::speakers, speakers);
    report.insert(field::microphones, microphones);
    report.insert(field::speakerVol, speakerVolume);
    report.insert(field::microVol, microphoneVolume);
    return report;
}

QJsonObject imageBase64Str(const QString& base64)
{
    QJsonObject report = message(type::imageBase64Str);
    report.insert(field::data, base64);
    return report;
}

} // namespace report
