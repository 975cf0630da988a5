// The X11 back end without a window manager (the input focus stands for the foreground) and
// without any display (every call fails safely).

#include "common/windowHelpers.h"
#include "scopedBackEnd.h"
#include "waitFor.h"
#include "x11WindowsTest.h"
#include "x11/x11Windows.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

using kuvos::WindowHandle;

namespace x11test {
namespace {

// An X server of its own with no window manager, for one test.
class BareDisplay
{
public:
    BareDisplay()
    {
        int number = 600 + int(getpid() % 300);
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            ++number;
        }
        name = ":" + std::to_string(number);
        server.start(QStringLiteral("Xvfb"),
                     {QString::fromStdString(name), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      // no reset when the probe below disconnects
                      QStringLiteral("-noreset")});
        ready = server.waitForStarted() && waitFor([&] {
                    xcb_connection_t* xcb = xcb_connect(name.c_str(), nullptr);
                    const bool up = !xcb_connection_has_error(xcb);
                    xcb_disconnect(xcb);
                    return up || server.state() == QProcess::NotRunning;
                }) &&
                server.state() == QProcess::Running;
    }

    ~BareDisplay()
    {
        server.terminate();
        server.waitForFinished();
    }

    std::string name;
    bool ready = false;

private:
    QProcess server;
};

// DISPLAY names another server while it lives.
class DisplaySwitch
{
public:
    explicit DisplaySwitch(const std::string& display) : saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", QByteArray::fromStdString(display));
    }
    ~DisplaySwitch() { qputenv("DISPLAY", saved); }
    DisplaySwitch(const DisplaySwitch&) = delete;
    DisplaySwitch& operator=(const DisplaySwitch&) = delete;

private:
    QByteArray saved;
};

// Without a window manager nobody keeps an active window: the input focus stands for the
// foreground, so the watch does not raise the controller's window over another program's.
TEST(X11WithoutWindowManagerTest, TheInputFocusIsTheForeground)
{
    BareDisplay display;
    if (!display.ready) {
        GTEST_SKIP() << "needs Xvfb";
    }
    const DisplaySwitch onDisplay(display.name);
    {
        TestClient client;
        ASSERT_TRUE(client.ready());
        kuvos::X11Windows services;
        const ScopedBackEnd<kuvos::Windows> installed(services);
        const auto focus = [&] {
            xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr);
            const xcb_window_t window = reply ? reply->focus : XCB_NONE;
            std::free(reply);
            return window;
        };
        const auto setFocus = [&](xcb_window_t window) {
            xcb_set_input_focus(client.xcb, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            ASSERT_EQ(focus(), window);
        };
        const std::string name = title("KUV bare outer");
        WindowTraits wanted;
        wanted.netName = name;
        wanted.pid = foreignPid();
        const xcb_window_t outer = client.create(wanted);
        wanted.netName = title("KUV bare ours");
        wanted.pid = ourPid();
        const xcb_window_t ours = client.create(wanted);
        wanted.netName = title("KUV bare other program");
        wanted.pid = foreignPid();
        const xcb_window_t other = client.create(wanted);
        WindowTraits inner;
        inner.parent = other;
        inner.x = 10;
        inner.y = 10;
        inner.width = 20;
        inner.height = 20;
        const xcb_window_t otherInner = client.create(inner);

        setFocus(XCB_INPUT_FOCUS_POINTER_ROOT);
        EXPECT_EQ(services.foregroundWindow(), 0u) << "the pointer's window is nobody's foreground";

        // Another program has the focus, on a window inside its own: nothing is raised, tick
        // after tick.
        setFocus(otherInner);
        EXPECT_EQ(services.foregroundWindow(), other);
        const std::vector<xcb_window_t> order = client.topLevels();
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));
        }
        std::free(xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr));
        EXPECT_EQ(client.topLevels(), order);
        EXPECT_EQ(focus(), otherInner);

        // One of ours has it: the outer window is raised and given the focus.
        setFocus(ours);
        EXPECT_EQ(services.foregroundWindow(), ours);
        EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));
        EXPECT_TRUE(waitFor([&] { return focus() == outer && client.topLevels().back() == outer; }));

        // From then on the foreground is the controller's, not ours: another window put on top
        // stays there.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(client.xcb, other, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        ASSERT_TRUE(waitFor([&] { return client.topLevels().back() == other; }));
        EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));
        std::free(xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr));
        EXPECT_EQ(client.topLevels().back(), other);
        EXPECT_EQ(focus(), outer);

        // A program's connection ends with its window, and the next one (to which the server
        // gives the same ids again) makes a window of another title: nothing of the first
        // window is taken for the new one.
        const std::string firstName = title("KUV bare first program");
        const std::string secondName = title("KUV bare second program");
        {
            TestClient first;
            WindowTraits firstTraits;
            firstTraits.netName = firstName;
            const xcb_window_t gone = first.create(firstTraits);
            ASSERT_EQ(services.view({firstName}).windows[0].window, gone);
        }
        TestClient second;
        WindowTraits secondTraits;
        secondTraits.netName = secondName;
        const xcb_window_t next = second.create(secondTraits);
        EXPECT_TRUE(waitFor([&] { return services.view({secondName}).windows[0].window == next; }));
        EXPECT_EQ(services.view({firstName}).windows[0].window, 0u);

        // Nobody handles a request to minimise: the window stays as it is.
        services.minimize(outer);
        std::free(xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr));
        EXPECT_FALSE(services.isMinimized(outer));
        EXPECT_TRUE(client.isViewable(outer));
    }
}

TEST(X11WindowsWithoutDisplayTest, EveryCallFailsSafely)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        kuvos::X11Windows services;
        Rect rect{1, 2, 3, 4};
        EXPECT_EQ(services.findWindowByTitle("anything"), 0u);
        EXPECT_FALSE(services.windowRect(1, &rect));
        EXPECT_FALSE(services.clientRect(1, &rect));
        EXPECT_TRUE(sameRect(rect, Rect{1, 2, 3, 4}));
        EXPECT_FALSE(services.isMinimized(1));
        EXPECT_FALSE(services.isVisible(1));
        EXPECT_FALSE(services.isChild(1));
        EXPECT_EQ(services.foregroundWindow(), 0u);
        EXPECT_FALSE(services.isOwnedByCaller(1));
        services.placeAtBottom(1, 0, 0, 10, 10);
        services.moveWindow(1, 0, 0, 10, 10);
        services.restore(1);
        services.minimize(1);
        services.setForeground(1);
        services.bringToTop(1);
        kuvos::Size size{5, 6};
        EXPECT_FALSE(services.screenSize(&size));
        EXPECT_EQ(size.width, 5);
        EXPECT_EQ(size.height, 6);
    }
    if (!display.isNull()) {
        qputenv("DISPLAY", display);
    }
}

} // namespace
} // namespace x11test
