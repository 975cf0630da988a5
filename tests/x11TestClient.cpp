/*
 * Plays the other programs on an X desktop through an xcb connection of its own, and reads windows
 * back from the server. The constructor prepares the atoms that the later calls use, so ready()
 * must hold first. create() sends a window's properties ahead of its map request, and
 * createManaged() adds a wait until the manager has taken the window. The property readers go
 * through values32(), which gives an empty list on failure, and the tree readers share parentOf()
 * and childrenOf(). Windows made here are listed in created until destroy() or the destructor
 * removes them.
 */
#include "x11TestClient.h"

#include "waitFor.h"

#include <QTest>

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include <unistd.h>

namespace x11test {

bool waitWithEvents(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    // qWait runs Qt's event loop for 10 ms between two polls, so Qt windows in this process keep
    // answering the server while the condition is awaited.
    return waitFor(condition, limit, [] { QTest::qWait(10); });
}

std::string hostName()
{
    char name[256] = {};
    // gethostname need not terminate a name it cuts short. Passing one byte less than the zeroed
    // buffer keeps the last byte zero.
    gethostname(name, sizeof name - 1);
    return name;
}

bool sameRect(const Rect& a, const Rect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string describe(const Rect& rect)
{
    return "(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
           std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")";
}

std::uint32_t ourPid()
{
    return static_cast<std::uint32_t>(getpid());
}

std::uint32_t foreignPid()
{
    // Process 1 exists on a running system, but in a container the test itself may be process 1,
    // and then 2 is taken.
    return ourPid() == 1 ? 2 : 1;
}

std::string title(const std::string& base)
{
    return base + " " + std::to_string(getpid());
}

TestClient::TestClient()
{
    int screenNumber = 0;
    xcb = xcb_connect(nullptr, &screenNumber);
    // On a failed connection ewmhReady stays false, so ready() reports it and the destructor skips
    // the wipe. The connection object still has to be disconnected.
    if (xcb_connection_has_error(xcb)) {
        return;
    }
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(xcb, &ewmh);
    // This call also frees the cookies, whether it succeeds or not.
    ewmhReady = xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
    root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
    screen = screenNumber;
    wmState = atom("WM_STATE");
    // A later connection may be given the id range of an earlier one, whose windows the
    // manager may still be letting go: each connection starts further on in its range, so
    // no window id of one test comes back in another.
    static int connections = 0;
    // The count is shared by the whole process: the first connection skips 0 ids, the second 64,
    // the third 128. A test that makes more than 64 ids on one connection would reach into the
    // next one's share.
    for (int skipped = 0; skipped < 64 * connections; ++skipped) {
        xcb_generate_id(xcb);
    }
    ++connections;
}

TestClient::~TestClient()
{
    for (const xcb_window_t window : created) {
        xcb_destroy_window(xcb, window);
    }
    if (ewmhReady) {
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(xcb);
}

xcb_atom_t TestClient::atom(const char* name)
{
    // The 0 asks the server to create the atom if it does not exist, so XCB_NONE comes back only
    // when the request itself fails.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return result;
}

xcb_window_t TestClient::create(const WindowTraits& traits)
{
    const xcb_window_t window = xcb_generate_id(xcb);
    // The values must stand in the order of their mask bits: the background pixel comes before
    // override-redirect.
    const std::uint32_t values[] = {0xffffff, traits.overrideRedirect ? 1u : 0u};
    xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, traits.parent == XCB_NONE ? root : traits.parent,
                      std::int16_t(traits.x), std::int16_t(traits.y), std::uint16_t(traits.width),
                      std::uint16_t(traits.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // The properties are set before the window is mapped, so they are already there when the
    // manager sees the map request. An empty text or a pid of 0 leaves its property unset, which
    // is different from setting it empty.
    if (!traits.netName.empty()) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                            traits.netName.size(), traits.netName.data());
    }
    if (!traits.legacyName.empty()) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            traits.legacyName.size(), traits.legacyName.data());
    }
    if (traits.pid != 0) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1,
                            &traits.pid);
    }
    if (!traits.machine.empty()) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_ATOM_STRING,
                            8, traits.machine.size(), traits.machine.data());
    }
    // Ask the manager to keep the requested position rather than place the window itself.
    xcb_size_hints_t hints;
    // The setters below add their flag to the flags already present, so the structure must start
    // at zero.
    std::memset(&hints, 0, sizeof hints);
    // The 1 marks the position as chosen by the user, which managers respect more readily than one
    // chosen by the program.
    xcb_icccm_size_hints_set_position(&hints, 1, traits.x, traits.y);
    xcb_icccm_size_hints_set_size(&hints, 1, traits.width, traits.height);
    xcb_icccm_set_wm_normal_hints(xcb, window, &hints);
    if (traits.map) {
        xcb_map_window(xcb, window);
    }
    // A round trip: the server has carried out these requests before the services under
    // test, on a connection of their own, look at the window.
    std::free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
    created.push_back(window);
    return window;
}

