/*
 * Prepares each window-service case and gives it helpers that act from the client's connection and
 * wait for the manager's answer. SetUp() must succeed before the helpers are used, since they go
 * through client.
 */
#include "x11WindowsTest.h"

#include <QtGlobal>

namespace x11test {

void X11WindowsTest::SetUp()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "needs an X display (run under scripts/xsession.sh)";
    }
    client = std::make_unique<TestClient>();
    ASSERT_TRUE(client->ready());
    if (client->values32(client->root, client->ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW).empty()) {
        GTEST_SKIP() << "needs a window manager (run under scripts/xsession.sh)";
    }
}

WindowTraits X11WindowsTest::traits(const std::string& name, std::uint32_t pid)
{
    WindowTraits result;
    result.netName = name;
    result.pid = pid;
    // WM_CLIENT_MACHINE names the host on which the pid is valid, so the two are set together.
    result.machine = hostName();
    return result;
}

void X11WindowsTest::activate(xcb_window_t window)
{
    // The source type is the one pagers use, which managers treat as the user's own wish.
    xcb_ewmh_request_change_active_window(&client->ewmh, client->screen, window,
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
    xcb_flush(client->xcb);
    ASSERT_TRUE(waitWithEvents([&] { return client->activeWindow() == window; }));
}

xcb_window_t X11WindowsTest::createMarker()
{
    WindowTraits markerTraits = traits(title("KUV marker"), foreignPid());
    markerTraits.x = 0;
    markerTraits.y = 600;
    markerTraits.width = 40;
    markerTraits.height = 40;
    return client->createManaged(markerTraits);
}

void X11WindowsTest::settle(xcb_window_t marker)
{
    Rect before;
    ASSERT_TRUE(services.windowRect(marker, &before));
    // The step is relative to the present place, so repeated calls, from 0 to 7 and then to 14,
    // each bring a change that can be seen.
    const int x = before.left + 7;
    services.moveWindow(marker, x, before.top, before.width(), before.height());
    Rect after;
    ASSERT_TRUE(waitWithEvents([&] { return services.windowRect(marker, &after) && after.left == x; }));
}

} // namespace x11test
