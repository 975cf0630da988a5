/*
 * Checks the video window in three settings: on an in-memory desktop that records window calls,
 * with the simulated SDK, which writes its calls to a trace file, and on a real X11 display. The
 * layout tests find the outer window by its title, cause a placement and compare the recorded
 * calls with exact rectangles. The SDK tests join a simulated meeting first and start the trace
 * after that, so it holds what the dialog under test caused. Several effects arrive through the
 * event loop, so those tests wait with a time limit and do not check at once. The X11 tests are
 * skipped without a display.
 */
#include "form/videoDialog.h"

#include "common/windowHelpers.h"
#include "memory/memoryDesktop.h"
#include "scopedBackEnd.h"
#include "simsdk/simControl.h"

#include "kuvsdk/kuvsdk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using kuvos::MemoryDesktop;
using kuvos::MemoryWindow;
using kuvos::WindowCall;
using kuvos::WindowHandle;

namespace {

// The layout tests give this title both to the desktop's window and to setOuterWndName; the two
// must match for the dialog to find its outer window.
const char* const outerTitle = "KUV Classroom";

class VideoDialogLayoutTest : public ::testing::Test
{
protected:
    WindowHandle addOuter(const kuvos::Rect& rect)
    {
        MemoryWindow window;
        window.title = outerTitle;
        window.windowRect = rect;
        return desktop.addWindow(window);
    }

    // Keeps the order in which the calls were recorded, so a comparison with a vector checks
    // count, order and rectangles together.
    std::vector<WindowCall> callsOf(WindowHandle window, WindowCall::Kind kind) const
    {
        std::vector<WindowCall> found;
        for (const WindowCall& call : desktop.calls()) {
            if (call.window == window && call.kind == kind) {
                found.push_back(call);
            }
        }
        return found;
    }

