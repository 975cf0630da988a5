#include "x11/x11Connection.h"

#include "common/titleMatch.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unistd.h>

namespace kuvos {
namespace {

using PropertyReply = Reply<xcb_get_property_reply_t>;

// A non-EWMH window manager puts the client a few levels below its frame.
constexpr int clientSearchDepth = 3;

// How many titles the windows found last are remembered for.
constexpr std::size_t rememberedTitles = 8;

// Titles up to this many 32-bit units (4 KiB) are read whole and kept.
constexpr std::uint32_t keptTitleUnits = 1024;

// Long titles are read only as far as needed to tell them apart from the ones searched for:
// one 32-bit unit past the longest title that can match.
std::uint32_t titleLengthFor(const std::vector<std::string>& titles)
{
    std::size_t longest = 0;
    for (const std::string& title : titles) {
        longest = std::max(longest, longestMatchingTitle(title.size()));
    }
    return static_cast<std::uint32_t>(longest / 4 + 1);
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

// The title of a window from its two name properties, false when it has none that was read
// whole (cut: it is longer than was read). _NET_WM_NAME wins whenever it is there.
bool titleOf(const PropertyReply& netName, const PropertyReply& name, xcb_atom_t utf8String,
             std::string* text, bool* cut)
{
    *cut = false;
    if (netName && netName->type == utf8String && netName->format == 8) {
        *cut = netName->bytes_after != 0;
        *text = *cut ? std::string() : bytesOf(netName);
        return !*cut;
    }
    if (name && name->type != XCB_NONE && name->format == 8) {
        *cut = name->bytes_after != 0;
        *text = *cut                            ? std::string()
                : name->type == XCB_ATOM_STRING ? latin1ToUtf8(bytesOf(name))
                                                : bytesOf(name);
        return !*cut;
    }
    return false;
}

bool contains(const std::vector<xcb_window_t>& windows, xcb_window_t window)
{
    return std::find(windows.begin(), windows.end(), window) != windows.end();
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

X11Connection::~X11Connection()
{
    if (ewmhReady) {
        xcb_ewmh_connection_wipe(&ewmh);
    }
    xcb_disconnect(xcb);
}

std::unique_ptr<X11Connection> X11Connection::open()
{
    auto connection = std::make_unique<X11Connection>();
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
    connection->idMask = xcb_get_setup(xcb)->resource_id_mask;
    // The manager's lists and the active window are the root's properties: their changes
    // tell when the stacking or the foreground may have changed.
    const std::uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(xcb, connection->root, XCB_CW_EVENT_MASK, &watched);
    return connection;
}

void X11Connection::handleEvents()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
        const int type = event->response_type & 0x7f;
        if (type == XCB_MAP_NOTIFY || type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY ||
            type == XCB_REPARENT_NOTIFY) {
            ++changes;
        }
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if ((change->window == root &&
                 (change->atom == ewmh._NET_CLIENT_LIST_STACKING || change->atom == ewmh._NET_CLIENT_LIST ||
                  change->atom == ewmh._NET_ACTIVE_WINDOW ||
                  change->atom == ewmh._NET_SUPPORTING_WM_CHECK)) ||
                change->atom == wmState || change->atom == ewmh._NET_WM_STATE) {
                ++changes;
            }
            if (change->atom == ewmh._NET_WM_NAME || change->atom == XCB_ATOM_WM_NAME ||
                change->atom == ewmh._NET_WM_PID || change->atom == XCB_ATOM_WM_CLIENT_MACHINE) {
                known.erase(change->window);
            }
            if (change->atom == ewmh._NET_FRAME_EXTENTS) {
                frames.erase(change->window);
            }
        } else if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY) {
            // Its id may be given to a new window of another title.
            const xcb_window_t window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
            known.erase(window);
            frames.erase(window);
        } else if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY) {
            const auto* change = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            const auto kept = frames.find(change->window);
            if (kept != frames.end()) {
                kept->second.border = change->border_width;
            }
        }
        std::free(event);
    }
}