xcb_window_t TestClient::createManaged(WindowTraits traits)
{
    const xcb_window_t window = create(traits);
    // The manager does its work in several steps, so all three signs are awaited together: the
    // normal state, the frame's extents and a window that really shows. Traits with map false or
    // overrideRedirect true would let the wait run to its deadline.
    const bool managed = waitWithEvents([&] {
        std::uint32_t extents[4];
        return wmStateOf(window) == XCB_ICCCM_WM_STATE_NORMAL && frameExtents(window, extents) &&
               isViewable(window);
    });
    // EXPECT is used because ASSERT cannot return from a function with a value. The caller gets
    // the window's id even after a failure.
    EXPECT_TRUE(managed) << "the window manager did not take window " << window;
    return window;
}

void TestClient::destroy(xcb_window_t window)
{
    xcb_destroy_window(xcb, window);
    // The flush sends the request but does not wait for it, so a caller that depends on the window
    // being gone has to poll.
    xcb_flush(xcb);
    // Taking the id off the list keeps the destructor from destroying the window a second time.
    created.erase(std::remove(created.begin(), created.end(), window), created.end());
}

std::vector<std::uint32_t> TestClient::values32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // The length counts 32-bit units, so at most 1024 values are read. A window that is gone gives
    // a null reply, and a property of another type gives no values.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(xcb, xcb_get_property(xcb, 0, window, property, type, 0, 1024), nullptr);
    std::vector<std::uint32_t> result;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // The length is in bytes: a reply of 16 bytes holds 4 values.
        result.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return result;
}

int TestClient::wmStateOf(xcb_window_t window)
{
    // WM_STATE serves as both the property's name and its type. The -1 sets a window without the
    // property apart from a withdrawn one, whose state is 0.
    const auto state = values32(window, wmState, wmState);
    return state.empty() ? -1 : int(state[0]);
}

bool TestClient::frameExtents(xcb_window_t window, std::uint32_t extents[4])
{
    const auto values = values32(window, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL);
    // The four values are left, right, top and bottom. On false the caller's array is left
    // untouched.
    if (values.size() != 4) {
        return false;
    }
    std::copy(values.begin(), values.end(), extents);
    return true;
}

xcb_window_t TestClient::activeWindow()
{
    const auto active = values32(root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW);
    // A missing property and a manager that reports no active window both come out as XCB_NONE.
    return active.empty() ? XCB_NONE : active[0];
}

std::vector<xcb_window_t> TestClient::stacking()
{
    const auto list = values32(root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW);
    return std::vector<xcb_window_t>(list.begin(), list.end());
}

std::vector<xcb_window_t> TestClient::childrenOf(xcb_window_t window)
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

xcb_window_t TestClient::parentOf(xcb_window_t window)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), nullptr);
    // XCB_NONE stands for a failed query as well as for the root, which has no parent.
    const xcb_window_t parent = tree ? tree->parent : XCB_NONE;
    std::free(tree);
    return parent;
}

xcb_window_t TestClient::topLevelOf(xcb_window_t window)
{
    // For a window inside a frame, the first step moves up to the frame, whose parent is the root,
    // and the frame is returned. If a query fails on the way, the last window reached is returned.
    for (xcb_window_t parent = parentOf(window); parent != root && parent != XCB_NONE;
         parent = parentOf(window)) {
        window = parent;
    }
    return window;
}

Rect TestClient::outerRect(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), nullptr);
    xcb_translate_coordinates_reply_t* origin =
        xcb_translate_coordinates_reply(xcb, xcb_translate_coordinates(xcb, window, root, 0, 0), nullptr);
    Rect rect;
    if (geometry && origin) {
        // The translated origin lies inside the border. With the origin at (100, 100), a size of
        // 320 x 200 and a border of 2, the result is (98, 98, 422, 302). If either reply is
        // missing, the default Rect is returned.
        const int border = geometry->border_width;
        rect = Rect{origin->dst_x - border, origin->dst_y - border, origin->dst_x + geometry->width + border,
                    origin->dst_y + geometry->height + border};
    }
    std::free(geometry);
    std::free(origin);
    return rect;
}

bool TestClient::isViewable(xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(xcb, xcb_get_window_attributes(xcb, window), nullptr);
    // Viewable means that the ancestors are mapped too, so a mapped window inside an unmapped
    // frame does not count.
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

void TestClient::setNetName(xcb_window_t window, const std::string& name)
{
    xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                        name.size(), name.data());
    xcb_flush(xcb);
}

} // namespace x11test
