#pragma once

// Every message the agent sends to its controller is built here: one builder per message type,
// and the types and member names spelled once, for the agent and its tests alike. A message
// is one JSON object whose member "type" names it; its other members stand beside "type".
// Adding a report means adding its type (and any new member name) below and its builder.

#include <QJsonArray>
#include <QByteArray>
#include <QJsonObject>
#include <QLatin1String>
#include <QString>

namespace report {

// Message types.
namespace type {
inline constexpr QLatin1String hello("hello");
inline constexpr QLatin1String statusCb("statusCb");
inline constexpr QLatin1String errInfo("errInfo");
inline constexpr QLatin1String startRecordIsSuc("startRecordIsSuc");
inline constexpr QLatin1String mediaStatus("mediaStatus");
inline constexpr QLatin1String showUser("showUser");
inline constexpr QLatin1String showUsers("showUsers");
inline constexpr QLatin1String popUsers("popUsers");
inline constexpr QLatin1String showShareDlg("showShareDlg");
inline constexpr QLatin1String devicesList("devicesList");
inline constexpr QLatin1String imageBase64Str("imageBase64Str");
} // namespace type

// Member names.
namespace field {
inline constexpr QLatin1String type("type");
inline constexpr QLatin1String data("data");
// "statusCb"
inline constexpr QLatin1String status("status");
inline constexpr QLatin1String code("code");
inline constexpr QLatin1String result("result");
// "errInfo"
inline constexpr QLatin1String errCode("errCode");
inline constexpr QLatin1String errMsg("errMsg");
inline constexpr QLatin1String errFunction("errFunction");
// "startRecordIsSuc"
inline constexpr QLatin1String isSuc("isSuc");
// "mediaStatus"
inline constexpr QLatin1String audio("audio");
inline constexpr QLatin1String video("video");
// "showUser", the entries of "showUsers" and "popUsers", "showShareDlg"
inline constexpr QLatin1String phone("phone");
inline constexpr QLatin1String index("index");
inline constexpr QLatin1String show("show");
inline constexpr QLatin1String name("name");
// "devicesList" and its device entries
inline constexpr QLatin1String cameras("cameras");
inline constexpr QLatin1String speakers("speakers");
inline constexpr QLatin1String microphones("microphones");
inline constexpr QLatin1String speakerVol("speakerVol");
inline constexpr QLatin1String microVol("microVol");
inline constexpr QLatin1String deviceName("deviceName");
inline constexpr QLatin1String deviceId("deviceId");
} // namespace field

// The heartbeat.
QJsonObject hello();

// The outcome of one step: its status name, its code (0 success) and a result.
QJsonObject statusCb(const QString& status, int code, int result);
// The same report in its wire form, the indented JSON text that QJsonDocument writes for
// statusCb(): the commonest report, written without building and serialising an object.
QByteArray statusCbText(const QString& status, int code, int result);

// A failed SDK call or step of a controller.
QJsonObject errInfo(int errCode, const QString& errMsg, const QString& errFunction);

// A recording that broke off by itself (a full disk, a device that failed): an "errInfo" with
// the recorder's code.
QJsonObject recordingBrokeOff(int code);

// Whether the recorder started.
QJsonObject startRecordIsSuc(bool isSuc);

// The local user's audio and video state.
QJsonObject mediaStatus(int audio, int video);

// One participant shown or hidden in a slot.
QJsonObject showUser(const QString& phone, int index, bool show);

// An entry of "showUsers" and "popUsers".
QJsonObject userEntry(const QString& phone, int index, bool show);
// The "popUsers" entry of a removal or a departure: no index, "show" false.
QJsonObject removedUserEntry(const QString& phone);

// The occupied slots, in slot order.
QJsonObject showUsers(const QJsonArray& entries);

// Pop-up window entries.
QJsonObject popUsers(const QJsonArray& entries);

// The share dialog shown or hidden, with the sharing participant's phone.
QJsonObject showShareDlg(bool show, const QString& phone);

// An entry of the "devicesList" lists: the device's position in the SDK's list, id and name.
QJsonObject deviceEntry(int index, const QString& deviceId, const QString& deviceName);

// The three device lists, with the fixed volumes the controller's dialog starts from.
QJsonObject devicesList(const QJsonArray& cameras, const QJsonArray& speakers, const QJsonArray& microphones);

// One preview picture: Base64 of a PNG.
QJsonObject imageBase64Str(const QString& base64);

} // namespace report
