/*
 * Runs the window helpers against an in-memory desktop that records the calls made on it, then
 * compares the recorded sequence, the foreground, the stacking order and the windows' state with
 * what each case expects. The fixture installs its desktop as the back end, so free helpers such
 * as raiseOuterWindow and placeFirst act on the very object the test inspects. The table-driven
 * tests share one path: build windows from a row, set the foreground, clear the log, call one
 * helper, compare. Further tests check the in-memory desktop itself, since the others rely on it,
 * and the conversions of rectangles and handles between the OS layer, the SDK and Qt.
 */
#include "common/windowGeometry.h"
#include "common/windowHelpers.h"
#include "memory/memoryDesktop.h"
#include "scopedBackEnd.h"
#include "titleCases.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using kuvos::MemoryDesktop;
using kuvos::MemoryWindow;
using kuvos::Rect;
using kuvos::WindowCall;
using kuvos::WindowHandle;
using kuvos::WindowOwner;

namespace {

// The four numbers are edges, not a position and a size: the window is 1380 - 100 = 1280 wide and
// 770 - 50 = 720 high.
const Rect outerRect{100, 50, 1380, 770};

// GoogleTest builds a new fixture object for each test, so every test starts with an empty desktop
// and an empty call log.
class WindowHelpersTest : public ::testing::Test
{
protected:
    // A window added later lies above the earlier ones, so the order of the add calls in a test is
    // also its stacking order from the bottom up. Everything not set here keeps MemoryWindow's
    // defaults, and the raising tests need those to describe a shown, top-level window that is not
    // minimised.
    WindowHandle add(const std::string& title, WindowOwner owner = WindowOwner::caller)
    {
        MemoryWindow window;
        window.title = title;
        window.windowRect = outerRect;
        window.owner = owner;
        return desktop.addWindow(window);
    }

    // Builds the expected log for calls that all go to one window. Position and size keep their
    // defaults, so this suits raising and minimising; placements carry a rectangle and are written
    // out in full by the tests that need them.
    std::vector<WindowCall> callsOf(std::initializer_list<WindowCall::Kind> kinds, WindowHandle window)
    {
        std::vector<WindowCall> calls;
        for (const WindowCall::Kind kind : kinds) {
            WindowCall call;
            call.kind = kind;
            call.window = window;
            calls.push_back(call);
        }
        return calls;
    }

