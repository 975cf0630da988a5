#pragma once

// The window services' own connection to the X server, with what it keeps between calls: the
// windows found by title with their titles and owners, each placed window's frame, the live
// window manager, and a count of the reported changes that bear on the foreground rules. What
// is kept goes when the server reports its change; the connection selects those reports.

#include "kuvos/windows.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kuvos {

// A reply of libxcb, which the caller frees with free().
struct FreeDeleter
{
    void operator()(void* pointer) const { std::free(pointer); }
};

template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// The error is taken by reference: it must be read after the reply call has set it, which an
// argument passed by value would not ensure (the order of evaluation is unspecified).
template <typename T> Reply<T> take(T* reply, xcb_generic_error_t*& error)
{
    std::free(error);
    return Reply<T>(reply);
}

struct X11Connection final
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

    X11Connection() = default;
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;
    ~X11Connection();

    // Null without a display, or when the server lacks the atoms the services need.
    static std::unique_ptr<X11Connection> open();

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

} // namespace kuvos