void X11Connection::flush()
{
    xcb_flush(xcb);
    handleEvents();
}

void X11Connection::remember(const std::string& title, xcb_window_t window)
{
    const auto same = [&](const std::pair<std::string, xcb_window_t>& last) { return last.first == title; };
    lastFound.erase(std::remove_if(lastFound.begin(), lastFound.end(), same), lastFound.end());
    if (window != XCB_NONE) {
        lastFound.emplace_back(title, window);
    }
    // The watch and the raising of the outer window look for two titles; a few more are
    // kept, the oldest go.
    if (lastFound.size() > rememberedTitles) {
        lastFound.erase(lastFound.begin(), lastFound.end() - rememberedTitles);
    }
}

X11Connection::RootRequests X11Connection::askRoot()
{
    RootRequests requests;
    requests.stacking =
        xcb_get_property(xcb, 0, root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, UINT32_MAX / 4);
    requests.clients =
        xcb_get_property(xcb, 0, root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, UINT32_MAX / 4);
    requests.tree = xcb_query_tree(xcb, root);
    requests.check = xcb_get_property(xcb, 0, root, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
    requests.knownCheckAsked = manager != XCB_NONE;
    if (requests.knownCheckAsked) {
        requests.knownCheck =
            xcb_get_property(xcb, 0, manager, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 0, 1);
    }
    requests.active = xcb_get_property(xcb, 0, root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
    requests.focus = xcb_get_input_focus(xcb);
    return requests;
}

void X11Connection::readManager(const RootRequests& requests)
{
    // The check window must exist and point at itself, or the property is a dead manager's.
    const auto check = values32(propertyReply(xcb, requests.check));
    const xcb_window_t named = check.empty() ? XCB_NONE : check[0];
    std::vector<std::uint32_t> self;
    if (requests.knownCheckAsked) {
        self = values32(propertyReply(xcb, requests.knownCheck));
    }
    if (named == XCB_NONE) {
        manager = XCB_NONE;
    } else if (!(named == manager && !self.empty() && self[0] == named)) {
        self = values32(property(xcb, named, ewmh._NET_SUPPORTING_WM_CHECK, XCB_ATOM_WINDOW, 1));
        manager = !self.empty() && self[0] == named ? named : XCB_NONE;
    }
    managerKnown = true;
}

xcb_window_t X11Connection::readForeground(const RootRequests& requests,
                                           const std::vector<xcb_window_t>& topLevels)
{
    const auto active = values32(propertyReply(xcb, requests.active));
    xcb_generic_error_t* error = nullptr;
    const auto focus = take(xcb_get_input_focus_reply(xcb, requests.focus, &error), error);
    if (manager != XCB_NONE) {
        return active.empty() ? XCB_NONE : active[0];
    }
    // Without a manager nobody keeps an active window: the input focus is the foreground,
    // taken as the top-level that holds it.
    xcb_window_t window = focus ? focus->focus : XCB_NONE;
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == root) {
        return XCB_NONE;
    }
    while (!contains(topLevels, window)) {
        xcb_window_t parent = XCB_NONE;
        bool exists = false;
        children(window, &parent, &exists);
        if (!exists || parent == XCB_NONE || parent == root) {
            break;
        }
        window = parent;
    }
    return window;
}

X11Connection::RootView X11Connection::readRoot(const RootRequests& requests)
{
    RootView view;
    const auto stacking = propertyReply(xcb, requests.stacking);
    const auto clients = propertyReply(xcb, requests.clients);
    xcb_generic_error_t* error = nullptr;
    const auto tree = take(xcb_query_tree_reply(xcb, requests.tree, &error), error);
    if (tree) {
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        view.topLevels.assign(list, list + xcb_query_tree_children_length(tree.get()));
        std::reverse(view.topLevels.begin(), view.topLevels.end()); // topmost first, as the desktop searches
    }
    readManager(requests);
    view.foreground = readForeground(requests, view.topLevels);

    if (stacking && stacking->type == XCB_ATOM_WINDOW) {
        const auto values = values32(stacking);
        view.candidates.assign(values.rbegin(), values.rend()); // that list runs from the bottom up
    } else if (clients && clients->type == XCB_ATOM_WINDOW) {
        const auto values = values32(clients);
        view.candidates.assign(values.begin(), values.end());
    } else {
        view.candidates = clientsWithWmState(view.topLevels);
    }
    // Top-levels the manager does not list: override-redirect windows (pop-ups) and, without
    // a manager, every window of the screen. The manager's own windows (its frames) are no
    // program's windows.
    for (const xcb_window_t window : view.topLevels) {
        if (!isManagers(window) && !contains(view.candidates, window)) {
            view.candidates.push_back(window);
        }
    }
    return view;
}

std::vector<xcb_window_t> X11Connection::clientsWithWmState(const std::vector<xcb_window_t>& topLevels)
{
    // Without the manager's lists: clients carry WM_STATE, either as children of the root or
    // inside their manager's frames.
    std::vector<xcb_window_t> clients;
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
                clients.push_back(level[i]);
            } else if (tree) {
                const xcb_window_t* list = xcb_query_tree_children(tree.get());
                next.insert(next.end(), list, list + xcb_query_tree_children_length(tree.get()));
            }
        }
        level = std::move(next);
    }
    return clients;
}

