/*
 * Runs the meeting controller against a simulated SDK and an in-memory desktop, and compares what
 * comes out: JSON reports, forwarded statuses, traced SDK calls and window calls. A case starts
 * the controller with a scenario in JSON, joins, lets the scenario's delayed events arrive, sends
 * commands straight to the controller, and then looks at the collected results. Reports, statuses
 * and calls pile up over a case, so a case that measures one step clears them, or notes the
 * counts, just before it. Whether a command comes before or after the settling matters: before it,
 * the participants have not arrived and are reported unshown. Roster, pop-up and media behaviour
 * is held in tables run by parameterised tests, while entering, leaving, the join watch and the
 * window placement have cases of their own.
 */
#include "meetingFixture.h"
#include "commands.h"

#include "controller/meetingController.h"
#include "form/shareDialog.h"
#include "form/videoDialog.h"

#include "simsdk/simControl.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using kuvos::MemoryWindow;
using kuvos::WindowCall;
using kuvos::WindowHandle;

namespace {

// A scenario: the meeting is entered 50 ms after the join, with these participants.
QByteArray scenarioWith(const char* participants, const char* extra = "")
{
    // The extra text lands between two members of the outer object, so it must be empty or whole
    // members that end with their own comma, such as "fail": {...}, with the comma included. The
    // participants must be a complete JSON array, as nothing is added around it.
    return QByteArray(
               R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 3, "delay": 50}]},)") +
           extra + R"("participants": )" + participants + "}";
}

// The local user and four others, all present from the start.
const char* const classOfFive = R"([
    {"userId": 1000, "name": "13800000000", "self": true},
    {"userId": 1, "name": "13900000001"},
    {"userId": 2, "name": "13900000002 Wang"},
    {"userId": 3, "name": "13900000003"},
    {"userId": 4, "name": "13900000004"}
])";

// Adds to the fixture a way to send a command as JSON and ways to find the video windows from
// outside. The windows are looked up among the application's widgets, not asked of the controller,
// so the cases see what a user would see, and also notice windows that were left behind.
class MeetingControllerTest : public MeetingFixture
{
protected:
    // The expected placements follow from this rectangle: 1920 / 6 = 320 for the width of one
    // window, and 180 for its height.
    MeetingControllerTest() : MeetingFixture({0, 0, 1920, 1080}) {}

    // Parses the text as the agent's message and calls the controller's matching method directly,
    // so the reports a command gives at once are there when this returns. A failed assertion in
    // here marks the test as failed but returns from this helper only; the calling test goes on.
    void command(const char* json)
    {
        MsgInfo msg;
        ASSERT_EQ(msg.parse(QString::fromUtf8(json)), 0) << json;
        if (msg.type == command::type::showUsers) {
            controller->setShowUsers(msg);
        } else if (msg.type == command::type::setPopUsers) {
            controller->setPopUsers(msg);
        } else if (msg.type == command::type::addPopUser) {
            controller->addPopUser(msg);
        } else if (msg.type == command::type::removePopUser) {
            controller->removePopUser(msg);
        } else if (msg.type == command::type::mediaController) {
            // This method takes just the data object, unlike the four above, which take the whole
            // message.
            controller->mediaControl(msg.data);
        } else {
            // A misspelt type has to fail, since many cases expect few reports or none and would
            // otherwise pass without having sent anything.
            FAIL() << "no such command in these tests: " << json;
        }
    }

    // Goes through all top-level widgets, hidden ones included, and keeps those that are video
    // windows. A destroyed window drops out of Qt's list, which is what the teardown case relies
    // on. The order is whatever Qt gives and must not be used.
    static std::vector<VideoDialog*> videoWindows()
    {
        std::vector<VideoDialog*> found;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (VideoDialog* dialog = dynamic_cast<VideoDialog*>(widget)) {
                found.push_back(dialog);
            }
        }
        return found;
    }

    // Titles tell the two kinds apart: "0" to "5" are the roster's slots, "p0" to "p5" the pop-up
    // windows. The result is null when there is no such window, as before the entry or after the
    // end, so callers that use it directly must have entered the meeting first.
    static VideoDialog* videoWindow(const QString& title)
    {
        for (VideoDialog* dialog : videoWindows()) {
            if (dialog->windowTitle() == title) {
                return dialog;
            }
        }
        return nullptr;
    }

    static QStringList visibleWindowTitles()
    {
        QStringList titles;
        for (VideoDialog* dialog : videoWindows()) {
            if (dialog->isVisible()) {
                titles.append(dialog->windowTitle());
            }
        }
        // Sorted because Qt's order of widgets is not fixed. Digits come before letters, so an
        // expected list names the slots first and then the pop-up windows, as in {"0", "p0"}.
        titles.sort();
        return titles;
    }
};

// --- The roster and the pop-up users, as a table -------------------------------------------

struct RosterCase
{
    // Becomes part of the test's name, so it may hold letters, digits and underscores only and
    // must differ from the other names in the table.
    const char* name;
    const char* participants;
    // Commands as JSON, "settle" to let the scenario's events arrive, "clear" to forget the
    // reports so far.
    std::vector<const char*> steps;
    // Every report after the last "clear", in order.
    const char* reports;
    // The video windows shown at the end.
    QStringList visible;
};

