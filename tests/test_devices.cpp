// Device settings, device tests and the preview capture: the settings controller against the
// simulated SDK in this process, then the real agent driven from the controller's side.

#include "agentHarness.h"
#include "callbackSink.h"
#include "commands.h"

#include "controller/devicesList.h"
#include "common/windowHelpers.h"
#include "controller/settingController.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvos/windows.h"
#include "memory/memoryDesktop.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegion>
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

QJsonObject objectOf(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QJsonObject errInfo(int code, const char* errMsg, const char* errFunction)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("errInfo")},
                       {QStringLiteral("errCode"), code},
                       {QStringLiteral("errMsg"), QString::fromUtf8(errMsg)},
                       {QStringLiteral("errFunction"), QString::fromUtf8(errFunction)}};
}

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

TEST(DevicesListReport, skipsNullElementsAndKeepsPositions)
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

const char* const devicesScenario = R"({"devices": {
    "cameras": [{"id": "cam-a", "name": "Camera A"}, {"id": "cam-b", "name": "Camera B"}],
    "microphones": [{"id": "mic-a", "name": "Mic A"}, {"id": "mic-b", "name": "Mic B"}],
    "speakers": [{"id": "spk-a", "name": "Speaker A"}, {"id": "spk-b", "name": "Speaker B"}]}})";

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

TEST_F(SettingsTest, setUpCallsTheSwitchesAndRegistersInOrder)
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

TEST_P(SettingErrorTest, reportsTheCodeAndTextsOfTheTable)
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

TEST_F(SettingsTest, withoutTheSettingServiceEveryOperationDoesNothingOrReportsMissing)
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

TEST_P(SwitchDeviceTest, callsTheSdkForTheNamedKindOnly)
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

TEST_F(SettingsTest, volumesReachTheSdkAsFloatsOfTheSameValue)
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

TEST_F(SettingsTest, rotationTakesStepsZeroToThreeAndMirrorsFirst)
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

TEST_F(SettingsTest, audioTestsFollowTheTableWithTheIdsLastSelected)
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

TEST_F(SettingsTest, closeSettingStopsTheAudioTestsAndKeepsTheSelection)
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
TEST_F(SettingsTest, noEventReachesADestroyedController)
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

TEST_F(SettingsTest, thePreviewIsCreatedOnceInTheCornerAndHandedToTheSdkOnce)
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

TEST_F(SettingsTest, placingTheHiddenPreviewNeitherShowsNorMovesIt)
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

bool hasX11Display()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

struct Picture
{
    QImage image;
    bool valid = false;
};

// A complete PNG in standard Base64 without prefix or line breaks.
Picture decode(const QString& base64)
{
    Picture picture;
    const QByteArray text = base64.toLatin1();
    const QByteArray bytes = QByteArray::fromBase64(text, QByteArray::AbortOnBase64DecodingErrors);
    if (bytes.isEmpty() || bytes.toBase64() != text || !bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        return picture;
    }
    picture.valid = picture.image.loadFromData(bytes, "PNG");
    return picture;
}

// The controller's window: borderless, with the corner where the preview lies cut out of it,
// as a page leaves room for the preview that lies beneath it.
class ControllerWindow final : public QWidget
{
public:
    explicit ControllerWindow(const QString& title)
    {
        const int width = 640;
        const int height = 360;
        setWindowTitle(title);
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(300, 200, width, height);
        setMask(QRegion(0, 0, width, height) - QRegion(width - 214, 120, 214, 120));
        setStyleSheet(QStringLiteral("background: white"));
    }
};

// How many successive pairs of pictures differ in their pixels.
int changesBetween(const std::vector<QImage>& images)
{
    int changes = 0;
    for (std::size_t i = 1; i < images.size(); ++i) {
        changes += images[i] != images[i - 1] ? 1 : 0;
    }
    return changes;
}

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

TEST_F(CaptureTest, streamsThePreviewPixelsAndPausesAfterCloseSetting)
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

TEST_F(CaptureTest, aFailedPreviewStartNeitherStartsNorResumesTheCapture)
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

TEST_F(CaptureTest, aCameraSwitchWhileTheSettingsAreClosedSendsNoPictures)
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

TEST_F(CaptureTest, destroyingTheControllerEndsTheRunningCapture)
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

// ---------------------------------------------------------------------------------------------
// The real agent, from the controller's side