std::vector<xcb_window_t> X11Connection::framedClients(const std::vector<xcb_window_t>& topLevels)
{
    // A window that the manager is taking in or letting go sits in its frame without being
    // listed or carrying WM_STATE. Frames are the manager's own windows, known by the client
    // part of their ids; the first window of another client on the way down is the framed one.
    std::vector<xcb_window_t> clients;
    std::vector<xcb_window_t> level;
    std::copy_if(topLevels.begin(), topLevels.end(), std::back_inserter(level),
                 [&](xcb_window_t window) { return isManagers(window); });
    for (int depth = 0; depth < clientSearchDepth && !level.empty(); ++depth) {
        std::vector<xcb_query_tree_cookie_t> trees;
        for (const xcb_window_t window : level) {
            trees.push_back(xcb_query_tree(xcb, window));
        }
        std::vector<xcb_window_t> next;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            xcb_generic_error_t* error = nullptr;
            const auto tree = take(xcb_query_tree_reply(xcb, cookie, &error), error);
            if (!tree) {
                continue;
            }
            const xcb_window_t* list = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                (isManagers(list[i]) ? next : clients).push_back(list[i]);
            }
        }
        level = std::move(next);
    }
    return clients;
}

std::vector<xcb_window_t> X11Connection::match(const std::vector<xcb_window_t>& candidates,
                                               const std::vector<std::string>& titles)
{
    // Windows not known yet are watched for changes and asked for, all at once: one round
    // trip however many they are, none when all are known.
    const std::uint32_t length = std::max(keptTitleUnits, titleLengthFor(titles));
    const std::uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    struct Asked
    {
        std::size_t index;
        xcb_get_property_cookie_t netName;
        xcb_get_property_cookie_t name;
        OwnerRequests owner;
    };
    std::vector<Asked> asked;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const xcb_window_t window = candidates[i];
        if (known.count(window) == 0) {
            xcb_change_window_attributes(xcb, window, XCB_CW_EVENT_MASK, &watched);
            asked.push_back(Asked{
                i, xcb_get_property(xcb, 0, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 0, length),
                xcb_get_property(xcb, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, length),
                askOwner(window)});
        }
    }
    std::vector<Known> read(candidates.size());
    std::vector<bool> fresh(candidates.size(), false);
    for (const Asked& a : asked) {
        const auto netName = propertyReply(xcb, a.netName);
        const auto name = propertyReply(xcb, a.name);
        Known& entry = read[a.index];
        bool cut = false;
        entry.titled = titleOf(netName, name, ewmh.UTF8_STRING, &entry.title, &cut);
        entry.owned = readOwner(a.owner);
        fresh[a.index] = true;
        // A title longer than what is kept is read again at each look, as far as it matters;
        // nothing is kept of a window that is already gone (both reads failed).
        if (!cut && (netName || name)) {
            known[candidates[a.index]] = entry;
        }
    }
    std::vector<xcb_window_t> found(titles.size(), XCB_NONE);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Known& entry = fresh[i] ? read[i] : known[candidates[i]];
        if (!entry.titled) {
            continue;
        }
        for (std::size_t t = 0; t < titles.size(); ++t) {
            if (found[t] == XCB_NONE && titleMatches(entry.title, titles[t])) {
                found[t] = candidates[i];
            }
        }
    }
    return found;
}

