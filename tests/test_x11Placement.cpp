// The X11 back end's rectangles and placements: frames included, followed when they change,
// with the screen and its monitors.

#include "common/windowHelpers.h"
#include "x11WindowsTest.h"
#include "x11/x11Windows.h"

#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <vector>

using kuvos::WindowHandle;

namespace x11test {
namespace {

TEST_F(X11WindowsTest, TheVirtualScreensOneMonitorIsListedByName)
{
    // Xvfb shows one RandR monitor, named after its screen.
    const std::vector<std::wstring> names = services.monitorNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front(), L"screen");
    EXPECT_EQ(services.monitorNames(), names);
}

TEST_F(X11WindowsTest, WindowRectIsTheFrameInRootCoordinates)
{
    WindowTraits outer = traits(title("KUV framed"), foreignPid());
    outer.x = 200;
    outer.y = 150;
    outer.width = 640;
    outer.height = 360;
    const xcb_window_t window = client->createManaged(outer);
    std::uint32_t extents[4] = {};
    ASSERT_TRUE(client->frameExtents(window, extents));
    ASSERT_GT(extents[2], 0u) << "openbox draws a title bar";

    Rect rect;
    ASSERT_TRUE(services.windowRect(window, &rect));
    const Rect frame = client->outerRect(client->topLevelOf(window));
    EXPECT_TRUE(sameRect(rect, frame)) << describe(rect) << " against the frame " << describe(frame);
    EXPECT_EQ(rect.width(), 640 + int(extents[0] + extents[1]));
    EXPECT_EQ(rect.height(), 360 + int(extents[2] + extents[3]));

    Rect drawing;
    ASSERT_TRUE(services.clientRect(window, &drawing));
    EXPECT_TRUE(sameRect(drawing, Rect{0, 0, 640, 360})) << describe(drawing);

    const xcb_window_t gone = client->createManaged(traits(title("KUV gone"), foreignPid()));
    client->destroy(gone);
    EXPECT_TRUE(waitWithEvents([&] { return !services.isVisible(gone); }));
    Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(services.windowRect(gone, &untouched));
    EXPECT_FALSE(services.clientRect(gone, &untouched));
    EXPECT_TRUE(sameRect(untouched, Rect{1, 2, 3, 4}));
}

// Placements keep each window's frame: a change of its frame extents is followed.
TEST_F(X11WindowsTest, PlacementsFollowAChangeOfTheFrameExtents)
{
    WindowTraits wanted = traits(title("KUV framed by hand"), ourPid());
    wanted.overrideRedirect = true;
    const xcb_window_t window = client->create(wanted);
    const auto setExtents = [&](std::uint32_t left, std::uint32_t right, std::uint32_t top,
                                std::uint32_t bottom) {
        const std::uint32_t extents[] = {left, right, top, bottom};
        xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, window, client->ewmh._NET_FRAME_EXTENTS,
                            XCB_ATOM_CARDINAL, 32, 4, extents);
        std::free(xcb_get_input_focus_reply(client->xcb, xcb_get_input_focus(client->xcb), nullptr));
    };
    setExtents(3, 5, 20, 7);
    services.moveWindows({kuvos::Placement{window, 100, 100, 300, 200}});
    // The window itself takes the rectangle less its frame.
    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(window), Rect{100, 100, 392, 273});
    })) << describe(client->outerRect(window));

    setExtents(0, 0, 0, 0);
    services.moveWindows({kuvos::Placement{window, 120, 100, 300, 200}});
    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(window), Rect{120, 100, 420, 300});
    })) << describe(client->outerRect(window));
}