    // These two members must stay in this order. Members are constructed in declaration order and
    // destroyed in reverse, so the desktop exists before it is installed and outlives the
    // installation.
    MemoryDesktop desktop;
    const ScopedBackEnd<kuvos::Windows> installed{desktop};
};

// Who has the foreground when the helper runs.
enum class Foreground
{
    none,
    ourOtherWindow,
    otherThreadWindow,
    otherProcessWindow,
    // The target already has the foreground. Whether it is raised then depends on who owns it, as
    // for any other foreground window.
    target,
    // A handle that is not 0 but no longer names a window, which must not be mistaken for having
    // no foreground at all.
    vanishedWindow,
};

// One starting situation and the exact calls bringWindowToFront must make in it. An empty list
// means that the helper must leave the desktop untouched.
struct FrontCase
{
    const char* name;
    // The helper gets 0 instead of the target. The target still exists, so the test can also see
    // that it was left alone.
    bool nullHandle;
    bool visible;
    bool minimized;
    bool child;
    WindowOwner targetOwner;
    Foreground foreground;
    std::vector<WindowCall::Kind> expected;
};

// The rows pin down the order of decisions. Null, hidden and child targets get no call, and
// hiddenAndMinimised shows that this comes before any restoring. A shown minimised target is
// restored whatever has the foreground. The raise itself follows only when there is no foreground
// or the foreground window belongs to the caller: minimisedOtherProcessInFront therefore ends
// after restore, while minimisedNoForeground goes on to setForeground and bringToTop. Another
// thread's window and a vanished one both block the raise.
const FrontCase frontCases[] = {
    {"nullHandle", true, true, false, false, WindowOwner::caller, Foreground::none, {}},
    {"hidden", false, false, false, false, WindowOwner::otherProcess, Foreground::none, {}},
    {"hiddenAndMinimised", false, false, true, false, WindowOwner::otherProcess, Foreground::none, {}},
    {"child", false, true, false, true, WindowOwner::caller, Foreground::none, {}},
    {"noForeground",
     false,
     true,
     false,
     false,
     WindowOwner::otherProcess,
     Foreground::none,
     {WindowCall::setForeground, WindowCall::bringToTop}},
    {"ourWindowInFront",
     false,
     true,
     false,
     false,
     WindowOwner::otherProcess,
     Foreground::ourOtherWindow,
     {WindowCall::setForeground, WindowCall::bringToTop}},
    {"otherThreadInFront", false, true, false, false, WindowOwner::caller, Foreground::otherThreadWindow, {}},
    {"otherProcessInFront",
     false,
     true,
     false,
     false,
     WindowOwner::caller,
     Foreground::otherProcessWindow,
     {}},
    {"targetOfOtherProcessInFront",
     false,
     true,
     false,
     false,
     WindowOwner::otherProcess,
     Foreground::target,
     {}},
    {"ourTargetInFront",
     false,
     true,
     false,
     false,
     WindowOwner::caller,
     Foreground::target,
     {WindowCall::setForeground, WindowCall::bringToTop}},
    {"vanishedForeground", false, true, false, false, WindowOwner::caller, Foreground::vanishedWindow, {}},
    {"minimisedNoForeground",
     false,
     true,
     true,
     false,
     WindowOwner::otherProcess,
     Foreground::none,
     {WindowCall::restore, WindowCall::setForeground, WindowCall::bringToTop}},
    {"minimisedOtherProcessInFront",
     false,
     true,
     true,
     false,
     WindowOwner::caller,
     Foreground::otherProcessWindow,
     {WindowCall::restore}},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one WindowHelpersTest already has.
class BringWindowToFrontTest : public WindowHelpersTest, public ::testing::WithParamInterface<FrontCase>
{
};

// Compares the whole log, so an extra call or a changed order fails as surely as an absent one,
// and then checks the resulting desktop as well.
TEST_P(BringWindowToFrontTest, FollowsTheOrderAndConditions)
{
    const FrontCase& c = GetParam();
    // All three windows exist in every case, used or not, so the target always has others to be
    // raised above.
    const WindowHandle ours = add("ours", WindowOwner::caller);
    const WindowHandle otherThread = add("other thread", WindowOwner::otherThread);
    const WindowHandle otherProcess = add("other program", WindowOwner::otherProcess);
    MemoryWindow description;
    description.title = "target";
    description.windowRect = outerRect;
    description.visible = c.visible;
    description.minimized = c.minimized;
    description.child = c.child;
    description.owner = c.targetOwner;
    const WindowHandle target = desktop.addWindow(description);
    // The target must not already be on top, or a missing raise would go unseen.
    desktop.bringToTop(ours);

    WindowHandle foreground = 0;
    switch (c.foreground) {
    case Foreground::none:
        break;
    case Foreground::ourOtherWindow:
        foreground = ours;
        break;
    case Foreground::otherThreadWindow:
        foreground = otherThread;
        break;
    case Foreground::otherProcessWindow:
        foreground = otherProcess;
        break;
    case Foreground::target:
        foreground = target;
        break;
    case Foreground::vanishedWindow:
        // The window is removed before it is made the foreground. Removing a window that has the
        // foreground resets the foreground to 0, which would turn this case into the one without a
        // foreground.
        foreground = add("gone", WindowOwner::caller);
        desktop.removeWindow(foreground);
        break;
    }
    desktop.setForegroundWindow(foreground);
    // The setup itself calls bringToTop, which is recorded, so the log is emptied just before the
    // call under test.
    desktop.clearCalls();

    bringWindowToFront(c.nullHandle ? 0 : target);

    const WindowHandle expectedWindow = c.nullHandle ? 0 : target;
    // callsOf takes an initializer list and the row holds a vector, so the calls are built here.
    std::vector<WindowCall> expected;
    for (const WindowCall::Kind kind : c.expected) {
        WindowCall call;
        call.kind = kind;
        call.window = expectedWindow;
        expected.push_back(call);
    }
    EXPECT_EQ(desktop.calls(), expected);

    // In this table a raise always ends with bringToTop, so the last expected kind tells whether
    // the target was raised. A row with only restore gives false.
    const bool raised = !c.expected.empty() && c.expected.back() == WindowCall::bringToTop;
    // Both sides are truth values: the target has the foreground exactly when it was raised or had
    // it from the start.
    EXPECT_EQ(desktop.foregroundWindow() == target, raised || c.foreground == Foreground::target);
    // Having the foreground is not enough here. In targetOfOtherProcessInFront the target keeps
    // the foreground, yet our window stays on top because nothing was raised.
    EXPECT_EQ(desktop.zOrder().front() == target, raised);
    // A shown top-level target must end up restored even when the raise was refused. Hidden and
    // child targets keep the state they had, so they are left out.
    if (!c.nullHandle && c.visible && !c.child) {
        EXPECT_FALSE(desktop.window(target)->minimized);
    }
}

// The row's name becomes part of the test's name, so names must be unique within a table and
// consist of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BringWindowToFrontTest, ::testing::ValuesIn(frontCases),
                         [](const ::testing::TestParamInfo<FrontCase>& info) { return info.param.name; });

// One search by title for a window of another process. When raised is false the helper must make
// no call at all, not just refrain from raising.
struct RaiseCase
{
    const char* name;
    const char* outerTitle;
    const char* searched;
    bool minimized;
    Foreground foreground; // none, ourOtherWindow or otherProcessWindow
    bool raised;
};

// Titles must match as a whole but in any letter case, and an empty title finds nothing even
// though the outer window's own title is empty in that row. Unlike bringWindowToFront, this helper
// does not restore a minimised window: it leaves it alone, even when our own window has the
// foreground.
const RaiseCase raiseCases[] = {
    {"noSuchWindow", "Class room", "Other room", false, Foreground::none, false},
    {"prefixIsNoMatch", "Class room 1", "Class room", false, Foreground::none, false},
    {"longerIsNoMatch", "Class room", "Class room 1", false, Foreground::none, false},
    {"caseIgnored", "Class room", "class ROOM", false, Foreground::none, true},
    {"emptyTitleNamesNoWindow", "", "", false, Foreground::none, false},
    {"minimisedNeverRaised", "Class room", "Class room", true, Foreground::none, false},
    {"minimisedNeverRaisedEvenFromOurForeground", "Class room", "Class room", true,
     Foreground::ourOtherWindow, false},
    {"raisedWithoutForeground", "Class room", "Class room", false, Foreground::none, true},
    {"raisedFromOurForeground", "Class room", "Class room", false, Foreground::ourOtherWindow, true},
    {"keptBehindOtherProgram", "Class room", "Class room", false, Foreground::otherProcessWindow, false},
    {"nonAsciiTitle", "课堂 – 二班", "课堂 – 二班", false, Foreground::none, true},
};

class RaiseOuterWindowTest : public WindowHelpersTest, public ::testing::WithParamInterface<RaiseCase>
{
};

TEST_P(RaiseOuterWindowTest, RaisesOnlyAVisibleNotMinimisedMatch)
{
    const RaiseCase& c = GetParam();
    MemoryWindow outer;
    outer.title = c.outerTitle;
    outer.windowRect = outerRect;
    outer.minimized = c.minimized;
    outer.owner = WindowOwner::otherProcess;
    const WindowHandle outerWindow = desktop.addWindow(outer);
    const WindowHandle ours = add("video", WindowOwner::caller);
    const WindowHandle other = add("browser", WindowOwner::otherProcess);
    // The order becomes video, browser, outer from the top down, so the outer window starts at the
    // bottom in every row and a raise is bound to show.
    desktop.bringToTop(ours);
    if (c.foreground == Foreground::ourOtherWindow) {
        desktop.setForegroundWindow(ours);
    } else if (c.foreground == Foreground::otherProcessWindow) {
        desktop.setForegroundWindow(other);
    }
    desktop.clearCalls();

    raiseOuterWindow(QString::fromUtf8(c.searched));

    if (c.raised) {
        EXPECT_EQ(desktop.calls(), callsOf({WindowCall::setForeground, WindowCall::bringToTop}, outerWindow));
        EXPECT_EQ(desktop.foregroundWindow(), outerWindow);
        EXPECT_EQ(desktop.zOrder().front(), outerWindow);
    } else {
        // The streamed part is evaluated only when the check fails, and then the log has at least
        // one entry, so front() is never called on an empty list.
        EXPECT_TRUE(desktop.calls().empty()) << desktop.calls().front();
        EXPECT_EQ(desktop.window(outerWindow)->minimized, c.minimized);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RaiseOuterWindowTest, ::testing::ValuesIn(raiseCases),
                         [](const ::testing::TestParamInfo<RaiseCase>& info) { return info.param.name; });

// First a child window is the only one with the title, so the result 0 can only come from skipping
// it. Then two equal top-level windows show that the stacking order decides, not the order of
// creation: raising the older one changes the answer.
TEST_F(WindowHelpersTest, FindWindowByTitleSkipsChildWindowsAndTakesTheTopmost)
{
    MemoryWindow child;
    child.title = "Class room";
    child.child = true;
    desktop.addWindow(child);
    EXPECT_EQ(findWindowByTitle(QStringLiteral("Class room")), 0u);

    const WindowHandle lower = add("Class room");
    const WindowHandle upper = add("Class room");
    EXPECT_EQ(findWindowByTitle(QStringLiteral("Class room")), upper);
    desktop.bringToTop(lower);
    EXPECT_EQ(findWindowByTitle(QStringLiteral("Class room")), lower);
}

TEST_F(WindowHelpersTest, OuterWindowRectSaysWhenTheWindowIsNotThere)
{
    add("Class room", WindowOwner::otherProcess);

    Rect rect;
    ASSERT_TRUE(outerWindowRect(QStringLiteral("Class room"), &rect));
    EXPECT_EQ(rect.left, outerRect.left);
    EXPECT_EQ(rect.top, outerRect.top);
    EXPECT_EQ(rect.right, outerRect.right);
    EXPECT_EQ(rect.bottom, outerRect.bottom);

    // Four different values, so that any field written by a failed look-up shows. A caller may
    // rely on its rectangle keeping the earlier value when the result is false.
    Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(outerWindowRect(QStringLiteral("Other room"), &untouched));
    EXPECT_FALSE(outerWindowRect(QString(), &untouched));
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.top, 2);
    EXPECT_EQ(untouched.right, 3);
    EXPECT_EQ(untouched.bottom, 4);
}

// Starts with the video window in the middle, so that sending it to the bottom is a real change of
// order.
TEST_F(WindowHelpersTest, FirstPlacementSendsToTheBottomAndMovingPlacementKeepsTheOrder)
{
    const WindowHandle outer = add("Class room", WindowOwner::otherProcess);
    const WindowHandle video = add("0");
    const WindowHandle other = add("other");
    ASSERT_EQ(desktop.zOrder(), (std::vector<WindowHandle>{other, video, outer}));

    // Position and size go in, edges come out: right is 740 + 213 = 953 and bottom is 50 + 119 =
    // 169.
    placeFirst(video, 740, 50, 213, 119);
    EXPECT_EQ(desktop.zOrder(), (std::vector<WindowHandle>{other, outer, video}));
    Rect rect;
    ASSERT_TRUE(desktop.windowRect(video, &rect));
    EXPECT_EQ(rect.left, 740);
    EXPECT_EQ(rect.top, 50);
    EXPECT_EQ(rect.right, 953);
    EXPECT_EQ(rect.bottom, 169);
    // The client rectangle starts at 0, 0 whatever the window's position. It has the full size
    // here because the placed window has no frame of its own.
    ASSERT_TRUE(desktop.clientRect(video, &rect));
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 213);
    EXPECT_EQ(rect.bottom, 119);

