#include "meetingFixture.h"
#include "commands.h"

#include "controller/meetingController.h"
#include "controller/shareController.h"
#include "form/shareDialog.h"

#include "simsdk/simControl.h"
#include "traceFile.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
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

const wchar_t* const firstDisplay = L"\\\\.\\DISPLAY1";
const wchar_t* const secondDisplay = L"\\\\.\\DISPLAY2";

// The local user and two others, present from the start; the meeting is entered 50 ms after
// the join. `share` is the scenario's share section.
QByteArray scenarioWith(const char* share, const char* participants = nullptr)
{
    const char* const classOfThree = R"([
        {"userId": 1000, "name": "13800000000", "self": true},
        {"userId": 1, "name": "13900000001"},
        {"userId": 2, "name": "13900000002"}
    ])";
    return QByteArray(
               R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 3, "delay": 50}]},)") +
           R"("share": )" + share + R"(, "participants": )" + (participants ? participants : classOfThree) +
           "}";
}

ShareDialog* shareDialog()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (ShareDialog* dialog = dynamic_cast<ShareDialog*>(widget)) {
            return dialog;
        }
    }
    return nullptr;
}

class ShareTest : public MeetingFixture
{
protected:
    ShareTest() : MeetingFixture({0, 100, 1600, 1100}) {}

    void setPopUsers(const char* list)
    {
        MsgInfo msg;
        msg.dataList = parseArray(list);
        controller->setPopUsers(msg);
    }

    // The share statuses the SDK delivered, with their user ids.
    std::vector<std::pair<int, int>> sharingStatuses() const
    {
        std::vector<std::pair<int, int>> found;
        for (const QJsonObject& entry : traceLines(tracePath())) {
            if (entry.value(QStringLiteral("op")).toString() == QLatin1String("onSharingStatus") &&
                entry.value(QStringLiteral("delivered")).toBool()) {
                const QJsonObject args = entry.value(QStringLiteral("args")).toObject();
                found.emplace_back(args.value(QStringLiteral("status")).toInt(),
                                   args.value(QStringLiteral("userId")).toInt());
            }
        }
        return found;
    }

    QStringList startedMonitors() const
    {
        QStringList names;
        for (const QJsonObject& args : traceArgs("ShareController", "StartMonitorShare")) {
            names.append(args.value(QStringLiteral("monitorName")).toString());
        }
        return names;
    }
};

// --- Starting and stopping the local share, as a table --------------------------------------

// A step: "start N" or "stop" (the code is checked), "settle", "addMonitor" (the second
// display).
struct ShareStep
{
    const char* action;
    int code;
};

struct ShareCase
{
    const char* name;
    const char* share;
    std::vector<ShareStep> steps;
    // The monitors the SDK was asked to share, in order.
    QStringList started;
    int stops;
};

void PrintTo(const ShareCase& c, std::ostream* out)
{
    *out << c.name;
}

const QString display1 = QStringLiteral("\\\\.\\DISPLAY1");
const QString display2 = QStringLiteral("\\\\.\\DISPLAY2");

const ShareCase shareCases[] = {
    {"theSameStartAfterTheSdkConfirmedGives1001",
     "{}",
     {{"start 0", 0}, {"settle", 0}, {"start 0", 1001}},
     {display1},
     0},
    // Before the confirmation the share is not known as the local one.
    {"aSecondStartBeforeTheConfirmationSeesARunningShare",
     "{}",
     {{"start 0", 0}, {"start 0", 1000}},
     {display1},
     0},
    {"indexOneOnOneMonitorGives1002WithoutAStart", "{}", {{"start 1", 1002}}, {}, 0},
    {"aNegativeIndexGives1002", "{}", {{"start -1", 1002}}, {}, 0},
    {"aStartWhileAnotherParticipantSharesGives1000",
     R"({"remote": [{"userId": 1, "startDelay": 0}]})",
     {{"settle", 0}, {"start 0", 1000}},
     {},
     0},
    {"aStartForAnotherMonitorStopsTheRunningShareFirst",
     "{}",
     {{"addMonitor", 0}, {"start 0", 0}, {"settle", 0}, {"start 1", 0}},
     {display1, display2},
     1},
    {"theSdkRefusingSharesNowGives13", R"({"canStart": false})", {{"start 0", 13}}, {}, 0},
    {"noSdkShareControllerGives5",
     R"({}, "fail": {"MeetingService.GetShareController": "null"})",
     {{"start 0", 5}, {"stop", 5}},
     {},
     0},
    {"aStopWithNoShareRunningGivesTheSdksCode", "{}", {{"stop", KUVSDK::ErrWrongUsage}}, {}, 1},
    {"aStopEndsTheShareAndANewStartMayFollow",
     "{}",
     {{"start 0", 0}, {"settle", 0}, {"stop", 0}, {"settle", 0}, {"start 0", 0}},
     {display1, display1},
     1},
};

