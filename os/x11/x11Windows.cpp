#include "x11/x11Windows.h"

#include "common/titleMatch.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <unistd.h>
#include <unordered_map>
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

// While it is held the server carries out no other client's requests, so whatever is read
// under it shows the desktop in one state: a window that is being mapped or withdrawn is in
// one place of the tree, never between two.
class ServerGrab
{
public:
    explicit ServerGrab(xcb_connection_t* connection) : xcb(connection) { xcb_grab_server(xcb); }
    ~ServerGrab()
    {
        xcb_ungrab_server(xcb);
        xcb_flush(xcb);
    }
    ServerGrab(const ServerGrab&) = delete;
    ServerGrab& operator=(const ServerGrab&) = delete;

private:
    xcb_connection_t* xcb;
};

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
    // Requests about the root, sent together: the manager's lists, the root's children, the
    // manager's check window, the active window and the input focus.
    struct RootRequests
    {
        xcb_get_property_cookie_t stacking;
        xcb_get_property_cookie_t clients;
        xcb_query_tree_cookie_t tree;
        xcb_get_property_cookie_t check;
        xcb_get_property_cookie_t knownCheck;
        bool knownCheckAsked = false;
        xcb_get_property_cookie_t active;
        xcb_get_input_focus_cookie_t focus;
    };

    // What those requests tell.
    struct RootView
    {
        std::vector<xcb_window_t> candidates; // top-levels to search by title, topmost first
        std::vector<xcb_window_t> topLevels;  // the root's children, topmost first
        xcb_window_t foreground = XCB_NONE;
    };

    struct StateRequests
    {
        xcb_get_property_cookie_t wmState;
        xcb_get_property_cookie_t netState;
        xcb_get_window_attributes_cookie_t attributes;
    };

    struct OwnerRequests
    {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t machine;
    };

    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    static std::unique_ptr<Connection> open();

    // Takes the events that arrived: errors of requests without replies are dropped, and a
    // change of a name or owner property, or the window's end, makes what was kept of it go.
    void handleEvents();
    void flush();

    RootRequests askRoot();
    RootView readRoot(const RootRequests& requests);
    // Sets the live manager's check window from the replies, asking further only when it
    // changed.
    void readManager(const RootRequests& requests);
    xcb_window_t readForeground(const RootRequests& requests, const std::vector<xcb_window_t>& topLevels);
    // For each title, the first candidate whose title matches it, or XCB_NONE.
    std::vector<xcb_window_t> match(const std::vector<xcb_window_t>& candidates,
                                    const std::vector<std::string>& titles);
    // match over the root view, each miss confirmed inside the manager's frames.
    std::vector<xcb_window_t> search(const RootView& view, const std::vector<std::string>& titles);
    std::vector<xcb_window_t> framedClients(const std::vector<xcb_window_t>& topLevels);
    // Whether the live manager created the window: its ids share the client part.
    bool isManagers(xcb_window_t window) const
    {
        return manager != XCB_NONE && (window & ~idMask) == (manager & ~idMask);
    }
    std::vector<xcb_window_t> clientsWithWmState(const std::vector<xcb_window_t>& topLevels);

    StateRequests askState(xcb_window_t window);
    TitledWindow readState(xcb_window_t window, const StateRequests& requests);
    OwnerRequests askOwner(xcb_window_t window);
    bool readOwner(const OwnerRequests& requests);

    // What a placement needs of a window besides the rectangle: its frame extents and border,
    // read once and kept while the server reports no change of them (the window is watched
    // for them from the first read on); null for a window that is gone.
    struct Frame
    {
        std::uint32_t extents[4] = {0, 0, 0, 0};
        int border = 0;
    };
    const Frame* frameOf(xcb_window_t window);
    // Asks for the frame of a window not kept yet, without waiting; readFrame takes the replies.
    struct FrameRequests
    {
        bool asked = false;
        xcb_get_property_cookie_t extents;
        xcb_get_geometry_cookie_t geometry;
    };
    FrameRequests askFrame(xcb_window_t window);
    const Frame* readFrame(xcb_window_t window, const FrameRequests& requests);
    std::unordered_map<xcb_window_t, Frame> frames;
    // Bumped by every reported change that bears on the foreground rules (see changeCount)
    // and by the services' own requests of that kind.
    std::uint64_t changes = 0;
    std::vector<xcb_window_t> windowList(xcb_atom_t atom, bool* present);
    std::vector<xcb_window_t> children(xcb_window_t window, xcb_window_t* parent, bool* known);
    bool hasWmState(xcb_window_t window);
    bool isIconic(xcb_window_t window);
    // Sends the placement without flushing it.
    void configure(xcb_window_t window, int x, int y, int width, int height, bool toBottom);
    // The window kept for the title (see keptWindowByTitle), or XCB_NONE.
    xcb_window_t keptFor(const std::string& title);
    void sendToRoot(xcb_window_t window, xcb_atom_t type, std::uint32_t data0);

    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    bool ewmhReady = false;
    int screen = 0;
    xcb_window_t root = XCB_NONE;
    xcb_atom_t wmState = XCB_NONE;
    xcb_atom_t wmChangeState = XCB_NONE;
    std::uint32_t idMask = 0;
    // The live manager's check window as last seen (XCB_NONE: none); its windows, frames
    // included, share its client's part of the id.
    xcb_window_t manager = XCB_NONE;
    bool managerKnown = false;
    // The windows found last for the titles looked for lately, the latest last: their state is
    // asked for with the first requests of the next look, since it is most often the same
    // window.
    std::vector<std::pair<std::string, xcb_window_t>> lastFound;
    void remember(const std::string& title, xcb_window_t window);
    // The title and owner of each candidate window, read once and kept while it stays a
    // candidate: the server reports every change of those properties (PropertyNotify) and the
    // window's destruction (DestroyNotify), and handleEvents forgets the window then.
    struct Known
    {
        bool titled = false;
        std::string title;
        bool owned = false;
    };
    std::unordered_map<xcb_window_t, Known> known;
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
    connection->idMask = xcb_get_setup(xcb)->resource_id_mask;
    // The manager's lists and the active window are the root's properties: their changes
    // tell when the stacking or the foreground may have changed.
    const std::uint32_t watched = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(xcb, connection->root, XCB_CW_EVENT_MASK, &watched);
    return connection;
}

