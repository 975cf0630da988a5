/*
 * Tests the X11 back end against a live X server. TestClient, on a connection of its own, plays
 * the other programs on the desktop and checks from outside what the services did. Requests travel
 * through the server and often the window manager before they show, so changes are polled for with
 * a time limit, and a marker window serves to prove that earlier requests were handled before a
 * test claims that nothing changed. The fixture's tests are skipped without a display or a window
 * manager; separate tests start a bare Xvfb or take DISPLAY away. One test runs the agent and the
 * controller tool as real processes.
 */
#include "agentHarness.h"
#include "common/windowHelpers.h"
#include "scopedBackEnd.h"
#include "titleCases.h"
#include "waitFor.h"
#include "x11/x11Windows.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

using kuvos::Rect;
using kuvos::WindowHandle;

namespace {

constexpr auto deadline = std::chrono::seconds(15);

// waitFor with Qt's events handled between the polls: Qt's own windows need them to change.
bool waitWithEvents(const std::function<bool()>& condition, std::chrono::milliseconds limit = deadline)
{
    // QTest::qWait handles Qt's events during the pause, where a plain sleep would leave the
    // test's own widgets frozen.
    return waitFor(condition, limit, [] { QTest::qWait(10); });
}

// The buffer starts zeroed and gethostname is given one byte less than its size, so the result is
// terminated even if a long name was cut. Windows made by the tests carry this name to count as
// belonging to this machine.
std::string hostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Describes a window to create. An empty string or a pid of 0 means that the property is not set
// at all, which differs from setting it to an empty value.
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
    // The window manager leaves such a window alone: no frame and no WM_STATE. Use create for it,
    // since createManaged would wait in vain.
    bool overrideRedirect = false;
    xcb_window_t parent = XCB_NONE; // XCB_NONE: the root
    bool map = true;
};

// The test's own connection: it plays the other programs on the desktop and checks what the
// services did from outside.
class TestClient
{
public:
    // A failed connection leaves the constructor early with ewmhReady still false, so the caller
    // must ask ready() before using anything else.
    TestClient()
    {
        int screenNumber = 0;
        xcb = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(xcb)) {
            return;
        }
        // The atoms are requested in one call and collected in the next, and the names in ewmh are
        // valid only after the second has succeeded.
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(xcb, &ewmh);
        ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
        root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
        screen = screenNumber;
        // WM_STATE is neither among the predefined atoms nor among those the EWMH library loads,
        // so it is looked up by name.
        wmState = atom("WM_STATE");
        // A later connection may be given the id range of an earlier one, whose windows the
        // manager may still be letting go: each connection starts further on in its range, so
        // no window id of one test comes back in another.
        static int connections = 0;
        // Ids are drawn and thrown away to move the start: the first connection of the process
        // skips none, the second 64, the third 128.
        for (int skipped = 0; skipped < 64 * connections; ++skipped) {
            xcb_generate_id(xcb);
        }
        ++connections;
    }

    // The connection goes last, as the requests before it need it. The EWMH data is released only
    // if it was loaded, so a client that never became ready can be destroyed too.
    ~TestClient()
    {
        for (const xcb_window_t window : created) {
            xcb_destroy_window(xcb, window);
        }
        if (ewmhReady) {
            xcb_ewmh_connection_wipe(&ewmh);
        }
        xcb_disconnect(xcb);
    }

    // False when the connection failed at the start, when the EWMH atoms could not be loaded, or
    // when the connection broke later on.
    bool ready() const { return ewmhReady && !xcb_connection_has_error(xcb); }

    // The 0 asks the server to create the atom if it does not exist yet, so XCB_NONE comes back
    // only when the request itself fails. Replies from xcb are allocated with malloc and must be
    // freed by the caller; free accepts the null of a failed request.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return result;
    }

    // Properties and size hints are set before the window is mapped, because the manager reads
    // them when it takes the window over. On return the server knows the window, but the manager
    // may not have handled it yet; createManaged waits for that.
    xcb_window_t create(const WindowTraits& traits)
    {
        const xcb_window_t window = xcb_generate_id(xcb);
        // The values must stand in the order of their mask bits, lowest first: background pixel,
        // then override-redirect.
        const std::uint32_t values[] = {0xffffff, traits.overrideRedirect ? 1u : 0u};
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, traits.parent == XCB_NONE ? root : traits.parent,
                          std::int16_t(traits.x), std::int16_t(traits.y), std::uint16_t(traits.width),
                          std::uint16_t(traits.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        if (!traits.netName.empty()) {
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                                traits.netName.size(), traits.netName.data());
        }
        if (!traits.legacyName.empty()) {
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                                traits.legacyName.size(), traits.legacyName.data());
        }
        if (traits.pid != 0) {
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 32,
                                1, &traits.pid);
        }
        if (!traits.machine.empty()) {
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE,
                                XCB_ATOM_STRING, 8, traits.machine.size(), traits.machine.data());
        }
        // Ask the manager to keep the requested position rather than place the window itself.
        xcb_size_hints_t hints;
        // The setters below only add their own fields and flags, so the structure has to start out
        // zeroed.
        std::memset(&hints, 0, sizeof hints);
        xcb_icccm_size_hints_set_position(&hints, 1, traits.x, traits.y);
        xcb_icccm_size_hints_set_size(&hints, 1, traits.width, traits.height);
        xcb_icccm_set_wm_normal_hints(xcb, window, &hints);
        if (traits.map) {
            xcb_map_window(xcb, window);
        }
        // A round trip: the server has carried out these requests before the services under
        // test, on a connection of their own, look at the window.
        std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
        // Remembered so that the destructor destroys whatever the test did not destroy itself.
        created.push_back(window);
        return window;
    }

    // A top-level window the manager has framed and shows.
    xcb_window_t createManaged(WindowTraits traits)
    {
        const xcb_window_t window = create(traits);
        // All three signs are needed. WM_STATE says that the manager has taken the window over,
        // the frame extents that it has decided on a frame, and viewable that the window and all
        // its ancestors are mapped.
        const bool managed = waitWithEvents([&] {
            std::uint32_t extents[4];
            return wmStateOf(window) == XCB_ICCCM_WM_STATE_NORMAL && frameExtents(window, extents) &&
                   isViewable(window);
        });
        // A failure is reported without ending the test, as the function has to return a window in
        // any case.
        EXPECT_TRUE(managed) << "the window manager did not take window " << window;
        return window;
    }

    // The flush sends the request at once, but other connections notice the window's end only
    // later, so tests wait for the effect. Taking the id off the list keeps the destructor from
    // destroying it a second time.
    void destroy(xcb_window_t window)
    {
        xcb_destroy_window(xcb, window);
        xcb_flush(xcb);
        created.erase(std::remove(created.begin(), created.end(), window), created.end());
    }

    // Reads a property made of 32-bit values. The result is empty if the property is not set, has
    // another type or format, or the window is gone, so callers need no separate error check. The
    // request's limit of 1024 counts 32-bit units.
    std::vector<std::uint32_t> values32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
    {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 1024), nullptr);
        std::vector<std::uint32_t> result;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // The reply gives its length in bytes: four frame extents arrive as 16 bytes and make
            // 16 / 4 = 4 values.
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return result;
    }

    // The property's type is the WM_STATE atom as well, hence the same atom twice. The result -1
    // stands for no state at all and cannot be confused with a real one, since withdrawn is 0.
    int wmStateOf(xcb_window_t window)
    {
        const auto state = values32(window, wmState, wmState);
        return state.empty() ? -1 : int(state[0]);
    }

    // The order is left, right, top, bottom. The caller's array is written only when exactly four
    // values were read.
    bool frameExtents(xcb_window_t window, std::uint32_t extents[4])
    {
        const auto values = values32(window, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
        if (values.size() != 4) {
            return false;
        }
        std::copy(values.begin(), values.end(), extents);
        return true;
    }

    // XCB_NONE covers both a manager that has published no active window and one that says there
    // is none.
    xcb_window_t activeWindow()
    {
        const auto active = values32(root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
        return active.empty() ? XCB_NONE : active[0];
    }

    // The managed windows from the bottom up.
    std::vector<xcb_window_t> stacking()
    {
        // This list is kept by the window manager and holds only the windows it manages. For
        // override-redirect windows use topLevels, which asks the server.
        const auto list = values32(root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
        return std::vector<xcb_window_t>(list.begin(), list.end());
    }

    // The root's children from the bottom up.
    std::vector<xcb_window_t> topLevels() { return childrenOf(root); }

    // The server lists children in stacking order from the bottom up, so front() is the lowest and
    // back() the topmost.
    std::vector<xcb_window_t> childrenOf(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr);
        std::vector<xcb_window_t> children;
        if (tree) {
            const xcb_window_t* list = xcb_query_tree_children(tree);
            children.assign(list, list + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return children;
    }

    // The result is XCB_NONE for the root itself and for a window that no longer exists.
    xcb_window_t parentOf(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr);
        const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
        std::free(tree);
        return parent;
    }

    // The child of the root that holds the window: its manager's frame, or the window itself.
    xcb_window_t topLevelOf(xcb_window_t window)
    {
        // Climbs until the next parent would be the root. A client inside a frame gives the frame;
        // a pop-up directly under the root gives itself. XCB_NONE stops the climb if a window
        // disappears on the way.
        for (xcb_window_t parent = parentOf(window); parent != root && parent != XCB_NONE;
             parent = parentOf(window)) {
            window = parent;
        }
        return window;
    }

    // The window's outer rectangle in root coordinates, its border included.
    Rect outerRect(xcb_window_t window)
    {
        // The geometry's width and height leave the border out, and the translated origin is the
        // corner inside it, so the border is added on every side. With a border of 1, an inside
        // origin of (10, 10) and a size of 100 x 50, the result is (9, 9, 111, 61).
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
        xcb_translate_coordinates_reply_t* origin =
            xcb_translate_coordinates_reply(xcb, xcb_translate_coordinates(xcb, window, root, 0, 0), nullptr);
        Rect rect;
        // Both replies are needed. If the window went away between the two requests, the default
        // rectangle is returned.
        if (geometry && origin) {
            const int border = geometry->border_width;
            rect = Rect{origin->dst_x - border, origin->dst_y - border,
                        origin->dst_x + geometry->width + border, origin->dst_y + geometry->height + border};
        }
        std::free(geometry);
        std::free(origin);
        return rect;
    }

    // Viewable is stricter than mapped: every ancestor has to be mapped too. A window whose frame
    // has been unmapped is therefore not viewable.
    bool isViewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return viewable;
    }

    // Returns as soon as the request is sent. The services learn of the new name on their own
    // connection, so a test has to wait for it.
    void setNetName(xcb_window_t window, const std::string& name)
    {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                            name.size(), name.data());
        xcb_flush(xcb);
    }

    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    xcb_window_t root = XCB_NONE;
    int screen = 0;
    xcb_atom_t wmState = XCB_NONE;

private:
    // Windows still to be destroyed by this client, in order of creation.
    std::vector<xcb_window_t> created;
};

