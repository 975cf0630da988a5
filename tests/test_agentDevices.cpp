// Device settings from the controller's side: the real agent and the simulated SDK in a
// process of their own, driven through the link (in process: test_devices.cpp).

#include "agentHarness.h"
#include "commands.h"
#include "deviceScenes.h"

#include "common/windowHelpers.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kuvos/windows.h"
#include "traceFile.h"

namespace {

// A ceiling in milliseconds, not a delay: qWaitFor returns as soon as its condition holds.
const int waitMs = 10000;

// ---------------------------------------------------------------------------------------------
// The real agent, from the controller's side

const char* const agentDevicesScenario = R"({"devices": {
    "cameras": [{"id": "cam-a", "name": "Camera A"}, null, {"id": "cam-c", "name": "Camera C"}],
    "microphones": [null, {"id": "mic-b", "name": "Mic B"}],
    "speakers": [{"id": "spk-a", "name": "Speaker A"}, {"id": "spk-b", "name": "Speaker B"}]}})";

// Each case has its own listening controller and its own agent process, which connects to it. A
// case sees the agent's work in two ways: in the messages the controller received and in the trace
// of the SDK calls.
class AgentDevicesTest : public ::testing::Test
{
protected:
    // The port is checked before an agent is started; without it logIn would only run into its 15
    // second limit.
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
        // Returns once the login is reported. In custom mode the settings are reported after that,
        // so a case that needs their result waits for it separately.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return controller.statusSequence().contains(QStringLiteral("loginResult 2")); },
            waitMs));
    }

    // Everything sent before this was handled once the report of "stopRecord" is back.
    void handledSoFar()
    {
        // The count is taken before sending, so only a report that arrives later ends the wait.
        // Cases call this before checking that something did not happen, since an absence proves
        // nothing while a command is still on its way.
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
        // An empty from keeps the whole list. Otherwise collecting starts with the first match,
        // that call included, and does not stop again.
        bool on = from.isEmpty();
        for (const QJsonObject& line : agent.trace()) {
            const QString object = line.value(QStringLiteral("object")).toString();
            // Objects such as "VideoSettingContext" and "TestAudioDeviceHelper" pass; calls on
            // other objects would blur the lists compared.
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

    // Members are destroyed in reverse order, so the agent goes while the controller it is
    // connected to still exists.
    FakeController controller;
    AgentProcess agent;
};

TEST_F(AgentDevicesTest, ACustomLoginPreparesTheSettings)
{
    logIn(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return controller.statusSequence().contains(QStringLiteral("initSettingSdk 0")); }, waitMs));
    const QStringList sequence = controller.statusSequence();
    // The settings result has to follow the login result directly: with the login at position n,
    // it must be at n + 1, with no other status between.
    EXPECT_EQ(sequence.indexOf(QStringLiteral("initSettingSdk 0")),
              sequence.indexOf(QStringLiteral("loginResult 2")) + 1);
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
    // SetEvent is looked for only after a round trip, as the status alone does not prove that the
    // call was made.
    handledSoFar();
    EXPECT_TRUE(settingsOps().contains(QStringLiteral("TestVideoDeviceHelper.SetEvent")));
    EXPECT_TRUE(agent.running());
}

// The scenario makes the creation of the setting service fail. The agent is expected to report -1
// and one error and then to leave by itself with exit code 0, so the case waits for its exit and
// not for an answer to another command.
TEST_F(AgentDevicesTest, AMissingSettingServiceIsReportedAndEndsTheAgent)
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

// After a login without the custom flag these commands must leave no message and no settings call.
// The speaker named here, spk-b, exists in the scenario, so the silence cannot come from an
// unknown id.
TEST_F(AgentDevicesTest, WithoutCustomModeDeviceCommandsDoNothing)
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

// One form of the settingInfo member and the calls it must lead to. A null settingInfo leaves the
// member out of the command, while "{}" sends an empty object; both must give the same calls.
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

TEST_P(SettingDeviceTest, ChoosesTheDevicesAndReportsTheLists)
{
    logIn(true);
    QJsonObject data{{command::field::wndName, QString()}};
    if (GetParam().settingInfo) {
        data.insert(QStringLiteral("settingInfo"), QJsonDocument::fromJson(GetParam().settingInfo).object());
    }
    controller.send(commandMessage(command::type::settingDevice, data));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !messagesOf("devicesList").isEmpty(); }, waitMs));
    // The holes in the scenario's lists are left out, but the index stays the position in the full
    // list: Camera C comes second here and still has index 2, and the only microphone has index 1.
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

// Each row runs as a case of its own with its own agent. The two stop calls stand before each
// speaker or microphone selection, so they appear once in the default rows and twice in the row
// that chooses both.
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

// Members of another JSON type must count as empty ids and not be converted: 5 must not arrive as
// "5", nor true as "true".
TEST_F(AgentDevicesTest, SettingInfoMembersAreTakenOnlyAsTexts)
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
    // The "?" stands for a missing or non-text deviceId, also when the call was never traced, so
    // it cannot be mistaken for an empty id that was really passed.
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