std::vector<xcb_window_t> X11Connection::search(const RootView& view, const std::vector<std::string>& titles)
{
    // What changed up to now has been reported before the replies just read.
    handleEvents();
    for (auto it = known.begin(); it != known.end();) {
        it = contains(view.candidates, it->first) ? std::next(it) : known.erase(it);
    }
    std::vector<xcb_window_t> found = match(view.candidates, titles);
    if (manager == XCB_NONE || std::find(found.begin(), found.end(), XCB_NONE) == found.end()) {
        return found;
    }
    std::vector<xcb_window_t> framed = framedClients(view.topLevels);
    framed.erase(std::remove_if(framed.begin(), framed.end(),
                                [&](xcb_window_t window) { return contains(view.candidates, window); }),
                 framed.end());
    if (framed.empty()) {
        return found;
    }
    const std::vector<xcb_window_t> more = match(framed, titles);
    for (std::size_t t = 0; t < titles.size(); ++t) {
        if (found[t] == XCB_NONE) {
            found[t] = more[t];
        }
    }
    return found;
}

X11Connection::StateRequests X11Connection::askState(xcb_window_t window)
{
    return StateRequests{xcb_get_property(xcb, 0, window, wmState, wmState, 0, 2),
                         xcb_get_property(xcb, 0, window, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64),
                         xcb_get_window_attributes(xcb, window)};
}

TitledWindow X11Connection::readState(xcb_window_t window, const StateRequests& requests)
{
    const auto state = values32(propertyReply(xcb, requests.wmState));
    const auto netState = values32(propertyReply(xcb, requests.netState));
    xcb_generic_error_t* error = nullptr;
    const auto attributes = take(xcb_get_window_attributes_reply(xcb, requests.attributes, &error), error);
    TitledWindow result;
    if (!attributes) {
        return result;
    }
    result.window = window;
    result.minimized =
        (!state.empty() && state[0] == XCB_ICCCM_WM_STATE_ICONIC) ||
        std::find(netState.begin(), netState.end(), ewmh._NET_WM_STATE_HIDDEN) != netState.end();
    // A minimised window counts as visible, as on the desktop where the notion comes from.
    result.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE || result.minimized;
    return result;
}