bool sameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints the edges left, top, right and bottom, not a position and a size.
std::string describe(const Rect& rect)
{
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

std::uint32_t ourPid()
{
    return static_cast<std::uint32_t>(getpid());
}

// A process id that is surely not ours.
std::uint32_t foreignPid()
{
    // The test itself can be process 1, for example in a container, and then 2 is used. No such
    // process has to exist, as the number is only written into a property.
    return ourPid() == 1 ? 2 : 1;
}

// Titles unique to this run, so leftovers of another run cannot match.
std::string title(const std::string& base)
{
    // With process id 4242, "KUV shown" becomes "KUV shown 4242". A title has to pass through here
    // both when the window is made and when it is searched for.
    return base + " " + std::to_string(getpid());
}

// The services under test and the test's client use separate connections, so the services see the
// client's windows as those of another program. Free helpers such as raiseOuterWindow do not go
// through the member services: they use the back end that kuvos::windows() returns.
class X11WindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so the tests can use client
        // without checking it.
        if (qEnvironmentVariableIsEmpty("DISPLAY")) {
            GTEST_SKIP() << "needs an X display (run under scripts/xsession.sh)";
        }
        client = std::make_unique<TestClient>();
        ASSERT_TRUE(client->ready());
        // A window manager that follows EWMH announces itself with this property on the root.
        // Without one no window would ever be framed or activated, and each wait would run to its
        // limit.
        if (client->values32(client->root, client->ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW).empty()) {
            GTEST_SKIP() << "needs a window manager (run under scripts/xsession.sh)";
        }
    }

    // The host name is set along with the pid because a pid means something only on its own
    // machine. Tests about other machines overwrite it.
    WindowTraits traits(const std::string& name, std::uint32_t pid)
    {
        WindowTraits result;
        result.netName = name;
        result.pid = pid;
        result.machine = hostName();
        return result;
    }

    // Gives the window the foreground, from outside, and waits until it has it.
    void activate(xcb_window_t window)
    {
        // The source type marks the request as coming from a pager or similar tool acting for the
        // user, which a manager treats as deliberate rather than as a program pushing itself
        // forward.
        xcb_ewmh_request_change_active_window(&client->ewmh, client->screen, window,
                                              XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, XCB_NONE);
        xcb_flush(client->xcb);
        // A failed ASSERT leaves only this helper, not the test that called it; the test is marked
        // as failed but goes on.
        ASSERT_TRUE(waitWithEvents([&] { return client->activeWindow() == window; }));
    }

    // A managed window whose moves tell when the manager has caught up. Create it before
    // activating anything: the manager gives new windows the focus.
    xcb_window_t createMarker()
    {
        // The marker has a foreign pid, so the foreground does not count as ours if the manager
        // gives it the focus.
        WindowTraits markerSpec = traits(title("KUV marker"), foreignPid());
        markerSpec.x = 0;
        markerSpec.y = 600;
        markerSpec.width = 40;
        markerSpec.height = 40;
        return client->createManaged(markerSpec);
    }

    // The manager handles the services' requests in order, so once a later move of the marker
    // shows, whatever was sent before it has been handled too.
    void settle(xcb_window_t marker)
    {
        // The target is taken from the current position, so each call is a real move even when a
        // test settles more than once: from 20 the marker goes to 27, then to 34.
        Rect before;
        ASSERT_TRUE(services.windowRect(marker, &before));
        const int x = before.left + 7;
        services.moveWindow(marker, x, before.top, before.width(), before.height());
        Rect after;
        ASSERT_TRUE(waitWithEvents([&] { return services.windowRect(marker, &after) && after.left == x; }));
    }

    // Null until SetUp has found a display, unlike services, which is constructed with the
    // fixture.
    std::unique_ptr<TestClient> client;
    kuvos::X11Windows services;
};