    // Declared before installed, which refers to it: the desktop exists when it is put in place
    // and outlives its use as the window back end.
    MemoryDesktop desktop;
    ScopedBackEnd<kuvos::Windows> installed{desktop};
};

// An outer window, given by its left, top, right and bottom edges, the way of placing, and the
// rectangle expected as x, y, width and height.
struct LayoutCase
{
    const char* name;
    kuvos::Rect outer;
    bool popUp;
    bool corner;
    int index;
    int x, y, width, height;
};

// A slot is a sixth of the outer width, and its height is 9/16 of that, both rounded down: 1000
// gives 166 and 93. The offset window is 1380 - 100 = 1280 wide, so a slot is 213 and slot 3
// starts at 100 + 3 * 213 = 739. A pop-up lies one slot height lower. The corner case ends at the
// right edge, 1280 - 214 = 1066, and starts at 100 + 120 = 220.
const LayoutCase layoutCases[] = {
    {"slot2Over1920", {0, 0, 1920, 1080}, false, false, 2, 640, 0, 320, 180},
    {"popUp2Over1920", {0, 0, 1920, 1080}, true, false, 2, 640, 180, 320, 180},
    {"slot0Over1000", {0, 0, 1000, 700}, false, false, 0, 0, 0, 166, 93},
    {"popUp5Over1000", {0, 0, 1000, 700}, true, false, 5, 830, 93, 166, 93},
    {"slot3OverAnOffsetWindow", {100, 50, 1380, 770}, false, false, 3, 739, 50, 213, 119},
    {"cornerBelowTheTopAtTheRightEdge", {0, 100, 1280, 820}, false, true, 0, 1066, 220, 214, 120},
    {"cornerIgnoresTheIndex", {0, 100, 1280, 820}, false, true, 4, 1066, 220, 214, 120},
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class LayoutTest : public VideoDialogLayoutTest, public ::testing::WithParamInterface<LayoutCase>
{
};

TEST_P(LayoutTest, FirstPlacementThenMovingPlacementOnTheSameRectangle)
{
    const LayoutCase& c = GetParam();
    const WindowHandle outer = addOuter(c.outer);
    VideoDialog dialog(c.popUp);
    dialog.setOuterWndName(QString::fromLatin1(outerTitle));
    const WindowHandle handle = dialog.nativeHandle();
    // Drops whatever creating the native window recorded, so the checks below see the placement
    // alone.
    desktop.clearCalls();

    if (c.corner) {
        // setIndex places the window by itself, as the other branch relies on. For the corner its
        // calls are cleared, so that the one placement compared is that of place(true, false).
        dialog.setIndex(c.index);
        desktop.clearCalls();
        dialog.place(true, false);
    } else {
        dialog.setIndex(c.index);
    }
    // Comparing with a vector of one element also fails when the window is placed twice, even if
    // both placements are right.
    const WindowCall expected{WindowCall::placeAtBottom, handle, c.x, c.y, c.width, c.height};
    ASSERT_EQ(callsOf(handle, WindowCall::placeAtBottom), std::vector<WindowCall>{expected});
    EXPECT_TRUE(callsOf(handle, WindowCall::moveWindow).empty());
    // Every placement hands the foreground back to the outer window.
    EXPECT_FALSE(callsOf(outer, WindowCall::setForeground).empty());
    EXPECT_FALSE(callsOf(outer, WindowCall::bringToTop).empty());

    desktop.clearCalls();
    // A true second argument selects moveWindow instead of placeAtBottom; the rectangle must be
    // the same either way.
    dialog.place(c.corner, true);
    const WindowCall moved{WindowCall::moveWindow, handle, c.x, c.y, c.width, c.height};
    EXPECT_EQ(callsOf(handle, WindowCall::moveWindow), std::vector<WindowCall>{moved});
    EXPECT_TRUE(callsOf(handle, WindowCall::placeAtBottom).empty());
    EXPECT_FALSE(callsOf(outer, WindowCall::setForeground).empty());
}

INSTANTIATE_TEST_SUITE_P(VideoDialog, LayoutTest, ::testing::ValuesIn(layoutCases),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST_F(VideoDialogLayoutTest, WithoutTheOuterWindowNothingIsPlaced)
{
    // No window with this title has been added to the desktop, so the lookup finds nothing.
    VideoDialog dialog(false);
    dialog.setOuterWndName(QString::fromLatin1(outerTitle));
    dialog.setIndex(1);
    dialog.place(false, true);
    dialog.place(true, false);
    // The full list of calls is empty, so neither a placement nor an attempt to raise anything
    // took place; the index is kept all the same.
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_EQ(dialog.getIndex(), 1);
}

TEST_F(VideoDialogLayoutTest, AMinimisedOuterWindowIsPlacedOverButNotRaised)
{
    MemoryWindow window;
    window.title = outerTitle;
    window.windowRect = {0, 0, 1920, 1080};
    window.minimized = true;
    const WindowHandle outer = desktop.addWindow(window);
    VideoDialog dialog(false);
    dialog.setOuterWndName(QString::fromLatin1(outerTitle));
    dialog.setIndex(1);
    // The window rectangle is still used for the layout, but the outer window gets neither a call
    // to the foreground nor a restore, so a window the user has minimised stays so.
    EXPECT_EQ(callsOf(dialog.nativeHandle(), WindowCall::placeAtBottom).size(), 1u);
    EXPECT_TRUE(callsOf(outer, WindowCall::setForeground).empty());
    EXPECT_TRUE(callsOf(outer, WindowCall::restore).empty());
}

TEST_F(VideoDialogLayoutTest, FlagsAttributeAndFocusPolicy)
{
    VideoDialog dialog(true);
    EXPECT_EQ(dialog.parent(), nullptr);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_StyledBackground));
    EXPECT_EQ(dialog.focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(dialog.isPopUp());
    EXPECT_EQ(dialog.getIndex(), 0);
    dialog.applyWindowFlags();
    // The whole flag word is compared, so a flag added or lost shows up even when the window type,
    // checked next, stays right.
    EXPECT_EQ(static_cast<int>(dialog.windowFlags()), 0x2080B);
    EXPECT_EQ(dialog.windowType(), Qt::Tool);
}

TEST_F(VideoDialogLayoutTest, PhoneIsComparedExactly)
{
    VideoDialog dialog(true);
    // A new dialog has an empty phone, and a null QString compares equal to that; once a number is
    // set, the empty one no longer matches.
    EXPECT_TRUE(dialog.hasPhone(QString()));
    dialog.setPhone(QStringLiteral("13900000001"));
    EXPECT_TRUE(dialog.hasPhone(QStringLiteral("13900000001")));
    // The same number without its last digit: a comparison by prefix or by containment would
    // wrongly accept it.
    EXPECT_FALSE(dialog.hasPhone(QStringLiteral("1390000000")));
    EXPECT_FALSE(dialog.hasPhone(QString()));
}

// Input is swallowed without raising; every other event is handled and then raises.
TEST_F(VideoDialogLayoutTest, InputEventsAreConsumedAndOthersRaiseTheOuterWindow)
{
    const WindowHandle outer = addOuter({0, 0, 1920, 1080});
    VideoDialog dialog(false);
    dialog.setOuterWndName(QString::fromLatin1(outerTitle));
    dialog.applyWindowFlags();
    dialog.show();
    ASSERT_TRUE(dialog.isVisible());

    const QPointF at(5, 5);
    // sendEvent does not take ownership of an event, unlike postEvent, so the vector owns them.
    std::vector<std::unique_ptr<QEvent>> input;
    input.emplace_back(
        new QMouseEvent(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    input.emplace_back(
        new QMouseEvent(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
    input.emplace_back(
        new QMouseEvent(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    input.emplace_back(new QMouseEvent(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier));
    // Escape would close an ordinary dialog.
    input.emplace_back(new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    input.emplace_back(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    input.emplace_back(new QFocusEvent(QEvent::FocusIn));
    input.emplace_back(new QFocusEvent(QEvent::FocusOut));
    input.emplace_back(new QEvent(QEvent::Enter));
    input.emplace_back(new QEvent(QEvent::Leave));
    for (const std::unique_ptr<QEvent>& event : input) {
        // Cleared for each event, so that a recorded raise can be traced to the event that has
        // just been sent.
        desktop.clearCalls();
        EXPECT_TRUE(QCoreApplication::sendEvent(&dialog, event.get())) << event->type();
        // A key press comes with Qt's shortcut check, an ordinary event that does raise.
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (!key) {
            EXPECT_TRUE(callsOf(outer, WindowCall::setForeground).empty()) << event->type();
        }
    }
    // Shows that Escape did not close the dialog.
    EXPECT_TRUE(dialog.isVisible()) << "a key reached the dialog";

    desktop.clearCalls();
    QEvent other(QEvent::WindowTitleChange);
    EXPECT_TRUE(QCoreApplication::sendEvent(&dialog, &other));
    // Raised once the events at hand have been handled.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !callsOf(outer, WindowCall::setForeground).empty() &&
                   !callsOf(outer, WindowCall::bringToTop).empty();
        },
        10000));
}

// --- The SDK's container and render element --------------------------------------------------

const int remoteUserId = 200;

// A meeting entered at once with the local user and one other already present.
const char* const meetingScenario = R"({
    "meeting": {"statuses": [{"status": 3, "delay": 0}]},
    "participants": [
        {"userId": 100, "name": "13800000000", "self": true},
        {"userId": 200, "name": "13900000001", "videoOn": true}
    ]
})";

// Parses the trace afresh at each call, one JSON object per line. A file that is not there yet
// gives an empty list, so callers can poll before the first line is written.
std::vector<QJsonObject> readTrace(const QString& path)
{
    std::vector<QJsonObject> lines;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            // The line feed at the end of the file leaves an empty last piece, which is no object.
            if (!line.isEmpty()) {
                lines.push_back(QJsonDocument::fromJson(line).object());
            }
        }
    }
    return lines;
}

class VideoDialogSdkTest : public ::testing::Test
{
protected:
    // The order matters: the scenario is loaded before the SDK is initialised, the manager and the
    // meeting service need the initialised SDK, and the dialog needs the manager and a joined
    // meeting.
    void SetUp() override
    {
        ASSERT_TRUE(traceDir.isValid());
        // scenario() is virtual and is called here and not in a constructor, so that a derived
        // fixture's version is used. The local keeps the bytes alive while their pointer is
        // passed.
        const QByteArray text = scenario();
        kuvsim_reset(text.constData());
        KUVSDK::InitParam init;
        init.enableCustomizedUI = true;
        ASSERT_EQ(KUV_InitSDK(&init), 0);
        ASSERT_EQ(KUV_CreateCustomizedUIMgr(&manager), 0);
        ASSERT_EQ(manager->Init(), 0);
        ASSERT_EQ(KUV_CreateMeetingService(&meeting), 0);
        ASSERT_NE(meeting, nullptr);
        KUVSDK::JoinParam join;
        join.meetingNumber = 1;
        ASSERT_EQ(meeting->Join(&join), 0);
        KUVSDK::IMeetingParticipantsController* participants = meeting->GetParticipantsController();
        // Joining goes on while events are processed. Both conditions are needed: showUser works
        // on a participant, and the meeting may be in progress before that one is listed.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return meeting->GetMeetingStatus() == KUVSDK::MeetingInProgress &&
                       participants->GetUserByUserId(remoteUserId) != nullptr;
            },
            10000));
        // Started last, so the calls made by this set-up are not in the trace and the expected
        // lists begin with the dialog's own.
        kuvsim_set_trace_file(tracePath().toUtf8().constData());
    }
    void TearDown() override
    {
        // Tracing ends before the reset, so the reset cannot add lines to the file.
        kuvsim_set_trace_file(nullptr);
        kuvsim_reset(nullptr);
    }