const char* const agentDevicesScenario = R"({"devices": {
    "cameras": [{"id": "cam-a", "name": "Camera A"}, null, {"id": "cam-c", "name": "Camera C"}],
    "microphones": [null, {"id": "mic-b", "name": "Mic B"}],
    "speakers": [{"id": "spk-a", "name": "Speaker A"}, {"id": "spk-b", "name": "Speaker B"}]}})";

class AgentDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(controller.listening()) << "port 3008 is taken"; }

    // Logs in; an empty window title keeps the window watch out of the way.
    void logIn(bool isCustom, const char* scenario = agentDevicesScenario, const QString& wndName = QString())
    {
        agent.setScenario(QString::fromUtf8(scenario));
        agent.start();
        ASSERT_TRUE(QTest::qWaitFor([this] { return controller.connected(); }, 15000));
        controller.send(
            commandMessage(command::type::initAndLogin, {{command::field::token, QStringLiteral("token-1")},
                                                         {command::field::isCustom, isCustom},
                                                         {command::field::wndName, wndName}}));
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return controller.statusSequence().contains(QStringLiteral("loginResult 2")); },
            waitMs));
    }

    // Everything sent before this was handled once the report of "stopRecord" is back.
    void handledSoFar()
    {
        const int before = controller.statusReports().size();
        controller.send(commandMessage(command::type::stopRecord));
        ASSERT_TRUE(QTest::qWaitFor([&] { return controller.statusReports().size() > before; }, waitMs));
    }

    QList<QJsonObject> messagesOf(const char* type) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject& message : controller.received()) {
            if (message.value(QStringLiteral("type")) == QLatin1String(type)) {
                found.append(message);
            }
        }
        return found;
    }

    // The settings calls in the agent's trace, as "Object.Op", from the given one on.
    QStringList settingsOps(const QString& from = QString()) const
    {
        QStringList ops;
        bool on = from.isEmpty();
        for (const QJsonObject& line : agent.trace()) {
            const QString object = line.value(QStringLiteral("object")).toString();
            if (line.value(QStringLiteral("kind")) != QLatin1String("call") ||
                !(object.contains(QLatin1String("Setting")) || object.contains(QLatin1String("Test")))) {
                continue;
            }
            const QString op = object + QLatin1Char('.') + line.value(QStringLiteral("op")).toString();
            on = on || op == from;
            if (on) {
                ops.append(op);
            }
        }
        return ops;
    }

    FakeController controller;
    AgentProcess agent;
};

TEST_F(AgentDevicesTest, aCustomLoginPreparesTheSettings)
{
    logIn(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return controller.statusSequence().contains(QStringLiteral("initSettingSdk 0")); }, waitMs));
    const QStringList sequence = controller.statusSequence();
    EXPECT_EQ(sequence.indexOf(QStringLiteral("initSettingSdk 0")),
              sequence.indexOf(QStringLiteral("loginResult 2")) + 1);
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
    handledSoFar();
    EXPECT_TRUE(settingsOps().contains(QStringLiteral("TestVideoDeviceHelper.SetEvent")));
    EXPECT_TRUE(agent.running());
}

TEST_F(AgentDevicesTest, aMissingSettingServiceIsReportedAndEndsTheAgent)
{
    logIn(true, R"({"fail": {"KUV_CreateSettingService": 1}})");
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return controller.statusSequence().contains(QStringLiteral("initSettingSdk -1")); },
        waitMs));
    EXPECT_EQ(messagesOf("errInfo"),
              (QList<QJsonObject>{errInfo(-1, "获取设备检测服务失败", "GetSettingService")}));
    EXPECT_TRUE(agent.waitForExit(waitMs));
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(settingsOps().isEmpty()) << "no context was asked for";
}

TEST_F(AgentDevicesTest, withoutCustomModeDeviceCommandsDoNothing)
{
    logIn(false);
    controller.send(commandMessage(command::type::settingDevice, {{command::field::wndName, QString()}}));
    controller.send(
        commandMessage(command::type::switchDevices, {{command::field::deviceType, command::device::speaker},
                                                      {command::field::deviceId, QStringLiteral("spk-b")}}));
    controller.send(
        commandMessage(command::type::testAudio, {{command::field::audioType, command::device::speaker},
                                                  {command::field::action, command::testStep::playing}}));
    controller.send(commandMessage(command::type::videoRotate, {{command::field::action, 1}}));
    controller.send(commandMessage(command::type::closeSetting));
    controller.send(commandMessage(command::type::hideSettingVideo));
    handledSoFar();
    EXPECT_FALSE(
        controller.statusSequence().join(QLatin1Char(' ')).contains(QLatin1String("initSettingSdk")));
    EXPECT_TRUE(messagesOf("devicesList").isEmpty());
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
    EXPECT_TRUE(settingsOps().isEmpty());
}