// The result depends on the session: a desktop with another number of monitors or another monitor
// name does not meet these expectations.
TEST_F(X11WindowsTest, theVirtualScreensOneMonitorIsListedByName)
{
    // Xvfb shows one RandR monitor, named after its screen.
    const std::vector<std::wstring> names = services.monitorNames();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names.front(), L"screen");
    // Asked a second time, so that a repeated query neither adds to the list nor changes it.
    EXPECT_EQ(services.monitorNames(), names);
}

// Builds one window of each kind first and searches afterwards, so every search has to pick its
// window from among all the others.
TEST_F(X11WindowsTest, findsTopLevelsByTheirExactTitle)
{
    const std::string name = title("KUV class room α");
    const xcb_window_t exact = client->createManaged(traits(name, foreignPid()));
    // This title starts with the whole title of the first window, so a search by prefix could
    // return the wrong one of the two.
    const xcb_window_t longer = client->createManaged(traits(name + " 2", foreignPid()));

    WindowTraits legacy = traits("", foreignPid());
    // The title is stored as the single Latin-1 byte for é, while the search below passes UTF-8.
    // The look-up has to convert one of them to find the window.
    legacy.legacyName = title("Caf\xe9");
    const xcb_window_t legacyWindow = client->createManaged(legacy);

    WindowTraits popup = traits(title("KUV pop-up"), ourPid());
    popup.overrideRedirect = true;
    // Plain create is enough here: no manager is involved, and create returns only after the
    // server has carried out its requests.
    const xcb_window_t popupWindow = client->create(popup);

    WindowTraits hidden = traits(title("KUV hidden"), ourPid());
    hidden.map = false;
    const xcb_window_t hiddenWindow = client->create(hidden);

    WindowTraits inner = traits(title("KUV inner"), ourPid());
    // The parent is another client's window, not the root, so this window must not turn up in a
    // search among top-levels.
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
    // The rename arrives on the services' connection at its own time, hence the wait. Once the new
    // name is found, the old one must be gone at the same moment.
    EXPECT_TRUE(waitWithEvents([&] { return services.findWindowByTitle(title("KUV renamed")) == longer; }));
    EXPECT_EQ(services.findWindowByTitle(name + " 2"), 0u);

    client->destroy(exact);
    EXPECT_TRUE(waitWithEvents([&] { return services.findWindowByTitle(name) == 0; }));
}

class X11TitleTest : public X11WindowsTest, public ::testing::WithParamInterface<TitleCase>
{
};