    virtual QByteArray scenario() const { return meetingScenario; }
    QString tracePath() const { return traceDir.filePath(QStringLiteral("trace.jsonl")); }

    // The operations called on the video objects, in order, as "Object.Op".
    std::vector<std::string> videoCalls() const
    {
        std::vector<std::string> ops;
        for (const QJsonObject& line : readTrace(tracePath())) {
            const QString object = line.value(QStringLiteral("object")).toString();
            // Lines of other kinds and of other objects, such as the meeting service, are left
            // out; the compared lists hold just the calls that concern the video.
            if (line.value(QStringLiteral("kind")).toString() == QLatin1String("call") &&
                (object == QLatin1String("VideoContainer") || object == QLatin1String("VideoRenderElement") ||
                 object == QLatin1String("CustomizedUIMgr"))) {
                ops.push_back(
                    (object + QLatin1Char('.') + line.value(QStringLiteral("op")).toString()).toStdString());
            }
        }
        return ops;
    }

    // Later matches overwrite earlier ones, so the last stays. Without a match the object is
    // empty, and a comparison with the expected arguments fails instead of crashing.
    QJsonObject lastCall(const char* object, const char* op) const
    {
        QJsonObject found;
        for (const QJsonObject& line : readTrace(tracePath())) {
            if (line.value(QStringLiteral("object")).toString() == QLatin1String(object) &&
                line.value(QStringLiteral("op")).toString() == QLatin1String(op)) {
                found = line;
            }
        }
        return found;
    }

