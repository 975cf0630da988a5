// The X11 back end's window states and the foreground: minimising, visibility, ownership,
// raising the controller's window, and the agent's end when that window goes.

#include "agentHarness.h"
#include "common/windowHelpers.h"
#include "x11WindowsTest.h"
#include "x11/x11Windows.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <chrono>
#include <string>

using kuvos::WindowHandle;

namespace x11test {
namespace {

TEST_F(X11WindowsTest, MinimiseAndRestoreAsTheManagerSeesThem)
{
    const xcb_window_t window = client->createManaged(traits(title("KUV minimise"), foreignPid()));
    EXPECT_FALSE(services.isMinimized(window));
    EXPECT_TRUE(services.isVisible(window));

    services.minimize(window);
    ASSERT_TRUE(waitWithEvents([&] { return client->wmStateOf(window) == XCB_ICCCM_WM_STATE_ICONIC; }));
    EXPECT_TRUE(services.isMinimized(window));
    EXPECT_TRUE(services.isVisible(window)) << "a minimised window still counts as visible";

    services.restore(window);
    ASSERT_TRUE(waitWithEvents([&] { return client->wmStateOf(window) == XCB_ICCCM_WM_STATE_NORMAL; }));
    EXPECT_TRUE(waitWithEvents([&] { return !services.isMinimized(window) && client->isViewable(window); }));
}

TEST_F(X11WindowsTest, VisibilityAndChildWindows)
{
    const xcb_window_t top = client->createManaged(traits(title("KUV parent"), foreignPid()));
    WindowTraits inner = traits("", ourPid());
    inner.parent = top;
    inner.x = 10;
    inner.y = 10;
    inner.width = 30;
    inner.height = 30;
    const xcb_window_t child = client->create(inner);
    WindowTraits popup = traits(title("KUV visible pop-up"), ourPid());
    popup.overrideRedirect = true;
    const xcb_window_t popupWindow = client->create(popup);
    WindowTraits hidden = traits(title("KUV withdrawn"), ourPid());
    hidden.map = false;
    const xcb_window_t hiddenWindow = client->create(hidden);

    EXPECT_TRUE(waitWithEvents([&] { return services.isVisible(child); }));
    EXPECT_TRUE(services.isChild(child));
    EXPECT_FALSE(services.isChild(top)) << "a managed client inside its frame is a top-level";
    EXPECT_FALSE(services.isChild(popupWindow));
    EXPECT_FALSE(services.isChild(hiddenWindow));
    EXPECT_TRUE(services.isVisible(popupWindow));
    EXPECT_FALSE(services.isVisible(hiddenWindow));
    EXPECT_FALSE(services.isVisible(0));
    EXPECT_FALSE(services.isChild(0));
}

TEST_F(X11WindowsTest, OwnershipIsThisProcessOnThisMachine)
{
    struct Case
    {
        const char* name;
        std::uint32_t pid;
        std::string machine;
        bool owned;
    };
    const Case cases[] = {
        {"our pid and machine", ourPid(), hostName(), true},
        {"our pid, no machine", ourPid(), "", true},
        {"our pid on another machine", ourPid(), "elsewhere.invalid", false},
        {"another pid", foreignPid(), hostName(), false},
        {"no pid", 0, hostName(), false},
    };
    for (const Case& c : cases) {
        WindowTraits owned = traits(title("KUV owner"), c.pid);
        owned.machine = c.machine;
        owned.overrideRedirect = true;
        const xcb_window_t window = client->create(owned);
        EXPECT_TRUE(waitWithEvents([&] { return client->isViewable(window); }));
        EXPECT_EQ(services.isOwnedByCaller(window), c.owned) << c.name;
        client->destroy(window);
    }
    EXPECT_FALSE(services.isOwnedByCaller(0));
}

TEST_F(X11WindowsTest, ForegroundFollowsTheActiveWindow)
{
    const xcb_window_t marker = createMarker();
    const xcb_window_t first = client->createManaged(traits(title("KUV first"), foreignPid()));
    const xcb_window_t second = client->createManaged(traits(title("KUV second"), foreignPid()));
    activate(first);
    // The manager may still be handling the focus it gave the new windows.
    settle(marker);
    EXPECT_EQ(services.foregroundWindow(), first);

    services.setForeground(second);
    EXPECT_TRUE(waitWithEvents([&] { return services.foregroundWindow() == second; }));
}

TEST_F(X11WindowsTest, BringWindowToFrontRaisesOnlyFromOurOwnForeground)
{
    struct Case
    {
        const char* name;
        bool foregroundOurs;
        bool outerMinimised;
        bool raised;
    };
    const Case cases[] = {
        {"our window in front", true, false, true},
        {"our window in front, outer minimised", true, true, true},
        {"another program in front", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t marker = createMarker();
        const xcb_window_t outer = client->createManaged(traits(title("KUV outer"), foreignPid()));
        const xcb_window_t front =
            client->createManaged(traits(title("KUV front"), c.foregroundOurs ? ourPid() : foreignPid()));
        if (c.outerMinimised) {
            services.minimize(outer);
            ASSERT_TRUE(waitWithEvents([&] { return services.isMinimized(outer); }));
        }
        activate(front);
        ASSERT_EQ(client->stacking().back(), front);

        bringWindowToFront(outer);

        if (c.raised) {
            EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; }));
            EXPECT_TRUE(waitWithEvents([&] { return client->stacking().back() == outer; }));
            EXPECT_FALSE(services.isMinimized(outer));
        } else {
            settle(marker);
            EXPECT_EQ(client->activeWindow(), front);
            EXPECT_EQ(client->stacking().back(), front);
        }
        client->destroy(front);
        client->destroy(outer);
        client->destroy(marker);
    }
}

