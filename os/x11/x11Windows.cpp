#include "x11/x11Windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace kuvos {
namespace {

struct FreeDeleter
{
    void operator()(void* pointer) const { std::free(pointer); }
};

template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

using PropertyReply = Reply<xcb_get_property_reply_t>;

// A non-EWMH window manager puts the client a few levels below its frame.
constexpr int clientSearchDepth = 3;

// Long titles are read only as far as needed to tell them apart from the one searched for.
constexpr std::uint32_t longLengthFor(std::size_t bytes)
{
    return static_cast<std::uint32_t>(bytes / 4 + 1);
}

// The error is taken by reference: it must be read after the reply call has set it, which an
// argument passed by value would not ensure (the order of evaluation is unspecified).
template <typename T> Reply<T> take(T* reply, xcb_generic_error_t*& error)
{
    std::free(error);
    return Reply<T>(reply);
}

PropertyReply propertyReply(xcb_connection_t* xcb, xcb_get_property_cookie_t cookie)
{
    xcb_generic_error_t* error = nullptr;
    return take(xcb_get_property_reply(xcb, cookie, &error), error);
}

PropertyReply property(xcb_connection_t* xcb, xcb_window_t window, xcb_atom_t atom, xcb_atom_t type,
                       std::uint32_t longLength)
{
    return propertyReply(xcb, xcb_get_property(xcb, 0, window, atom, type, 0, longLength));
}

// The 32-bit values of a property, empty when it is missing or of another form.
std::vector<std::uint32_t> values32(const PropertyReply& reply)
{
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::string bytesOf(const PropertyReply& reply)
{
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

std::string latin1ToUtf8(const std::string& text)
{
    std::string utf8;
    utf8.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

std::string hostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

} // namespace

struct X11Windows::Connection
{
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    static std::unique_ptr<Connection> open();

    // Errors of requests without replies arrive as events; nothing else is selected.
    void dropEvents();
    void flush();

    bool hasWindowManager();
    bool frameExtents(xcb_window_t window, std::uint32_t extents[4]);
    std::vector<xcb_window_t> windowList(xcb_atom_t atom, bool* present);
    std::vector<xcb_window_t> children(xcb_window_t window, xcb_window_t* parent, bool* known);
    bool hasWmState(xcb_window_t window);
    bool isIconic(xcb_window_t window);
    std::vector<xcb_window_t> titleCandidates();
    void configure(xcb_window_t window, int x, int y, int width, int height, bool toBottom);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t data0);

    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t wmChangeState = XCB_NONE;
};

X11Windows::Connection::~Connection()
{
    if (ewmhReady) {
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(xcb);
}

std::unique_ptr<X11Windows::Connection> X11Windows::Connection::open()
{
    auto connection = std::make_unique<Connection>();
    connection->xcb = xcb_connect(nullptr, &connection->screen);
    if (xcb_connection_has_error(connection->xcb)) {
        return nullptr;
    }
    xcb_connection_t* xcb = connection->xcb;
    const xcb_intern_atom_cookie_t stateCookie = xcb_intern_atom(xcb, 0, 8, "WM_STATE");
    const xcb_intern_atom_cookie_t changeCookie = xcb_intern_atom(xcb, 0, 15, "WM_CHANGE_STATE");
    xcb_intern_atom_cookie_t* ewmhCookies = xcb_ewmh_init_atoms(xcb, &connection->ewmh);
    // On failure the helper has already released what it allocated.
    connection->ewmhReady = xcb_ewmh_init_atoms_replies(&connection->ewmh, ewmhCookies, nullptr) != 0;
    xcb_generic_error_t* error = nullptr;
    const auto state = take(xcb_intern_atom_reply(xcb, stateCookie, &error), error);
    error = nullptr;
    const auto change = take(xcb_intern_atom_reply(xcb, changeCookie, &error), error);
    if (!connection->ewmhReady || !state || !change || connection->screen < 0 ||
        connection->screen >= connection->ewmh.nb_screens) {
        return nullptr;
    }
    connection->wmState = state->atom;
    connection->wmChangeState = change->atom;
    connection->root = connection->ewmh.screens[connection->screen]->root;
    return connection;
}

void X11Windows::Connection::dropEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
        std::free(event);
    }
}

void X11Windows::Connection::flush()
{
    xcb_flush(xcb);
    dropEvents();
}

bool X11Windows::Connection::hasWindowManager()
{
    // The check window must exist and point at itself, or the property is a dead manager's.
    const auto check = values32(property(xcb, root, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1));
    if (check.empty() || check[0] == XCB_NONE) {
        return false;
    }
    const auto self = values32(property(xcb, check[0], ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1));
    return !self.empty() && self[0] == check[0];
}

bool X11Windows::Connection::frameExtents(xcb_window_t window, std::uint32_t extents[4])
{
    const auto values = values32(property(xcb, window, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 4));
    if (values.size() != 4) {
        std::fill(extents, extents + 4, 0u);
        return false;
    }
    std::copy(values.begin(), values.end(), extents);
    return true;
}

std::vector<xcb_window_t> X11Windows::Connection::windowList(xcb_atom_t atom, bool* present)
{
    const auto reply = property(xcb, root, atom, XCB_ATOM_WINDOW, UINT32_MAX / 4);
    *present = reply && reply->type == XCB_ATOM_WINDOW;
    const auto values = values32(reply);
    return std::vector<xcb_window_t>(values.begin(), values.end());
}

std::vector<xcb_window_t> X11Windows::Connection::children(xcb_window_t window, xcb_window_t* parent,
                                                           bool* known)
{
    xcb_generic_error_t* error = nullptr;
    const auto tree = take(xcb_query_tree_reply(xcb, xcb_query_tree(xcb, window), &error), error);
    *known = tree != nullptr;
    if (!tree) {
        return {};
    }
    if (parent) {
        *parent = tree->parent;
    }
    const xcb_window_t* list = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(list, list + xcb_query_tree_children_length(tree.get()));
}

bool X11Windows::Connection::hasWmState(xcb_window_t window)
{
    const auto reply = property(xcb, window, wmState, wmState, 2);
    return reply && reply->type == wmState;
}

bool X11Windows::Connection::isIconic(xcb_window_t window)
{
    const auto state = values32(property(xcb, window, wmState, wmState, 2));
    if (!state.empty() && state[0] == XCB_ICCCM_WM_STATE_ICONIC) {
        return true;
    }
    const auto netState = values32(property(xcb, window, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64));
    return std::find(netState.begin(), netState.end(), ewmh._NET_WM_STATE_HIDDEN) != netState.end();
}

std::vector<xcb_window_t> X11Windows::Connection::titleCandidates()
{
    bool present = false;
    std::vector<xcb_window_t> candidates = windowList(ewmh._NET_CLIENT_LIST_STACKING, &present);
    if (present) {
        std::reverse(candidates.begin(), candidates.end()); // that list runs from the bottom up
    } else {
        candidates = windowList(ewmh._NET_CLIENT_LIST, &present);
    }
    const bool managedListed = present;

    bool known = false;
    std::vector<xcb_window_t> topLevels = children(root, nullptr, &known);
    std::reverse(topLevels.begin(), topLevels.end()); // topmost first, as the desktop searches
    if (!managedListed) {
        // Without the list: clients carry WM_STATE, either as children of the root or inside
        // their manager's frames.
        std::vector<xcb_window_t> level = topLevels;
        for (int depth = 0; depth < clientSearchDepth && !level.empty(); ++depth) {
            std::vector<xcb_get_property_cookie_t> cookies;
            std::vector<xcb_query_tree_cookie_t> trees;
            for (const xcb_window_t window : level) {
                cookies.push_back(xcb_get_property(xcb, 0, window, wmState, wmState, 0, 2));
                trees.push_back(xcb_query_tree(xcb, window));
            }
            std::vector<xcb_window_t> next;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const auto state = propertyReply(xcb, cookies[i]);
                xcb_generic_error_t* error = nullptr;
                const auto tree = take(xcb_query_tree_reply(xcb, trees[i], &error), error);
                if (state && state->type == wmState) {
                    candidates.push_back(level[i]);
                } else if (tree) {
                    const xcb_window_t* list = xcb_query_tree_children(tree.get());
                    next.insert(next.end(), list, list + xcb_query_tree_children_length(tree.get()));
                }
            }
            level = std::move(next);
        }
    }
    // Top-levels the manager does not list: override-redirect windows (pop-ups) and, without
    // a manager, every window of the screen.
    for (const xcb_window_t window : topLevels) {
        if (std::find(candidates.begin(), candidates.end(), window) == candidates.end()) {
            candidates.push_back(window);
        }
    }
    return candidates;
}

