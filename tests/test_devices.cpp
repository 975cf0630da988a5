// Device settings, device tests and the preview capture: the settings controller against the
// simulated SDK in this process (the real agent's side is test_agentDevices.cpp).

#include "callbackSink.h"
#include "commands.h"
#include "deviceScenes.h"

#include "controller/devicesList.h"
#include "controller/settingController.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvos/windows.h"
#include "memory/memoryDesktop.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kuvsdk/kuvsdk.h"
#include "simsdk/simControl.h"
#include "traceFile.h"

namespace {

const int waitMs = 10000;

// ---------------------------------------------------------------------------------------------
// The "devicesList" report

class FakeDevice final : public KUVSDK::IDeviceInfo
{
public:
    FakeDevice(const wchar_t* id, const wchar_t* name) : id(id), name(name) {}
    const wchar_t* GetDeviceId() override { return id; }
    const wchar_t* GetDeviceName() override { return name; }
    bool IsSelectedDevice() override { return false; }

private:
    const wchar_t* id;
    const wchar_t* name;
};

TEST(DevicesListReport, SkipsNullElementsAndKeepsPositions)
{
    FakeDevice a(L"cam-a", L"Camera A");
    FakeDevice b(L"cam-b", L"Kamera \u00fc");
    FakeDevice speaker(L"spk", L"Speakers");
    FakeDevice noTexts(nullptr, nullptr);
    struct Case
    {
        const char* name;
        DeviceSequence cameras;
        DeviceSequence speakers;
        DeviceSequence microphones;
        const char* expected;
    };
    const Case cases[] = {
        {"A, null, B",
         {&a, nullptr, &b},
         {&speaker},
         {},
         R"({"type": "devicesList", "speakerVol": 100, "microVol": 200,
             "cameras": [{"index": 0, "deviceName": "Camera A", "deviceId": "cam-a"},
                         {"index": 2, "deviceName": "Kamera ü", "deviceId": "cam-b"}],
             "speakers": [{"index": 0, "deviceName": "Speakers", "deviceId": "spk"}],
             "microphones": []})"},
        {"all empty", {}, {}, {}, R"({"type": "devicesList", "speakerVol": 100, "microVol": 200,
                                      "cameras": [], "speakers": [], "microphones": []})"},
        {"only holes and a device without texts",
         {nullptr},
         {nullptr, nullptr},
         {nullptr, &noTexts},
         R"({"type": "devicesList", "speakerVol": 100, "microVol": 200, "cameras": [], "speakers": [],
             "microphones": [{"index": 1, "deviceName": "", "deviceId": ""}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DevicesList().toJson(c.cameras, c.speakers, c.microphones), objectOf(c.expected));
    }
}

// ---------------------------------------------------------------------------------------------
// The settings controller against the simulated SDK

// One SDK call as the simulated SDK traced it.
struct Call
{
    QString op;
    QJsonObject args;
};