    QTemporaryDir traceDir;
    KUVSDK::ICustomizedUIMgr* manager = nullptr;
    KUVSDK::IMeetingService* meeting = nullptr;
};

// The area the SDK should be given for a widget: it starts at the widget's own origin, and right
// and bottom equal width and height, not one less as QRect::right() would give.
QJsonObject areaOf(const QWidget& widget)
{
    return {{QStringLiteral("left"), 0},
            {QStringLiteral("top"), 0},
            {QStringLiteral("right"), widget.width()},
            {QStringLiteral("bottom"), widget.height()}};
}

TEST_F(VideoDialogSdkTest, ContainerAndElementLifeInOrder)
{
    {
        // The dialog lives in a block of its own, so that its destructor has run and the two
        // Release calls are in the trace when the list is compared.
        VideoDialog dialog(false);
        dialog.resize(320, 180);
        EXPECT_EQ(dialog.showUser(remoteUserId), KUVSDK::ErrUnavailable) << "no container yet";
        // Neither refused call reaches the SDK: the expected list starts with the container made
        // by the next line.
        EXPECT_EQ(dialog.createContainer(nullptr), KUVSDK::ErrUnavailable);
        ASSERT_EQ(dialog.createContainer(manager), 0);
        EXPECT_EQ(dialog.createContainer(manager), 0) << "a second container is not made";
        const QJsonObject create = lastCall("CustomizedUIMgr", "CreateVideoContainer");
        EXPECT_EQ(create.value(QStringLiteral("args")).toObject().value(QStringLiteral("area")).toObject(),
                  areaOf(dialog));
        EXPECT_EQ(create.value(QStringLiteral("args")).toObject().value(QStringLiteral("parent")).toString(),
                  QStringLiteral("object"));

        ASSERT_EQ(dialog.showUser(remoteUserId), 0);
        const QJsonObject kind = lastCall("VideoContainer", "CreateVideoElement");
        EXPECT_EQ(kind.value(QStringLiteral("args")).toObject().value(QStringLiteral("kind")).toInt(),
                  KUVSDK::VideoElementNormal);
        EXPECT_EQ(lastCall("VideoRenderElement", "ShowNameLabel")
                      .value(QStringLiteral("args"))
                      .toObject()
                      .value(QStringLiteral("shown")),
                  QJsonValue(false));
        // A later user is bound to the same element.
        ASSERT_EQ(dialog.showUser(100), 0);
        // The dialog is not shown, so Qt holds its resize event back; resizeVideo is therefore
        // called directly and accounts for the one Resize and SetRect pair in the list.
        dialog.resize(400, 225);
        dialog.resizeVideo();
        EXPECT_EQ(lastCall("VideoContainer", "Resize")
                      .value(QStringLiteral("args"))
                      .toObject()
                      .value(QStringLiteral("area")),
                  QJsonValue(areaOf(dialog)));
        EXPECT_EQ(lastCall("VideoRenderElement", "SetRect")
                      .value(QStringLiteral("args"))
                      .toObject()
                      .value(QStringLiteral("area")),
                  QJsonValue(areaOf(dialog)));
    }
    const std::vector<std::string> expected = {
        "CustomizedUIMgr.CreateVideoContainer",
        "VideoContainer.Show",
        "VideoContainer.CreateVideoElement",
        "VideoRenderElement.Subscribe",
        "VideoRenderElement.ShowNameLabel",
        "VideoRenderElement.SetRect",
        "VideoRenderElement.Show",
        "VideoRenderElement.Subscribe",
        "VideoRenderElement.ShowNameLabel",
        "VideoRenderElement.SetRect",
        "VideoRenderElement.Show",
        "VideoContainer.Resize",
        "VideoRenderElement.SetRect",
        // Destruction: the container first, then the element.
        "VideoContainer.Release",
        "VideoRenderElement.Release",
    };
    EXPECT_EQ(videoCalls(), expected);
    // Two users were shown with one element: the second showUser repeats Subscribe up to Show but
    // not the creation.
    EXPECT_EQ(kuvsim_call_count("VideoContainer.CreateVideoElement"), 1);
}