    // Raised first, because a moving placement that lowered the window would go unnoticed if the
    // window were already at the bottom.
    desktop.bringToTop(video);
    placeMoving(video, 10, 20, 300, 168);
    EXPECT_EQ(desktop.zOrder().front(), video);
    ASSERT_TRUE(desktop.windowRect(video, &rect));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.top, 20);
    EXPECT_EQ(rect.width(), 300);
    EXPECT_EQ(rect.height(), 168);

    // The log was not cleared in this test, so it also proves that adding windows and reading
    // rectangles or the order leave no record.
    const std::vector<WindowCall> expected = {
        {WindowCall::placeAtBottom, video, 740, 50, 213, 119},
        {WindowCall::bringToTop, video, 0, 0, 0, 0},
        {WindowCall::moveWindow, video, 10, 20, 300, 168},
    };
    EXPECT_EQ(desktop.calls(), expected);
}

// The second QRect is built from two corner points, which Qt counts as inclusive: the width is 309
// - 10 + 1 = 300 and the height 187 - 20 + 1 = 168. Taking the difference of the corners alone
// would lose one pixel each way.
TEST_F(WindowHelpersTest, PlacementsTakeAQtRectWithItsSizeExactly)
{
    const WindowHandle video = add("0");
    placeFirst(video, QRect(740, 50, 213, 119));
    placeMoving(video, QRect(QPoint(10, 20), QPoint(309, 187)));
    const std::vector<WindowCall> expected = {
        {WindowCall::placeAtBottom, video, 740, 50, 213, 119},
        {WindowCall::moveWindow, video, 10, 20, 300, 168},
    };
    EXPECT_EQ(desktop.calls(), expected);
}