void X11Windows::Connection::handleEvents()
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

void X11Windows::Connection::flush()
{
    xcb_flush(xcb);
    handleEvents();
}

void X11Windows::Connection::remember(const std::string& title, xcb_window_t window)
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

X11Windows::Connection::RootRequests X11Windows::Connection::askRoot()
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

void X11Windows::Connection::readManager(const RootRequests& requests)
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

xcb_window_t X11Windows::Connection::readForeground(const RootRequests& requests,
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

X11Windows::Connection::RootView X11Windows::Connection::readRoot(const RootRequests& requests)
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

std::vector<xcb_window_t>
X11Windows::Connection::clientsWithWmState(const std::vector<xcb_window_t>& topLevels)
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

std::vector<xcb_window_t> X11Windows::Connection::framedClients(const std::vector<xcb_window_t>& topLevels)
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

std::vector<xcb_window_t> X11Windows::Connection::match(const std::vector<xcb_window_t>& candidates,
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

std::vector<xcb_window_t> X11Windows::Connection::search(const RootView& view,
                                                         const std::vector<std::string>& titles)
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

X11Windows::Connection::StateRequests X11Windows::Connection::askState(xcb_window_t window)
{
    return StateRequests{xcb_get_property(xcb, 0, window, wmState, wmState, 0, 2),
                         xcb_get_property(xcb, 0, window, ewmh._NET_WM_STATE, XCB_ATOM_ATOM, 0, 64),
                         xcb_get_window_attributes(xcb, window)};
}

TitledWindow X11Windows::Connection::readState(xcb_window_t window, const StateRequests& requests)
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

X11Windows::Connection::OwnerRequests X11Windows::Connection::askOwner(xcb_window_t window)
{
    return OwnerRequests{
        xcb_get_property(xcb, 0, window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1),
        xcb_get_property(xcb, 0, window, XCB_ATOM_WM_CLIENT_MACHINE, XCB_GET_PROPERTY_TYPE_ANY, 0, 64)};
}

bool X11Windows::Connection::readOwner(const OwnerRequests& requests)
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

X11Windows::Connection::FrameRequests X11Windows::Connection::askFrame(xcb_window_t window)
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

const X11Windows::Connection::Frame* X11Windows::Connection::readFrame(xcb_window_t window,
                                                                       const FrameRequests& requests)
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

const X11Windows::Connection::Frame* X11Windows::Connection::frameOf(xcb_window_t window)
{
    return readFrame(window, askFrame(window));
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

void X11Windows::Connection::configure(xcb_window_t window, int x, int y, int width, int height,
                                       bool toBottom)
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
    xcb_window_t found = XCB_NONE;
    {
        const ServerGrab grab(c->xcb);
        const Connection::RootView view = c->readRoot(c->askRoot());
        found = c->search(view, {title}).front();
    }
    c->handleEvents();
    return found;
}

xcb_window_t X11Windows::Connection::keptFor(const std::string& title)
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

WindowHandle X11Windows::keptWindowByTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return 0;
    }
    xcb_window_t found = c->keptFor(title);
    if (found != XCB_NONE) {
        return found;
    }
    {
        const ServerGrab grab(c->xcb);
        const Connection::RootView view = c->readRoot(c->askRoot());
        found = c->search(view, {title}).front();
    }
    c->remember(title, found);
    c->handleEvents();
    return found;
}

