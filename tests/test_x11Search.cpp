// The X11 back end finds windows by their titles as the desktop's own search does, and keeps
// what it found only while the server reports no change of it.

#include "common/windowHelpers.h"
#include "titleCases.h"
#include "waitFor.h"
#include "x11WindowsTest.h"
#include "x11/x11Windows.h"

#include <QString>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

using kuvos::WindowHandle;

namespace x11test {
namespace {

TEST_F(X11WindowsTest, FindsTopLevelsByTheirExactTitle)
{
    const std::string name = title("KUV class room α");
    const xcb_window_t exact = client->createManaged(traits(name, foreignPid()));
    const xcb_window_t longer = client->createManaged(traits(name + " 2", foreignPid()));

    WindowTraits legacy = traits("", foreignPid());
    legacy.legacyName = title("Caf\xe9");
    const xcb_window_t legacyWindow = client->createManaged(legacy);

    WindowTraits popup = traits(title("KUV pop-up"), ourPid());
    popup.overrideRedirect = true;
    const xcb_window_t popupWindow = client->create(popup);

    WindowTraits hidden = traits(title("KUV hidden"), ourPid());
    hidden.map = false;
    const xcb_window_t hiddenWindow = client->create(hidden);

    WindowTraits inner = traits(title("KUV inner"), ourPid());
    inner.parent = exact;
    inner.x = 5;
    inner.y = 5;
    inner.width = 20;
    inner.height = 20;
    client->create(inner);

    EXPECT_EQ(services.findWindowByTitle(name), exact);
    EXPECT_EQ(services.findWindowByTitle(name + " 2"), longer);
    EXPECT_EQ(services.findWindowByTitle(title("KUV class room")), 0u) << "a prefix is no match";
    EXPECT_EQ(services.findWindowByTitle(name + " 22"), 0u);
    EXPECT_EQ(services.findWindowByTitle(title("Café")), legacyWindow) << "WM_NAME in Latin-1";
    EXPECT_EQ(services.findWindowByTitle(title("KUV pop-up")), popupWindow) << "override-redirect top-level";
    EXPECT_EQ(services.findWindowByTitle(title("KUV hidden")), hiddenWindow)
        << "hidden windows are found too";
    EXPECT_EQ(services.findWindowByTitle(title("KUV inner")), 0u) << "child windows are not top-levels";

    // A renamed window is found under its new name only.
    client->setNetName(longer, title("KUV renamed"));
    EXPECT_TRUE(waitWithEvents([&] { return services.findWindowByTitle(title("KUV renamed")) == longer; }));
    EXPECT_EQ(services.findWindowByTitle(name + " 2"), 0u);

    client->destroy(exact);
    EXPECT_TRUE(waitWithEvents([&] { return services.findWindowByTitle(name) == 0; }));
}

class X11TitleTest : public X11WindowsTest, public ::testing::WithParamInterface<TitleCase>
{
};

TEST_P(X11TitleTest, TitlesMatchAsTheWindowsSearchMatchesThem)
{
    const TitleCase& c = GetParam();
    const xcb_window_t window = client->createManaged(traits(title(c.windowTitle), foreignPid()));

    EXPECT_EQ(services.findWindowByTitle(title(c.searched)), c.found ? window : 0u);
    const kuvos::DesktopView view = services.view({title(c.searched)});
    EXPECT_EQ(view.windows.front().window, c.found ? window : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, X11TitleTest, ::testing::ValuesIn(titleCases),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

TEST_F(X11WindowsTest, LegacyLatin1TitlesMatchInAnyCaseToo)
{
    WindowTraits legacy = traits("", foreignPid());
    legacy.legacyName = title("Caf\xe9 \xc9l\xe8ve");
    const xcb_window_t window = client->createManaged(legacy);

    EXPECT_EQ(services.findWindowByTitle(title("CAF\xC3\x89 \xC3\xa9L\xC3\x88VE")), window);
    EXPECT_EQ(services.findWindowByTitle(title("CAFE ELEVE")), 0u);
}

// A window that its program shows and hides again and again is at times neither listed by the
// manager nor a child of the root; the look-ups must still find it every time.
TEST_F(X11WindowsTest, AWindowShownAndHiddenFastIsAlwaysFound)
{
    const std::string name = title("KUV toggled");
    const xcb_window_t window = client->createManaged(traits(name, foreignPid()));
    const xcb_window_t other = client->createManaged(traits(title("KUV steady"), foreignPid()));

    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    // The other program, on a connection of its own.
    std::thread program([&] {
        xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
        bool mapped = true;
        while (!stop) {
            mapped ? xcb_unmap_window(xcb, window) : xcb_map_window(xcb, window);
            mapped = !mapped;
            std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
            ++toggles;
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + toggles % 7));
        }
        xcb_map_window(xcb, window);
        xcb_disconnect(xcb);
    });

    int lookups = 0;
    int misses = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        misses += services.findWindowByTitle(name) == window ? 0 : 1;
        const kuvos::DesktopView view = services.view({name, title("KUV steady")});
        misses += view.windows[0].window == window && view.windows[1].window == other ? 0 : 1;
        lookups += 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    program.join();

    EXPECT_EQ(misses, 0) << "in " << lookups << " look-ups over " << toggles << " changes";
    EXPECT_GT(lookups, 1000);
    EXPECT_GT(toggles, 1000);
}

TEST_F(X11WindowsTest, ViewTellsTheStateOfEachWindowAndWhoHasTheForeground)
{
    const std::string shownName = title("KUV shown");
    const std::string minimisedName = title("KUV iconic");
    const xcb_window_t shown = client->createManaged(traits(shownName, foreignPid()));
    const xcb_window_t minimised = client->createManaged(traits(minimisedName, foreignPid()));
    const xcb_window_t ours = client->createManaged(traits(title("KUV ours"), ourPid()));
    services.minimize(minimised);
    ASSERT_TRUE(waitFor([&] { return services.isMinimized(minimised); }));

    for (const xcb_window_t front : {ours, shown}) {
        activate(front);
        // Twice: the second look starts from the windows the first one found.
        for (int round = 0; round < 2; ++round) {
            const kuvos::DesktopView view = services.view({shownName, minimisedName, title("KUV nowhere")});
            ASSERT_EQ(view.windows.size(), 3u);
            EXPECT_EQ(view.windows[0].window, shown);
            EXPECT_FALSE(view.windows[0].minimized);
            EXPECT_TRUE(view.windows[0].visible);
            EXPECT_FALSE(view.windows[0].child);
            EXPECT_EQ(view.windows[1].window, minimised);
            EXPECT_TRUE(view.windows[1].minimized);
            EXPECT_TRUE(view.windows[1].visible);
            EXPECT_EQ(view.windows[2].window, 0u);
            EXPECT_EQ(view.foreground, front);
            EXPECT_EQ(view.foregroundIsCallers, front == ours);
        }
    }

    // A window found last time and gone now is not reported.
    client->destroy(shown);
    EXPECT_TRUE(waitFor([&] { return services.view({shownName}).windows[0].window == 0; }));
}

// What the services keep of a window between looks (its title, its owner) follows every change.
TEST_F(X11WindowsTest, WhatIsKeptOfAWindowFollowsItsChanges)
{
    const xcb_window_t marker = createMarker();
    WindowTraits legacyTraits = traits("", foreignPid());
    legacyTraits.legacyName = title("KUV legacy one");
    const xcb_window_t legacy = client->createManaged(legacyTraits);
    const xcb_window_t ours = client->createManaged(traits(title("KUV owner change"), foreignPid()));
    activate(ours);
    settle(marker);
    kuvos::DesktopView view = services.view({title("KUV legacy one")});
    EXPECT_EQ(view.windows[0].window, legacy);
    EXPECT_EQ(view.foreground, ours);
    EXPECT_FALSE(view.foregroundIsCallers);

    const std::string renamed = title("KUV legacy two");
    xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, legacy, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        renamed.size(), renamed.data());
    const std::uint32_t pid = ourPid();
    xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, ours, client->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_flush(client->xcb);
    EXPECT_TRUE(waitFor([&] { return services.view({renamed}).windows[0].window == legacy; }));
    EXPECT_EQ(services.view({title("KUV legacy one")}).windows[0].window, 0u);
    EXPECT_TRUE(services.view({}).foregroundIsCallers);
}

// The relayout keeps the outer window between look-ups: a window re-created under the title,
// or the title taken by another window, is found all the same.
TEST_F(X11WindowsTest, TheKeptOuterWindowFollowsItsRecreationAndItsTitle)
{
    const std::string name = title("KUV kept outer");
    const QString qName = QString::fromStdString(name);
    const xcb_window_t first = client->createManaged(traits(name, foreignPid()));
    Rect rect;
    ASSERT_TRUE(outerWindowRect(qName, &rect));
    EXPECT_EQ(kuvos::windows().keptWindowByTitle(name), first);

    client->destroy(first);
    WindowTraits moved = traits(name, foreignPid());
    moved.x = 420;
    moved.y = 260;
    const xcb_window_t second = client->createManaged(moved);
    Rect secondRect;
    ASSERT_TRUE(services.windowRect(second, &secondRect));
    EXPECT_TRUE(waitWithEvents([&] { return outerWindowRect(qName, &rect) && sameRect(rect, secondRect); }))
        << describe(rect) << " instead of " << describe(secondRect);
    EXPECT_EQ(kuvos::windows().keptWindowByTitle(name), second);

    // Renamed: the title now names a newer window.
    client->setNetName(second, title("KUV kept outer, renamed"));
    const xcb_window_t third = client->createManaged(traits(name, foreignPid()));
    EXPECT_TRUE(waitWithEvents([&] { return kuvos::windows().keptWindowByTitle(name) == third; }));
}

} // namespace
} // namespace x11test