// A listed participant keeps its slot; the free slots, lowest first, go to the newcomers taken
// from the end of the list. In the first case the second list is 3, 2, 4 (by last digit): 2 stays
// in slot 1, 1 is gone and frees slot 0, then 4 takes slot 0 and 3 takes slot 2. With eight
// newcomers, 8 down to 3 fill slots 0 to 5, and 1 and 2 get neither a slot nor an entry in the
// report.
const RosterCase rosterCases[] = {
    {"aParticipantKeepsItsSlotAndNewcomersFillFromTheEnd",
     classOfFive,
     // The first list gives {0: A, 1: B}.
     {"settle", R"({"type": "showUsers", "data": [{"phone": "13900000002"}, {"phone": "13900000001"}]})",
      "clear",
      R"({"type": "showUsers", "data": [{"phone": "13900000003"}, {"phone": "13900000002"},
                                        {"phone": "13900000004"}]})"},
     R"([{"type": "showUsers", "data": [{"phone": "13900000004", "index": 0, "show": true},
                                        {"phone": "13900000002", "index": 1, "show": true},
                                        {"phone": "13900000003", "index": 2, "show": true}]}])",
     {"0", "1", "2"}},
    {"eightNewcomersFillTheSixSlotsFromTheLastBackwards",
     R"([{"userId": 1000, "name": "13800000000", "self": true},
         {"userId": 1, "name": "13900000001"}, {"userId": 2, "name": "13900000002"},
         {"userId": 3, "name": "13900000003"}, {"userId": 4, "name": "13900000004"},
         {"userId": 5, "name": "13900000005"}, {"userId": 6, "name": "13900000006"},
         {"userId": 7, "name": "13900000007"}, {"userId": 8, "name": "13900000008"}])",
     {"settle", R"({"type": "showUsers", "data": [{"phone": "13900000001"}, {"phone": "13900000002"},
        {"phone": "13900000003"}, {"phone": "13900000004"}, {"phone": "13900000005"},
        {"phone": "13900000006"}, {"phone": "13900000007"}, {"phone": "13900000008"}]})"},
     R"([{"type": "showUsers", "data": [{"phone": "13900000008", "index": 0, "show": true},
                                        {"phone": "13900000007", "index": 1, "show": true},
                                        {"phone": "13900000006", "index": 2, "show": true},
                                        {"phone": "13900000005", "index": 3, "show": true},
                                        {"phone": "13900000004", "index": 4, "show": true},
                                        {"phone": "13900000003", "index": 5, "show": true}]}])",
     {"0", "1", "2", "3", "4", "5"}},
    {"anEmptyArrayEmptiesTheRosterSilentlyAndLeavesTheWindows",
     classOfFive,
     {"settle", R"({"type": "showUsers", "data": [{"phone": "13900000001"}, {"phone": "13900000003"}]})",
      "clear", R"({"type": "showUsers", "data": []})",
      // The roster is empty now: the next list starts from free slots.
      R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})"},
     R"([{"type": "showUsers", "data": [{"phone": "13900000001", "index": 0, "show": true}]}])",
     {"0"}},
    {"aSlotWhoseParticipantIsAbsentIsReportedHidden",
     classOfFive,
     {"settle", R"({"type": "showUsers", "data": [{"phone": "13999999999"}, {"phone": "13900000001"}]})"},
     R"([{"type": "showUsers", "data": [{"phone": "13900000001", "index": 0, "show": true},
                                        {"phone": "13999999999", "index": 1, "show": false}]}])",
     {"0"}},
    {"anArrivalInRosterAndPopUpListGivesShowUserThenPopUsers",
     R"([{"userId": 1000, "name": "13800000000", "self": true},
         {"userId": 1, "name": "13900000001", "joinDelay": 600}])",
     {R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})",
      R"({"type": "setPopUsers", "data": [{"phone": "13900000001"}]})", "settle"},
     R"([{"type": "showUsers", "data": [{"phone": "13900000001", "index": 0, "show": false}]},
         {"type": "popUsers", "data": [{"phone": "13900000001", "index": -1, "show": false}]},
         {"type": "showUser", "phone": "13900000001", "index": 0, "show": true},
         {"type": "popUsers", "data": [{"phone": "13900000001", "index": 0, "show": true}]}])",
     {"0", "p0"}},
    {"aDuplicateAddPopUserSendsNothing",
     classOfFive,
     {"settle", R"({"type": "addPopUser", "data": {"phone": "13900000001"}})", "clear",
      R"({"type": "addPopUser", "data": {"phone": "13900000001"}})"},
     R"([])",
     {"p0"}},
    {"removingAListedButUnshownPhoneIsSilent",
     classOfFive,
     {"settle", R"({"type": "addPopUser", "data": {"phone": "13999999999"}})", "clear",
      R"({"type": "removePopUser", "data": {"phone": "13999999999"}})",
      // Removed indeed: adding it again reports it again.
      R"({"type": "addPopUser", "data": {"phone": "13999999999"}})"},
     R"([{"type": "popUsers", "data": [{"phone": "13999999999", "index": -1, "show": false}]}])",
     {}},
    {"removingAShownPopUserHidesItsWindow",
     classOfFive,
     {"settle", R"({"type": "addPopUser", "data": {"phone": "13900000001"}})",
      R"({"type": "addPopUser", "data": {"phone": "13900000003"}})", "clear",
      R"({"type": "removePopUser", "data": {"phone": "13900000001"}})"},
     R"([{"type": "popUsers", "data": [{"phone": "13900000001", "show": false}]}])",
     {"p1"}},
    {"setPopUsersTakesTheFirstHiddenWindowsInOrder",
     classOfFive,
     {"settle", R"({"type": "setPopUsers", "data": [{"phone": "13900000003"}, {"phone": "13999999999"},
                                                    {"phone": "13900000001"}, {"phone": "13900000003"}]})"},
     R"([{"type": "popUsers", "data": [{"phone": "13900000003", "index": 0, "show": true},
                                       {"phone": "13999999999", "index": -1, "show": false},
                                       {"phone": "13900000001", "index": 1, "show": true},
                                       {"phone": "13900000003", "index": 0, "show": true}]}])",
     {"p0", "p1"}},
    {"moreThanSixPopUpUsersLeaveTheLaterOnesUnshown",
     R"([{"userId": 1000, "name": "13800000000", "self": true},
         {"userId": 1, "name": "13900000001"}, {"userId": 2, "name": "13900000002"},
         {"userId": 3, "name": "13900000003"}, {"userId": 4, "name": "13900000004"},
         {"userId": 5, "name": "13900000005"}, {"userId": 6, "name": "13900000006"},
         {"userId": 7, "name": "13900000007"}])",
     {"settle", R"({"type": "setPopUsers", "data": [{"phone": "13900000001"}, {"phone": "13900000002"},
        {"phone": "13900000003"}, {"phone": "13900000004"}, {"phone": "13900000005"},
        {"phone": "13900000006"}, {"phone": "13900000007"}]})"},
     R"([{"type": "popUsers", "data": [{"phone": "13900000001", "index": 0, "show": true},
                                       {"phone": "13900000002", "index": 1, "show": true},
                                       {"phone": "13900000003", "index": 2, "show": true},
                                       {"phone": "13900000004", "index": 3, "show": true},
                                       {"phone": "13900000005", "index": 4, "show": true},
                                       {"phone": "13900000006", "index": 5, "show": true},
                                       {"phone": "13900000007", "index": -1, "show": false}]}])",
     {"p0", "p1", "p2", "p3", "p4", "p5"}},
    {"shortNamesShareTheEmptyPhoneTheLaterIdWinning",
     R"([{"userId": 1000, "name": "13800000000", "self": true},
         {"userId": 11, "name": "Guest"}, {"userId": 12, "name": "Li", "joinDelay": 300}])",
     {"settle", R"({"type": "showUsers", "data": [{"phone": ""}]})"},
     R"([{"type": "showUsers", "data": [{"phone": "", "index": 0, "show": true}]}])",
     {"0"}},
    {"anotherDeviceWithTheLocalPhoneIsIgnored",
     R"([{"userId": 1000, "name": "13800000000", "self": true},
         {"userId": 50, "name": "13800000000 tablet", "joinDelay": 300}])",
     {R"({"type": "showUsers", "data": [{"phone": "13800000000"}]})", "settle"},
     // The local user arrives and is shown; the tablet arrives later and is not.
     R"([{"type": "showUsers", "data": [{"phone": "13800000000", "index": 0, "show": false}]},
         {"type": "showUser", "phone": "13800000000", "index": 0, "show": true}])",
     {"0"}},
};

