#include "agentHarness.h"
#include "xDisplay.h"
#include "common/windowHelpers.h"

#include "simsdk/simControl.h"

#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QRegion>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

// The meeting as a controller sees it on a real X display: the real agent against the
// simulated SDK, driven by the real kuvctl, its video windows over a controller window.
namespace {

const char* const outerTitle = "KUV Classroom E2E";
const int outerWidth = 1200;
const int outerHeight = 700;
// Slot and pop-up windows: a sixth of the width at 16:9.
const int videoWidth = outerWidth / 6;
const int videoHeight = videoWidth * 9 / 16;

// A scenario whose login succeeds and whose meeting is entered 120 ms after the join; `rest`
// gives the participants and whatever else the case needs.
QString enteredMeeting(const char* rest)
{
    return QStringLiteral(R"({
    "login": {"statuses": [{"delay": 20, "status": 2}]},
    "meeting": {"statuses": [{"delay": 20, "status": 1}, {"delay": 100, "status": 3}]},
)") + QLatin1String(rest) +
           QLatin1Char('}');
}

const char* const classOfFive = R"(
    "participants": [
        {"userId": 100, "name": "13800000000", "self": true},
        {"userId": 1, "name": "13900000001", "videoOn": true},
        {"userId": 2, "name": "13900000002 Wang", "videoOn": true},
        {"userId": 3, "name": "13900000003"},
        {"userId": 4, "name": "Guest"}
    ]
)";

// The controller's window: borderless, with the room for the agent's windows cut out of it, as
// a page leaves room for the video that lies beneath it: by default the two rows of video
// windows.
class ControllerWindow final : public QWidget
{
public:
    explicit ControllerWindow(const QRegion& kept = QRegion(0, 2 * videoHeight, outerWidth,
                                                            outerHeight - 2 * videoHeight),
                              const char* background = "white")
    {
        setWindowTitle(QString::fromLatin1(outerTitle));
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(100, 60, outerWidth, outerHeight);
        setMask(kept);
        setStyleSheet(QStringLiteral("background: %1").arg(QLatin1String(background)));
    }
};

// The colour covering most of the rectangle of the screen.
QRgb dominantColour(const QRect& area)
{
    const QImage image = QGuiApplication::primaryScreen()
                             ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            ++counts[line[x] & 0xFFFFFFu];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    }
    return best;
}

// Waits until the window stands at the place; `rect` is where it was seen last.
bool waitForPlace(kuvos::WindowHandle window, const QRect& place, kuvos::Rect* rect)
{
    return QTest::qWaitFor(
        [&] {
            return kuvos::windows().windowRect(window, rect) &&
                   QRect(rect->left, rect->top, rect->width(), rect->height()) == place;
        },
        10000);
}

// Waits until the colour covers most of the place; `seen` is the one seen last.
bool waitForDominantColour(const QRect& place, QRgb colour, QRgb* seen)
{
    return QTest::qWaitFor(
        [&] {
            *seen = dominantColour(place);
            return *seen == colour;
        },
        10000);
}

struct Expected
{
    const char* title;
    unsigned int userId; // 0: hidden
};

// The real agent and kuvctl over a controller's window; kuvctl runs a script against the agent.
class MeetingEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!hasWindowManager()) {
            GTEST_SKIP() << "needs an X display with a window manager";
        }
    }

    void TearDown() override
    {
        kuvctl.kill();
        kuvctl.waitForFinished(5000);
    }

    // Shows the controller's window and waits until the window system has it at its width.
    void showOuter(std::unique_ptr<ControllerWindow> window)
    {
        outer = std::move(window);
        outer->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(outer.get()));
        const kuvos::WindowHandle outerHandle = findWindowByTitle(QString::fromLatin1(outerTitle));
        ASSERT_NE(outerHandle, 0u);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return kuvos::windows().windowRect(outerHandle, &outerRect) &&
                       outerRect.width() == outerWidth;
            },
            10000));
    }

    // Starts kuvctl on the script (its "%1" is the controller window's title), then the agent
    // with the scenario, and waits until the script has passed.
    void runScript(const QString& scenario, const char* fileName, const char* script)
    {
        agent.setScenario(scenario);
        const QString scriptPath = agent.homePath() + QLatin1Char('/') + QLatin1String(fileName);
        QFile file(scriptPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QString::fromUtf8(script).arg(QString::fromLatin1(outerTitle)).toUtf8());
        file.close();

        kuvctl.setProcessChannelMode(QProcess::MergedChannels);
        kuvctl.start(QStringLiteral(KUV_CTL_BIN),
                     {QStringLiteral("--script"), scriptPath, QStringLiteral("--stay")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return kuvctl.canReadLine(); }, 10000))
            << "kuvctl is not listening";
        agent.start();
        QByteArray output;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                output += kuvctl.readAll();
                return output.contains("scriptPassed") || output.contains("scriptFailed") ||
                       kuvctl.state() == QProcess::NotRunning;
            },
            60000));
        ASSERT_TRUE(output.contains("scriptPassed")) << output.toStdString();
    }

    // Saves the whole screen where the variable names a file.
    static void saveScreenshot(const char* variable)
    {
        const QString shot = qEnvironmentVariable(variable);
        if (!shot.isEmpty()) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(shot);
        }
    }

    std::unique_ptr<ControllerWindow> outer;
    kuvos::Rect outerRect;
    AgentProcess agent;
    QProcess kuvctl;
};