class ShareControlTest : public ShareTest, public ::testing::WithParamInterface<ShareCase>
{
};

TEST_P(ShareControlTest, GivesTheCodesOfTheRules)
{
    const ShareCase& c = GetParam();
    start(scenarioWith(c.share));
    enter();
    for (const ShareStep& step : c.steps) {
        const std::string action = step.action;
        if (action == "settle") {
            ASSERT_TRUE(settle());
        } else if (action == "addMonitor") {
            desktop.addMonitor(secondDisplay);
        } else if (action == "stop") {
            EXPECT_EQ(controller->shareControl(0, 0), step.code) << action;
        } else {
            const int index = std::stoi(action.substr(6));
            EXPECT_EQ(controller->shareControl(1, index), step.code) << action;
        }
    }
    EXPECT_EQ(startedMonitors(), c.started);
    EXPECT_EQ(kuvsim_call_count("ShareController.StopShare"), c.stops);
    // The auxiliary object is asked before every start that gets that far.
    if (!c.started.isEmpty()) {
        EXPECT_GE(kuvsim_call_count("AuxController.EnableComputerSound"), c.started.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareControlTest, ::testing::ValuesIn(shareCases),
                         [](const ::testing::TestParamInfo<ShareCase>& info) { return info.param.name; });

TEST_F(ShareTest, WithoutAMeetingEveryShareOperationGives5)
{
    start(scenarioWith("{}"));
    EXPECT_EQ(controller->shareControl(1, 0), 5);
    EXPECT_EQ(controller->shareControl(0, 0), 5);
    EXPECT_FALSE(controller->isShareDisplayGone());
}

TEST_F(ShareTest, TheMeetingsEndReleasesTheShareController)
{
    start(scenarioWith("{}"));
    enter();
    ASSERT_NE(shareDialog(), nullptr);
    controller->leaveMeeting(command::leave::leaveMeeting.data());
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.back().first == KUVSDK::MeetingEnded; }, waitLimitMs));
    EXPECT_EQ(controller->shareControl(1, 0), 5);
    EXPECT_EQ(shareDialog(), nullptr);
    // Its listener went with it.
    const std::vector<QJsonObject> listeners = traceArgs("ShareController", "SetEvent");
    ASSERT_FALSE(listeners.empty());
    EXPECT_TRUE(listeners.back().value(QStringLiteral("listener")).isNull());
}

// --- The vanished monitor --------------------------------------------------------------------

TEST_F(ShareTest, ARemovedSharedMonitorIsGoneOnlyOnceTheLocalShareRuns)
{
    start(scenarioWith("{}"));
    enter();
    desktop.addMonitor(secondDisplay);
    ASSERT_EQ(controller->shareControl(1, 1), 0);
    // Not confirmed yet: the share is not known as the local one.
    desktop.removeMonitor(secondDisplay);
    EXPECT_FALSE(controller->isShareDisplayGone());
    desktop.addMonitor(secondDisplay);
    ASSERT_TRUE(settle());
    EXPECT_FALSE(controller->isShareDisplayGone());
    // Another monitor going changes nothing.
    desktop.removeMonitor(firstDisplay);
    EXPECT_FALSE(controller->isShareDisplayGone());
    desktop.removeMonitor(secondDisplay);
    EXPECT_TRUE(controller->isShareDisplayGone());
    // Stopped: nothing is gone any more.
    ASSERT_EQ(controller->shareControl(0, 0), 0);
    EXPECT_FALSE(controller->isShareDisplayGone());
}

// --- Remote shares and the dialog -------------------------------------------------------------

TEST_F(ShareTest, ARemoteShareShowsTheDialogOverTheLowerPartAndHoldsThePopUpUsersBack)
{
    start(scenarioWith(R"({"remote": [{"userId": 1, "startDelay": 100, "endDelay": 400}]})"));
    enter();
    setPopUsers(R"([{"phone": "13900000002"}])");
    ShareDialog* dialog = shareDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("ShareDialog"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, waitLimitMs));
    ASSERT_EQ(
        reports.back(),
        QJsonObject(
            {{"type", "showShareDlg"}, {"name", "ShareDialog"}, {"show", true}, {"phone", "13900000001"}}));
    const std::vector<QJsonObject> selected = traceArgs("ShareRenderElement", "SetUserId");
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(selected.back().value(QStringLiteral("userId")).toInt(), 1);

    // While the share runs a new pop-up list is only stored.
    reports.clear();
    setPopUsers(R"([{"phone": "13900000002"}, {"phone": "13900000001"}])");
    EXPECT_TRUE(reports.empty());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, waitLimitMs));
    const std::vector<QJsonObject> expected = {
        QJsonObject(
            {{"type", "popUsers"},
             {"data", QJsonArray{QJsonObject({{"phone", "13900000002"}, {"index", 0}, {"show", true}}),
                                 QJsonObject({{"phone", "13900000001"}, {"index", 1}, {"show", true}})}}}),
        QJsonObject(
            {{"type", "showShareDlg"}, {"name", "ShareDialog"}, {"show", false}, {"phone", "13900000001"}}),
    };
    EXPECT_EQ(reports, expected);
}