// The calls are checked, not just the result: a null handle must be stopped in the helper, since
// the desktop records calls on unknown windows too.
TEST_F(WindowHelpersTest, PlacementsOfTheNullHandleDoNothing)
{
    placeFirst(0, 1, 2, 3, 4);
    placeMoving(0, 1, 2, 3, 4);
    EXPECT_TRUE(desktop.calls().empty());
}

// The video window has the foreground and belongs to the caller, which is what allows the raise of
// another process's window that follows the placement.
TEST_F(WindowHelpersTest, PlacementThenRaiseGivesTheOuterWindowTheFrontAndKeepsOursBelow)
{
    const WindowHandle outer = add("Class room", WindowOwner::otherProcess);
    const WindowHandle video = add("p0");
    desktop.setForegroundWindow(video);
    desktop.clearCalls();

    placeFirst(video, 100, 50, 213, 119);
    raiseOuterWindow(QStringLiteral("Class room"));

    const std::vector<WindowCall> expected = {
        {WindowCall::placeAtBottom, video, 100, 50, 213, 119},
        {WindowCall::setForeground, outer, 0, 0, 0, 0},
        {WindowCall::bringToTop, outer, 0, 0, 0, 0},
    };
    EXPECT_EQ(desktop.calls(), expected);
    EXPECT_EQ(desktop.zOrder(), (std::vector<WindowHandle>{outer, video}));
    EXPECT_EQ(desktop.foregroundWindow(), outer);
}