void X11Windows::Connection::configure(xcb_window_t window, int x, int y, int width, int height,
                                       bool toBottom)
{
    // The rectangle is the outer one, frame and border included, as the desktop places it; a
    // managed client asks for its own size and the manager adds the frame at that position.
    std::uint32_t extents[4];
    frameExtents(window, extents);
    xcb_generic_error_t* error = nullptr;
    const auto geometry = take(xcb_get_geometry_reply(xcb, xcb_get_geometry(xcb, window), &error), error);
    const int border = geometry ? geometry->border_width : 0;
    const int clientWidth = std::max(1, width - int(extents[0] + extents[1]) - 2 * border);
    const int clientHeight = std::max(1, height - int(extents[2] + extents[3]) - 2 * border);

    std::uint16_t mask =
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    std::uint32_t values[5] = {std::uint32_t(std::int32_t(x)), std::uint32_t(std::int32_t(y)),
                               std::uint32_t(clientWidth), std::uint32_t(clientHeight), XCB_STACK_MODE_BELOW};
    if (toBottom) {
        mask |= XCB_CONFIG_WINDOW_STACK_MODE;
    }
    xcb_configure_window(xcb, window, mask, values);
}

void X11Windows::Connection::sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t data0)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = data0;
    xcb_send_event(xcb, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

X11Windows::X11Windows() = default;

X11Windows::~X11Windows() = default;

X11Windows::Connection* X11Windows::connection()
{
    if (link && xcb_connection_has_error(link->xcb)) {
        link.reset();
    }
    if (!link) {
        link = Connection::open();
    }
    return link.get();
}

WindowHandle X11Windows::findWindowByTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return 0;
    }
    const std::vector<xcb_window_t> candidates = c->titleCandidates();
    // All titles are asked for at once: one round trip however many windows there are.
    std::vector<xcb_get_property_cookie_t> netNames;
    std::vector<xcb_get_property_cookie_t> names;
    for (const xcb_window_t window : candidates) {
        netNames.push_back(xcb_get_property(c->xcb, 0, window, c->ewmh._NET_WM_NAME, c->ewmh.UTF8_STRING, 0,
                                            longLengthFor(title.size())));
        names.push_back(xcb_get_property(c->xcb, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0,
                                         longLengthFor(title.size())));
    }
    WindowHandle found = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto netName = propertyReply(c->xcb, netNames[i]);
        const auto name = propertyReply(c->xcb, names[i]);
        if (found != 0) {
            continue; // the remaining replies are still collected
        }
        if (netName && netName->type == c->ewmh.UTF8_STRING && netName->format == 8) {
            if (netName->bytes_after == 0 && bytesOf(netName) == title) {
                found = candidates[i];
            }
        } else if (name && name->type != XCB_NONE && name->format == 8 && name->bytes_after == 0) {
            const std::string text =
                name->type == XCB_ATOM_STRING ? latin1ToUtf8(bytesOf(name)) : bytesOf(name);
            if (text == title) {
                found = candidates[i];
            }
        }
    }
    c->dropEvents();
    return found;
}

