#pragma once

// Every word of the messages the controller sends the agent is spelled here once, for the
// parser, the link, the command table, the controllers and the tests alike: the command
// types, the member names of their "data", and the fixed words some members carry. A command
// is one JSON object whose member "type" names it and whose member "data" holds its fields.
// Adding a command means adding its type (and any new field or word) below and its row to
// Application::commands.

#include <QLatin1String>

namespace command {

// Command types. "hello" and "quitKuv" are the link's own: they never reach the table.
namespace type {
inline constexpr QLatin1String hello("hello");
inline constexpr QLatin1String quitKuv("quitKuv");
inline constexpr QLatin1String initAndLogin("initAndLogin");
inline constexpr QLatin1String settingDevice("settingDevice");
inline constexpr QLatin1String videoRotate("videoRotate");
inline constexpr QLatin1String setVolume("setVolume");
inline constexpr QLatin1String testAudio("testAudio");
inline constexpr QLatin1String switchDevices("switchDevices");
inline constexpr QLatin1String closeSetting("closeSetting");
inline constexpr QLatin1String joinMeeting("joinMeeting");
inline constexpr QLatin1String leaveMeeting("leaveMeeting");
inline constexpr QLatin1String mediaController("mediaController");
inline constexpr QLatin1String moveOrResizeWnd("moveOrResizeWnd");
inline constexpr QLatin1String hideSettingVideo("hideSettingVideo");
inline constexpr QLatin1String hideUserVideo("hideUserVideo");
inline constexpr QLatin1String showUsers("showUsers");
inline constexpr QLatin1String shareController("shareController");
inline constexpr QLatin1String setPopUsers("setPopUsers");
inline constexpr QLatin1String addPopUser("addPopUser");
inline constexpr QLatin1String removePopUser("removePopUser");
inline constexpr QLatin1String startRecord("startRecord");
inline constexpr QLatin1String stopRecord("stopRecord");
} // namespace type

// Member names.
namespace field {
inline constexpr QLatin1String type("type");
inline constexpr QLatin1String data("data");
// "initAndLogin"; "wndName" also in "settingDevice" and "joinMeeting"
inline constexpr QLatin1String token("token");
inline constexpr QLatin1String isCustom("isCustom");
inline constexpr QLatin1String wndName("wndName");
// "settingDevice" and its "settingInfo"
inline constexpr QLatin1String settingInfo("settingInfo");
inline constexpr QLatin1String cameraId("cameraId");
inline constexpr QLatin1String speakerName("speakerName");
inline constexpr QLatin1String speakerId("speakerId");
inline constexpr QLatin1String microName("microName");
inline constexpr QLatin1String microId("microId");
// "videoRotate"; "action" also in "testAudio"
inline constexpr QLatin1String action("action");
inline constexpr QLatin1String mirror("mirror");
// "setVolume" and "testAudio"
inline constexpr QLatin1String audioType("audioType");
inline constexpr QLatin1String volume("volume");
// "switchDevices"
inline constexpr QLatin1String deviceType("deviceType");
inline constexpr QLatin1String deviceId("deviceId");
inline constexpr QLatin1String deviceName("deviceName");
// "joinMeeting"; "phone" also in the entries of "showUsers" and "setPopUsers", and in
// "addPopUser" and "removePopUser"
inline constexpr QLatin1String meetingType("meetingType");
inline constexpr QLatin1String meetingId("meetingId");
inline constexpr QLatin1String phone("phone");
inline constexpr QLatin1String meetingNum("meetingNum");
inline constexpr QLatin1String isVideoOff("isVideoOff");
inline constexpr QLatin1String isAudioOff("isAudioOff");
// "leaveMeeting"
inline constexpr QLatin1String leaveType("leaveType");
// "mediaController"
inline constexpr QLatin1String audio("audio");
inline constexpr QLatin1String video("video");
// "shareController"
inline constexpr QLatin1String status("status");
inline constexpr QLatin1String index("index");
// "startRecord"
inline constexpr QLatin1String path("path");
} // namespace field

// The devices of "deviceType" and "audioType", compared exactly.
namespace device {
inline constexpr QLatin1String camera("camera");
inline constexpr QLatin1String speaker("speaker");
inline constexpr QLatin1String microphone("microphone");
} // namespace device

// The steps of a device test, the "action" of "testAudio".
namespace testStep {
inline constexpr QLatin1String playing("playing");
inline constexpr QLatin1String stopPlaying("stopPlaying");
inline constexpr QLatin1String recording("recording");
} // namespace testStep

// The "leaveType" of "leaveMeeting": leave alone, or end the meeting for everybody.
namespace leave {
inline constexpr QLatin1String leaveMeeting("leaveMeeting");
inline constexpr QLatin1String endMeeting("endMeeting");
} // namespace leave

} // namespace command