// The fixture is not itself parameterised, so the parameter interface is mixed in beside it.
class RosterTest : public MeetingControllerTest, public ::testing::WithParamInterface<RosterCase>
{
};

TEST_P(RosterTest, ReportsAndWindows)
{
    const RosterCase& c = GetParam();
    start(scenarioWith(c.participants));
    // Being in the meeting does not mean the participants have arrived. A row that sends a command
    // before its first "settle" uses this gap: it expects "show": false at first and a showUser
    // report once the participant is there.
    enter();
    for (const char* step : c.steps) {
        // Wrapped in a QByteArray to compare the characters; two plain pointers would be compared
        // by address.
        if (QByteArray(step) == "settle") {
            ASSERT_TRUE(settle());
        } else if (QByteArray(step) == "clear") {
            reports.clear();
        } else {
            command(step);
        }
    }
    std::vector<QJsonObject> expected;
    // Turned into objects so that spacing and the order of keys in the table do not matter. The
    // order of the reports, and of the entries within one, still does.
    for (const QJsonValue& report : parseArray(c.reports)) {
        expected.push_back(report.toObject());
    }
    EXPECT_EQ(reports, expected);
    // The table's lists must be written in sorted order, as the helper sorts what it finds.
    EXPECT_EQ(visibleWindowTitles(), c.visible);
}

// Names each test after its row, so a failure points at the row and not at a number.
INSTANTIATE_TEST_SUITE_P(MeetingController, RosterTest, ::testing::ValuesIn(rosterCases),
                         [](const ::testing::TestParamInfo<RosterCase>& info) { return info.param.name; });

TEST_F(MeetingControllerTest, ADepartureIsReportedForSlotAndPopUpWindow)
{
    start(scenarioWith(R"([{"userId": 1000, "name": "13800000000", "self": true},
                           {"userId": 1, "name": "13900000001", "leaveDelay": 800}])"));
    enter();
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    command(R"({"type": "addPopUser", "data": {"phone": "13900000001"}})");
    // Waits for the arrival alone. Settling here would let the departure at 800 ms happen too, and
    // the shown state would be missed.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return visibleWindowTitles() == QStringList{"0", "p0"};
        },
        waitLimitMs))
        << "shown on arrival";
    // Drops the reports of the commands and of the arrival, so that what remains after settling
    // belongs to the departure.
    reports.clear();
    ASSERT_TRUE(settle());
    // The slot is reported first and with its index, since the participant still holds it. The
    // pop-up entry has no index, just as when a shown pop-up user is removed by command.
    const std::vector<QJsonObject> expected = {
        parseObject(R"({"type": "showUser", "phone": "13900000001", "index": 0, "show": false})"),
        parseObject(R"({"type": "popUsers", "data": [{"phone": "13900000001", "show": false}]})"),
    };
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(visibleWindowTitles().isEmpty());
}

TEST_F(MeetingControllerTest, TheLaterOfTwoShortNamesIsShown)
{
    start(scenarioWith(R"([{"userId": 1000, "name": "13800000000", "self": true},
                           {"userId": 11, "name": "Guest"}, {"userId": 12, "name": "Li", "joinDelay": 300}])"));
    enter();
    // Both names are shorter than eleven characters and so share the empty phone. The list must be
    // sent after the second of them has joined at 300 ms, or user 11 would be the only one to
    // show.
    ASSERT_TRUE(settle());
    command(R"({"type": "showUsers", "data": [{"phone": ""}]})");
    // The report names just the phone, which is the same for both users; which of them is in the
    // window can be told only from the user id of the last subscription.
    const std::vector<QJsonObject> subscribed = traceArgs("VideoRenderElement", "Subscribe");
    ASSERT_FALSE(subscribed.empty());
    EXPECT_EQ(subscribed.back().value(QStringLiteral("userId")).toInt(), 12);
}