TEST_F(ShareTest, TheSharerLeavingHidesTheDialog)
{
    start(scenarioWith(R"({"remote": [{"userId": 1, "startDelay": 0}]})",
                       R"([{"userId": 1000, "name": "13800000000", "self": true},
                           {"userId": 1, "name": "13900000001", "leaveDelay": 300}])"));
    enter();
    ShareDialog* dialog = shareDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, waitLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->isVisible(); }, waitLimitMs));
    ASSERT_TRUE(settle());
    const std::vector<QJsonObject> dialogs = reportsOf("showShareDlg");
    ASSERT_EQ(dialogs.size(), 2u);
    // The record is still readable while the departure is handled.
    EXPECT_EQ(
        dialogs.back(),
        QJsonObject(
            {{"type", "showShareDlg"}, {"name", "ShareDialog"}, {"show", false}, {"phone", "13900000001"}}));
    // The SDK ends the share after the departure; the dialog is hidden already.
    EXPECT_EQ(sharingStatuses(), (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
    // The share is over: a local one may start.
    EXPECT_EQ(controller->shareControl(1, 0), 0);
}

TEST_F(ShareTest, AShareRunningAtEntryIsPickedUp)
{
    start(scenarioWith(R"({"remote": [{"userId": 2, "atEntry": true}]})"));
    enter();
    ShareDialog* dialog = shareDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(reportsOf("showShareDlg").size(), 1u);
    EXPECT_EQ(controller->shareControl(1, 0), 1000);
}

TEST_F(ShareTest, TheLocalShareRunningAtEntryIsStopped)
{
    start(scenarioWith(R"({"remote": [{"userId": 1000, "atEntry": true}]})"));
    enter();
    // The local user's record is known at entry, so the share is recognised as its own.
    EXPECT_EQ(kuvsim_call_count("ShareController.StopShare"), 1);
    EXPECT_TRUE(reportsOf("showShareDlg").empty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(controller->shareControl(1, 0), 0);
}

// --- The share controller's statuses, driven directly -------------------------------------------

class ShareStatusTest : public ShareTest
{
protected:
    void SetUp() override
    {
        ShareTest::SetUp();
        // No meeting: the only dialog is this controller's.
        start(scenarioWith("{}"));
        share = std::make_unique<ShareController>(controller.get());
        share->setup(nullptr, holder->GetMeetingService(), QString::fromLatin1(outerTitle));
        reports.clear();
    }

    void TearDown() override
    {
        share.reset();
        ShareTest::TearDown();
    }

    std::unique_ptr<ShareController> share;
};

struct StatusCase
{
    const char* name;
    std::vector<std::pair<int, unsigned int>> statuses;
    // The "show" of each showShareDlg report.
    std::vector<bool> dialogReports;
    bool visible;
    bool sharing;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

const StatusCase statusCases[] = {
    {"otherStartedShowsTheDialog", {{2, 1}}, {true}, true, true},
    {"otherResumedShowsTheDialogToo", {{4, 1}}, {true}, true, true},
    {"otherStartedWhileVisibleChangesNothing", {{2, 1}, {2, 2}}, {true}, true, true},
    {"otherEndedWhileHiddenChangesNothing", {{3, 1}}, {}, false, false},
    {"otherEndedHidesTheDialog", {{2, 1}, {3, 1}}, {true, false}, false, false},
    {"selfStartedIsTheLocalShare", {{0, 1000}}, {}, false, true},
    {"selfEndedEndsIt", {{0, 1000}, {1, 1000}}, {}, false, false},
    {"unknownStatusesAreOnlyLogged", {{7, 1}, {-1, 1}}, {}, false, false},
};

class ShareStatusTableTest : public ShareStatusTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(ShareStatusTableTest, FollowsTheStatuses)
{
    const StatusCase& c = GetParam();
    for (const auto& status : c.statuses) {
        share->onSharingStatus(status.first, status.second);
    }
    std::vector<bool> shown;
    for (const QJsonObject& report : reportsOf("showShareDlg")) {
        shown.push_back(report.value(QStringLiteral("show")).toBool());
    }
    EXPECT_EQ(shown, c.dialogReports);
    EXPECT_EQ(shareDialog()->isVisible(), c.visible);
    EXPECT_EQ(share->isSharing(), c.sharing);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareStatusTableTest, ::testing::ValuesIn(statusCases),
                         [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(ShareStatusTest, OnlyTheSharersDepartureHidesTheDialog)
{
    share->onSharingStatus(KUVSDK::ShareOtherStarted, 1);
    share->onUserLeft(2);
    EXPECT_TRUE(shareDialog()->isVisible());
    share->onUserLeft(1);
    EXPECT_FALSE(shareDialog()->isVisible());
    EXPECT_FALSE(share->isSharing());
    EXPECT_EQ(reportsOf("showShareDlg").size(), 2u);
    // Gone already: a second departure reports nothing.
    share->onUserLeft(1);
    EXPECT_EQ(reportsOf("showShareDlg").size(), 2u);
}

// --- The dialog's geometry and input ------------------------------------------------------------

struct GeometryCase
{
    const char* name;
    kuvos::Rect outer;
    int x, y, width, height;
};

void PrintTo(const GeometryCase& c, std::ostream* out)
{
    *out << c.name;
}

const GeometryCase geometryCases[] = {
    {"lowerFourFifthsAtFullWidth", {0, 100, 1600, 1100}, 0, 300, 1600, 800},
    {"theHeightIsTruncated", {0, 0, 1600, 999}, 0, 200, 1600, 799},
    {"anOffsetWindow", {-300, 50, 500, 550}, -300, 150, 800, 400},
};

class ShareDialogGeometryTest : public ::testing::TestWithParam<GeometryCase>
{
protected:
    MemoryDesktop desktop;
    ScopedBackEnd<kuvos::Windows> installed{desktop};
};

TEST_P(ShareDialogGeometryTest, FirstAndMovingPlacement)
{
    const GeometryCase& c = GetParam();
    MemoryWindow outer;
    outer.title = outerTitle;
    outer.windowRect = c.outer;
    const WindowHandle outerHandle = desktop.addWindow(outer);
    ShareDialog dialog;
    kuvsim_reset(nullptr);
    // No UI manager: no element, 13, and the dialog is placed all the same.
    EXPECT_EQ(dialog.setUp(nullptr, QString::fromLatin1(outerTitle)), KUVSDK::ErrUnavailable);
    EXPECT_FALSE(dialog.isVisible());
    const WindowHandle handle = dialog.nativeHandle();
    std::vector<WindowCall> placements;
    for (const WindowCall& call : desktop.calls()) {
        if (call.window == handle) {
            placements.push_back(call);
        }
    }
    const WindowCall first{WindowCall::placeAtBottom, handle, c.x, c.y, c.width, c.height};
    EXPECT_EQ(placements, std::vector<WindowCall>{first});

    // The outer window moves by 10 to the right: the moving form follows it.
    kuvos::Rect moved = c.outer;
    moved.left += 10;
    moved.right += 10;
    outer.windowRect = moved;
    ASSERT_TRUE(desktop.updateWindow(outerHandle, outer));
    desktop.clearCalls();
    dialog.place(true);
    const std::vector<WindowCall> calls = desktop.calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), (WindowCall{WindowCall::moveWindow, handle, c.x + 10, c.y, c.width, c.height}));
}

INSTANTIATE_TEST_SUITE_P(Cases, ShareDialogGeometryTest, ::testing::ValuesIn(geometryCases),
                         [](const ::testing::TestParamInfo<GeometryCase>& info) { return info.param.name; });

TEST_F(ShareTest, ClicksAndKeysOnTheDialogHaveNoEffect)
{
    start(scenarioWith(R"({"remote": [{"userId": 1, "startDelay": 0}]})"));
    enter();
    ShareDialog* dialog = shareDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, waitLimitMs));
    ASSERT_TRUE(settle());
    desktop.clearCalls();
    reports.clear();
    const QPoint inside(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent twice(QEvent::MouseButtonDblClick, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    for (QEvent* event : std::vector<QEvent*>{&press, &release, &twice, &escape}) {
        EXPECT_TRUE(QApplication::sendEvent(dialog, event));
    }
    // Escape would reject (hide) a plain dialog; nothing is raised, moved or reported.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(desktop.calls().empty());
    EXPECT_TRUE(reports.empty());
}

} // namespace