TEST_F(VideoDialogSdkTest, TheVideoFollowsTheSizeTheWindowGets)
{
    VideoDialog dialog(false);
    dialog.applyWindowFlags();
    dialog.resize(320, 180);
    // Shown this time, so the later resize reaches the dialog as an event and the video has to
    // follow without a call of resizeVideo.
    dialog.show();
    ASSERT_EQ(dialog.createContainer(manager), 0);
    ASSERT_EQ(dialog.showUser(remoteUserId), 0);
    // As when the window system applies a placement's size after the placement.
    dialog.resize(400, 225);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lastCall("VideoRenderElement", "SetRect")
                       .value(QStringLiteral("args"))
                       .toObject()
                       .value(QStringLiteral("area")) == QJsonValue(areaOf(dialog));
        },
        10000));
    EXPECT_EQ(dialog.size(), QSize(400, 225));
    EXPECT_EQ(lastCall("VideoContainer", "Resize")
                  .value(QStringLiteral("args"))
                  .toObject()
                  .value(QStringLiteral("area")),
              QJsonValue(areaOf(dialog)));
}

// One SDK operation made to fail: its name as the trace writes it, object and operation joined by
// a dot, and the code it returns.
struct FailureCase
{
    const char* name;
    const char* operation;
    int code;
    bool atCreation; // the failure shows in createContainer, else in showUser
};