TEST_F(MeetingControllerTest, PhonesAreTheFirstElevenCharactersOfLongEnoughNames)
{
    start(scenarioWith(R"([{"userId": 1000, "name": "13800000000", "self": true},
                           {"userId": 2, "name": "13900000002 Wang"}, {"userId": 3, "name": "1390000000"}])"));
    enter();
    ASSERT_TRUE(settle());
    // The cut applies to the participants' names, not to the phones in a command: "13900000002
    // Wang" in the list matches nobody, although a participant has exactly that name. The name of
    // ten characters is too short to give a phone, so "1390000000" finds nobody either. A phone
    // sent as a number is taken as its digits, and being the same user as the first entry it gets
    // the same window, index 0.
    command(R"({"type": "setPopUsers", "data": [{"phone": "13900000002"}, {"phone": "13900000002 Wang"},
                                                {"phone": "1390000000"}, {"phone": 13900000002}]})");
    const std::vector<QJsonObject> expected = {parseObject(R"({"type": "popUsers", "data": [
        {"phone": "13900000002", "index": 0, "show": true},
        {"phone": "13900000002 Wang", "index": -1, "show": false},
        {"phone": "1390000000", "index": -1, "show": false},
        {"phone": "13900000002", "index": 0, "show": true}]})")};
    EXPECT_EQ(reports, expected);
    // Asked by user id, not by phone; 1000 is the participant marked as self in the scenario.
    EXPECT_TRUE(controller->isMyself(1000));
    EXPECT_FALSE(controller->isMyself(2));
}

// --- Entering, leaving, the windows ----------------------------------------------------------

TEST_F(MeetingControllerTest, EnteringCreatesTwelveHiddenWindowsInTwoRows)
{
    start(scenarioWith(classOfFive));
    enter();
    std::vector<VideoDialog*> windows = videoWindows();
    // Six slots and six pop-up windows. They exist from the entry on, so showing a user later only
    // fills and shows a window that is already there.
    ASSERT_EQ(windows.size(), 12u);
    EXPECT_TRUE(visibleWindowTitles().isEmpty());
    EXPECT_TRUE(reports.empty()) << "nothing to report yet";
    for (int i = 0; i < 6; ++i) {
        for (bool popUp : {false, true}) {
            const QString title = popUp ? QStringLiteral("p%1").arg(i) : QString::number(i);
            VideoDialog* window = videoWindow(title);
            ASSERT_NE(window, nullptr) << title.toStdString();
            EXPECT_EQ(window->isPopUp(), popUp);
            EXPECT_EQ(window->getIndex(), i);
            // The whole value is compared, so a flag added as well as one lost makes the case
            // fail.
            EXPECT_EQ(static_cast<int>(window->windowFlags()), 0x2080B);
            // Collects this window's bottom placements only. The comparison is with a list of
            // exactly one, so a second placement of the same window fails too.
            std::vector<WindowCall> placements;
            for (const WindowCall& call : desktop.calls()) {
                if (call.window == window->nativeHandle() && call.kind == WindowCall::placeAtBottom) {
                    placements.push_back(call);
                }
            }
            // Slots form the upper row and pop-up windows the lower one: window 2 is at x 640 and
            // y 0, window p2 at x 640 and y 180.
            const WindowCall expected{
                WindowCall::placeAtBottom, window->nativeHandle(), i * 320, popUp ? 180 : 0, 320, 180};
            EXPECT_EQ(placements, std::vector<WindowCall>{expected}) << title.toStdString();
        }
    }
    EXPECT_EQ(kuvsim_call_count("CustomizedUIMgr.CreateVideoContainer"), 12);
    EXPECT_EQ(kuvsim_call_count("VideoContainer.Show"), 12);
}

TEST_F(MeetingControllerTest, EnteringReportsTheListsKeptFromBefore)
{
    start(scenarioWith(classOfFive));
    // Commands before the meeting only fill the roster and the list.
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    command(R"({"type": "setPopUsers", "data": [{"phone": "13900000003"}]})");
    // Forgets the two reports the commands gave before the meeting, so that the first ones seen
    // below are those of the entry.
    reports.clear();
    enter();
    ASSERT_TRUE(settle());
    // Only the types are kept: the first two reports have a fixed order, pop-up users before the
    // roster, and the arrivals add more after them.
    std::vector<QString> types;
    for (const QJsonObject& report : reports) {
        types.push_back(report.value(QStringLiteral("type")).toString());
    }
    // At the entry both are reported unshown; the arrivals then show them.
    ASSERT_GE(types.size(), 2u);
    EXPECT_EQ(types[0], QStringLiteral("popUsers"));
    EXPECT_EQ(types[1], command::type::showUsers);
    EXPECT_EQ(visibleWindowTitles(), (QStringList{"0", "p0"}));
}