TEST_F(X11WindowsTest, RaiseOuterWindowLeavesAMinimisedWindowAlone)
{
    const std::string name = title("KUV minimised outer");
    const xcb_window_t marker = createMarker();
    const xcb_window_t outer = client->createManaged(traits(name, foreignPid()));
    const xcb_window_t ours = client->createManaged(traits(title("KUV ours"), ourPid()));
    services.minimize(outer);
    ASSERT_TRUE(waitWithEvents([&] { return services.isMinimized(outer); }));
    activate(ours);

    raiseOuterWindow(QString::fromStdString(name));

    settle(marker);
    EXPECT_TRUE(services.isMinimized(outer));
    EXPECT_EQ(client->activeWindow(), ours);

    services.restore(outer);
    ASSERT_TRUE(waitWithEvents([&] { return !services.isMinimized(outer); }));
    activate(ours);
    raiseOuterWindow(QString::fromStdString(name));
    EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; }));
}

// The outer window is raised again once something else took the front since the last raise.
TEST_F(X11WindowsTest, RaiseOuterWindowRaisesAgainAfterTheStackingChanged)
{
    const std::string name = title("KUV raised again");
    const xcb_window_t outer = client->createManaged(traits(name, ourPid()));
    const xcb_window_t other = client->createManaged(traits(title("KUV front taker"), ourPid()));
    for (int round = 0; round < 3; ++round) {
        activate(other);
        raiseOuterWindow(QString::fromStdString(name));
        EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; })) << "round " << round;
    }
}

TEST_F(X11WindowsTest, WatchMinimisesTheAnnotationWindowInAnyCase)
{
    const std::string name = title("KUV watched outer");
    client->createManaged(traits(name, foreignPid()));
    WindowTraits annotation = traits("annotation content render WINDOW", ourPid());
    const xcb_window_t window = client->createManaged(annotation);

    EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));

    EXPECT_TRUE(waitWithEvents([&] { return client->wmStateOf(window) == XCB_ICCCM_WM_STATE_ICONIC; }));
}

// The real agent, driven by the real controller tool, ends with exit code 0 once the
// controller's window is gone, and not before. The controller names its window in other
// letter case than its title, which the search by title does not mind.
TEST_F(X11WindowsTest, AgentEndsWhenTheControllerWindowGoes)
{
    const std::string name = title("KUV agent outer");
    const std::string wndName = title("kuv AGENT Outer");
    const xcb_window_t outer = client->createManaged(traits(name, foreignPid()));
    // The watch minimises this window only when it found the controller's window and went on.
    const xcb_window_t annotation =
        client->createManaged(traits("Annotation Content Render Window", foreignPid()));

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile script(home.filePath(QStringLiteral("watch.jsonl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("{\"waitConnected\": 30000}\n");
    script.write(("{\"send\": {\"type\": \"initAndLogin\", \"data\": {\"token\": \"t\", \"isCustom\": true, "
                  "\"wndName\": \"" +
                  wndName + "\"}}}\n")
                     .c_str());
    script.write("{\"expect\": {\"type\": \"statusCb\", \"status\": \"initSdk\"}, \"timeout\": 30000}\n");
    script.write("{\"expectClosed\": 60000}\n");
    script.close();

    // The agent's port is fixed: while another run holds it, the tool ends with code 3 and is
    // started again.
    QProcess controller;
    controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray controllerOutput;
    const auto readController = [&] {
        controllerOutput += controller.readAllStandardOutput();
        return controllerOutput;
    };
    QElapsedTimer sinceStart;
    const auto listening = [&] {
        if (controller.state() == QProcess::NotRunning &&
            (!sinceStart.isValid() || sinceStart.elapsed() > 250)) {
            sinceStart.start();
            controllerOutput.clear();
            controller.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), script.fileName()});
            controller.waitForStarted();
        }
        return readController().contains("\"listening\"") && controller.state() == QProcess::Running;
    };
    ASSERT_TRUE(waitWithEvents(listening, std::chrono::seconds(120)))
        << "the controller tool could not listen (exit code " << controller.exitCode() << ")";

    AgentProcess agent;
    agent.start();
    ASSERT_TRUE(agent.running());

    EXPECT_TRUE(
        waitWithEvents([&] { return readController().contains("\"initSdk\""); }, std::chrono::seconds(30)))
        << controllerOutput.toStdString();
    EXPECT_TRUE(waitWithEvents([&] { return client->wmStateOf(annotation) == XCB_ICCCM_WM_STATE_ICONIC; },
                               std::chrono::seconds(30)))
        << "the watch never went past the look-up of the controller's window";
    ASSERT_TRUE(agent.running()) << "the agent ended while its controller's window was there";

    client->destroy(outer);

    ASSERT_TRUE(agent.waitForExit(30000));
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(
        waitWithEvents([&] { return controller.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    readController();
    EXPECT_EQ(controller.exitCode(), 0) << controllerOutput.toStdString();
}

} // namespace
} // namespace x11test