TEST_F(X11WindowsTest, PlaceAtBottomMovesResizesAndLowers)
{
    // A managed window: the rectangle is the frame's.
    client->createManaged(traits(title("KUV below"), foreignPid()));
    const xcb_window_t managed = client->createManaged(traits(title("KUV placed"), foreignPid()));
    const xcb_window_t front = client->createManaged(traits(title("KUV in front"), foreignPid()));
    activate(front);
    ASSERT_NE(client->stacking().front(), managed);

    services.placeAtBottom(managed, 300, 200, 500, 400);

    const Rect wanted{300, 200, 800, 600};
    Rect rect;
    EXPECT_TRUE(waitWithEvents([&] { return services.windowRect(managed, &rect) && sameRect(rect, wanted); }))
        << describe(rect);
    EXPECT_TRUE(sameRect(client->outerRect(client->topLevelOf(managed)), wanted));
    EXPECT_TRUE(waitWithEvents([&] { return client->stacking().front() == managed; }));
    EXPECT_EQ(client->activeWindow(), front) << "placing must not activate";

    // A moving placement changes the rectangle and keeps the stacking.
    const std::vector<xcb_window_t> order = client->stacking();
    services.moveWindow(managed, 320, 240, 600, 300);
    EXPECT_TRUE(waitWithEvents([&] {
        return services.windowRect(managed, &rect) && sameRect(rect, Rect{320, 240, 920, 540});
    })) << describe(rect);
    EXPECT_EQ(client->stacking(), order);

    // An override-redirect window, as the agent's own frameless pop-ups are, is configured
    // directly and goes below every other top-level.
    WindowTraits popup = traits(title("KUV placed pop-up"), ourPid());
    popup.overrideRedirect = true;
    const xcb_window_t popupWindow = client->create(popup);
    ASSERT_TRUE(waitWithEvents([&] { return client->isViewable(popupWindow); }));
    ASSERT_NE(client->topLevels().front(), popupWindow);

    services.placeAtBottom(popupWindow, 640, 0, 320, 180);

    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(popupWindow), Rect{640, 0, 960, 180});
    }));
    EXPECT_EQ(client->topLevels().front(), popupWindow);
    Rect drawing;
    ASSERT_TRUE(services.clientRect(popupWindow, &drawing));
    EXPECT_TRUE(sameRect(drawing, Rect{0, 0, 320, 180}));

    services.bringToTop(popupWindow);
    EXPECT_TRUE(waitWithEvents([&] { return client->topLevels().back() == popupWindow; }));
}

// Windows made by Qt, as the agent's own are: Qt's properties are read, and a video window
// with the agent's window flags is placed exactly and sent below another program's window.
TEST_F(X11WindowsTest, QtWindowsAreFoundOwnedAndPlaced)
{
    const QString name = QString::fromStdString(title("KUV Qt \xE8\xAF\xBE\xE5\xA0\x82"));
    QWidget outer;
    outer.setWindowTitle(name);
    outer.setGeometry(100, 100, 640, 360);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    const auto outerWindow = static_cast<WindowHandle>(outer.winId());

    EXPECT_TRUE(waitWithEvents([&] { return findWindowByTitle(name) == outerWindow; }));
    EXPECT_TRUE(services.isOwnedByCaller(outerWindow));
    EXPECT_FALSE(services.isChild(outerWindow));

    const xcb_window_t foreign = client->createManaged(traits(title("KUV foreign"), foreignPid()));
    QWidget popup;
    popup.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowShadeButtonHint | Qt::Popup | Qt::Tool);
    popup.setWindowTitle(QStringLiteral("p0"));
    popup.resize(100, 60);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const auto popupWindow = static_cast<WindowHandle>(popup.winId());

    Rect rect;
    ASSERT_TRUE(outerWindowRect(name, &rect));
    const int width = rect.width() / 6;
    placeFirst(popupWindow, rect.left + 2 * width, rect.top, width, width * 9 / 16);
    const Rect wanted{rect.left + 2 * width, rect.top, rect.left + 3 * width, rect.top + width * 9 / 16};
    EXPECT_TRUE(waitWithEvents([&] { return sameRect(client->outerRect(popupWindow), wanted); }))
        << describe(client->outerRect(popupWindow)) << " instead of " << describe(wanted);
    // With these flags Qt makes a managed, undecorated tool window, not an override-redirect one.
    EXPECT_TRUE(waitWithEvents([&] { return client->stacking().front() == popupWindow; }));
    EXPECT_EQ(client->stacking().back(), foreign);
    EXPECT_FALSE(services.isChild(popupWindow));
    popup.hide();
}

TEST_F(X11WindowsTest, ScreenSizeIsTheRootWindowsSize)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(client->xcb, xcb_get_geometry(client->xcb, client->root), &error);
    std::free(error);
    ASSERT_NE(geometry, nullptr);
    kuvos::Size size;
    EXPECT_TRUE(services.screenSize(&size));
    EXPECT_EQ(size.width, geometry->width);
    EXPECT_EQ(size.height, geometry->height);
    std::free(geometry);
}

} // namespace
} // namespace x11test