bool X11Windows::windowRect(WindowHandle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c->xcb, id);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(c->xcb, id, c->root, 0, 0);
    xcb_generic_error_t* error = nullptr;
    const auto geometry = take(xcb_get_geometry_reply(c->xcb, geometryCookie, &error), error);
    error = nullptr;
    const auto origin = take(xcb_translate_coordinates_reply(c->xcb, originCookie, &error), error);
    if (!geometry || !origin) {
        return false;
    }
    std::uint32_t extents[4];
    c->frameExtents(id, extents);
    const int border = geometry->border_width;
    rect->left = origin->dst_x - border - int(extents[0]);
    rect->top = origin->dst_y - border - int(extents[2]);
    rect->right = origin->dst_x + geometry->width + border + int(extents[1]);
    rect->bottom = origin->dst_y + geometry->height + border + int(extents[3]);
    return true;
}

bool X11Windows::clientRect(WindowHandle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    xcb_generic_error_t* error = nullptr;
    const auto geometry = take(
        xcb_get_geometry_reply(c->xcb, xcb_get_geometry(c->xcb, static_cast<xcb_window_t>(window)), &error),
        error);
    if (!geometry) {
        return false;
    }
    *rect = Rect{0, 0, geometry->width, geometry->height};
    return true;
}

void X11Windows::placeAtBottom(WindowHandle window, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    // Override-redirect windows take this directly; for a managed one (Qt makes the agent's
    // frameless video windows managed tool windows) it becomes a request to the manager, which
    // neither activates nor focuses it.
    c->configure(static_cast<xcb_window_t>(window), x, y, width, height, true);
    c->flush();
}