struct SettingDeviceCase
{
    const char* name;
    const char* settingInfo;
    // The calls from the camera's selection on.
    QStringList ops;
};

class SettingDeviceTest : public AgentDevicesTest, public ::testing::WithParamInterface<SettingDeviceCase>
{
};

TEST_P(SettingDeviceTest, choosesTheDevicesAndReportsTheLists)
{
    logIn(true);
    QJsonObject data{{command::field::wndName, QString()}};
    if (GetParam().settingInfo) {
        data.insert(QStringLiteral("settingInfo"), QJsonDocument::fromJson(GetParam().settingInfo).object());
    }
    controller.send(commandMessage(command::type::settingDevice, data));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messagesOf("devicesList").isEmpty(); }, waitMs));
    EXPECT_EQ(messagesOf("devicesList").first(),
              objectOf(R"({"type": "devicesList", "speakerVol": 100, "microVol": 200,
        "cameras": [{"index": 0, "deviceName": "Camera A", "deviceId": "cam-a"},
                    {"index": 2, "deviceName": "Camera C", "deviceId": "cam-c"}],
        "speakers": [{"index": 0, "deviceName": "Speaker A", "deviceId": "spk-a"},
                     {"index": 1, "deviceName": "Speaker B", "deviceId": "spk-b"}],
        "microphones": [{"index": 1, "deviceName": "Mic B", "deviceId": "mic-b"}]})"));
    handledSoFar();
    const QStringList ops = settingsOps(QStringLiteral("VideoSettingContext.SelectCamera"));
    EXPECT_EQ(ops, GetParam().ops);
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
}

// The calls from the camera's selection on where no "settingInfo" names the devices.
const QStringList defaultChoices = {QStringLiteral("VideoSettingContext.SelectCamera"),
                                    QStringLiteral("TestVideoDeviceHelper.StartPreview"),
                                    QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                                    QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
                                    QStringLiteral("AudioSettingContext.SelectSpeaker"),
                                    QStringLiteral("AudioSettingContext.SetSpeakerVolume"),
                                    QStringLiteral("AudioSettingContext.SetMicVolume")};

INSTANTIATE_TEST_SUITE_P(
    Table, SettingDeviceTest,
    ::testing::Values(
        // The first microphone is a hole: none is chosen by default.
        SettingDeviceCase{"defaults", nullptr, defaultChoices},
        SettingDeviceCase{"emptySettingInfo", "{}", defaultChoices},
        // The speaker before the microphone, and no volume.
        SettingDeviceCase{"settingInfo",
                          R"({"cameraId": "cam-c", "speakerId": "spk-b", "speakerName": "Speaker B",
                              "microId": "mic-b", "microName": "Mic B"})",
                          {QStringLiteral("VideoSettingContext.SelectCamera"),
                           QStringLiteral("TestVideoDeviceHelper.StartPreview"),
                           QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                           QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
                           QStringLiteral("AudioSettingContext.SelectSpeaker"),
                           QStringLiteral("TestAudioDeviceHelper.StopMicTest"),
                           QStringLiteral("TestAudioDeviceHelper.StopSpeakerTest"),
                           QStringLiteral("AudioSettingContext.SelectMic")}}),
    [](const ::testing::TestParamInfo<SettingDeviceCase>& info) { return std::string(info.param.name); });

TEST_F(AgentDevicesTest, settingInfoMembersAreTakenOnlyAsTexts)
{
    logIn(true);
    controller.send(
        commandMessage(command::type::settingDevice,
                       {{command::field::wndName, QString()},
                        {command::field::settingInfo,
                         objectOf(R"({"cameraId": 5, "speakerId": "spk-b", "microId": true})")}}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messagesOf("devicesList").isEmpty(); }, waitMs));
    handledSoFar();
    QJsonObject selectCamera;
    QList<QJsonObject> selectMic;
    for (const QJsonObject& line : agent.trace()) {
        const QString op = line.value(QStringLiteral("op")).toString();
        if (op == QLatin1String("SelectCamera")) {
            selectCamera = line;
        } else if (op == QLatin1String("SelectMic")) {
            selectMic.append(line);
        }
    }
    const auto idOf = [](const QJsonObject& line) {
        return line.value(QStringLiteral("args"))
            .toObject()
            .value(QStringLiteral("deviceId"))
            .toString(QStringLiteral("?"));
    };
    EXPECT_EQ(idOf(selectCamera), QString()) << "a number is not a camera id";
    ASSERT_EQ(selectMic.size(), 1);
    EXPECT_EQ(idOf(selectMic.first()), QString());
    // The camera was refused (an empty id), reported as such.
    EXPECT_EQ(messagesOf("errInfo"),
              (QList<QJsonObject>{errInfo(3, "摄像头显示失败", "TestVideoStartPreview")}));
}