// The codes differ from one another, so a fixed error code in place of the SDK's own would fail. A
// container is shown as part of its creation, so a failing container Show already surfaces in
// createContainer.
const FailureCase failureCases[] = {
    {"containerCreation", "CustomizedUIMgr.CreateVideoContainer", 5, true},
    {"containerShow", "VideoContainer.Show", 6, true},
    {"elementCreation", "VideoContainer.CreateVideoElement", 4, false},
    {"subscribe", "VideoRenderElement.Subscribe", 3, false},
    {"elementShow", "VideoRenderElement.Show", 9, false},
};

class VideoDialogFailureTest : public VideoDialogSdkTest, public ::testing::WithParamInterface<FailureCase>
{
protected:
    // Adds one entry to the ordinary meeting, for example {"fail": {"VideoContainer.Show": 6}}.
    // The rest is unchanged, so the base fixture's set-up still succeeds.
    QByteArray scenario() const override
    {
        QJsonObject root = QJsonDocument::fromJson(meetingScenario).object();
        root.insert(QStringLiteral("fail"),
                    QJsonObject{{QLatin1String(GetParam().operation), GetParam().code}});
        return QJsonDocument(root).toJson();
    }
};

TEST_P(VideoDialogFailureTest, TheSdksCodeComesBack)
{
    const FailureCase& c = GetParam();
    VideoDialog dialog(true);
    dialog.resize(320, 180);
    const int created = dialog.createContainer(manager);
    if (c.atCreation) {
        EXPECT_EQ(created, c.code);
    } else {
        // For the later operations the container has to work first; otherwise the code from
        // showUser would say nothing about the operation under test.
        ASSERT_EQ(created, 0);
        EXPECT_EQ(dialog.showUser(remoteUserId), c.code);
    }
}

INSTANTIATE_TEST_SUITE_P(VideoDialog, VideoDialogFailureTest, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST_F(VideoDialogSdkTest, AnAbsentUserIsRefusedAndTheElementKept)
{
    VideoDialog dialog(false);
    dialog.resize(320, 180);
    ASSERT_EQ(dialog.createContainer(manager), 0);
    // The scenario has no participant with this id. The next call shows that a refusal leaves the
    // dialog usable for a user who is present.
    EXPECT_EQ(dialog.showUser(4711), KUVSDK::ErrInvalidArgument);
    EXPECT_EQ(dialog.showUser(remoteUserId), 0);
    // Counted over both calls: the refused one must not lead to a second element.
    EXPECT_EQ(kuvsim_call_count("VideoContainer.CreateVideoElement"), 1);
}

// --- Real X11 windows ------------------------------------------------------------------------

bool hasX11()
{
    // Both are needed: DISPLAY may be set while Qt runs on another platform plugin, and then its
    // window ids would mean nothing to the X server.
    return !qEnvironmentVariableIsEmpty("DISPLAY") && QGuiApplication::platformName() == QLatin1String("xcb");
}

// Shows a slot window of 320 x 180 under its title, with the flags the agent gives it.
void showAsASlot(VideoDialog& dialog, const char* title)
{
    dialog.setWindowTitle(QString::fromLatin1(title));
    // Flags come before show(), because Qt hides a visible widget when its window flags change.
    dialog.applyWindowFlags();
    dialog.resize(320, 180);
    dialog.show();
}

bool runXdotool(const QStringList& args)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), args);
    // False when the program cannot be started, does not finish within ten seconds or reports an
    // error, so a machine without xdotool fails the assertion and does not pass unseen.
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

