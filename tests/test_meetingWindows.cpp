#include "meetingFixture.h"
#include "commands.h"

#include "controller/meetingController.h"
#include "form/shareDialog.h"
#include "form/videoDialog.h"

#include "simsdk/simControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// The meeting's windows as the X server has them: the real window services, a real
// controller's window, the simulated SDK drawing into the windows.
namespace {

using kuvos::WindowHandle;

// A scenario: the meeting is entered 50 ms after the join, with the local user and two
// others; `extra` ends the list of the meeting's statuses (further statuses may come first)
// and may add members (a share).
QByteArray scenarioWith(const std::string& extra)
{
    return QByteArray(R"({"meeting": {"statuses": [{"status": 1, "delay": 0}, {"status": 3, "delay": 50})") +
           extra.c_str() + R"(, "participants": [
        {"userId": 1000, "name": "13800000000", "self": true},
        {"userId": 1, "name": "13900000001", "videoOn": true},
        {"userId": 2, "name": "13900000002", "videoOn": true}]})";
}

// What a window is on the server at one moment.
struct Seen
{
    bool exists = false;
    bool viewable = false;
    QRect rect; // root coordinates
};

// A connection of the test's own, so that what it reads is what any other client sees.
class ServerView
{
public:
    ServerView() : xcb(xcb_connect(nullptr, nullptr)) {}
    ~ServerView() { xcb_disconnect(xcb); }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    Seen look(WindowHandle window) const
    {
        const auto id = static_cast<xcb_window_t>(window);
        const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(xcb, id);
        const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(xcb, id);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
        const xcb_translate_coordinates_cookie_t originCookie =
            xcb_translate_coordinates(xcb, id, root, 0, 0);
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(xcb, attributesCookie, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb, geometryCookie, nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(xcb, originCookie, nullptr);
        Seen seen;
        seen.exists = attributes != nullptr;
        seen.viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (geometry && origin) {
            seen.rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        }
        std::free(attributes);
        std::free(geometry);
        std::free(origin);
        return seen;
    }

private:
    xcb_connection_t* xcb;
};

// Looks at the window as often as it can until it is viewable; what it was then.
Seen firstViewable(const ServerView& server, WindowHandle window)
{
    Seen seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitLimitMs) {
        seen = server.look(window);
        if (seen.viewable) {
            return seen;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return seen;
}

template <class Dialog> std::vector<Dialog*> dialogs()
{
    std::vector<Dialog*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (Dialog* dialog = dynamic_cast<Dialog*>(widget)) {
            found.push_back(dialog);
        }
    }
    return found;
}

VideoDialog* videoWindow(const QString& title)
{
    for (VideoDialog* dialog : dialogs<VideoDialog>()) {
        if (dialog->windowTitle() == title) {
            return dialog;
        }
    }
    return nullptr;
}

std::string describe(const Seen& seen)
{
    return (seen.viewable ? "viewable at (" : "not viewable at (") + std::to_string(seen.rect.x()) + ", " +
           std::to_string(seen.rect.y()) + ") " + std::to_string(seen.rect.width()) + " x " +
           std::to_string(seen.rect.height());
}

// The rows over a controller's window 600 wide at the screen's right edge, clear of the other
// suites' windows on a shared display: 100 x 56 each.
class MeetingWindowsTest : public MeetingFixture
{
protected:
    MeetingWindowsTest()
        : MeetingFixture({1320, 0, 1920, 540}, MeetingDesktop{true, "KUV Classroom X11 Rows"})
    {
    }

    void command(const char* json)
    {
        MsgInfo msg;
        ASSERT_EQ(msg.parse(QString::fromUtf8(json)), 0) << json;
        if (msg.type == command::type::showUsers) {
            controller->setShowUsers(msg);
        } else {
            controller->setPopUsers(msg);
        }
    }