void X11Windows::moveWindow(WindowHandle window, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    c->configure(static_cast<xcb_window_t>(window), x, y, width, height, false);
    c->flush();
}

bool X11Windows::isMinimized(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    return c && window != 0 && c->isIconic(static_cast<xcb_window_t>(window));
}

bool X11Windows::isVisible(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    xcb_generic_error_t* error = nullptr;
    const auto attributes =
        take(xcb_get_window_attributes_reply(c->xcb, xcb_get_window_attributes(c->xcb, id), &error), error);
    if (!attributes) {
        return false;
    }
    // A minimised window counts as visible, as on the desktop where the notion comes from.
    return attributes->map_state == XCB_MAP_STATE_VIEWABLE || c->isIconic(id);
}

bool X11Windows::isChild(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    xcb_window_t parent = XCB_NONE;
    bool known = false;
    c->children(id, &parent, &known);
    if (!known || parent == c->root || id == c->root || c->hasWmState(id)) {
        return false;
    }
    bool present = false;
    const std::vector<xcb_window_t> clients = c->windowList(c->ewmh._NET_CLIENT_LIST, &present);
    return std::find(clients.begin(), clients.end(), id) == clients.end();
}

void X11Windows::restore(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    // Mapping an iconic client asks its manager to de-iconify it; the foreground is left to
    // the caller, which gives it only when it may.
    xcb_map_window(c->xcb, static_cast<xcb_window_t>(window));
    c->flush();
}

void X11Windows::minimize(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    c->sendToRoot(static_cast<xcb_window_t>(window), c->wmChangeState, XCB_ICCCM_WM_STATE_ICONIC);
    c->flush();
}

WindowHandle X11Windows::foregroundWindow()
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || !c->hasWindowManager()) {
        return 0;
    }
    const auto active = values32(property(c->xcb, c->root, c->ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1));
    return active.empty() ? 0 : active[0];
}

bool X11Windows::isOwnedByCaller(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    const auto pid = values32(property(c->xcb, id, c->ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 1));
    if (pid.empty() || pid[0] != static_cast<std::uint32_t>(getpid())) {
        return false;
    }
    // A process id means this process only on this machine.
    const auto machine = property(c->xcb, id, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 64);
    if (machine && machine->type != XCB_NONE && machine->format == 8) {
        std::string name = bytesOf(machine);
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        return name == hostName();
    }
    return true;
}

void X11Windows::setForeground(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    const auto active = values32(property(c->xcb, c->root, c->ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 1));
    xcb_ewmh_request_change_active_window(&c->ewmh, c->screen, static_cast<xcb_window_t>(window),
                                          XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL, XCB_CURRENT_TIME,
                                          active.empty() ? XCB_NONE : active[0]);
    c->flush();
}

void X11Windows::bringToTop(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c->xcb, static_cast<xcb_window_t>(window), XCB_CONFIG_WINDOW_STACK_MODE, &above);
    c->flush();
}

bool X11Windows::screenSize(Size* size)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return false;
    }
    // The root's geometry, not the size at connection time: RandR may have resized the screen.
    xcb_generic_error_t* error = nullptr;
    const auto geometry =
        take(xcb_get_geometry_reply(c->xcb, xcb_get_geometry(c->xcb, c->root), &error), error);
    if (!geometry || geometry->width == 0 || geometry->height == 0) {
        return false;
    }
    size->width = geometry->width;
    size->height = geometry->height;
    return true;
}

} // namespace kuvos