TEST_F(MeetingEndToEnd, WindowsShowTheirParticipantsOverTheControllersWindow)
{
    ASSERT_NO_FATAL_FAILURE(showOuter(std::make_unique<ControllerWindow>()));
    ASSERT_NO_FATAL_FAILURE(
        runScript(enteredMeeting(classOfFive), "meeting.jsonl", R"({"waitConnected": 30000}
{"send": {"type": "initAndLogin", "data": {"token": "t", "isCustom": true, "wndName": "%1"}}}
{"expect": {"type": "statusCb", "status": "loginResult", "code": 2}, "timeout": 30000}
{"send": {"type": "joinMeeting", "data": {"wndName": "%1", "meetingNum": "123456789", "phone": "13800000000"}}}
{"expect": {"type": "statusCb", "status": "joinSdk", "code": 0}}
{"expect": {"type": "statusCb", "status": "meetingResult", "code": 3}, "timeout": 30000}
{"sleep": 1000}
{"send": {"type": "showUsers", "data": [{"phone": "13900000001"}, {"phone": "13900000002"}, {"phone": "13800000000"}]}}
{"expect": {"type": "showUsers", "data": [{"phone": "13800000000", "index": 0, "show": true}, {"phone": "13900000002", "index": 1, "show": true}, {"phone": "13900000001", "index": 2, "show": true}]}}
{"send": {"type": "setPopUsers", "data": [{"phone": "13900000003"}, {"phone": "13900000001"}]}}
{"expect": {"type": "popUsers", "data": [{"phone": "13900000003", "index": 0, "show": true}, {"phone": "13900000001", "index": 1, "show": true}]}}
)"));

    const Expected expected[] = {
        {"0", 100}, {"1", 2},  {"2", 1},  {"3", 0},  {"4", 0},  {"5", 0},
        {"p0", 3},  {"p1", 1}, {"p2", 0}, {"p3", 0}, {"p4", 0}, {"p5", 0},
    };
    for (const Expected& e : expected) {
        const QString title = QString::fromLatin1(e.title);
        const kuvos::WindowHandle window = findWindowByTitle(title);
        ASSERT_NE(window, 0u) << e.title;
        if (e.userId == 0) {
            EXPECT_FALSE(kuvos::windows().isVisible(window)) << e.title;
            continue;
        }
        const bool popUp = title.startsWith(QLatin1Char('p'));
        const int index = title.right(1).toInt();
        const QRect place(outerRect.left + index * videoWidth, outerRect.top + (popUp ? videoHeight : 0),
                          videoWidth, videoHeight);
        kuvos::Rect rect;
        EXPECT_TRUE(waitForPlace(window, place, &rect)) << e.title << " at " << rect.left << "," << rect.top
                                                        << " " << rect.width() << "x" << rect.height();
        // The participant's colour fills most of the window, whatever the moving bands do.
        const QRgb colour = kuvsim_user_colour(e.userId);
        QRgb seen = 0;
        EXPECT_TRUE(waitForDominantColour(place, colour, &seen))
            << e.title << ": " << std::hex << seen << " instead of " << colour;
    }

    saveScreenshot("KUV_E2E_SCREENSHOT");
}

// The share dialog's lower four fifths of the controller's window.
const int shareHeight = outerHeight * 8 / 10;

const char* const remoteShare = R"(
    "participants": [
        {"userId": 100, "name": "13800000000", "self": true},
        {"userId": 1, "name": "13900000001 Li", "videoOn": true}
    ],
    "share": {"remote": [{"userId": 1, "startDelay": 800}]}
)";

TEST_F(MeetingEndToEnd, AnotherParticipantsShareShowsInTheDialogOverTheControllersWindow)
{
    // Only the top fifth is the page's own: the share shows beneath the rest. The page is grey,
    // so a white screen there can only be the shared one.
    ASSERT_NO_FATAL_FAILURE(showOuter(std::make_unique<ControllerWindow>(
        QRegion(0, 0, outerWidth, outerHeight - shareHeight), "rgb(128, 128, 128)")));
    ASSERT_NO_FATAL_FAILURE(runScript(enteredMeeting(remoteShare), "share.jsonl", R"({"waitConnected": 30000}
{"send": {"type": "initAndLogin", "data": {"token": "t", "isCustom": true, "wndName": "%1"}}}
{"expect": {"type": "statusCb", "status": "loginResult", "code": 2}, "timeout": 30000}
{"send": {"type": "joinMeeting", "data": {"wndName": "%1", "meetingNum": "123456789", "phone": "13800000000"}}}
{"expect": {"type": "statusCb", "status": "meetingResult", "code": 3}, "timeout": 30000}
{"expect": {"type": "showShareDlg", "name": "ShareDialog", "show": true, "phone": "13900000001"}, "timeout": 30000}
{"send": {"type": "shareController", "data": {"status": 1, "index": 0}}}
{"expect": {"type": "statusCb", "status": "startShare", "code": 1000}}
)"));

    const kuvos::WindowHandle dialog = findWindowByTitle(QStringLiteral("ShareDialog"));
    ASSERT_NE(dialog, 0u);
    const QRect place(outerRect.left, outerRect.bottom - shareHeight, outerRect.width(), shareHeight);
    kuvos::Rect rect;
    EXPECT_TRUE(waitForPlace(dialog, place, &rect))
        << "dialog at " << rect.left << "," << rect.top << " " << rect.width() << "x" << rect.height();
    // The shared screen's white window covers most of the dialog.
    QRgb seen = 0;
    EXPECT_TRUE(waitForDominantColour(place, 0xFFFFFFu, &seen)) << std::hex << seen;

    saveScreenshot("KUV_E2E_SHARE_SCREENSHOT");
}

} // namespace