// Uses the same table as the in-memory desktop's test. Both titles get the same suffix, so only
// the text from the row decides whether they match.
TEST_P(X11TitleTest, titlesMatchAsTheWindowsSearchMatchesThem)
{
    const TitleCase& c = GetParam();
    const xcb_window_t window = client->createManaged(traits(title(c.windowTitle), foreignPid()));

    EXPECT_EQ(services.findWindowByTitle(title(c.searched)), c.found ? window : 0u);
    // view and findWindowByTitle are two ways to the same answer and must agree for every row.
    const kuvos::DesktopView view = services.view({title(c.searched)});
    EXPECT_EQ(view.windows.front().window, c.found ? window : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, X11TitleTest, ::testing::ValuesIn(titleCases),
                         [](const ::testing::TestParamInfo<TitleCase>& info) { return info.param.name; });

// Each accented letter is stored in one case as a Latin-1 byte and searched for in the other case
// as UTF-8, so conversion and case folding both have to work beyond ASCII. The second search shows
// that accents are not dropped: E does not match É.
TEST_F(X11WindowsTest, legacyLatin1TitlesMatchInAnyCaseToo)
{
    WindowTraits legacy = traits("", foreignPid());
    legacy.legacyName = title("Caf\xe9 \xc9l\xe8ve");
    const xcb_window_t window = client->createManaged(legacy);

    EXPECT_EQ(services.findWindowByTitle(title("CAF\xC3\x89 \xC3\xa9L\xC3\x88VE")), window);
    EXPECT_EQ(services.findWindowByTitle(title("CAFE ELEVE")), 0u);
}

// A window that its program shows and hides again and again is at times neither listed by the
// manager nor a child of the root; the look-ups must still find it every time.
TEST_F(X11WindowsTest, aWindowShownAndHiddenFastIsAlwaysFound)
{
    const std::string name = title("KUV toggled");
    const xcb_window_t window = client->createManaged(traits(name, foreignPid()));
    const xcb_window_t other = client->createManaged(traits(title("KUV steady"), foreignPid()));

    // The only data both threads write or poll, hence atomic. All other objects used by the second
    // thread are either its own or not changed while it runs.
    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    // The other program, on a connection of its own.
    std::thread program([&] {
        xcb_connection_t* xcb = xcb_connect(nullptr, nullptr);
        bool mapped = true;
        while (!stop) {
            mapped ? xcb_unmap_window(xcb, window) : xcb_map_window(xcb, window);
            mapped = !mapped;
            // Waiting for a reply makes the server carry out each change before the next one, so
            // the changes do not pile up and arrive in one burst.
            std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
            ++toggles;
            // The pause varies from 2 to 8 milliseconds, so the look-ups do not fall into step
            // with the changes and meet the window at different moments.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + toggles % 7));
        }
        xcb_map_window(xcb, window);
        xcb_disconnect(xcb);
    });

    int lookups = 0;
    int misses = 0;
    // The loop always runs for the full minute, as the situation it looks for occurs only at
    // times.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
        // Failures are counted here and checked after the thread has been joined. Leaving the test
        // early would destroy a std::thread that is still joinable, and that ends the whole
        // process.
        misses += services.findWindowByTitle(name) == window ? 0 : 1;
        const kuvos::DesktopView view = services.view({name, title("KUV steady")});
        misses += view.windows[0].window == window && view.windows[1].window == other ? 0 : 1;
        // Each pass makes two look-ups, one by findWindowByTitle and one by view.
        lookups += 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    // Joined before the checks, so toggles no longer changes while it is compared and printed.
    program.join();

    EXPECT_EQ(misses, 0) << "in " << lookups << " look-ups over " << toggles << " changes";
    // No misses would mean little after a handful of tries. These two lower limits make sure that
    // both sides really were busy.
    EXPECT_GT(lookups, 1000);
    EXPECT_GT(toggles, 1000);
}

// Checks one view of several titles at once, first with our window in front and then with a
// foreign one, so foregroundIsCallers is seen both true and false.
TEST_F(X11WindowsTest, viewTellsTheStateOfEachWindowAndWhoHasTheForeground)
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
            // The answer keeps the order and number of the titles asked for. The title that
            // matches nothing still has its entry, with window 0, so positions can be relied on.
            const kuvos::DesktopView view = services.view({shownName, minimisedName, title("KUV nowhere")});
            ASSERT_EQ(view.windows.size(), 3u);
            EXPECT_EQ(view.windows[0].window, shown);
            EXPECT_FALSE(view.windows[0].minimized);
            EXPECT_TRUE(view.windows[0].visible);
            EXPECT_FALSE(view.windows[0].child);
            EXPECT_EQ(view.windows[1].window, minimised);
            EXPECT_TRUE(view.windows[1].minimized);
            // Minimised windows stay visible in the sense of this interface, although the server
            // does not show them.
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
TEST_F(X11WindowsTest, whatIsKeptOfAWindowFollowsItsChanges)
{
    // Made before the windows of interest, as settle needs it later and a new window could take
    // the focus away from them.
    const xcb_window_t marker = createMarker();
    WindowTraits legacySpec = traits("", foreignPid());
    legacySpec.legacyName = title("KUV legacy one");
    const xcb_window_t legacy = client->createManaged(legacySpec);
    const xcb_window_t ours = client->createManaged(traits(title("KUV owner change"), foreignPid()));
    activate(ours);
    // The manager may still be giving the focus to the windows just created. The foreground is
    // checked only after that has been dealt with.
    settle(marker);
    // This first look makes the services take in the title and the owner, so the changes below
    // have something outdated to replace.
    kuvos::DesktopView view = services.view({title("KUV legacy one")});
    EXPECT_EQ(view.windows[0].window, legacy);
    EXPECT_EQ(view.foreground, ours);
    EXPECT_FALSE(view.foregroundIsCallers);

    const std::string renamed = title("KUV legacy two");
    xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, legacy, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        renamed.size(), renamed.data());
    // The property's data is passed by address, so the pid needs a variable of its own.
    const std::uint32_t pid = ourPid();
    xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, ours, client->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_flush(client->xcb);
    EXPECT_TRUE(waitFor([&] { return services.view({renamed}).windows[0].window == legacy; }));
    EXPECT_EQ(services.view({title("KUV legacy one")}).windows[0].window, 0u);
    // An empty list of titles asks for the foreground alone. The new pid was sent right after the
    // new title on the same connection, so no further wait is needed once the title has been seen.
    EXPECT_TRUE(services.view({}).foregroundIsCallers);
}

// The size requested for a window is that of its inside; the manager adds its frame around it.
// windowRect must report the outside and clientRect the inside.
TEST_F(X11WindowsTest, windowRectIsTheFrameInRootCoordinates)
{
    WindowTraits outer = traits(title("KUV framed"), foreignPid());
    outer.x = 200;
    outer.y = 150;
    outer.width = 640;
    outer.height = 360;
    const xcb_window_t window = client->createManaged(outer);
    std::uint32_t extents[4] = {};
    ASSERT_TRUE(client->frameExtents(window, extents));
    // Without a title bar the frame and the client could coincide, and the test could not tell the
    // two rectangles apart.
    ASSERT_GT(extents[2], 0u) << "openbox draws a title bar";

    Rect rect;
    ASSERT_TRUE(services.windowRect(window, &rect));
    const Rect frame = client->outerRect(client->topLevelOf(window));
    EXPECT_TRUE(sameRect(rect, frame)) << describe(rect) << " against the frame " << describe(frame);
    // Extents 0 and 1 are left and right, 2 and 3 top and bottom. With 1, 1, 20 and 5 the frame
    // would be 642 wide and 385 high.
    EXPECT_EQ(rect.width(), 640 + int(extents[0] + extents[1]));
    EXPECT_EQ(rect.height(), 360 + int(extents[2] + extents[3]));

    Rect drawing;
    ASSERT_TRUE(services.clientRect(window, &drawing));
    EXPECT_TRUE(sameRect(drawing, Rect{0, 0, 640, 360})) << describe(drawing);

    const xcb_window_t gone = client->createManaged(traits(title("KUV gone"), foreignPid()));
    client->destroy(gone);
    // Waits until the services too see that the window is gone; only then are the failing calls
    // below meaningful.
    EXPECT_TRUE(waitWithEvents([&] { return !services.isVisible(gone); }));
    // Four different values show whether a failed call has written to any field of the caller's
    // rectangle.
    Rect untouched{1, 2, 3, 4};
    EXPECT_FALSE(services.windowRect(gone, &untouched));
    EXPECT_FALSE(services.clientRect(gone, &untouched));
    EXPECT_TRUE(sameRect(untouched, Rect{1, 2, 3, 4}));
}