TEST_F(AgentDevicesTest, commandsReachTheSdkWithTheirFields)
{
    logIn(true);
    controller.send(commandMessage(command::type::switchDevices,
                                   {{command::field::deviceType, command::device::microphone},
                                    {command::field::deviceId, QStringLiteral("mic-b")},
                                    {command::field::deviceName, QStringLiteral("Mic B")}}));
    controller.send(
        commandMessage(command::type::setVolume, {{command::field::audioType, command::device::speaker},
                                                  {command::field::volume, QStringLiteral("55")}}));
    controller.send(commandMessage(command::type::videoRotate,
                                   {{command::field::action, 3}, {command::field::mirror, true}}));
    controller.send(commandMessage(command::type::videoRotate,
                                   {{command::field::action, 4}, {command::field::mirror, true}}));
    controller.send(
        commandMessage(command::type::testAudio, {{command::field::audioType, command::device::microphone},
                                                  {command::field::action, command::testStep::recording}}));
    handledSoFar();
    QStringList seen;
    for (const QJsonObject& line : agent.trace()) {
        const QString op = line.value(QStringLiteral("op")).toString();
        const QJsonObject args = line.value(QStringLiteral("args")).toObject();
        if (op == QLatin1String("SelectMic") || op == QLatin1String("StartMicRecording")) {
            seen.append(op + QLatin1Char(' ') + args.value(QStringLiteral("deviceId")).toString());
        } else if (op == QLatin1String("SetSpeakerVolume")) {
            seen.append(op + QLatin1Char(' ') +
                        QString::number(args.value(QStringLiteral("volume")).toDouble()));
        } else if (op == QLatin1String("RotateCamera")) {
            seen.append(op + QLatin1Char(' ') + QString::number(args.value(QStringLiteral("step")).toInt()));
        } else if (op == QLatin1String("EnableMirror")) {
            seen.append(op + QLatin1Char(' ') +
                        (args.value(QStringLiteral("enabled")).toBool() ? "on" : "off"));
        }
    }
    EXPECT_EQ(seen,
              (QStringList{QStringLiteral("EnableMirror off"), QStringLiteral("SelectMic mic-b"),
                           QStringLiteral("SetSpeakerVolume 55"), QStringLiteral("EnableMirror on"),
                           QStringLiteral("RotateCamera 3"), QStringLiteral("StartMicRecording mic-b")}));
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
}

// With a display and a window manager: the real kuvctl plays the controller, and its output
// carries the pictures.
bool hasWindowManager()
{
    if (!hasX11Display()) {
        return false;
    }
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}