TEST_F(MeetingControllerTest, TheEndTearsDownWindowsListenerAndUiManagerButKeepsTheLists)
{
    start(scenarioWith(classOfFive));
    enter();
    ASSERT_TRUE(settle());
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    controller->leaveMeeting(command::leave::leaveMeeting.data());
    // The teardown must be complete by the time this status is seen, as the checks below do not
    // wait any further.
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingEnded));
    EXPECT_TRUE(videoWindows().empty());
    EXPECT_EQ(kuvsim_call_count("MeetingService.Leave"), 1);
    // Kind 0 is leaving and kind 1 is ending the meeting for everybody's side, as the table of
    // leave types has it.
    EXPECT_EQ(traceArgs("MeetingService", "Leave").front().value(QStringLiteral("kind")).toInt(), 0);
    EXPECT_EQ(kuvsim_call_count("CustomizedUIMgr.DestroyAllVideoContainers"), 1);
    EXPECT_EQ(kuvsim_call_count("CustomizedUIMgr.DestroyAllShareRenders"), 1);
    EXPECT_EQ(kuvsim_call_count("KUV_DestroyCustomizedUIMgr"), 1);
    // One release for each container made at the entry, besides the single call that destroys them
    // all.
    EXPECT_EQ(kuvsim_call_count("VideoContainer.Release"), 12);
    // The last call counts: whatever was set at the entry, the controller must have finished by
    // setting null, so that the SDK holds no listener after the end.
    const std::vector<QJsonObject> listeners = traceArgs("ParticipantsController", "SetEvent");
    ASSERT_FALSE(listeners.empty());
    EXPECT_TRUE(listeners.back().value(QStringLiteral("listener")).isNull());

    // A second meeting starts from the kept roster.
    reports.clear();
    // The first meeting's statuses must go as well, or they would be mixed with those of the
    // second.
    statuses.clear();
    enter();
    ASSERT_TRUE(settle());
    EXPECT_EQ(videoWindows().size(), 12u);
    // The showUsers command is not sent again: slot 0 is filled from the roster kept over the end.
    // No pop-up user was ever set, so no pop-up window shows.
    EXPECT_EQ(visibleWindowTitles(), QStringList{"0"});
}

TEST_F(MeetingControllerTest, ASecondEntryKeepsTheWindowsItHas)
{
    // The meeting goes to status 3, drops to 2 and comes back to 3 without an end in between, so
    // the entry is handled twice.
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 3, "delay": 50},
                                                 {"status": 2, "delay": 50}, {"status": 3, "delay": 50}]},
                        "participants": [{"userId": 1000, "name": "13800000000", "self": true},
                                         {"userId": 1, "name": "13900000001"}]})"));
    // Sent before the join, so the roster is in place at both entries.
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    ASSERT_EQ(join(), 0);
    // Waits for all four statuses, since the first 3 would already satisfy a wait for the entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() == 4; }, waitLimitMs));
    ASSERT_TRUE(settle());
    // A second set of windows would make this 24, and the container count below as well.
    EXPECT_EQ(videoWindows().size(), 12u);
    EXPECT_EQ(kuvsim_call_count("CustomizedUIMgr.CreateVideoContainer"), 12);
    EXPECT_EQ(visibleWindowTitles(), QStringList{"0"});
}

struct LeaveCase
{
    const char* leaveType;
    // How often the SDK is asked to leave. The type must match exactly: "LeaveMeeting" with a
    // capital L, an empty text and an unknown word ask for nothing.
    int leaveCalls;
    // Compared only when a call is expected; the 0 in the other rows has no meaning.
    int kind;
};

TEST_F(MeetingControllerTest, LeaveTypes)
{
    const LeaveCase cases[] = {{command::leave::endMeeting.data(), 1, 1},
                               {command::leave::leaveMeeting.data(), 1, 0},
                               {"LeaveMeeting", 0, 0},
                               {"", 0, 0},
                               {"quit", 0, 0}};
    for (const LeaveCase& c : cases) {
        // A new start for each row, because the calls are compared as totals: the first two rows
        // both expect 1.
        start(scenarioWith(classOfFive));
        enter();
        controller->leaveMeeting(c.leaveType);
        EXPECT_EQ(kuvsim_call_count("MeetingService.Leave"), c.leaveCalls) << c.leaveType;
        if (c.leaveCalls) {
            EXPECT_EQ(traceArgs("MeetingService", "Leave").back().value(QStringLiteral("kind")).toInt(),
                      c.kind);
        }
        // The controller goes first, as it was given a plain pointer to the holder.
        controller.reset();
        holder.reset();
    }
}

TEST_F(MeetingControllerTest, LeavingBeforeAnyJoinDoesNothing)
{
    start(scenarioWith(classOfFive));
    // The type is a valid one, so it is the lack of a meeting alone that keeps the call from being
    // made.
    controller->leaveMeeting(command::leave::endMeeting.data());
    EXPECT_EQ(kuvsim_call_count("MeetingService.Leave"), 0);
}

TEST_F(MeetingControllerTest, WithoutAnInitialisedSdkTheJoinGivesMinusOne)
{
    // The holder and the controller are made by hand here instead of through start(), with no step
    // that initialises the SDK between them and the join.
    kuvsim_reset(nullptr);
    holder = std::make_unique<SDKInterfaceWrap>();
    controller = std::make_unique<MeetingController>(sink, holder.get());
    EXPECT_EQ(join(), -1);
}

TEST_F(MeetingControllerTest, JoinRecordCarriesNumberIdAndMediaFlags)
{
    start(scenarioWith(classOfFive));
    JoinMeetingInfo info;
    // The number is read out of a text that has a space before it and letters after it: the space
    // is skipped and the digits end at the "a", which gives 98765432101.
    info.meetingNum = QStringLiteral(" 98765432101abc");
    info.meetingId = QStringLiteral("m-7");
    info.isVideoOff = true;
    info.meetingType = 3;
    ASSERT_EQ(controller->joinMeeting(info), 0);
    const QJsonObject record = traceArgs("MeetingService", "Join").front();
    // Read as a double because the number is beyond 32 bits, where toInt() would give its default;
    // a double holds a whole number of this size exactly.
    EXPECT_EQ(record.value(QStringLiteral("meetingNumber")).toDouble(), 98765432101.0)
        << QJsonDocument(record).toJson().toStdString();
    EXPECT_EQ(record.value(QStringLiteral("meetingId")).toString(), QStringLiteral("m-7"));
    EXPECT_EQ(record.value(QStringLiteral("videoOff")), QJsonValue(true));
    // Not set in the join information above, so this is the default: audio on.
    EXPECT_EQ(record.value(QStringLiteral("audioOff")), QJsonValue(false));
}