// Each step is confirmed through WM_STATE as the test's own connection reads it, so the services
// are not checked only against themselves.
TEST_F(X11WindowsTest, minimiseAndRestoreAsTheManagerSeesThem)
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
    // The state may change before the window is mapped again, so both have to be reached.
    EXPECT_TRUE(waitWithEvents([&] { return !services.isMinimized(window) && client->isViewable(window); }));
}

// Brings together the four kinds of window that isChild has to tell apart: a framed client, a
// window inside a client, a pop-up and a window never shown. The framed client is the hard one,
// since its parent is not the root either.
TEST_F(X11WindowsTest, visibilityAndChildWindows)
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
    // A window that was never mapped has not been framed, so it is still a direct child of the
    // root.
    EXPECT_FALSE(services.isChild(hiddenWindow));
    EXPECT_TRUE(services.isVisible(popupWindow));
    EXPECT_FALSE(services.isVisible(hiddenWindow));
    EXPECT_FALSE(services.isVisible(0));
    EXPECT_FALSE(services.isChild(0));
}

// Ownership needs the right pid, and the machine only if one is named: a window without a machine
// name is judged by its pid alone. A window without a pid belongs to nobody known.
TEST_F(X11WindowsTest, ownershipIsThisProcessOnThisMachine)
{
    struct Case
    {
        const char* name;
        std::uint32_t pid;
        std::string machine;
        bool owned;
    };
    // Names under .invalid are reserved and never belong to a real host, so the third case cannot
    // match this machine by chance.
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
        // As an override-redirect window it needs no manager to show it, and its properties stay
        // as the test has set them.
        owned.overrideRedirect = true;
        const xcb_window_t window = client->create(owned);
        EXPECT_TRUE(waitWithEvents([&] { return client->isViewable(window); }));
        EXPECT_EQ(services.isOwnedByCaller(window), c.owned) << c.name;
        client->destroy(window);
    }
    EXPECT_FALSE(services.isOwnedByCaller(0));
}

// The first half reads a foreground set from outside; the second lets the services set it and
// reads it back.
TEST_F(X11WindowsTest, foregroundFollowsTheActiveWindow)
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

// Runs the foreground rule against a real window manager. The second case also shows that
// bringWindowToFront restores a minimised window before it raises it.
TEST_F(X11WindowsTest, bringWindowToFrontRaisesOnlyFromOurOwnForeground)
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
        // Created anew in each pass, ahead of the other two windows, so that it does not take the
        // focus from them.
        const xcb_window_t marker = createMarker();
        const xcb_window_t outer = client->createManaged(traits(title("KUV outer"), foreignPid()));
        const xcb_window_t front =
            client->createManaged(traits(title("KUV front"), c.foregroundOurs ? ourPid() : foreignPid()));
        if (c.outerMinimised) {
            services.minimize(outer);
            ASSERT_TRUE(waitWithEvents([&] { return services.isMinimized(outer); }));
        }
        activate(front);
        // The front window has to be on top at the start, or the check that it stayed there would
        // prove nothing.
        ASSERT_EQ(client->stacking().back(), front);

        bringWindowToFront(outer);

        if (c.raised) {
            EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; }));
            EXPECT_TRUE(waitWithEvents([&] { return client->stacking().back() == outer; }));
            EXPECT_FALSE(services.isMinimized(outer));
        } else {
            // That nothing happens cannot be waited for. The marker's move gives a point in time
            // after which an unwanted raise would have shown.
            settle(marker);
            EXPECT_EQ(client->activeWindow(), front);
            EXPECT_EQ(client->stacking().back(), front);
        }
        // The next pass uses the same titles again, so the windows of this one have to go first.
        client->destroy(front);
        client->destroy(outer);
        client->destroy(marker);
    }
}

TEST_F(X11WindowsTest, raiseOuterWindowLeavesAMinimisedWindowAlone)
{
    const std::string name = title("KUV minimised outer");
    const xcb_window_t marker = createMarker();
    const xcb_window_t outer = client->createManaged(traits(name, foreignPid()));
    const xcb_window_t ours = client->createManaged(traits(title("KUV ours"), ourPid()));
    services.minimize(outer);
    ASSERT_TRUE(waitWithEvents([&] { return services.isMinimized(outer); }));
    // With our own window in front the foreground rule would allow the raise, so only the
    // minimised state can hold it back.
    activate(ours);

    raiseOuterWindow(QString::fromStdString(name));

    settle(marker);
    EXPECT_TRUE(services.isMinimized(outer));
    EXPECT_EQ(client->activeWindow(), ours);

    // The counter-check: once the window is restored, the same call does raise it, so the silence
    // before came from its being minimised.
    services.restore(outer);
    ASSERT_TRUE(waitWithEvents([&] { return !services.isMinimized(outer); }));
    // Restoring may itself have activated the outer window. Our window is put in front again, so
    // that the change awaited below comes from the raise.
    activate(ours);
    raiseOuterWindow(QString::fromStdString(name));
    EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; }));
}

// The relayout keeps the outer window between look-ups: a window re-created under the title,
// or the title taken by another window, is found all the same.
TEST_F(X11WindowsTest, theKeptOuterWindowFollowsItsRecreationAndItsTitle)
{
    const std::string name = title("KUV kept outer");
    const QString qName = QString::fromStdString(name);
    const xcb_window_t first = client->createManaged(traits(name, foreignPid()));
    Rect rect;
    ASSERT_TRUE(outerWindowRect(qName, &rect));
    // The look-up above went through kuvos::windows(), so the kept window is asked for there and
    // not from the fixture's services.
    EXPECT_EQ(kuvos::windows().keptWindowByTitle(name), first);

    client->destroy(first);
    WindowTraits moved = traits(name, foreignPid());
    // The new window gets another position, so a rectangle left over from the first one would show
    // as a difference.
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
    // The old window still exists under its new title. A back end that checked only whether its
    // kept window was alive would go on returning it.
    const xcb_window_t third = client->createManaged(traits(name, foreignPid()));
    EXPECT_TRUE(waitWithEvents([&] { return kuvos::windows().keptWindowByTitle(name) == third; }));
}