    ServerView server;
};

// --- The end of the meeting takes the windows off the server ---------------------------------

struct EndCase
{
    const char* name;
    // The meeting's own status after entering, or 0 to leave with `leaveType`.
    int status;
    const char* leaveType;
    // Whether another participant's share was shown and hidden before the end.
    bool shared;
};

const EndCase endCases[] = {
    {"leaving", 0, command::leave::leaveMeeting.data(), false},
    {"leavingAfterAShare", 0, command::leave::leaveMeeting.data(), true},
    {"endingForEverybody", 0, "endMeeting", false},
    {"reconnecting", KUVSDK::MeetingReconnecting, "", false},
    {"failing", KUVSDK::MeetingFailed, "", false},
    {"endedBySomebodyElseAfterAShare", KUVSDK::MeetingEnded, "", true},
};

class MeetingEndTest : public MeetingWindowsTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(MeetingEndTest, LeavesNoneOfTheMeetingsWindowsOnTheServer)
{
    const EndCase& c = GetParam();
    // The meeting's own end comes after the windows have been shown, hidden and shown again.
    const std::string end =
        c.status == 0 ? std::string() : ", {\"status\": " + std::to_string(c.status) + ", \"delay\": 1500}";
    start(scenarioWith(
        end + (c.shared ? R"(]}, "share": {"remote": [{"userId": 2, "startDelay": 300, "endDelay": 600}]})"
                        : "]}")));
    enter();
    command(R"({"type": "showUsers", "data": [{"phone": "13900000001"}, {"phone": "13900000002"}]})");
    command(R"({"type": "setPopUsers", "data": [{"phone": "13900000001"}]})");
    std::vector<WindowHandle> windows;
    for (VideoDialog* dialog : dialogs<VideoDialog>()) {
        windows.push_back(dialog->nativeHandle());
    }
    ASSERT_EQ(dialogs<ShareDialog>().size(), 1u);
    windows.push_back(dialogs<ShareDialog>().front()->nativeHandle());
    ASSERT_EQ(windows.size(), 13u);
    if (c.shared) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return kuvsim_call_count("ShareRenderElement.Hide") >= 2; }, waitLimitMs));
    }
    command(R"({"type": "showUsers", "data": [{"phone": "13900000002"}]})");
    for (const WindowHandle window : windows) {
        ASSERT_TRUE(server.look(window).exists);
    }

    if (c.status == 0) {
        controller->leaveMeeting(c.leaveType);
        ASSERT_TRUE(waitForStatus(KUVSDK::MeetingEnded));
    } else {
        ASSERT_TRUE(waitForStatus(c.status));
    }
    EXPECT_TRUE(dialogs<VideoDialog>().empty());
    EXPECT_TRUE(dialogs<ShareDialog>().empty());
    // Once the end has been handled the server has them no more: a look right after it, on
    // another connection, finds none of them.
    std::string kept;
    for (const WindowHandle window : windows) {
        if (server.look(window).exists) {
            kept += std::to_string(window) + " ";
        }
    }
    EXPECT_TRUE(kept.empty()) << "still on the server: " << kept;
}

INSTANTIATE_TEST_SUITE_P(MeetingWindows, MeetingEndTest, ::testing::ValuesIn(endCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// --- A window shows where it was placed -------------------------------------------------------

struct ShowCase
{
    const char* name;
    const char* command;
    const char* window;
    QRect place;
};

const ShowCase showCases[] = {
    {"slotWindow1", R"({"type": "showUsers", "data": [{"phone": "13900000002"}, {"phone": "13900000001"}]})",
     "1", QRect(1420, 0, 100, 56)},
    {"popUpWindow0", R"({"type": "setPopUsers", "data": [{"phone": "13900000002"}]})", "p0",
     QRect(1320, 56, 100, 56)},
};

class WindowShowTest : public MeetingWindowsTest, public ::testing::WithParamInterface<ShowCase>
{
};

TEST_P(WindowShowTest, ItsFirstFrameIsAtItsPlace)
{
    const ShowCase& c = GetParam();
    start(scenarioWith(R"(]})"));
    enter();
    ASSERT_TRUE(settle());
    VideoDialog* window = videoWindow(QString::fromLatin1(c.window));
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(server.look(window->nativeHandle()).viewable);
    command(c.command);
    const Seen seen = firstViewable(server, window->nativeHandle());
    EXPECT_TRUE(seen.viewable && seen.rect == c.place) << "first seen " << describe(seen);
}

INSTANTIATE_TEST_SUITE_P(MeetingWindows, WindowShowTest, ::testing::ValuesIn(showCases),
                         [](const ::testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

// The share dialog over a controller's window from (1320, 100) to (1920, 550): 600 x 360 at
// (1320, 190).
class ShareShowTest : public MeetingFixture
{
protected:
    ShareShowTest() : MeetingFixture({1320, 100, 1920, 550}, MeetingDesktop{true, "KUV Classroom X11 Share"})
    {
    }

    ServerView server;
};

TEST_F(ShareShowTest, TheDialogHasItsSizeFromItsFirstFrame)
{
    start(scenarioWith(
        R"(]}, "share": {"remote": [{"userId": 1, "startAfter": "ShareController.CanStartShare"}]})"));
    enter();
    ASSERT_EQ(dialogs<ShareDialog>().size(), 1u);
    ShareDialog* dialog = dialogs<ShareDialog>().front();
    ASSERT_FALSE(server.look(dialog->nativeHandle()).viewable);
    // Asking whether a share may start lets the remote one begin.
    EXPECT_EQ(controller->shareControl(1, 7), 1002);
    const Seen seen = firstViewable(server, dialog->nativeHandle());
    EXPECT_TRUE(seen.viewable && seen.rect == QRect(1320, 190, 600, 360)) << "first seen " << describe(seen);
}

} // namespace