X11Connection::OwnerRequests X11Connection::askOwner(xcb_window_t window)
{
    return OwnerRequests{
        xcb_get_property(xcb, 0, window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property(xcb, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 0, 64)};
}

bool X11Connection::readOwner(const OwnerRequests& requests)
{
    const auto pid = values32(propertyReply(xcb, requests.pid));
    const auto machine = propertyReply(xcb, requests.machine);
    if (pid.empty() || pid[0] != static_cast<std::uint32_t>(getpid())) {
        return false;
    }
    // A process id means this process only on this machine.
    if (machine && machine->type != XCB_NONE && machine->format == 8) {
        std::string name = bytesOf(machine);
        name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
        return name == hostName();
    }
    return true;
}

X11Connection::FrameRequests X11Connection::askFrame(xcb_window_t window)
{
    FrameRequests requests;
    if (frames.count(window) != 0) {
        return requests;
    }
    // Watched before the reads, so that a change after them is reported.
    const std::uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(xcb, window, XCB_CW_EVENT_MASK, &watched);
    requests.asked = true;
    requests.extents = xcb_get_property(xcb, 0, window, ewmh._NET_FRAME_EXTENTS, XCB_ATOM_CARDINAL, 0, 4);
    requests.geometry = xcb_get_geometry(xcb, window);
    return requests;
}

const X11Connection::Frame* X11Connection::readFrame(xcb_window_t window, const FrameRequests& requests)
{
    if (!requests.asked) {
        const auto kept = frames.find(window);
        return kept == frames.end() ? nullptr : &kept->second;
    }
    const auto values = values32(propertyReply(xcb, requests.extents));
    xcb_generic_error_t* error = nullptr;
    const auto geometry = take(xcb_get_geometry_reply(xcb, requests.geometry, &error), error);
    if (!geometry) {
        return nullptr;
    }
    Frame frame;
    if (values.size() == 4) {
        std::copy(values.begin(), values.end(), frame.extents);
    }
    frame.border = geometry->border_width;
    return &(frames[window] = frame);
}

const X11Connection::Frame* X11Connection::frameOf(xcb_window_t window)
{
    return readFrame(window, askFrame(window));
}

std::vector<xcb_window_t> X11Connection::windowList(xcb_atom_t atom, bool* present)
{
    const auto reply = property(xcb, root, atom, XCB_ATOM_WINDOW, UINT32_MAX / 4);
    *present = reply && reply->type == XCB_ATOM_WINDOW;
    const auto values = values32(reply);
    return std::vector<xcb_window_t>(values.begin(), values.end());
}

std::vector<xcb_window_t> X11Connection::children(xcb_window_t window, xcb_window_t* parent, bool* known)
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

bool X11Connection::hasWmState(xcb_window_t window)
{
    const auto reply = property(xcb, window, wmState, wmState, 2);
    return reply && reply->type == wmState;
}

bool X11Connection::isIconic(xcb_window_t window)
{
    const auto state = values32(property(xcb, window, wmState, wmState, 2));
    if (!state.empty() && state[0] == XCB_ICCCM_WM_STATE_ICONIC) {
        return true;
    }
    const auto netState = values32(property(xcb, window, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 64));
    return std::find(netState.begin(), netState.end(), ewmh._NET_WM_STATE_HIDDEN) != netState.end();
}

void X11Connection::configure(xcb_window_t window, int x, int y, int width, int height, bool toBottom)
{
    // The rectangle is the outer one, frame and border included, as the desktop places it; a
    // managed client asks for its own size and the manager adds the frame at that position.
    const Frame* kept = frameOf(window);
    const Frame frame = kept ? *kept : Frame();
    const int clientWidth = std::max(1, width - int(frame.extents[0] + frame.extents[1]) - 2 * frame.border);
    const int clientHeight =
        std::max(1, height - int(frame.extents[2] + frame.extents[3]) - 2 * frame.border);

    std::uint16_t mask =
        XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
    std::uint32_t values[5] = {std::uint32_t(std::int32_t(x)), std::uint32_t(std::int32_t(y)),
                               std::uint32_t(clientWidth), std::uint32_t(clientHeight), XCB_STACK_MODE_BELOW};
    if (toBottom) {
        mask |= XCB_CONFIG_WINDOW_STACK_MODE;
    }
    xcb_configure_window(xcb, window, mask, values);
}

void X11Connection::sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t data0)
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

xcb_window_t X11Connection::keptFor(const std::string& title)
{
    handleEvents();
    for (const auto& last : lastFound) {
        if (last.first != title) {
            continue;
        }
        // Kept while the window lives and its title is unchanged: the server reports both.
        const auto kept = known.find(last.second);
        if (kept != known.end() && kept->second.titled && titleMatches(kept->second.title, title)) {
            return last.second;
        }
    }
    return XCB_NONE;
}

} // namespace kuvos