TEST_F(MeetingControllerTest, OutsideCustomModeOnlyStatusesAreForwarded)
{
    // The second argument turns custom mode off.
    start(scenarioWith(classOfFive), false);
    enter();
    ASSERT_TRUE(settle());
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    // Has no effect here: no mute is sent to the SDK, and the list of reports below has no
    // mediaStatus in it.
    command(R"({"type": "mediaController", "data": {"audio": 2, "video": 2}})");
    EXPECT_TRUE(videoWindows().empty());
    EXPECT_EQ(kuvsim_call_count("KUV_CreateCustomizedUIMgr"), 0);
    EXPECT_EQ(kuvsim_call_count("AudioController.MuteAudio"), 0);
    // The roster is kept but nobody can be shown.
    const std::vector<QJsonObject> expected = {parseObject(
        R"({"type": "showUsers", "data": [{"phone": "13900000001", "index": 0, "show": false}]})")};
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(statuses, (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}}));
}

TEST_F(MeetingControllerTest, StatusesTwoAndFourAreOnlyForwarded)
{
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 2, "delay": 0}, {"status": 4, "delay": 50},
                                                 {"status": 8, "delay": 50}]}})"));
    ASSERT_EQ(join(), 0);
    // The last status of the scenario, so the other two have been forwarded by then.
    ASSERT_TRUE(waitForStatus(8));
    EXPECT_EQ(statuses, (std::vector<std::pair<int, int>>{{2, 0}, {4, 0}, {8, 0}}));
    EXPECT_TRUE(videoWindows().empty());
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(kuvsim_call_count("KUV_CreateCustomizedUIMgr"), 0);
}

TEST_F(MeetingControllerTest, AJoinStuckInJoiningIsReportedFailedOnce)
{
    // The scenario stops at status 1, and the last argument shortens the join watch to 300 ms, so
    // the watch is what ends the joining.
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}]}})"), true, 300);
    ASSERT_EQ(join(), 0);
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingFailed));
    // The scenario sends just the first pair. The second, failed with code 1, comes from the
    // watch.
    EXPECT_EQ(statuses, (std::vector<std::pair<int, int>>{{1, 0}, {6, 1}}));
    // The watch only reports: nothing is torn down.
    EXPECT_EQ(kuvsim_call_count("KUV_DestroyCustomizedUIMgr"), 0);
    // Two more watch periods: a watch that repeated would have added a third status.
    QTest::qWait(600);
    EXPECT_EQ(statuses.size(), 2u);
}

TEST_F(MeetingControllerTest, AStatusChangeDisarmsTheJoinWatch)
{
    // Status 2 comes about 50 ms after status 1, well within the 300 ms of the watch. It is not
    // the entry, so any change of status is shown to be enough.
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 2, "delay": 50}]}})"),
          true, 300);
    ASSERT_EQ(join(), 0);
    ASSERT_TRUE(waitForStatus(2));
    // The watch's timer fires within this time, without effect.
    QTest::qWait(800);
    EXPECT_EQ(statuses, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
}

TEST_F(MeetingControllerTest, OutsideCustomModeTheJoinIsNotWatched)
{
    // The same stuck join and the same 300 ms as in the case of the reported failure; only custom
    // mode differs. The wait is more than twice the limit.
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}]}})"), false, 300);
    ASSERT_EQ(join(), 0);
    ASSERT_TRUE(waitForStatus(1));
    QTest::qWait(800);
    EXPECT_EQ(statuses, (std::vector<std::pair<int, int>>{{1, 0}}));
}

TEST_F(MeetingControllerTest, AMissingUiManagerIsReportedAndEveryWindowSaysSo)
{
    // Makes the simulated SDK refuse the UI manager with code 11. The comma at the end belongs to
    // the text, as it is put in front of the participants.
    start(scenarioWith(classOfFive, R"("fail": {"KUV_CreateCustomizedUIMgr": 11},)"));
    enter();
    std::vector<QJsonObject> errors = reportsOf("errInfo");
    // One error for the manager and one for each of the twelve windows. Asserted, because the
    // entries are then read by index.
    ASSERT_EQ(errors.size(), 13u);
    EXPECT_EQ(errors[0], parseObject(R"({"type": "errInfo", "errCode": 11, "errMsg": "获取自定义ui管理失败",
                                          "errFunction": "KUV_CreateCustomizedUIMgr"})"));
    // The windows' errors come in two groups told apart by the function they name: first six from
    // showVideo, then six from createVideo. All have code 13, not the manager's 11.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(errors[i], parseObject(R"({"type": "errInfo", "errCode": 13, "errMsg": "创建摄像头容器失败",
                                              "errFunction": "showVideo"})"));
    }
    for (int i = 7; i <= 12; ++i) {
        EXPECT_EQ(errors[i], parseObject(R"({"type": "errInfo", "errCode": 13, "errMsg": "创建摄像头容器失败",
                                              "errFunction": "createVideo"})"));
    }
    // A window without a container still shows, and says why nothing is in it.
    ASSERT_TRUE(settle());
    reports.clear();
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    const std::vector<QJsonObject> expected = {
        parseObject(
            R"({"type": "errInfo", "errCode": 13, "errMsg": "显示摄像头失败", "errFunction": "showVideo"})"),
        parseObject(
            R"({"type": "showUsers", "data": [{"phone": "13900000001", "index": 0, "show": true}]})")};
    // The error comes before the roster's report, which still says "show": true: that flag follows
    // the participant and its slot, not whether a picture can be drawn.
    EXPECT_EQ(reports, expected);
}