// Placements keep each window's frame: a change of its frame extents is followed.
TEST_F(X11WindowsTest, placementsFollowAChangeOfTheFrameExtents)
{
    // The manager does not touch an override-redirect window, so the frame extents stay exactly as
    // the test writes them.
    WindowTraits spec = traits(title("KUV framed by hand"), ourPid());
    spec.overrideRedirect = true;
    const xcb_window_t window = client->create(spec);
    // Ends with a round trip, so the property is in place on the server before the services are
    // asked to place the window.
    const auto setExtents = [&](std::uint32_t left, std::uint32_t right, std::uint32_t top,
                                std::uint32_t bottom) {
        const std::uint32_t extents[] = {left, right, top, bottom};
        xcb_change_property(client->xcb, XCB_PROP_MODE_REPLACE, window, client->ewmh._NET_FRAME_EXTENTS,
                            XCB_ATOM_CARDINAL, 32, 4, extents);
        std::free(xcb_get_input_focus_reply(client->xcb, xcb_get_input_focus(client->xcb), nullptr));
    };
    setExtents(3, 5, 20, 7);
    // The frame takes 3 + 5 = 8 from the width and 20 + 7 = 27 from the height. The window becomes
    // 292 x 173 at (100, 100), so its edges are 392 and 273.
    services.moveWindows({kuvos::Placement{window, 100, 100, 300, 200}});
    // The window itself takes the rectangle less its frame.
    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(window), Rect{100, 100, 392, 273});
    })) << describe(client->outerRect(window));

    // With no frame left, the window gets the full 300 x 200: its edges are 120 + 300 = 420 and
    // 100 + 200 = 300. Keeping the old extents would leave it 8 narrower and 27 lower.
    setExtents(0, 0, 0, 0);
    services.moveWindows({kuvos::Placement{window, 120, 100, 300, 200}});
    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(window), Rect{120, 100, 420, 300});
    })) << describe(client->outerRect(window));
}

// The outer window is raised again once something else took the front since the last raise.
TEST_F(X11WindowsTest, raiseOuterWindowRaisesAgainAfterTheStackingChanged)
{
    // Both windows carry our pid, so the foreground rule allows the raise in every round and only
    // the change of stacking matters.
    const std::string name = title("KUV raised again");
    const xcb_window_t outer = client->createManaged(traits(name, ourPid()));
    const xcb_window_t other = client->createManaged(traits(title("KUV front taker"), ourPid()));
    // From the second round on the outer window has been raised before, so a back end that skipped
    // a raise it remembers as done would fail here.
    for (int round = 0; round < 3; ++round) {
        activate(other);
        raiseOuterWindow(QString::fromStdString(name));
        EXPECT_TRUE(waitWithEvents([&] { return client->activeWindow() == outer; })) << "round " << round;
    }
}

TEST_F(X11WindowsTest, watchMinimisesTheAnnotationWindowInAnyCase)
{
    const std::string name = title("KUV watched outer");
    client->createManaged(traits(name, foreignPid()));
    // The title has no process id added, because the watch looks for this fixed text, here in
    // other letter case.
    WindowTraits annotation = traits("annotation content render WINDOW", ourPid());
    const xcb_window_t window = client->createManaged(annotation);

    EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));

    EXPECT_TRUE(waitWithEvents([&] { return client->wmStateOf(window) == XCB_ICCCM_WM_STATE_ICONIC; }));
}

TEST_F(X11WindowsTest, placeAtBottomMovesResizesAndLowers)
{
    // A managed window: the rectangle is the frame's.
    client->createManaged(traits(title("KUV below"), foreignPid()));
    // Made between two others, so it is neither the lowest nor the topmost window when the
    // placement begins.
    const xcb_window_t managed = client->createManaged(traits(title("KUV placed"), foreignPid()));
    const xcb_window_t front = client->createManaged(traits(title("KUV in front"), foreignPid()));
    activate(front);
    ASSERT_NE(client->stacking().front(), managed);

    // The last two numbers are a size: the edges become 300 + 500 = 800 and 200 + 400 = 600, with
    // the frame inside that rectangle.
    services.placeAtBottom(managed, 300, 200, 500, 400);

    const Rect wanted{300, 200, 800, 600};
    Rect rect;
    EXPECT_TRUE(waitWithEvents([&] { return services.windowRect(managed, &rect) && sameRect(rect, wanted); }))
        << describe(rect);
    // The same rectangle measured from outside, on the frame itself, so an error in windowRect
    // cannot hide one in the placement.
    EXPECT_TRUE(sameRect(client->outerRect(client->topLevelOf(managed)), wanted));
    EXPECT_TRUE(waitWithEvents([&] { return client->stacking().front() == managed; }));
    EXPECT_EQ(client->activeWindow(), front) << "placing must not activate";

    // A moving placement changes the rectangle and keeps the stacking.
    const std::vector<xcb_window_t> order = client->stacking();
    services.moveWindow(managed, 320, 240, 600, 300);
    EXPECT_TRUE(waitWithEvents([&] {
        return services.windowRect(managed, &rect) && sameRect(rect, Rect{320, 240, 920, 540});
    })) << describe(rect);
    // The move has been seen by now, so an unwanted change of the order sent along with it would
    // show as well.
    EXPECT_EQ(client->stacking(), order);

    // An override-redirect window, as the agent's own frameless pop-ups are, is configured
    // directly and goes below every other top-level.
    WindowTraits popup = traits(title("KUV placed pop-up"), ourPid());
    popup.overrideRedirect = true;
    const xcb_window_t popupWindow = client->create(popup);
    ASSERT_TRUE(waitWithEvents([&] { return client->isViewable(popupWindow); }));
    // A new window starts on top. This makes sure that the pop-up has somewhere to go when it is
    // lowered.
    ASSERT_NE(client->topLevels().front(), popupWindow);

    services.placeAtBottom(popupWindow, 640, 0, 320, 180);

    EXPECT_TRUE(waitWithEvents([&] {
        return sameRect(client->outerRect(popupWindow), Rect{640, 0, 960, 180});
    }));
    // Checked among the root's children, since the manager's own list does not contain
    // override-redirect windows.
    EXPECT_EQ(client->topLevels().front(), popupWindow);
    Rect drawing;
    ASSERT_TRUE(services.clientRect(popupWindow, &drawing));
    EXPECT_TRUE(sameRect(drawing, Rect{0, 0, 320, 180}));

    // Going back up shows that the pop-up can be moved both ways in the stacking without the
    // manager's help.
    services.bringToTop(popupWindow);
    EXPECT_TRUE(waitWithEvents([&] { return client->topLevels().back() == popupWindow; }));
}