// Qt is told of the window's moves only through its native window; a placement that changes
// the size must still reach the video, however many moves came before it.
TEST_F(VideoDialogSdkTest, APlacementsNewSizeReachesTheVideoAfterMoves)
{
    if (!hasX11()) {
        GTEST_SKIP() << "needs an X display";
    }
    VideoDialog dialog(false);
    showAsASlot(dialog, "resized after moves");
    // Waits until the window is really on the screen; moves sent before that could be lost or
    // overruled when it is first placed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    ASSERT_EQ(dialog.createContainer(manager), 0);
    ASSERT_EQ(dialog.showUser(remoteUserId), 0);
    const WindowHandle handle = dialog.nativeHandle();
    kuvos::Rect rect;
    // Four moves to x = 70, 100, 130 and 160 at an unchanged size. Each is awaited, so they arrive
    // one by one and are not merged into a single move.
    for (int step = 1; step <= 4; ++step) {
        const int x = 40 + 30 * step;
        placeMoving(handle, QRect(x, 60, 320, 180));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return kuvos::windows().windowRect(handle, &rect) && rect.left == x && rect.top == 60; },
            10000))
            << "move " << step << " did not arrive: the window is at " << rect.left << ", " << rect.top;
    }
    // Position and size change in one placement, made on the native window without telling Qt; the
    // widget learns of it from the window system.
    placeMoving(handle, QRect(120, 80, 400, 225));
    // The widget's own size comes first, as the video takes its area from it. Waiting for the two
    // separately shows which step got stuck.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.size() == QSize(400, 225); }, 10000))
        << "the widget stayed " << dialog.width() << " x " << dialog.height();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return lastCall("VideoRenderElement", "SetRect")
                       .value(QStringLiteral("args"))
                       .toObject()
                       .value(QStringLiteral("area")) == QJsonValue(areaOf(dialog));
        },
        10000));
    EXPECT_EQ(lastCall("VideoContainer", "Resize")
                  .value(QStringLiteral("args"))
                  .toObject()
                  .value(QStringLiteral("area")),
              QJsonValue(areaOf(dialog)));
    ASSERT_TRUE(kuvos::windows().windowRect(handle, &rect));
    EXPECT_EQ(rect.left, 120);
    EXPECT_EQ(rect.top, 80);
}

// Sees the input that reaches the window, before the window handles it.
class InputCounter final : public QObject
{
public:
    int presses = 0;
    int keys = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Quick clicks arrive as a press and a double click.
        const QEvent::Type type = event->type();
        // Both kinds count, so that three clicks give three however they are paired: press, double
        // click and press, for instance.
        presses += type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ? 1 : 0;
        keys += type == QEvent::KeyPress ? 1 : 0;
        // False passes the event on, so that the dialog still handles it; the filter counts and
        // changes nothing.
        return false;
    }
};

TEST(VideoDialogX11, ClicksAndKeysHaveNoEffect)
{
    if (!hasX11()) {
        GTEST_SKIP() << "needs an X display";
    }
    VideoDialog dialog(false);
    showAsASlot(dialog, "click target");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    InputCounter counter;
    dialog.installEventFilter(&counter);
    const QString id = QString::number(dialog.winId());
    // Sent to the window itself: other programs' windows on the shared display may cover it.
    ASSERT_TRUE(runXdotool({QStringLiteral("click"), QStringLiteral("--window"), id,
                            QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("1")}));
    ASSERT_TRUE(
        runXdotool({QStringLiteral("key"), QStringLiteral("--window"), id, QStringLiteral("Escape")}));
    // Without proof that the input arrived, the checks below would also pass for a window that had
    // received nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return counter.presses >= 3 && counter.keys >= 1; }, 10000))
        << counter.presses << " presses, " << counter.keys << " keys arrived";
    EXPECT_TRUE(dialog.isVisible()) << "Escape closed the window";
    // Clicking gives an ordinary window the focus; neither this dialog nor the application's focus
    // widget may show that it was taken.
    EXPECT_FALSE(dialog.hasFocus());
    EXPECT_NE(QApplication::focusWidget(), &dialog);
}

} // namespace