DesktopView X11Windows::view(const std::vector<std::string>& titles)
{
    std::lock_guard<std::mutex> lock(mutex);
    DesktopView result;
    result.windows.resize(titles.size());
    Connection* c = connection();
    if (!c) {
        return result;
    }
    {
        const ServerGrab grab(c->xcb);
        const Connection::RootRequests rootRequests = c->askRoot();
        // The windows found last time are most often the ones found now: their state is asked
        // for at once, and asked again only for a window that changed.
        std::vector<xcb_window_t> guesses(titles.size(), XCB_NONE);
        std::vector<Connection::StateRequests> guessed(titles.size());
        for (std::size_t t = 0; t < titles.size(); ++t) {
            for (const auto& last : c->lastFound) {
                if (last.first == titles[t]) {
                    guesses[t] = last.second;
                }
            }
            if (guesses[t] != XCB_NONE) {
                guessed[t] = c->askState(guesses[t]);
            }
        }
        const Connection::RootView view = c->readRoot(rootRequests);
        for (std::size_t t = 0; t < titles.size(); ++t) {
            if (guesses[t] != XCB_NONE) {
                result.windows[t] = c->readState(guesses[t], guessed[t]);
            }
        }
        const std::vector<xcb_window_t> found = c->search(view, titles);
        result.foreground = view.foreground;
        if (view.foreground != XCB_NONE) {
            const auto kept = c->known.find(view.foreground);
            result.foregroundIsCallers =
                kept != c->known.end() ? kept->second.owned : c->readOwner(c->askOwner(view.foreground));
        }
        std::vector<Connection::StateRequests> states(titles.size());
        for (std::size_t t = 0; t < titles.size(); ++t) {
            if (found[t] != XCB_NONE && found[t] != guesses[t]) {
                states[t] = c->askState(found[t]);
            }
        }
        for (std::size_t t = 0; t < titles.size(); ++t) {
            c->remember(titles[t], found[t]);
            if (found[t] == XCB_NONE) {
                result.windows[t] = TitledWindow{};
                continue;
            }
            if (found[t] != guesses[t]) {
                result.windows[t] = c->readState(found[t], states[t]);
            }
            // A window found by its title is a top-level.
            result.windows[t].window = found[t];
            result.windows[t].child = false;
        }
    }
    c->handleEvents();
    return result;
}

bool X11Windows::windowRect(WindowHandle window, Rect* rect)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    // One round trip: the frame, when it is not kept yet, is asked for with the rest.
    c->handleEvents();
    const Connection::FrameRequests frameRequests = c->askFrame(id);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c->xcb, id);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(c->xcb, id, c->root, 0, 0);
    const Connection::Frame* frame = c->readFrame(id, frameRequests);
    xcb_generic_error_t* error = nullptr;
    const auto geometry = take(xcb_get_geometry_reply(c->xcb, geometryCookie, &error), error);
    error = nullptr;
    const auto origin = take(xcb_translate_coordinates_reply(c->xcb, originCookie, &error), error);
    if (!geometry || !origin || !frame) {
        return false;
    }
    const std::uint32_t* extents = frame->extents;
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
    c->handleEvents();
    c->configure(static_cast<xcb_window_t>(window), x, y, width, height, true);
    ++c->changes;
    c->flush();
}