TEST(KuvctlPreview, picturesArePngsOfThePreviewThatChangeAndPauseWithTheSettings)
{
    if (!hasWindowManager()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    ControllerWindow window(QStringLiteral("KUV Devices"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath(QStringLiteral("preview.jsonl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    const QByteArray settingDevice =
        R"({"send": {"type": "settingDevice", "data": {"wndName": "KUV Devices"}}})";
    QByteArray lines = R"({"waitConnected": 30000}
{"send": {"type": "initAndLogin", "data": {"token": "token-1", "isCustom": true, "wndName": "KUV Devices"}}}
{"expect": {"type": "statusCb", "status": "initSettingSdk", "code": 0}, "timeout": 20000}
)" + settingDevice + R"(
{"expect": {"type": "devicesList"}}
)";
    for (int i = 0; i < 10; ++i) {
        lines += R"({"expect": {"type": "imageBase64Str"}, "timeout": 10000})"
                 "\n";
    }
    lines += R"({"send": {"type": "closeSetting"}}
{"send": {"type": "stopRecord"}}
{"expect": {"type": "statusCb", "status": "stopRecord"}}
{"expectNone": {"type": "imageBase64Str"}, "for": 1500}
)" + settingDevice +
             R"(
{"expect": {"type": "imageBase64Str"}, "timeout": 2000}
{"send": {"type": "quitKuv"}}
{"expectClosed": 10000}
)";
    script.write(lines);
    script.close();

    QProcess kuvctl;
    kuvctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kuvctl.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), script.fileName()});
    ASSERT_TRUE(kuvctl.waitForStarted(10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return kuvctl.canReadLine(); }, waitMs));
    ASSERT_TRUE(kuvctl.readLine().contains("\"listening\""));

    AgentProcess agent;
    agent.setScenario(QString::fromUtf8(devicesScenario));
    agent.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return kuvctl.state() == QProcess::NotRunning; }, 90000));
    EXPECT_EQ(kuvctl.exitCode(), 0);

    std::vector<QImage> pictures;
    for (const QByteArray& line : kuvctl.readAllStandardOutput().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        const QJsonObject msg = entry.value(QStringLiteral("msg")).toObject();
        if (entry.value(QStringLiteral("dir")) != QLatin1String("recv") ||
            msg.value(QStringLiteral("type")) != QLatin1String("imageBase64Str")) {
            continue;
        }
        const Picture picture = decode(msg.value(QStringLiteral("data")).toString());
        ASSERT_TRUE(picture.valid) << "picture " << pictures.size();
        EXPECT_EQ(picture.image.size(), QSize(214, 120));
        pictures.push_back(picture.image);
    }
    ASSERT_GE(pictures.size(), 11u);
    // The first pictures may show the window before the camera drew into it.
    const std::vector<QImage> settled(pictures.begin() + 3, pictures.begin() + 10);
    EXPECT_GE(changesBetween(settled), 5) << "the camera's picture moves";
}

// The preview from the controller's side on a real desktop: the corner of the controller's
// window, following it on "moveOrResizeWnd" and "hideSettingVideo" only while it is shown.
TEST_F(AgentDevicesTest, thePreviewSitsInTheCornerAndFollowsOnlyWhileShown)
{
    if (!hasWindowManager()) {
        GTEST_SKIP() << "needs a display with a window manager";
    }
    const QString title = QStringLiteral("KUV Place");
    ControllerWindow outer(title);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    const kuvos::WindowHandle outerHandle = findWindowByTitle(title);
    ASSERT_NE(outerHandle, 0u);
    const auto rectOf = [](kuvos::WindowHandle window) {
        kuvos::Rect rect;
        kuvos::windows().windowRect(window, &rect);
        return QRect(rect.left, rect.top, rect.width(), rect.height());
    };
    // The corner form: 214 x 120 at the right edge, one preview-height below the top.
    const auto cornerOf = [&] {
        const QRect o = rectOf(outerHandle);
        return QRect(o.x() + o.width() - 214, o.y() + 120, 214, 120);
    };
    const auto moveOuter = [&](int x, int y) {
        outer.move(x, y);
        return QTest::qWaitFor([&] { return rectOf(outerHandle).topLeft() == QPoint(x, y); }, waitMs);
    };
    ASSERT_TRUE(moveOuter(300, 200));

    logIn(true, agentDevicesScenario, title);
    controller.send(commandMessage(command::type::settingDevice, {{command::field::wndName, title}}));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messagesOf("devicesList").isEmpty(); }, waitMs));
    kuvos::WindowHandle preview = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (preview = findWindowByTitle(QStringLiteral("settingVideo"))) != 0; }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rectOf(preview) == cornerOf(); }, waitMs)) << "first placement";

    for (const QLatin1String type : {command::type::moveOrResizeWnd, command::type::hideSettingVideo}) {
        SCOPED_TRACE(type.data());
        const QPoint at = rectOf(outerHandle).topLeft() + QPoint(40, 30);
        ASSERT_TRUE(moveOuter(at.x(), at.y()));
        controller.send(commandMessage(type));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rectOf(preview) == cornerOf(); }, waitMs));
        EXPECT_TRUE(kuvos::windows().isVisible(preview));
    }

    controller.send(commandMessage(command::type::closeSetting));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kuvos::windows().isVisible(preview); }, waitMs));
    const QRect hiddenAt = rectOf(preview);
    ASSERT_TRUE(moveOuter(500, 300));
    controller.send(commandMessage(command::type::hideSettingVideo));
    controller.send(commandMessage(command::type::moveOrResizeWnd));
    handledSoFar();
    EXPECT_FALSE(kuvos::windows().isVisible(preview)) << "not shown again";
    EXPECT_EQ(rectOf(preview), hiddenAt) << "not placed while hidden";
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
}

} // namespace