// Windows made by Qt, as the agent's own are: Qt's properties are read, and a video window
// with the agent's window flags is placed exactly and sent below another program's window.
TEST_F(X11WindowsTest, qtWindowsAreFoundOwnedAndPlaced)
{
    // The escapes are the UTF-8 bytes of two Chinese characters; fromStdString reads its input as
    // UTF-8.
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
    // The same flag combination as for a video window. How Qt maps it to X11 properties is part of
    // what is tested.
    popup.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowShadeButtonHint | Qt::Popup | Qt::Tool);
    popup.setWindowTitle(QStringLiteral("p0"));
    popup.resize(100, 60);
    popup.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    const auto popupWindow = static_cast<WindowHandle>(popup.winId());

    Rect rect;
    ASSERT_TRUE(outerWindowRect(name, &rect));
    // The slot is one sixth of the outer width and starts after two of them. For an outer width of
    // 600 it is 100 wide and 100 * 9 / 16 = 56 high. Multiplying first matters, as 9 / 16 alone is
    // 0 in integers.
    const int width = rect.width() / 6;
    placeFirst(popupWindow, rect.left + 2 * width, rect.top, width, width * 9 / 16);
    const Rect wanted{rect.left + 2 * width, rect.top, rect.left + 3 * width, rect.top + width * 9 / 16};
    EXPECT_TRUE(waitWithEvents([&] { return sameRect(client->outerRect(popupWindow), wanted); }))
        << describe(client->outerRect(popupWindow)) << " instead of " << describe(wanted);
    // With these flags Qt makes a managed, undecorated tool window, not an override-redirect one.
    EXPECT_TRUE(waitWithEvents([&] { return client->stacking().front() == popupWindow; }));
    // The foreign window was shown last and must still be on top, so the placement neither raised
    // nor activated ours.
    EXPECT_EQ(client->stacking().back(), foreign);
    EXPECT_FALSE(services.isChild(popupWindow));
    popup.hide();
}