struct AnnotationCase
{
    const char* name;
    const char* title;
    bool child;
    bool minimised;
};

// The annotation window is recognised by its whole title in any letter case, and only as a
// top-level window. One extra or one absent word makes it an ordinary window.
const AnnotationCase annotationCases[] = {
    {"exactTitle", "Annotation Content Render Window", false, true},
    {"titleInOtherCase", "annotation content RENDER window", false, true},
    {"longerTitle", "Annotation Content Render Window 2", false, false},
    {"shorterTitle", "Annotation Content Render", false, false},
    {"childWindow", "Annotation Content Render Window", true, false},
};

class AnnotationWindowTest : public WindowHelpersTest, public ::testing::WithParamInterface<AnnotationCase>
{
};

// The watch must find its outer window to get as far as the annotation window, so a window with
// the searched title is always there and the result is always true.
TEST_P(AnnotationWindowTest, OnlyTheTopLevelAnnotationWindowIsMinimised)
{
    const AnnotationCase& c = GetParam();
    MemoryWindow annotation;
    annotation.title = c.title;
    annotation.child = c.child;
    annotation.owner = WindowOwner::caller;
    const WindowHandle window = desktop.addWindow(annotation);
    // The controller's window is shown behind another program's, so the watch raises nothing.
    add("Class room", WindowOwner::otherProcess);
    desktop.setForegroundWindow(add("browser", WindowOwner::otherProcess));
    desktop.clearCalls();

    EXPECT_TRUE(watchOuterWindow(QStringLiteral("Class room")));

    EXPECT_EQ(desktop.window(window)->minimized, c.minimised);
    if (c.minimised) {
        EXPECT_EQ(desktop.calls(), callsOf({WindowCall::minimize}, window));
    } else {
        EXPECT_TRUE(desktop.calls().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotationWindowTest, ::testing::ValuesIn(annotationCases),
                         [](const ::testing::TestParamInfo<AnnotationCase>& info) {
                             return info.param.name;
                         });

// Here found is the value watchOuterWindow returns, while the last two flags describe what it did
// on the way. It can be true with nothing done, as for a minimised outer window.
struct WatchCase
{
    const char* name;
    const char* searched;
    bool outerMinimised;
    bool withAnnotation;
    Foreground foreground; // none, ourOtherWindow or otherProcessWindow
    bool found;
    bool annotationMinimised;
    bool raised;
};

// Without the outer window nothing is touched, not even the annotation window. A minimised outer
// window counts as found but ends the round there. Otherwise the annotation window is minimised if
// there is one, and the raise follows the usual foreground rule: otherProgramInFront gives found
// and annotationMinimised but not raised.
const WatchCase watchCases[] = {
    {"missing", "Other room", false, true, Foreground::none, false, false, false},
    {"emptyTitle", "", false, true, Foreground::none, false, false, false},
    {"minimisedIsLeftAlone", "Class room", true, true, Foreground::ourOtherWindow, true, false, false},
    {"shownFromOurForeground", "Class room", false, true, Foreground::ourOtherWindow, true, true, true},
    {"shownWithoutForeground", "Class room", false, false, Foreground::none, true, false, true},
    {"otherProgramInFront", "Class room", false, true, Foreground::otherProcessWindow, true, true, false},
    {"titleInOtherCase", "CLASS ROOM", false, true, Foreground::none, true, true, true},
};

class WatchOuterWindowTest : public WindowHelpersTest, public ::testing::WithParamInterface<WatchCase>
{
};

TEST_P(WatchOuterWindowTest, MinimisesTheAnnotationWindowAndRaisesTheOuterOne)
{
    const WatchCase& c = GetParam();
    MemoryWindow outer;
    outer.title = "Class room";
    outer.windowRect = outerRect;
    outer.minimized = c.outerMinimised;
    outer.owner = WindowOwner::otherProcess;
    const WindowHandle outerWindow = desktop.addWindow(outer);
    // The handle is 0 when the row has no annotation window. It is used further down only when a
    // minimise is expected, which such a row does not ask for.
    const WindowHandle annotation = c.withAnnotation ? add("Annotation Content Render Window") : 0;
    const WindowHandle ours = add("video");
    const WindowHandle other = add("browser", WindowOwner::otherProcess);
    if (c.foreground == Foreground::ourOtherWindow) {
        desktop.setForegroundWindow(ours);
    } else if (c.foreground == Foreground::otherProcessWindow) {
        desktop.setForegroundWindow(other);
    }
    desktop.clearCalls();

    EXPECT_EQ(watchOuterWindow(QString::fromUtf8(c.searched)), c.found);

    // The annotation window's call is put first because the watch must minimise it before it
    // raises the outer window.
    std::vector<WindowCall> expected;
    if (c.annotationMinimised) {
        expected = callsOf({WindowCall::minimize}, annotation);
    }
    if (c.raised) {
        const auto raise = callsOf({WindowCall::setForeground, WindowCall::bringToTop}, outerWindow);
        expected.insert(expected.end(), raise.begin(), raise.end());
    }
    EXPECT_EQ(desktop.calls(), expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WatchOuterWindowTest, ::testing::ValuesIn(watchCases),
                         [](const ::testing::TestParamInfo<WatchCase>& info) { return info.param.name; });

// Runs the table from titleCases.h, which the X11 tests run too, so both back ends are held to the
// same matching rules. It works on a desktop of its own and needs no installed back end.
class MemoryTitleTest : public ::testing::TestWithParam<TitleCase>
{
};

TEST_P(MemoryTitleTest, TitlesMatchAsTheWindowsSearchMatchesThem)
{
    const TitleCase& c = GetParam();
    MemoryDesktop desktop;
    // One unrelated window lies below the wanted one and another above it, so a search that simply
    // took the first or the last window would fail.
    desktop.addWindow(MemoryWindow{"unrelated", outerRect, {}, false, true, false, WindowOwner::caller});
    const WindowHandle window = desktop.addWindow(
        MemoryWindow{c.windowTitle, outerRect, {}, false, true, false, WindowOwner::caller});
    desktop.addWindow(MemoryWindow{"another", outerRect, {}, false, true, false, WindowOwner::caller});

    EXPECT_EQ(desktop.findWindowByTitle(c.searched), c.found ? window : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoryTitleTest, ::testing::ValuesIn(titleCases),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });
// --- One conversion between the OS layer's, the SDK's and Qt's rectangles and handles -------

struct GeometryCase
{
    const char* name;
    QRect qt;
    Rect os; // the same rectangle in the RECT layout the SDK shares
};

// GoogleTest finds this function through the parameter's namespace and uses it in its messages.
// Without it, the row would be printed as raw bytes.
void PrintTo(const GeometryCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowGeometryTest : public ::testing::TestWithParam<GeometryCase>
{
};

bool sameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool sameRect(const KUVSDK::Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Checks each conversion against the row's two independent descriptions, and then the round trips,
// so that two errors cancelling each other out do not pass.
TEST_P(WindowGeometryTest, EveryWayRoundGivesTheSameRectangle)
{
    const GeometryCase& c = GetParam();
    using namespace windowGeometry;
    EXPECT_TRUE(sameRect(osRect(c.qt), c.os));
    EXPECT_TRUE(sameRect(sdkRect(c.qt), c.os));
    EXPECT_TRUE(sameRect(sdkRect(c.os), c.os));
    EXPECT_TRUE(sameRect(osRect(sdkRect(c.os)), c.os));
    EXPECT_EQ(qtRect(c.os), c.qt);
    EXPECT_EQ(qtRect(sdkRect(c.qt)), c.qt);
    // Guards against the off-by-one between the two layouts. An OS right edge lies just past the
    // last pixel, while QRect::right() is the last pixel: 740 to 953 is 213 wide, and reading 953
    // as an inclusive edge would give 214.
    EXPECT_EQ(qtRect(c.os).width(), c.os.width());
    EXPECT_EQ(qtRect(c.os).height(), c.os.height());
}

// The empty row has equal edges on the OS side, where QRect reports a right edge of 4 for x = 5
// and width 0. The last row crosses zero: -1920 + 1920 = 0 and -8 + 1088 = 1080.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, WindowGeometryTest,
    ::testing::Values(GeometryCase{"videoSlot", QRect(740, 50, 213, 119), Rect{740, 50, 953, 169}},
                      GeometryCase{"origin", QRect(0, 0, 1, 1), Rect{0, 0, 1, 1}},
                      GeometryCase{"empty", QRect(5, 6, 0, 0), Rect{5, 6, 5, 6}},
                      GeometryCase{"leftOfTheFirstMonitor", QRect(-1920, -8, 1920, 1088),
                                   Rect{-1920, -8, 0, 1080}}),
    [](const ::testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(WindowGeometry, HandlesKeepEveryBitBothWays)
{
    // The last value has every bit set except the lowest four, so a conversion through a narrower
    // type would change it.
    const WindowHandle handles[] = {0, 1, 0x3a00007, static_cast<WindowHandle>(~WindowHandle{0} - 15)};
    for (const WindowHandle handle : handles) {
        const KUVSDK::WindowHandle sdk = windowGeometry::sdkHandle(handle);
        // Only the handle 0 may become a null pointer, so a null check means the same on both
        // sides.
        EXPECT_EQ(sdk == nullptr, handle == 0);
        EXPECT_EQ(windowGeometry::osHandle(sdk), handle);
        const WId qt = windowGeometry::qtWindow(sdk);
        EXPECT_EQ(windowGeometry::osHandle(qt), handle);
        EXPECT_EQ(windowGeometry::qtWindow(handle), qt);
        EXPECT_EQ(windowGeometry::sdkHandle(qt), sdk);
    }
}

TEST(MemoryDesktopTest, CallsOnUnknownWindowsAreRecordedAndChangeNothing)
{
    MemoryDesktop desktop;
    const WindowHandle known =
        desktop.addWindow(MemoryWindow{"known", outerRect, {}, false, true, false, WindowOwner::caller});
    // A single window was added, so the next number has not been handed out.
    const WindowHandle unknown = known + 1;

    desktop.placeAtBottom(unknown, 1, 2, 3, 4);
    desktop.setForeground(unknown);
    desktop.bringToTop(unknown);
    desktop.minimize(unknown);

    // The calls are logged although they have no effect, which is why tests that expect an empty
    // log can notice a call on a bad handle.
    EXPECT_EQ(desktop.calls().size(), 4u);
    EXPECT_EQ(desktop.foregroundWindow(), 0u);
    EXPECT_EQ(desktop.zOrder(), std::vector<WindowHandle>{known});
    Rect rect;
    EXPECT_FALSE(desktop.windowRect(unknown, &rect));
    EXPECT_FALSE(desktop.isVisible(unknown));
    EXPECT_FALSE(desktop.isOwnedByCaller(unknown));
    EXPECT_FALSE(desktop.window(unknown).has_value());
}

// A new desktop already has one monitor. Names may repeat, and removing takes the first match:
// {first, second, first} becomes {second, first}. Removing an unknown name returns false and the
// last monitor may go as well.
TEST(MemoryDesktopTest, MonitorsComeAndGoInOrder)
{
    MemoryDesktop desktop;
    const std::wstring first = L"\\\\.\\DISPLAY1";
    const std::wstring second = L"\\\\.\\DISPLAY2";
    EXPECT_EQ(desktop.monitorNames(), std::vector<std::wstring>{first});
    desktop.addMonitor(second);
    desktop.addMonitor(first);
    EXPECT_EQ(desktop.monitorNames(), (std::vector<std::wstring>{first, second, first}));
    EXPECT_TRUE(desktop.removeMonitor(first));
    EXPECT_EQ(desktop.monitorNames(), (std::vector<std::wstring>{second, first}));
    EXPECT_FALSE(desktop.removeMonitor(L"\\\\.\\DISPLAY3"));
    EXPECT_TRUE(desktop.removeMonitor(second));
    EXPECT_TRUE(desktop.removeMonitor(first));
    EXPECT_TRUE(desktop.monitorNames().empty());
}

TEST(MemoryDesktopTest, DescribedWindowsReadBackAndChange)
{
    MemoryDesktop desktop;
    MemoryWindow description{"room", Rect{10, 20, 110, 70}, {}, false, true, false, WindowOwner::otherThread};
    const WindowHandle window = desktop.addWindow(description);

    Rect rect;
    ASSERT_TRUE(desktop.clientRect(window, &rect));
    // No client rectangle was described, so it comes from the window's own size: 110 - 10 = 100
    // and 70 - 20 = 50.
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 50);
    EXPECT_FALSE(desktop.isOwnedByCaller(window));

    description.minimized = true;
    // A client rectangle given explicitly takes the place of the derived one.
    description.clientRect = Rect{0, 0, 90, 40};
    ASSERT_TRUE(desktop.updateWindow(window, description));
    EXPECT_TRUE(desktop.isMinimized(window));
    ASSERT_TRUE(desktop.clientRect(window, &rect));
    EXPECT_EQ(rect.right, 90);

    desktop.restore(window);
    EXPECT_FALSE(desktop.isMinimized(window));

    // The foreground is set first to show that removing the window also takes the foreground from
    // it. Afterwards its handle can no longer be updated and its title finds nothing.
    desktop.setForegroundWindow(window);
    desktop.removeWindow(window);
    EXPECT_EQ(desktop.foregroundWindow(), 0u);
    EXPECT_FALSE(desktop.updateWindow(window, description));
    EXPECT_EQ(desktop.findWindowByTitle("room"), 0u);
}

// Until a test sets a size, and again after it is set to nullopt, the query fails. The first
// failed query must also leave the caller's values alone.
TEST(MemoryDesktopTest, ScreenSizeIsWhatTheTestSet)
{
    MemoryDesktop desktop;
    kuvos::Size size{7, 8};
    EXPECT_FALSE(desktop.screenSize(&size));
    EXPECT_EQ(size.width, 7);
    desktop.setScreenSize(kuvos::Size{1366, 768});
    ASSERT_TRUE(desktop.screenSize(&size));
    EXPECT_EQ(size.width, 1366);
    EXPECT_EQ(size.height, 768);
    desktop.setScreenSize(std::nullopt);
    EXPECT_FALSE(desktop.screenSize(&size));
}

} // namespace