// --- Media --------------------------------------------------------------------------------

struct MediaCase
{
    const char* name;
    bool videoOff;    // the join's flag
    // A JSON object from the name of an SDK call to the error code it gives, or an empty text when
    // nothing fails.
    const char* fail; // injected failure, or empty
    const char* command;
    // The report without its type, which the test adds. In it 1 is on and 2 is off; a medium the
    // command does not name is reported as 0, and an unknown value such as 7 is handed back as it
    // came.
    const char* report;
    // Calls caused by the command alone. A refused call counts too: with a failing mute the row
    // expects one mute, while the report gives audio as 1, since it is still on.
    int mutes, unmutes, starts, stops;
};

// The local user enters with audio on and, unless told otherwise, video on (own media is
// opened at the entry).
const MediaCase mediaCases[] = {
    {"bothOff", false, "", R"({"audio": 2, "video": 2})", R"({"audio": 2, "video": 2})", 1, 0, 0, 1},
    {"onlyAudioLeavesVideoAloneAndReportsItZero", false, "", R"({"audio": 2})", R"({"audio": 2, "video": 0})",
     1, 0, 0, 0},
    {"alreadyOnIsNotTurnedOnAgain", false, "", R"({"audio": 1, "video": 1})", R"({"audio": 1, "video": 1})",
     0, 0, 0, 0},
    {"numericTextsAndOtherValues", false, "", R"({"audio": "2", "video": 7})", R"({"audio": 2, "video": 7})",
     1, 0, 0, 0},
    {"aFailedMuteReportsTheOldValue", false, R"({"AudioController.MuteAudio": 6})",
     R"({"audio": 2, "video": 2})", R"({"audio": 1, "video": 2})", 1, 0, 0, 1},
    {"aFailedStopReportsTheOldValue", false, R"({"VideoController.StopVideo": 6})",
     R"({"audio": 1, "video": 2})", R"({"audio": 1, "video": 1})", 0, 0, 0, 1},
};

class MediaTest : public MeetingControllerTest, public ::testing::WithParamInterface<MediaCase>
{
};

TEST_P(MediaTest, ChangesAndReport)
{
    const MediaCase& c = GetParam();
    // With no failure the member is left out altogether; otherwise it is built with the trailing
    // comma that the scenario needs.
    const QByteArray fail = *c.fail ? QByteArray(R"("fail": )") + c.fail + "," : QByteArray();
    start(scenarioWith(R"([{"userId": 1000, "name": "13800000000", "self": true}])", fail.constData()));
    enter();
    ASSERT_TRUE(settle());
    // Counted after settling, because the local user's arrival itself turns audio and video on.
    // The differences taken later leave those calls out.
    const int mutes = kuvsim_call_count("AudioController.MuteAudio");
    const int unmutes = kuvsim_call_count("AudioController.UnMuteAudio");
    const int starts = kuvsim_call_count("VideoController.StartVideo");
    const int stops = kuvsim_call_count("VideoController.StopVideo");
    reports.clear();
    MsgInfo msg;
    msg.data = parseObject(c.command);
    controller->mediaControl(msg.data);
    QJsonObject expected = parseObject(c.report);
    // Every row has the same type, so it is put in here and not repeated in the table.
    expected.insert(QStringLiteral("type"), QStringLiteral("mediaStatus"));
    EXPECT_EQ(reports, std::vector<QJsonObject>{expected});
    EXPECT_EQ(kuvsim_call_count("AudioController.MuteAudio") - mutes, c.mutes);
    EXPECT_EQ(kuvsim_call_count("AudioController.UnMuteAudio") - unmutes, c.unmutes);
    EXPECT_EQ(kuvsim_call_count("VideoController.StartVideo") - starts, c.starts);
    EXPECT_EQ(kuvsim_call_count("VideoController.StopVideo") - stops, c.stops);
}

INSTANTIATE_TEST_SUITE_P(MeetingController, MediaTest, ::testing::ValuesIn(mediaCases),
                         [](const ::testing::TestParamInfo<MediaCase>& info) { return info.param.name; });

TEST_F(MeetingControllerTest, OwnMediaIsOpenedWhenTheLocalUserArrives)
{
    start(scenarioWith(R"([{"userId": 1000, "name": "13800000000", "self": true}])"));
    JoinMeetingInfo info;
    info.phone = QString::fromLatin1(myPhone);
    // Both media are off in the join, yet each must be turned on once when the local user arrives.
    info.isAudioOff = true;
    info.isVideoOff = true;
    ASSERT_EQ(controller->joinMeeting(info), 0);
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingInProgress));
    ASSERT_TRUE(settle());
    EXPECT_EQ(kuvsim_call_count("AudioController.UnMuteAudio"), 1);
    EXPECT_EQ(kuvsim_call_count("VideoController.StartVideo"), 1);
    // Muting is the local user's, by id.
    controller->mediaControl(parseObject(R"({"audio": 2})"));
    // 1000 is the id of the participant marked as self; the command itself names no user.
    EXPECT_EQ(traceArgs("AudioController", "MuteAudio").back().value(QStringLiteral("userId")).toInt(), 1000);
}

TEST_F(MeetingControllerTest, MediaBeforeTheMeetingSendsNothing)
{
    start(scenarioWith(classOfFive));
    controller->mediaControl(parseObject(R"({"audio": 2, "video": 2})"));
    // No report at all is expected, not one with zeros or the old values.
    EXPECT_TRUE(reports.empty());
}

// --- Placement and the settle timer ---------------------------------------------------------

std::vector<WindowCall> movesIn(const std::vector<WindowCall>& calls)
{
    // Keeps the order of the calls, which the relayout case compares, and leaves out other kinds
    // such as the placing at the bottom.
    std::vector<WindowCall> moves;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(moves),
                 [](const WindowCall& call) { return call.kind == WindowCall::moveWindow; });
    return moves;
}