// The OUTER window lives on an in-memory desktop, so placements are recorded; the preview
// itself is a real Qt window.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        outer = desktop.addWindow({"KUV Settings", {100, 50, 1380, 770}, {}});
        other = desktop.addWindow({"Another Classroom", {0, 0, 800, 600}, {}});
        kuvos::setWindows(&desktop);
    }

    void TearDown() override
    {
        controller.reset();
        SDKInterfaceWrap::Instance()->CleanUPSDK();
        kuvsim_set_trace_file(nullptr);
        kuvsim_reset(nullptr);
        kuvos::setWindows(nullptr);
    }

    // A controller over an initialised SDK, set up as after a login unless told otherwise.
    void start(const char* scenario = devicesScenario, bool setUp = true)
    {
        kuvsim_reset(scenario);
        kuvsim_set_trace_file(tracePath().toUtf8().constData());
        KUVSDK::InitParam param;
        param.enableCustomizedUI = true;
        ASSERT_EQ(SDKInterfaceWrap::Instance()->InitSDK(&param), 0);
        sink.message = [this](const QJsonObject& message) { sent.append(message); };
        sink.picture = sink.message;
        controller = std::make_unique<SettingController>(sink);
        if (setUp) {
            ASSERT_EQ(controller->getSettingService(), 0);
            controller->initAudioSettings();
            controller->initVideoSettings();
        }
    }

    QString tracePath() const { return dir.filePath(QStringLiteral("trace.jsonl")); }

    // The calls on the settings' objects traced so far, without the reads of list items and
    // device texts.
    std::vector<Call> calls() const
    {
        std::vector<Call> found;
        for (const QJsonObject& entry : traceLines(tracePath())) {
            const QString object = entry.value(QStringLiteral("object")).toString();
            if (entry.value(QStringLiteral("kind")) != QLatin1String("call") ||
                object == QLatin1String("List") || object == QLatin1String("DeviceInfo") ||
                object == QLatin1String("KUVSDK")) {
                continue;
            }
            found.push_back({object + QLatin1Char('.') + entry.value(QStringLiteral("op")).toString(),
                             entry.value(QStringLiteral("args")).toObject()});
        }
        return found;
    }

    // The names of the calls made since `mark` calls had been traced.
    QStringList opsSince(std::size_t mark) const
    {
        QStringList ops;
        const std::vector<Call> all = calls();
        for (std::size_t i = mark; i < all.size(); ++i) {
            ops.append(all[i].op);
        }
        return ops;
    }

    QList<QJsonObject> errors() const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& message : sent) {
            if (message.value(QStringLiteral("type")) == QLatin1String("errInfo")) {
                found.append(message);
            }
        }
        return found;
    }

    int pictures() const
    {
        return static_cast<int>(std::count_if(sent.begin(), sent.end(), [](const QJsonObject& m) {
            return m.value(QStringLiteral("type")) == QLatin1String("imageBase64Str");
        }));
    }

    QTemporaryDir dir;
    kuvos::MemoryDesktop desktop;
    kuvos::WindowHandle outer = 0;
    kuvos::WindowHandle other = 0;
    CallbackSink sink;
    std::unique_ptr<SettingController> controller;
    QList<QJsonObject> sent;
};

TEST_F(SettingsTest, SetUpCallsTheSwitchesAndRegistersInOrder)
{
    start();
    EXPECT_EQ(opsSince(0), (QStringList{
                               QStringLiteral("SettingService.GetAudioSettings"),
                               QStringLiteral("AudioSettingContext.EnableAutoJoinAudio"),
                               QStringLiteral("AudioSettingContext.EnableMuteMicOnJoin"),
                               QStringLiteral("AudioSettingContext.SetEvent"),
                               QStringLiteral("AudioSettingContext.GetTestAudioDeviceHelper"),
                               QStringLiteral("TestAudioDeviceHelper.SetEvent"),
                               QStringLiteral("SettingService.GetVideoSettings"),
                               QStringLiteral("VideoSettingContext.SetEvent"),
                               QStringLiteral("VideoSettingContext.EnableMirror"),
                               QStringLiteral("VideoSettingContext.EnableAutoStartVideo"),
                               QStringLiteral("VideoSettingContext.EnableHideNoVideoUsers"),
                               QStringLiteral("VideoSettingContext.GetTestVideoDeviceHelper"),
                               QStringLiteral("TestVideoDeviceHelper.SetEvent"),
                           }));
    const std::vector<Call> all = calls();
    EXPECT_EQ(all[1].args.value(QStringLiteral("enabled")), true);
    EXPECT_EQ(all[2].args.value(QStringLiteral("enabled")), false);
    EXPECT_EQ(all[8].args.value(QStringLiteral("enabled")), false);
    EXPECT_EQ(all[9].args.value(QStringLiteral("enabled")), true);
    EXPECT_EQ(all[10].args.value(QStringLiteral("enabled")), false);
    EXPECT_TRUE(sent.isEmpty());
}

// Every failure to obtain an SDK object or to register a listener, by failure injection.
struct ErrorCase
{
    const char* name;
    const char* failures;
    std::function<void(SettingController&)> act;
    QList<QJsonObject> expected;
    // An operation that must not have been called after the failure.
    const char* notCalled;
};

void setUpAll(SettingController& c)
{
    if (c.getSettingService() == 0) {
        c.initAudioSettings();
        c.initVideoSettings();
    }
}

