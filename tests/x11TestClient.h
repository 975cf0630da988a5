#pragma once

// The X11 cases' view of the desktop from outside: a connection of their own that plays the
// other programs (windows with titles, owners and places) and reads back what the window
// services did, with the small helpers the cases share.

#include "kuvos/windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace x11test {

using kuvos::Rect;

constexpr auto deadline = std::chrono::seconds(15);

// waitFor with Qt's events handled between the polls: Qt's own windows need them to change.
bool waitWithEvents(const std::function<bool()>& condition, std::chrono::milliseconds limit = deadline);

std::string hostName();

bool sameRect(const Rect& a, const Rect& b);

std::string describe(const Rect& rect);

std::uint32_t ourPid();

// A process id that is surely not ours.
std::uint32_t foreignPid();

// Titles unique to this run, so leftovers of another run cannot match.
std::string title(const std::string& base);

struct WindowTraits
{
    std::string netName;    // _NET_WM_NAME; empty: none
    std::string legacyName; // WM_NAME as Latin-1; empty: none
    int x = 100;
    int y = 100;
    int width = 320;
    int height = 200;
    std::uint32_t pid = 0; // _NET_WM_PID; 0: none
    std::string machine;   // WM_CLIENT_MACHINE; empty: none
    bool overrideRedirect = false;
    xcb_window_t parent = XCB_NONE; // XCB_NONE: the root
    bool map = true;
};

// The test's own connection: it plays the other programs on the desktop and checks what the
// services did from outside.
class TestClient
{
public:
    TestClient();

    ~TestClient();

    bool ready() const { return ewmhReady && !xcb_connection_has_error(xcb); }

    xcb_atom_t atom(const char* name);

    xcb_window_t create(const WindowTraits& traits);

    // A top-level window the manager has framed and shows.
    xcb_window_t createManaged(WindowTraits traits);

    void destroy(xcb_window_t window);

    std::vector<std::uint32_t> values32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

    int wmStateOf(xcb_window_t window);

    bool frameExtents(xcb_window_t window, std::uint32_t extents[4]);

    xcb_window_t activeWindow();

    // The managed windows from the bottom up.
    std::vector<xcb_window_t> stacking();

    // The root's children from the bottom up.
    std::vector<xcb_window_t> topLevels() { return childrenOf(root); }

    std::vector<xcb_window_t> childrenOf(xcb_window_t window);

    xcb_window_t parentOf(xcb_window_t window);

    // The child of the root that holds the window: its manager's frame, or the window itself.
    xcb_window_t topLevelOf(xcb_window_t window);

    // The window's outer rectangle in root coordinates, its border included.
    Rect outerRect(xcb_window_t window);

    bool isViewable(xcb_window_t window);

    void setNetName(xcb_window_t window, const std::string& name);

    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_window_t root = XCB_NONE;
    int screen = 0;
    xcb_atom_t wmState = XCB_NONE;

private:
    std::vector<xcb_window_t> created;
};

} // namespace x11test