TEST_F(MeetingControllerTest, RelayoutMovesTheShareDialogAndTheVisibleWindowsAndTheSettleTimerDoesItToo)
{
    start(scenarioWith(classOfFive));
    enter();
    ASSERT_TRUE(settle());
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    command(R"({"type": "addPopUser", "data": {"phone": "13900000003"}})");
    const WindowHandle slot0 = videoWindow(QStringLiteral("0"))->nativeHandle();
    const WindowHandle pop0 = videoWindow(QStringLiteral("p0"))->nativeHandle();
    ShareDialog* share = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Keeps the first share dialog found and passes over the rest of the widgets.
        share = share ? share : dynamic_cast<ShareDialog*>(widget);
    }
    ASSERT_NE(share, nullptr);

    MemoryWindow moved;
    moved.title = outerTitle;
    // The sides are left, top, right and bottom, so the window is 960 wide and 540 high at 100,
    // 200.
    moved.windowRect = {100, 200, 1060, 740};
    ASSERT_TRUE(desktop.updateWindow(outerHandle, moved));
    // Cleared after the window has moved and before the relayout, so that the placements made by
    // the two commands do not count as moves.
    desktop.clearCalls();
    controller->relayoutWindows();
    // Done once the commands read so far have been handled.
    EXPECT_TRUE(movesIn(desktop.calls()).empty());
    // The relayout waits for the event loop, hence nothing above and a wait here. Three moves are
    // the share dialog, slot 0 and p0; the ten hidden video windows are left where they are.
    ASSERT_TRUE(QTest::qWaitFor([&] { return movesIn(desktop.calls()).size() >= 3; }, waitLimitMs));
    const std::vector<WindowCall> moves = movesIn(desktop.calls());
    // The share dialog, hidden or not, keeps to the lower four fifths.
    const std::vector<WindowCall> expected = {
        {WindowCall::moveWindow, share->nativeHandle(), 100, 308, 960, 432},
        {WindowCall::moveWindow, slot0, 100, 200, 160, 90},
        {WindowCall::moveWindow, pop0, 100, 290, 160, 90}};
    EXPECT_EQ(moves, expected);

    // The reports above started settle timers: within their 2 s the windows are re-placed and
    // the controller's window raised once more.
    desktop.clearCalls();
    ASSERT_TRUE(QTest::qWaitFor([&] { return movesIn(desktop.calls()).size() >= 2; }, waitLimitMs));
}

// The watch's timer id, freed when it fired, comes back on the next timer: a settle timer must
// still be one.
TEST_F(MeetingControllerTest, SettleTimersWorkAfterTheJoinWatchFired)
{
    // Written out in full because the usual scenario enters after 50 ms. Here the entry comes 600
    // ms after status 1, so a watch of 100 ms has fired long before it.
    start(QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 3, "delay": 600}]},
                         "participants": )") +
              classOfFive + "}",
          true, 100);
    ASSERT_EQ(join(), 0);
    // The failure is waited for first, which proves that the watch has fired before the meeting is
    // entered and before a settle timer starts.
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingFailed));
    ASSERT_TRUE(waitForStatus(KUVSDK::MeetingInProgress));
    ASSERT_TRUE(settle());
    // Anything moved at the entry is forgotten; the move looked for below must come after the
    // showUsers command.
    desktop.clearCalls();
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    const WindowHandle slot0 = videoWindow(QStringLiteral("0"))->nativeHandle();
    // Only the settle timer of that report moves the window.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const std::vector<WindowCall> moves = movesIn(desktop.calls());
            return std::any_of(moves.begin(), moves.end(),
                               [&](const WindowCall& call) { return call.window == slot0; });
        },
        waitLimitMs))
        << "the settle timer did not re-place the shown window";
}

// A burst of moves while the controller drags its window costs one relayout, at the place the
// window has once the burst has been read.
TEST_F(MeetingControllerTest, ABurstOfRelayoutsPlacesOnceAtTheLastPlace)
{
    start(scenarioWith(classOfFive));
    enter();
    ASSERT_TRUE(settle());
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}]})");
    const WindowHandle slot0 = videoWindow(QStringLiteral("0"))->nativeHandle();
    // Comes after the command, so that the showing of slot 0 leaves no calls behind.
    desktop.clearCalls();
    MemoryWindow moved;
    moved.title = outerTitle;
    for (int k = 0; k < 5000; ++k) {
        // The left side changes with each step and the size stays 960 by 540, so every call has a
        // different place to offer and the expected one can be told from the rest.
        moved.windowRect = {k % 300, 10, k % 300 + 960, 550};
        ASSERT_TRUE(desktop.updateWindow(outerHandle, moved));
        controller->relayoutWindows();
    }
    // Looks at slot 0 alone: it is the one video window shown, so its moves count the relayouts.
    const auto slotMoves = [&] {
        std::vector<WindowCall> found;
        for (const WindowCall& call : movesIn(desktop.calls())) {
            if (call.window == slot0) {
                found.push_back(call);
            }
        }
        return found;
    };
    // The loop above never returns to the event loop, so all 5000 requests are still waiting as
    // one.
    EXPECT_TRUE(slotMoves().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slotMoves().empty(); }, waitLimitMs));
    const std::vector<WindowCall> moves = slotMoves();
    // Settle timers of the reports may add a relayout or two; one per call would be 5,000.
    EXPECT_LT(moves.size(), 10u);
    // The very first move must already be at the last place: 4999 % 300 = 199, so slot 0 is at
    // 199, 10 and measures 160 by 90. A relayout that kept the place of the first request would
    // give 0, 10.
    EXPECT_EQ(moves.front(), (WindowCall{WindowCall::moveWindow, slot0, 4999 % 300, 10, 160, 90}));
}

} // namespace