TEST_F(AgentDevicesTest, CommandsReachTheSdkWithTheirFields)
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
    // Must add nothing: the expected list has one rotation, with step 3, and no second mirror call
    // for this action 4.
    controller.send(commandMessage(command::type::videoRotate,
                                   {{command::field::action, 4}, {command::field::mirror, true}}));
    // The command names no device. The recording is expected on mic-b, which the switchDevices
    // above chose.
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
    // "EnableMirror off" comes before the first command's SelectMic, so it does not stem from
    // either videoRotate.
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
    // A window manager that follows the EWMH standard sets this property on the root window, and
    // xprop then prints a window id. If xprop is not installed, does not finish within 5 seconds
    // or finds no such property, the result is false and the cases that ask are skipped.
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return xprop.waitForFinished(5000) && xprop.readAllStandardOutput().contains("window id");
}

// Runs the chain as separate processes: kuvctl plays a script as the controller, the agent
// connects to it, and this process owns the window they refer to. The script checks the order and
// the pause and tells the outcome by its exit code; the pictures are judged here afterwards, from
// kuvctl's output.
TEST(KuvctlPreview, PicturesArePngsOfThePreviewThatChangeAndPauseWithTheSettings)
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
    // Pictures already on their way when closeSetting is sent may still arrive. The stopRecord
    // report marks the point where the close has been handled, and only from there on must no
    // picture come. The second settingDevice then has to bring one back, and quitKuv has to end
    // the connection.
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
    // Closing writes out the buffered lines before kuvctl opens the file by name.
    script.close();

    QProcess kuvctl;
    // Only the error channel is passed on to the test's own; standard output stays readable here,
    // as the pictures come through it.
    kuvctl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    kuvctl.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), script.fileName()});
    ASSERT_TRUE(kuvctl.waitForStarted(10000));
    // The agent is started only after kuvctl has said that it listens, so that its connection
    // finds a peer. Reading the line also takes it out of the output parsed below.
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
    // Ten before the close and at least one after the settings were opened again. The count also
    // keeps the slice below, pictures 3 to 9, inside the list.
    ASSERT_GE(pictures.size(), 11u);
    // The first pictures may show the window before the camera drew into it.
    const std::vector<QImage> settled(pictures.begin() + 3, pictures.begin() + 10);
    EXPECT_GE(changesBetween(settled), 5) << "the camera's picture moves";
}

// The preview from the controller's side on a real desktop: the corner of the controller's
// window, following it on "moveOrResizeWnd" and "hideSettingVideo" only while it is shown.
TEST_F(AgentDevicesTest, ThePreviewSitsInTheCornerAndFollowsOnlyWhileShown)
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
        // For an outer window at (300, 200) that is 800 wide, the preview belongs at x = 300 + 800
        // - 214 = 886 and y = 200 + 120 = 320.
        const QRect o = rectOf(outerHandle);
        return QRect(o.x() + o.width() - 214, o.y() + 120, 214, 120);
    };
    // On X11 a move takes effect some time after the request, so the new place is awaited through
    // the OS layer, the same source the expected corner is computed from.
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

    // While the preview is shown, hideSettingVideo must place it just as moveOrResizeWnd does and
    // must leave it visible, whatever its name says.
    for (const QLatin1String type : {command::type::moveOrResizeWnd, command::type::hideSettingVideo}) {
        SCOPED_TRACE(type.data());
        // Each round moves the window on by (40, 30), from (300, 200) to (340, 230) and then (380,
        // 260). Without a new place the preview would already sit in the right corner and the
        // command would prove nothing.
        const QPoint at = rectOf(outerHandle).topLeft() + QPoint(40, 30);
        ASSERT_TRUE(moveOuter(at.x(), at.y()));
        controller.send(commandMessage(type));
        EXPECT_TRUE(QTest::qWaitFor([&] { return rectOf(preview) == cornerOf(); }, waitMs));
        EXPECT_TRUE(kuvos::windows().isVisible(preview));
    }

    controller.send(commandMessage(command::type::closeSetting));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !kuvos::windows().isVisible(preview); }, waitMs));
    // Noted after the preview is hidden and before the outer window moves, so a later move of the
    // preview shows as a difference.
    const QRect hiddenAt = rectOf(preview);
    // (500, 300) differs from the last place, (380, 260), so a command that did place the preview
    // would change its rectangle.
    ASSERT_TRUE(moveOuter(500, 300));
    controller.send(commandMessage(command::type::hideSettingVideo));
    controller.send(commandMessage(command::type::moveOrResizeWnd));
    handledSoFar();
    EXPECT_FALSE(kuvos::windows().isVisible(preview)) << "not shown again";
    EXPECT_EQ(rectOf(preview), hiddenAt) << "not placed while hidden";
    EXPECT_TRUE(messagesOf("errInfo").isEmpty());
}

} // namespace