class SettingErrorTest : public SettingsTest, public ::testing::WithParamInterface<ErrorCase>
{
};

TEST_P(SettingErrorTest, ReportsTheCodeAndTextsOfTheTable)
{
    const ErrorCase& c = GetParam();
    QJsonObject scenario = objectOf(devicesScenario);
    scenario.insert(QStringLiteral("fail"), objectOf(c.failures));
    start(QJsonDocument(scenario).toJson().constData(), false);
    c.act(*controller);
    EXPECT_EQ(errors(), c.expected);
    if (c.notCalled) {
        EXPECT_EQ(kuvsim_call_count(c.notCalled), 0) << c.notCalled;
    }
}

const auto actions = [](std::function<void(SettingController&)> then) {
    return [then](SettingController& c) {
        setUpAll(c);
        then(c);
    };
};

INSTANTIATE_TEST_SUITE_P(
    Table, SettingErrorTest,
    ::testing::Values(
        ErrorCase{"settingServiceMissing",
                  R"({"KUV_CreateSettingService": 1})",
                  [](SettingController& c) { EXPECT_EQ(c.getSettingService(), -1); },
                  {errInfo(-1, "获取设备检测服务失败", "GetSettingService")},
                  "SettingService.GetAudioSettings"},
        ErrorCase{"audioSettingsMissing",
                  R"({"SettingService.GetAudioSettings": "null"})",
                  setUpAll,
                  {errInfo(7, "获取音频设置失败", "GetAudioSettings")},
                  "AudioSettingContext.SetEvent"},
        ErrorCase{"audioListenerRefused",
                  R"({"AudioSettingContext.SetEvent": 5})",
                  setUpAll,
                  {errInfo(5, "设置音频设备回调失败", "SetAudioDeviceEvent")},
                  nullptr},
        ErrorCase{"audioHelperMissing",
                  R"({"AudioSettingContext.GetTestAudioDeviceHelper": "null"})",
                  setUpAll,
                  {errInfo(7, "获取AudioDeviceHelper失败", "GetTestAudioDeviceHelper")},
                  "TestAudioDeviceHelper.SetEvent"},
        ErrorCase{"audioHelperListenerRefused",
                  R"({"TestAudioDeviceHelper.SetEvent": 4})",
                  setUpAll,
                  {errInfo(4, "设置音频设备帮助回调失败", "TestAudioDeviceHelper->SetEvent")},
                  nullptr},
        ErrorCase{"videoSettingsMissing",
                  R"({"SettingService.GetVideoSettings": "null"})",
                  setUpAll,
                  {errInfo(7, "获取视频设置失败", "GetVideoSettings")},
                  "VideoSettingContext.SetEvent"},
        ErrorCase{"videoListenerRefused",
                  R"({"VideoSettingContext.SetEvent": 6})",
                  setUpAll,
                  {errInfo(6, "设置视频回调失败", "SetVideoDeviceEvent")},
                  nullptr},
        ErrorCase{"videoHelperMissing",
                  R"({"VideoSettingContext.GetTestVideoDeviceHelper": "null"})",
                  setUpAll,
                  {errInfo(7, "获取视频帮助失败", "GetTestVideoDeviceHelper")},
                  "TestVideoDeviceHelper.SetEvent"},
        ErrorCase{"videoHelperListenerRefused",
                  R"({"TestVideoDeviceHelper.SetEvent": 3})",
                  setUpAll,
                  {errInfo(3, "设置视频帮助回调失败", "TestVideoDeviceHelper->SetEvent")},
                  nullptr},
        ErrorCase{"previewWindowRefused",
                  R"({"TestVideoDeviceHelper.SetVideoPreviewParentWnd": 3})",
                  actions([](SettingController& c) {
                      c.setWndName(QStringLiteral("KUV Settings"));
                      c.showPreview();
                  }),
                  {errInfo(3, "设置视频显示窗口失败", "SetVideoPreviewParentWnd")},
                  nullptr},
        ErrorCase{"previewWithoutHelper",
                  R"({"VideoSettingContext.GetTestVideoDeviceHelper": "null"})",
                  actions([](SettingController& c) { c.showPreview(); }),
                  {errInfo(7, "获取视频帮助失败", "GetTestVideoDeviceHelper"),
                   errInfo(7, "设置视频显示窗口失败", "SetVideoPreviewParentWnd")},
                  nullptr},
        ErrorCase{"cameraNotSelected",
                  R"({"VideoSettingContext.SelectCamera": 9})",
                  actions([](SettingController& c) { c.startPreview(QStringLiteral("cam-a")); }),
                  {errInfo(9, "摄像头显示失败", "TestVideoStartPreview")},
                  "TestVideoDeviceHelper.StartPreview"},
        ErrorCase{"previewNotStarted",
                  R"({"TestVideoDeviceHelper.StartPreview": 10})",
                  actions([](SettingController& c) { c.startPreview(QStringLiteral("cam-a")); }),
                  {errInfo(10, "摄像头显示失败", "TestVideoStartPreview")},
                  nullptr},
        ErrorCase{"previewWithoutVideoHelper",
                  R"({"VideoSettingContext.GetTestVideoDeviceHelper": "null"})",
                  actions([](SettingController& c) { c.startPreview(QStringLiteral("cam-a")); }),
                  {errInfo(7, "获取视频帮助失败", "GetTestVideoDeviceHelper"),
                   errInfo(7, "摄像头显示失败", "TestVideoStartPreview")},
                  "VideoSettingContext.SelectCamera"},
        ErrorCase{"speakerTestNotStarted",
                  R"({"TestAudioDeviceHelper.StartSpeakerTest": 10})",
                  actions([](SettingController& c) {
                      c.testAudio(command::device::speaker, command::testStep::playing);
                  }),
                  {errInfo(10, "扬声器播放失败", "TestSpeakerStartPlaying")},
                  nullptr},
        ErrorCase{"speakerTestWithoutHelper",
                  R"({"AudioSettingContext.GetTestAudioDeviceHelper": "null"})",
                  actions([](SettingController& c) {
                      c.testAudio(command::device::speaker, command::testStep::playing);
                  }),
                  {errInfo(7, "获取AudioDeviceHelper失败", "GetTestAudioDeviceHelper"),
                   errInfo(7, "扬声器播放失败", "TestSpeakerStartPlaying")},
                  nullptr},
        ErrorCase{"micRecordingNotStarted",
                  R"({"TestAudioDeviceHelper.StartMicRecording": 9})",
                  actions([](SettingController& c) {
                      c.testAudio(command::device::microphone, command::testStep::recording);
                  }),
                  {errInfo(9, "麦克风录制失败", "TestMicStartRecording")},
                  nullptr},
        ErrorCase{"micRecordingNotPlayed",
                  R"({"TestAudioDeviceHelper.PlayMicRecording": 2})",
                  actions([](SettingController& c) {
                      c.testAudio(command::device::microphone, command::testStep::recording);
                      c.testAudio(command::device::microphone, command::testStep::playing);
                  }),
                  {errInfo(2, "麦克风播放录制失败", "TestMicPlayRecording")},
                  nullptr}),
    [](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, WithoutTheSettingServiceEveryOperationDoesNothingOrReportsMissing)
{
    start(R"({"fail": {"KUV_CreateSettingService": 1}})", false);
    EXPECT_EQ(controller->getSettingService(), -1);
    sent.clear();
    EXPECT_TRUE(controller->cameraList().empty());
    EXPECT_TRUE(controller->speakerList().empty());
    EXPECT_TRUE(controller->microphoneList().empty());
    controller->switchDevice({command::device::speaker, QStringLiteral("spk-a"), QStringLiteral("A")});
    controller->switchDevice({command::device::camera, QStringLiteral("cam-a"), QString()});
    controller->setVolume(command::device::speaker, 50);
    controller->rotateVideo(1, true);
    controller->closeSetting();
    controller->placePreview();
    controller->stopPreview();
    EXPECT_TRUE(sent.isEmpty());
    controller->testAudio(command::device::microphone, command::testStep::recording);
    EXPECT_EQ(errors(), (QList<QJsonObject>{errInfo(7, "麦克风录制失败", "TestMicStartRecording")}));
}

struct SwitchCase
{
    const char* name;
    DeviceSwitchInfo info;
    QStringList ops;
};

class SwitchDeviceTest : public SettingsTest, public ::testing::WithParamInterface<SwitchCase>
{
};

TEST_P(SwitchDeviceTest, CallsTheSdkForTheNamedKindOnly)
{
    start();
    const std::size_t mark = calls().size();
    controller->switchDevice(GetParam().info);
    EXPECT_EQ(opsSince(mark), GetParam().ops);
    for (const Call& call : calls()) {
        if (call.op.startsWith(QLatin1String("AudioSettingContext.Select"))) {
            EXPECT_EQ(call.args.value(QStringLiteral("deviceId")).toString(), GetParam().info.deviceId);
            EXPECT_EQ(call.args.value(QStringLiteral("deviceName")).toString(), GetParam().info.deviceName);
        }
    }
    EXPECT_TRUE(errors().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwitchDeviceTest,
    ::testing::Values(
        SwitchCase{"camera",
                   {command::device::camera, QStringLiteral("cam-b"), QStringLiteral("Camera B")},
                   {QStringLiteral("TestVideoDeviceHelper.StopPreview"),
                    QStringLiteral("VideoSettingContext.SelectCamera"),
                    QStringLiteral("TestVideoDeviceHelper.StartPreview")}},
        SwitchCase{"speaker",
                   {command::device::speaker, QStringLiteral("spk-b"), QStringLiteral("Speaker B")},
                   {QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                    QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
                    QStringLiteral("AudioSettingContext.SelectSpeaker")}},
        SwitchCase{"microphone",
                   {command::device::microphone, QStringLiteral("mic-b"), QStringLiteral("Mic B")},
                   {QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                    QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
                    QStringLiteral("AudioSettingContext.SelectMic")}},
        SwitchCase{
            "otherLetterCase", {QStringLiteral("Speaker"), QStringLiteral("spk-b"), QStringLiteral("B")}, {}},
        SwitchCase{
            "unknownKind", {QStringLiteral("headset"), QStringLiteral("spk-b"), QStringLiteral("B")}, {}},
        SwitchCase{"emptyKind", {QString(), QStringLiteral("spk-b"), QStringLiteral("B")}, {}}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, VolumesReachTheSdkAsFloatsOfTheSameValue)
{
    start();
    struct Case
    {
        const char* audioType;
        int volume;
        const char* op;
    };
    const Case cases[] = {
        {"speaker", 55, "AudioSettingContext.SetSpeakerVolume"},
        {"microphone", 200, "AudioSettingContext.SetMicVolume"},
        {"Speaker", 10, nullptr},
        {"camera", 10, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.audioType);
        const std::size_t mark = calls().size();
        controller->setVolume(QString::fromLatin1(c.audioType), c.volume);
        const std::vector<Call> all = calls();
        if (!c.op) {
            EXPECT_EQ(all.size(), mark);
            continue;
        }
        ASSERT_EQ(all.size(), mark + 1);
        EXPECT_EQ(all[mark].op, QLatin1String(c.op));
        EXPECT_EQ(all[mark].args.value(QStringLiteral("volume")), QJsonValue(static_cast<double>(c.volume)));
    }
}

TEST_F(SettingsTest, RotationTakesStepsZeroToThreeAndMirrorsFirst)
{
    start();
    struct Case
    {
        unsigned int action;
        bool mirror;
        bool called;
    };
    const Case cases[] = {{3, true, true}, {0, false, true}, {4, true, false}, {0xffffffffu, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::size_t mark = calls().size();
        controller->rotateVideo(c.action, c.mirror);
        const std::vector<Call> all = calls();
        if (!c.called) {
            EXPECT_EQ(all.size(), mark);
            continue;
        }
        ASSERT_EQ(opsSince(mark), (QStringList{QStringLiteral("VideoSettingContext.EnableMirror"),
                                               QStringLiteral("TestVideoDeviceHelper.RotateCamera")}));
        EXPECT_EQ(all[mark].args.value(QStringLiteral("enabled")), c.mirror);
        EXPECT_EQ(all[mark + 1].args.value(QStringLiteral("step")), static_cast<int>(c.action));
    }
}

TEST_F(SettingsTest, AudioTestsFollowTheTableWithTheIdsLastSelected)
{
    start();
    struct Case
    {
        const char* audioType;
        const char* action;
        QStringList ops;
        const char* deviceId;
    };
    const Case beforeSelection{"speaker",
                               "playing",
                               {QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                                QStringLiteral("TestAudioDeviceHelper.StartSpeakerTest")},
                               ""};
    const Case cases[] = {
        {"speaker", "stopPlaying", {QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest")}, nullptr},
        {"speaker",
         "playing",
         {QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
          QStringLiteral("TestAudioDeviceHelper.StartSpeakerTest")},
         "spk-b"},
        // A running speaker test is ended before the recording starts.
        {"microphone",
         "recording",
         {QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
          QStringLiteral("TestAudioDeviceHelper.StartMicRecording")},
         "mic-b"},
        {"microphone", "playing", {QStringLiteral("TestAudioDeviceHelper.PlayMicRecording")}, nullptr},
        {"microphone", "stopPlaying", {QStringLiteral("TestAudioDeviceHelper.StopMicTest")}, nullptr},
        {"microphone", "stop", {}, nullptr},
        {"Microphone", "recording", {}, nullptr},
        {"camera", "playing", {}, nullptr},
    };
    const auto check = [this](const Case& c) {
        SCOPED_TRACE(std::string(c.audioType) + " " + c.action);
        const std::size_t mark = calls().size();
        controller->testAudio(QString::fromLatin1(c.audioType), QString::fromLatin1(c.action));
        EXPECT_EQ(opsSince(mark), c.ops);
        if (c.deviceId) {
            EXPECT_EQ(calls().back().args.value(QStringLiteral("deviceId")).toString(),
                      QLatin1String(c.deviceId));
        }
    };
    check(beforeSelection);
    controller->switchDevice(
        {command::device::speaker, QStringLiteral("spk-b"), QStringLiteral("Speaker B")});
    controller->switchDevice({command::device::microphone, QStringLiteral("mic-b"), QStringLiteral("Mic B")});
    for (const Case& c : cases) {
        check(c);
    }
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(SettingsTest, CloseSettingStopsTheAudioTestsAndKeepsTheSelection)
{
    start();
    controller->switchDevice(
        {command::device::speaker, QStringLiteral("spk-b"), QStringLiteral("Speaker B")});
    controller->testAudio(command::device::speaker, command::testStep::playing);
    const std::size_t mark = calls().size();
    controller->closeSetting();
    EXPECT_EQ(opsSince(mark), (QStringList{QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                                           QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest")}));
    controller->testAudio(command::device::speaker, command::testStep::playing);
    EXPECT_EQ(calls().back().args.value(QStringLiteral("deviceId")).toString(), QStringLiteral("spk-b"));
}

// The SDK answers a speaker test with an event a moment later. A controller destroyed before
// that must not be called: it hands its listeners back as it goes.
TEST_F(SettingsTest, NoEventReachesADestroyedController)
{
    const auto deliveredStatusEvents = [this](bool delivered) {
        int count = 0;
        for (const QJsonObject& entry : traceLines(tracePath())) {
            if (entry.value(QStringLiteral("op")) == QLatin1String("onAudioTestStatus") &&
                entry.value(QStringLiteral("delivered")) == delivered) {
                ++count;
            }
        }
        return count;
    };
    start();
    controller->testAudio(command::device::speaker, command::testStep::playing);
    ASSERT_TRUE(QTest::qWaitFor([] { return kuvsim_pending_events() == 0; }, waitMs));
    EXPECT_EQ(deliveredStatusEvents(true), 1) << "a live controller gets the event";

    controller->testAudio(command::device::speaker, command::testStep::stopPlaying);
    ASSERT_GT(kuvsim_pending_events(), 0);
    controller.reset();
    ASSERT_TRUE(QTest::qWaitFor([] { return kuvsim_pending_events() == 0; }, waitMs));
    EXPECT_EQ(deliveredStatusEvents(true), 1);
    EXPECT_EQ(deliveredStatusEvents(false), 1) << "the event due after the destruction reached nobody";
    EXPECT_EQ(kuvsim_call_count("AudioSettingContext.SetEvent"), 2);
    EXPECT_EQ(kuvsim_call_count("TestAudioDeviceHelper.SetEvent"), 2);
    EXPECT_EQ(kuvsim_call_count("VideoSettingContext.SetEvent"), 2);
    EXPECT_EQ(kuvsim_call_count("TestVideoDeviceHelper.SetEvent"), 2);
}

// ---------------------------------------------------------------------------------------------
// The preview window, placed over the outer window of the in-memory desktop

std::vector<kuvos::WindowCall> placementsOf(const std::vector<kuvos::WindowCall>& calls,
                                            kuvos::WindowHandle outer)
{
    std::vector<kuvos::WindowCall> found;
    for (const kuvos::WindowCall& call : calls) {
        if ((call.kind == kuvos::WindowCall::placeAtBottom || call.kind == kuvos::WindowCall::moveWindow) &&
            call.window != outer) {
            found.push_back(call);
        }
    }
    return found;
}

TEST_F(SettingsTest, ThePreviewIsCreatedOnceInTheCornerAndHandedToTheSdkOnce)
{
    start();
    controller->setWndName(QStringLiteral("KUV Settings"));
    controller->showPreview();
    std::vector<kuvos::WindowCall> placements = placementsOf(desktop.calls(), outer);
    ASSERT_EQ(placements.size(), 1u);
    // Outer window right edge 1380, top 50.
    EXPECT_EQ(placements[0].kind, kuvos::WindowCall::placeAtBottom);
    EXPECT_EQ(placements[0].x, 1380 - 214);
    EXPECT_EQ(placements[0].y, 50 + 120);
    EXPECT_EQ(placements[0].width, 214);
    EXPECT_EQ(placements[0].height, 120);
    EXPECT_EQ(kuvsim_call_count("TestVideoDeviceHelper.SetVideoPreviewParentWnd"), 1);
    const QWidget* preview = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QLatin1String("settingVideo")) {
            preview = widget;
        }
    }
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isVisible());

    // Closed and shown again, with another outer window named: the same window, not handed
    // over again, still following the first outer window.
    controller->closeSetting();
    EXPECT_TRUE(preview->isHidden());
    controller->setWndName(QStringLiteral("Another Classroom"));
    desktop.clearCalls();
    controller->showPreview();
    EXPECT_TRUE(preview->isVisible());
    EXPECT_TRUE(placementsOf(desktop.calls(), outer).empty());
    EXPECT_EQ(kuvsim_call_count("TestVideoDeviceHelper.SetVideoPreviewParentWnd"), 1);
    controller->placePreview();
    placements = placementsOf(desktop.calls(), outer);
    ASSERT_EQ(placements.size(), 1u);
    EXPECT_EQ(placements[0].kind, kuvos::WindowCall::moveWindow);
    EXPECT_EQ(placements[0].x, 1380 - 214) << "placed over the outer window it was created for";
    EXPECT_EQ(placements[0].y, 50 + 120);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(SettingsTest, PlacingTheHiddenPreviewNeitherShowsNorMovesIt)
{
    start();
    controller->setWndName(QStringLiteral("KUV Settings"));
    controller->placePreview();
    EXPECT_TRUE(placementsOf(desktop.calls(), outer).empty()) << "no preview yet";
    controller->showPreview();
    controller->closeSetting();
    desktop.clearCalls();
    controller->placePreview();
    EXPECT_TRUE(placementsOf(desktop.calls(), outer).empty());
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == QLatin1String("settingVideo")) {
            EXPECT_TRUE(widget->isHidden());
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Capture on a real display

class CaptureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasX11Display()) {
            GTEST_SKIP() << "needs an X display";
        }
        kuvsim_reset(devicesScenario);
        KUVSDK::InitParam param;
        ASSERT_EQ(SDKInterfaceWrap::Instance()->InitSDK(&param), 0);
        outer = std::make_unique<ControllerWindow>(QStringLiteral("KUV Capture"));
        outer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(outer.get()));
        sink.picture = [this](const QJsonObject& message) {
            if (message.value(QStringLiteral("type")) == QLatin1String("imageBase64Str")) {
                images.push_back(message.value(QStringLiteral("data")).toString());
            }
        };
        controller = std::make_unique<SettingController>(sink);
        ASSERT_EQ(controller->getSettingService(), 0);
        controller->initAudioSettings();
        controller->initVideoSettings();
        controller->setWndName(QStringLiteral("KUV Capture"));
    }

    void TearDown() override
    {
        controller.reset();
        outer.reset();
        SDKInterfaceWrap::Instance()->CleanUPSDK();
        kuvsim_reset(nullptr);
    }

    bool waitPictures(int count, int ms = waitMs)
    {
        const int target = static_cast<int>(images.size()) + count;
        return QTest::qWaitFor([&] { return static_cast<int>(images.size()) >= target; }, ms);
    }

    std::unique_ptr<ControllerWindow> outer;
    CallbackSink sink;
    std::unique_ptr<SettingController> controller;
    std::vector<QString> images;
};

TEST_F(CaptureTest, StreamsThePreviewPixelsAndPausesAfterCloseSetting)
{
    controller->showPreview();
    controller->startPreview(QStringLiteral("cam-a"));
    ASSERT_TRUE(waitPictures(12));
    std::vector<QImage> decoded;
    // The first pictures may show the window before it got its place.
    for (std::size_t i = images.size() - 8; i < images.size(); ++i) {
        const Picture picture = decode(images[i]);
        ASSERT_TRUE(picture.valid) << i;
        EXPECT_EQ(picture.image.size(), QSize(214, 120));
        decoded.push_back(picture.image);
    }
    EXPECT_GE(changesBetween(decoded), 6) << "the camera's picture moves";

    controller->closeSetting();
    const std::size_t atClose = images.size();
    QTest::qWait(1500);
    EXPECT_EQ(images.size(), atClose) << "no pictures while the settings are closed";

    controller->showPreview();
    QElapsedTimer resumed;
    resumed.start();
    controller->startPreview(QStringLiteral("cam-b"));
    ASSERT_TRUE(waitPictures(1));
    EXPECT_LT(resumed.elapsed(), 1500) << "the capture wakes every 500 ms";
}

TEST_F(CaptureTest, AFailedPreviewStartNeitherStartsNorResumesTheCapture)
{
    controller->showPreview();
    controller->startPreview(QStringLiteral("no-such-camera"));
    QTest::qWait(800);
    EXPECT_TRUE(images.empty());
    controller->startPreview(QStringLiteral("cam-a"));
    ASSERT_TRUE(waitPictures(1));
    controller->closeSetting();
    controller->showPreview();
    const std::size_t atClose = images.size();
    controller->startPreview(QStringLiteral("no-such-camera"));
    QTest::qWait(1200);
    EXPECT_EQ(images.size(), atClose);
}

TEST_F(CaptureTest, ACameraSwitchWhileTheSettingsAreClosedSendsNoPictures)
{
    controller->showPreview();
    controller->startPreview(QStringLiteral("cam-a"));
    ASSERT_TRUE(waitPictures(1));
    controller->closeSetting();
    const std::size_t atClose = images.size();
    controller->switchDevice({command::device::camera, QStringLiteral("cam-b"), QStringLiteral("Camera B")});
    QTest::qWait(1200);
    EXPECT_EQ(images.size(), atClose) << "the hidden preview is not streamed";
    controller->showPreview();
    EXPECT_TRUE(waitPictures(1));
}

TEST_F(CaptureTest, DestroyingTheControllerEndsTheRunningCapture)
{
    controller->showPreview();
    controller->startPreview(QStringLiteral("cam-a"));
    ASSERT_TRUE(waitPictures(2));
    QElapsedTimer timer;
    timer.start();
    controller.reset();
    EXPECT_LT(timer.elapsed(), 3000);
    const std::size_t after = images.size();
    QTest::qWait(300);
    EXPECT_EQ(images.size(), after);
}

} // namespace