void X11Windows::moveWindow(WindowHandle window, int x, int y, int width, int height)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    c->handleEvents();
    c->configure(static_cast<xcb_window_t>(window), x, y, width, height, false);
    c->flush();
}

void X11Windows::moveWindows(const std::vector<Placement>& placements)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return;
    }
    // Frames kept and up to date: the placements go out together, with no reply waited for.
    c->handleEvents();
    for (const Placement& p : placements) {
        if (p.window != 0) {
            c->configure(static_cast<xcb_window_t>(p.window), p.x, p.y, p.width, p.height, false);
        }
    }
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
    ++c->changes;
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
    ++c->changes;
    c->flush();
}

WindowHandle X11Windows::foregroundWindow()
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return 0;
    }
    const WindowHandle foreground = c->readRoot(c->askRoot()).foreground;
    c->handleEvents();
    return foreground;
}

bool X11Windows::isOwnedByCaller(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const bool owned = c->readOwner(c->askOwner(static_cast<xcb_window_t>(window)));
    c->handleEvents();
    return owned;
}

void X11Windows::setForeground(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c || window == 0) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window);
    if (!c->managerKnown) {
        c->readRoot(c->askRoot());
    }
    if (c->manager != XCB_NONE) {
        xcb_ewmh_request_change_active_window(&c->ewmh, c->screen, id, XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL,
                                              XCB_CURRENT_TIME, XCB_NONE);
    } else {
        // Nobody would answer the request: the focus is set directly, which is what the
        // foreground then means.
        xcb_set_input_focus(c->xcb, XCB_INPUT_FOCUS_PARENT, id, XCB_CURRENT_TIME);
    }
    ++c->changes;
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
    ++c->changes;
    c->flush();
}

std::uint64_t X11Windows::changeCount()
{
    std::lock_guard<std::mutex> lock(mutex);
    Connection* c = connection();
    if (!c) {
        return 0;
    }
    c->handleEvents();
    if (!c->managerKnown) {
        c->readRoot(c->askRoot());
    }
    // Without a manager stacking changes come as no property change.
    if (c->manager == XCB_NONE) {
        ++c->changes;
    }
    // A connection opened anew starts counting anew: the count carries the connection's
    // address as well.
    return c->changes ^ (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(c)) << 20);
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

std::vector<std::wstring> X11Windows::monitorNames()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::wstring> names;
    Connection* c = connection();
    if (!c) {
        return names;
    }
    // Monitors came with RandR 1.5; the client must name the version it speaks.
    xcb_generic_error_t* error = nullptr;
    const auto version =
        take(xcb_randr_query_version_reply(c->xcb, xcb_randr_query_version(c->xcb, 1, 5), &error), error);
    if (!version || (version->major_version == 1 && version->minor_version < 5)) {
        c->handleEvents();
        return names;
    }
    const auto monitors =
        take(xcb_randr_get_monitors_reply(c->xcb, xcb_randr_get_monitors(c->xcb, c->root, 1), &error), error);
    if (!monitors) {
        c->handleEvents();
        return names;
    }
    std::vector<xcb_get_atom_name_cookie_t> asked;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        asked.push_back(xcb_get_atom_name(c->xcb, it.data->name));
    }
    for (const xcb_get_atom_name_cookie_t& cookie : asked) {
        const auto name = take(xcb_get_atom_name_reply(c->xcb, cookie, &error), error);
        std::wstring wide;
        if (name) {
            // Atom names are Latin-1: each byte is its own code point.
            const char* text = xcb_get_atom_name_name(name.get());
            const int length = xcb_get_atom_name_name_length(name.get());
            for (int i = 0; i < length; ++i) {
                wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(text[i])));
            }
        }
        names.push_back(wide);
    }
    c->handleEvents();
    return names;
}

} // namespace kuvos
