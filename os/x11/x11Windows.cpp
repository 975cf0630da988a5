#include "x11/x11Windows.h"

#include "x11/x11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>
#include <xcb/randr.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kuvos {
namespace {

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

} // namespace

X11Windows::X11Windows() = default;

X11Windows::~X11Windows() = default;

X11Connection* X11Windows::connection()
{
    if (link && xcb_connection_has_error(link->xcb)) {
        link.reset();
    }
    if (!link) {
        link = X11Connection::open();
    }
    return link.get();
}

WindowHandle X11Windows::findWindowByTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex);
    X11Connection* c = connection();
    if (!c) {
        return 0;
    }
    xcb_window_t found = XCB_NONE;
    {
        const ServerGrab grab(c->xcb);
        const X11Connection::RootView view = c->readRoot(c->askRoot());
        found = c->search(view, {title}).front();
    }
    c->handleEvents();
    return found;
}

WindowHandle X11Windows::keptWindowByTitle(const std::string& title)
{
    std::lock_guard<std::mutex> lock(mutex);
    X11Connection* c = connection();
    if (!c) {
        return 0;
    }
    xcb_window_t found = c->keptFor(title);
    if (found != XCB_NONE) {
        return found;
    }
    {
        const ServerGrab grab(c->xcb);
        const X11Connection::RootView view = c->readRoot(c->askRoot());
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
    X11Connection* c = connection();
    if (!c) {
        return result;
    }
    {
        const ServerGrab grab(c->xcb);
        const X11Connection::RootRequests rootRequests = c->askRoot();
        // The windows found last time are most often the ones found now: their state is asked
        // for at once, and asked again only for a window that changed.
        std::vector<xcb_window_t> guesses(titles.size(), XCB_NONE);
        std::vector<X11Connection::StateRequests> guessed(titles.size());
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
        const X11Connection::RootView view = c->readRoot(rootRequests);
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
        std::vector<X11Connection::StateRequests> states(titles.size());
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
    X11Connection* c = connection();
    if (!c || window == 0) {
        return false;
    }
    const auto id = static_cast<xcb_window_t>(window);
    // One round trip: the frame, when it is not kept yet, is asked for with the rest.
    c->handleEvents();
    const X11Connection::FrameRequests frameRequests = c->askFrame(id);
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(c->xcb, id);
    const xcb_translate_coordinates_cookie_t originCookie =
        xcb_translate_coordinates(c->xcb, id, c->root, 0, 0);
    const X11Connection::Frame* frame = c->readFrame(id, frameRequests);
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
    return c && window != 0 && c->isIconic(static_cast<xcb_window_t>(window));
}

bool X11Windows::isVisible(WindowHandle window)
{
    std::lock_guard<std::mutex> lock(mutex);
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
    X11Connection* c = connection();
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