// The real agent, driven by the real controller tool, ends with exit code 0 once the
// controller's window is gone, and not before. The controller names its window in other
// letter case than its title, which the search by title does not mind.
TEST_F(X11WindowsTest, agentEndsWhenTheControllerWindowGoes)
{
    const std::string name = title("KUV agent outer");
    const std::string wndName = title("kuv AGENT Outer");
    const xcb_window_t outer = client->createManaged(traits(name, foreignPid()));
    // The watch minimises this window only when it found the controller's window and went on.
    const xcb_window_t annotation =
        client->createManaged(traits("Annotation Content Render Window", foreignPid()));

    // Holds the controller's script and is deleted with everything in it when the test ends.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QFile script(home.filePath(QStringLiteral("watch.jsonl")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script has one JSON step per line, carried out in order: wait for the agent, send the
    // login with the window's name, expect the first status, then expect the agent to close the
    // connection.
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
    // Error output goes straight to the test's own, while standard output is collected, because
    // the test looks for words in it.
    controller.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray controllerOutput;
    // Each read returns only what is new, so the output is gathered. A word split over two reads
    // is then still found.
    const auto readController = [&] {
        controllerOutput += controller.readAllStandardOutput();
        return controllerOutput;
    };
    QElapsedTimer sinceStart;
    // Called again and again as the wait's condition, it also starts the tool whenever it is not
    // running: at once the first time, and later no sooner than 250 milliseconds after the last
    // start.
    const auto listening = [&] {
        if (controller.state() == QProcess::NotRunning &&
            (!sinceStart.isValid() || sinceStart.elapsed() > 250)) {
            sinceStart.start();
            // Output of an earlier attempt is dropped, or its text could be taken for that of the
            // new process.
            controllerOutput.clear();
            controller.start(QStringLiteral(KUV_CTL_BIN), {QStringLiteral("--script"), script.fileName()});
            controller.waitForStarted();
        }
        // The word alone does not suffice: the tool must still be running to accept the agent.
        return readController().contains("\"listening\"") && controller.state() == QProcess::Running;
    };
    ASSERT_TRUE(waitWithEvents(listening, std::chrono::seconds(120)))
        << "the controller tool could not listen (exit code " << controller.exitCode() << ")";

    // Started only once the controller listens, so the agent finds it on its first attempt.
    AgentProcess agent;
    agent.start();
    ASSERT_TRUE(agent.running());

    EXPECT_TRUE(
        waitWithEvents([&] { return readController().contains("\"initSdk\""); }, std::chrono::seconds(30)))
        << controllerOutput.toStdString();
    EXPECT_TRUE(waitWithEvents([&] { return client->wmStateOf(annotation) == XCB_ICCCM_WM_STATE_ICONIC; },
                               std::chrono::seconds(30)))
        << "the watch never went past the look-up of the controller's window";
    // Shows the first half of the rule: after login and at least one round of the watch the agent
    // is still there, so its later end must come from the window's disappearance.
    ASSERT_TRUE(agent.running()) << "the agent ended while its controller's window was there";

    client->destroy(outer);

    ASSERT_TRUE(agent.waitForExit(30000));
    // A crash would also end the process, so the kind of exit is checked before the code.
    EXPECT_EQ(agent.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.process().exitCode(), 0);
    EXPECT_TRUE(
        waitWithEvents([&] { return controller.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    // Collects what the tool wrote at the very end, so the message below is complete.
    readController();
    EXPECT_EQ(controller.exitCode(), 0) << controllerOutput.toStdString();
}

TEST_F(X11WindowsTest, screenSizeIsTheRootWindowsSize)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(client->xcb, xcb_get_geometry(client->xcb, client->root), &error);
    // Freed before the assertion, which would leave the test at once. The pointer is null when the
    // request succeeded, and free accepts that.
    std::free(error);
    ASSERT_NE(geometry, nullptr);
    kuvos::Size size;
    EXPECT_TRUE(services.screenSize(&size));
    EXPECT_EQ(size.width, geometry->width);
    EXPECT_EQ(size.height, geometry->height);
    std::free(geometry);
}

// An X server of its own with no window manager, for one test.
class BareDisplay
{
public:
    BareDisplay()
    {
        // The first display number tried depends on the process id, so runs side by side start
        // their search at different places: process 1234 begins at 600 + 34 = 634.
        int number = 600 + int(getpid() % 300);
        // An X server keeps a lock file of this form for as long as it uses a display number.
        while (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
            ++number;
        }
        name = ":" + std::to_string(number);
        server.start(QStringLiteral("Xvfb"),
                     {QString::fromStdString(name), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                      // no reset when the probe below disconnects
                      QStringLiteral("-noreset")});
        // A started process does not accept connections at once, so the test connects until it
        // succeeds. The wait also ends if the server exits, and the last condition then makes
        // ready false.
        ready = server.waitForStarted() && waitFor([&] {
                    xcb_connection_t* xcb = xcb_connect(name.c_str(), nullptr);
                    const bool up = !xcb_connection_has_error(xcb);
                    // xcb_connect returns an object even when it fails, so it has to be released
                    // either way.
                    xcb_disconnect(xcb);
                    return up || server.state() == QProcess::NotRunning;
                }) &&
                server.state() == QProcess::Running;
    }

    ~BareDisplay()
    {
        // Asks the server to end and waits for it, so that it can remove its lock file and
        // QProcess is not destroyed while its process runs.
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
    // The old value is read in the initialiser, before the body overwrites it. The variable
    // belongs to the whole process, so connections opened meanwhile go to the other server.
    explicit DisplaySwitch(const std::string& display) : saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", QByteArray::fromStdString(display));
    }
    // A variable that was not set comes back as an empty one, which the fixture's SetUp treats the
    // same way.
    ~DisplaySwitch() { qputenv("DISPLAY", saved); }
    // A copy would restore the variable a second time, possibly while another switch is active.
    DisplaySwitch(const DisplaySwitch&) = delete;
    DisplaySwitch& operator=(const DisplaySwitch&) = delete;

private:
    QByteArray saved;
};

// Without a window manager nobody keeps an active window: the input focus stands for the
// foreground, so the watch does not raise the controller's window over another program's.
TEST(X11WithoutWindowManagerTest, theInputFocusIsTheForeground)
{
    BareDisplay display;
    if (!display.ready) {
        GTEST_SKIP() << "needs Xvfb";
    }
    // Declared after the display and so destroyed before it: DISPLAY points back to the old server
    // before this one stops.
    const DisplaySwitch onDisplay(display.name);
    {
        // The inner block closes all connections to the bare server before DISPLAY is restored and
        // the server ends.
        TestClient client;
        ASSERT_TRUE(client.ready());
        kuvos::X11Windows services;
        // Installed so that the free helper watchOuterWindow works on this display too.
        const ScopedBackEnd<kuvos::Windows> installed(services);
        const auto focus = [&] {
            xcb_get_input_focus_reply_t* reply =
                xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr);
            const xcb_window_t window = reply ? reply->focus : XCB_NONE;
            std::free(reply);
            return window;
        };
        // Reading the focus back confirms the change and makes sure that the server has carried it
        // out before the services look.
        const auto setFocus = [&](xcb_window_t window) {
            xcb_set_input_focus(client.xcb, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            ASSERT_EQ(focus(), window);
        };
        const std::string name = title("KUV bare outer");
        WindowTraits spec;
        spec.netName = name;
        spec.pid = foreignPid();
        // One description serves for three windows, with the name and pid changed in between. They
        // are created from the bottom up, so the outer window starts below the other two.
        const xcb_window_t outer = client.create(spec);
        spec.netName = title("KUV bare ours");
        spec.pid = ourPid();
        const xcb_window_t ours = client.create(spec);
        spec.netName = title("KUV bare other program");
        spec.pid = foreignPid();
        const xcb_window_t other = client.create(spec);
        WindowTraits inner;
        inner.parent = other;
        inner.x = 10;
        inner.y = 10;
        inner.width = 20;
        inner.height = 20;
        const xcb_window_t otherInner = client.create(inner);

        // This setting sends keys to whichever window is under the pointer. It is a special value
        // and not a window, so it must not be reported as one.
        setFocus(XCB_INPUT_FOCUS_POINTER_ROOT);
        EXPECT_EQ(services.foregroundWindow(), 0u) << "the pointer's window is nobody's foreground";

        // Another program has the focus, on a window inside its own: nothing is raised, tick
        // after tick.
        setFocus(otherInner);
        // The focus lies on an inner window, but the foreground is always a top-level one, so the
        // services have to climb to the window that holds it.
        EXPECT_EQ(services.foregroundWindow(), other);
        const std::vector<xcb_window_t> order = client.topLevels();
        for (int tick = 0; tick < 3; ++tick) {
            // The result is true on each tick because the window is found, although nothing is
            // raised.
            EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));
        }
        std::free(xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr));
        EXPECT_EQ(client.topLevels(), order);
        EXPECT_EQ(focus(), otherInner);

        // One of ours has it: the outer window is raised and given the focus.
        setFocus(ours);
        // Our pid on the focused window is what now allows the raise.
        EXPECT_EQ(services.foregroundWindow(), ours);
        EXPECT_TRUE(watchOuterWindow(QString::fromStdString(name)));
        EXPECT_TRUE(waitFor([&] { return focus() == outer && client.topLevels().back() == outer; }));

        // From then on the foreground is the controller's, not ours: another window put on top
        // stays there.
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        // Without a manager the server applies this request directly, so the other window really
        // is on top while the outer one keeps the focus.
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
            // The client lives only in this block: its end destroys the window and closes the
            // connection. The look before that makes the services take in the first title.
            TestClient first;
            WindowTraits firstSpec;
            firstSpec.netName = firstName;
            const xcb_window_t gone = first.create(firstSpec);
            ASSERT_EQ(services.view({firstName}).windows[0].window, gone);
        }
        TestClient second;
        WindowTraits secondSpec;
        secondSpec.netName = secondName;
        const xcb_window_t next = second.create(secondSpec);
        // Once the new window is found under its own title, the first title must lead to nothing,
        // whichever id the new window has been given.
        EXPECT_TRUE(waitFor([&] { return services.view({secondName}).windows[0].window == next; }));
        EXPECT_EQ(services.view({firstName}).windows[0].window, 0u);

        // Nobody handles a request to minimise: the window stays as it is.
        services.minimize(outer);
        // Minimising is a request to the manager, so with none running it has no effect. The round
        // trip comes before the state is read.
        std::free(xcb_get_input_focus_reply(client.xcb, xcb_get_input_focus(client.xcb), nullptr));
        EXPECT_FALSE(services.isMinimized(outer));
        EXPECT_TRUE(client.isViewable(outer));
    }
}

// Makes every call once with no server to talk to. Queries must return 0 or false and leave the
// caller's values alone; the other calls just have to return.
TEST(X11WindowsWithoutDisplayTest, everyCallFailsSafely)
{
    // A null result means that the variable was not set at all, which the end of the test uses to
    // leave it unset.
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        kuvos::X11Windows services;
        Rect rect{1, 2, 3, 4};
        EXPECT_EQ(services.findWindowByTitle("anything"), 0u);
        // Window 1 is used throughout rather than 0, so the failure comes from the lack of a
        // connection and not from the check for a null handle.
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
    // Done after the block, so the services are gone before DISPLAY names a server again for the
    // tests that follow.
    if (!display.isNull()) {
        qputenv("DISPLAY", display);
    }
}

} // namespace
