// What one tick of the controller-window watch asks of the X server: the requests it sends and
// the round trips it waits for, counted by a proxy between the window services and the server,
// and its wall time. Side by side in the same run: the watch as a chain of single calls (one
// look-up, one state or one change per call, as the tick was built before), the watch from one
// batched look, raiseOuterWindow, and a bare xcb program doing only the look-ups the tick needs
// (the manager's list, the root's children and the active window, then every candidate's title)
// as the floor. Run it inside scripts/xsession.sh (an X display with a window manager).

#include "common/windowHelpers.h"
#include "x11/x11Windows.h"

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The same rule names the real server's socket and the proxy's: display 99 gives
// /tmp/.X11-unix/X99, the place where a local client with DISPLAY=:99 looks.
std::string socketPath(int display)
{
    return "/tmp/.X11-unix/X" + std::to_string(display);
}

// Gives a connected descriptor that the caller must close, or -1 when nobody listens at the path.
// The address starts zeroed and at most one byte less than its room is copied, so the path stays
// terminated.
int connectUnix(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Relays X connections to the real server and counts, over all of them, the requests the
// clients send and the times a reply comes after a client has sent something (each is a round
// trip the client waited for; events and errors, which nobody waits for, do not count).
class CountingProxy
{
public:
    CountingProxy(int serverDisplay, int ownDisplay) : serverPath(socketPath(serverDisplay))
    {
        path = socketPath(ownDisplay);
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        // A socket file left at this path would make bind fail, even with no process behind it.
        unlink(path.c_str());
        ready = bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                listen(listener, 8) == 0;
        // Without a listening socket no thread starts, and ready stays false for the caller to
        // check before using the proxy.
        if (ready) {
            acceptor = std::thread([this] { acceptLoop(); });
        }
    }

    // The order matters: the flag is set first, the shutdown then wakes the acceptor out of
    // accept, and the acceptor is joined before the relays are walked because it is the thread
    // that appends to them. A relay sees the flag within its 100 ms poll timeout.
    ~CountingProxy()
    {
        stopping = true;
        shutdown(listener, SHUT_RDWR);
        close(listener);
        if (acceptor.joinable()) {
            acceptor.join();
        }
        for (std::thread& relay : relays) {
            relay.join();
        }
        unlink(path.c_str());
    }

    bool ready = false;
    // The counters are raised by the relay threads and read by the main thread while these run,
    // hence atomic. They only grow, so a caller measures by taking the difference of two readings.
    std::atomic<long> requests{0};
    std::atomic<long> roundTrips{0};

private:
    // Each client gets a server connection and a relay thread of its own, so the server sees the
    // clients apart, as without the proxy. The loop ends when accept fails, which the destructor's
    // shutdown brings about.
    void acceptLoop()
    {
        while (!stopping) {
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0) {
                return;
            }
            const int server = connectUnix(serverPath);
            if (server < 0) {
                close(client);
                continue;
            }
            relays.emplace_back([this, client, server] { relay(client, server); });
        }
    }

    // Counts the requests in what the client sent so far; the first bytes are the set-up.
    void countRequests(std::string& pending, bool& setUp)
    {
        // A read can end in the middle of a message or hold several. Whole messages are cut from
        // the front one by one, and an incomplete rest stays in pending until the next read adds
        // to it.
        for (;;) {
            if (!setUp) {
                if (pending.size() < 12) {
                    return;
                }
                // Sixteen bits, least significant byte first. The casts keep bytes of 0x80 and
                // above from being sign-extended where char is signed.
                const auto field = [&](std::size_t at) {
                    return std::size_t(std::uint8_t(pending[at]) | std::uint8_t(pending[at + 1]) << 8);
                };
                // The set-up is 12 fixed bytes, then the name and the data of the authorisation,
                // each padded to a multiple of four. A name of 18 bytes with 16 bytes of data
                // gives 12 + 20 + 16 = 48.
                const std::size_t length = 12 + (field(6) + 3) / 4 * 4 + (field(8) + 3) / 4 * 4;
                if (pending.size() < length) {
                    return;
                }
                pending.erase(0, length);
                setUp = true;
                continue;
            }
            if (pending.size() < 4) {
                return;
            }
            // The length counts units of four bytes and includes the request's header, so 6 means
            // 24 bytes in all.
            std::size_t units = std::uint8_t(pending[2]) | std::uint8_t(pending[3]) << 8;
            if (units == 0) { // BIG-REQUESTS: the length follows in 32 bits
                if (pending.size() < 8) {
                    return;
                }
                // The extended length also counts the extra word that holds it, so the same
                // product of units and four covers the whole request.
                units = std::size_t(std::uint8_t(pending[4])) | std::size_t(std::uint8_t(pending[5])) << 8 |
                        std::size_t(std::uint8_t(pending[6])) << 16 |
                        std::size_t(std::uint8_t(pending[7])) << 24;
            }
            // A large request may take several reads to arrive; it is counted once, when its last
            // byte is in.
            if (pending.size() < units * 4) {
                return;
            }
            pending.erase(0, units * 4);
            ++requests;
        }
    }

    // Whether what the server sent so far holds a reply; the first bytes answer the set-up.
    static bool takeReplies(std::string& pending, bool& setUp)
    {
        const auto at32 = [&](std::size_t at) {
            return std::size_t(std::uint8_t(pending[at])) | std::size_t(std::uint8_t(pending[at + 1])) << 8 |
                   std::size_t(std::uint8_t(pending[at + 2])) << 16 |
                   std::size_t(std::uint8_t(pending[at + 3])) << 24;
        };
        // Gathered over everything this call takes from the buffer, so several replies arriving in
        // one read yield a single true.
        bool reply = false;
        for (;;) {
            // Events and errors are 32 bytes long; the branches below change the length for the
            // messages that can be longer.
            std::size_t length = 32;
            if (!setUp) {
                if (pending.size() < 8) {
                    return reply;
                }
                // The answer to the set-up is 8 bytes plus a body whose length in four-byte units
                // stands at bytes 6 and 7. It leaves reply untouched, so opening a connection is
                // not counted as a round trip.
                length = 8 + 4 * (std::size_t(std::uint8_t(pending[6])) |
                                  std::size_t(std::uint8_t(pending[7])) << 8);
            } else {
                if (pending.size() < 32) {
                    return reply;
                }
                // The top bit marks an event that another client sent; it is masked off so that
                // the type compares the same either way.
                const int type = std::uint8_t(pending[0]) & 0x7f;
                if (type == 1 || type == XCB_GE_GENERIC) {
                    // Replies and generic events carry the length of what follows their first 32
                    // bytes, in four-byte units: a value of 2 makes the message 40 bytes. Missing
                    // this would leave the parser out of step with the stream.
                    length += 4 * at32(4);
                }
                reply = reply || type == 1;
            }
            if (pending.size() < length) {
                return reply;
            }
            pending.erase(0, length);
            setUp = true;
        }
    }

    // Takes over both descriptors and closes them on leaving, whichever side ended the connection.
    // The bytes are passed on unchanged before they are parsed, so the counting holds no message
    // back.
    void relay(int client, int server)
    {
        std::string pending;
        bool setUp = false;
        std::string answers;
        bool answered = false;
        bool clientSpokeLast = false;
        char buffer[65536];
        pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        while (!stopping) {
            // The timeout bounds how long a quiet connection takes to notice that the proxy is
            // stopping.
            if (poll(fds, 2, 100) <= 0) {
                continue;
            }
            // Hang-ups and errors are taken into the read as well: it then returns zero or less
            // and ends the loop, where ignoring them would make poll return at once again and
            // again.
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = read(client, buffer, sizeof buffer);
                if (got <= 0 || write(server, buffer, std::size_t(got)) != got) {
                    break;
                }
                pending.append(buffer, std::size_t(got));
                countRequests(pending, setUp);
                clientSpokeLast = true;
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t got = read(server, buffer, sizeof buffer);
                if (got <= 0 || write(client, buffer, std::size_t(got)) != got) {
                    break;
                }
                answers.append(buffer, std::size_t(got));
                // takeReplies stands first so that the answers are consumed even when the client
                // has not spoken since. If a client sends three requests together and their
                // replies arrive in two reads, the first read counts one round trip and the second
                // none.
                if (takeReplies(answers, answered) && clientSpokeLast) {
                    ++roundTrips;
                    clientSpokeLast = false;
                }
            }
        }
        close(client);
        close(server);
    }

    std::string serverPath;
    std::string path;
    int listener = -1;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    // Filled by the acceptor thread without a lock, so the destructor touches it only after
    // joining that thread.
    std::vector<std::thread> relays;
};

// The other programs of the desktop, on a connection of their own.
class Desktop
{
public:
    // A null display name means the one in DISPLAY at this moment. main builds the desktop before
    // it points DISPLAY at the proxy, so nothing done here enters the counts.
    Desktop()
    {
        xcb = xcb_connect(nullptr, nullptr);
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(xcb, &ewmh), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
    }

    ~Desktop()
    {
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(xcb);
    }

    // The pid given becomes the window's _NET_WM_PID: main passes 1 for windows of other programs
    // and its own pid for the agent's. The function returns before the window manager has taken
    // the window up; main waits for that with listed. The window lives as long as this connection.
    xcb_window_t create(const std::string& title, std::uint32_t pid, int x)
    {
        const xcb_window_t window = xcb_generate_id(xcb);
        const std::uint32_t background = 0xffffff;
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, window, root, std::int16_t(x), 100, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, window, ewmh._NET_WM_PID, XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
        xcb_map_window(xcb, window);
        xcb_flush(xcb);
        return window;
    }

    // Asks the window manager, as a pager or taskbar would, and waits until the root window names
    // the new active window. If that does not happen, the wait ends after ten seconds without a
    // report.
    void activate(xcb_window_t window)
    {
        xcb_ewmh_request_change_active_window(&ewmh, 0, window, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER,
                                              XCB_CURRENT_TIME, XCB_NONE);
        xcb_flush(xcb);
        waitUntil([&] { return activeWindow() == window; });
    }

    xcb_window_t activeWindow()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t active = XCB_NONE;
        // The length is in bytes, so 4 is exactly one window id; a missing or empty property
        // leaves XCB_NONE.
        if (reply && xcb_get_property_value_length(reply) == 4) {
            active = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return active;
    }

    bool listed(xcb_window_t window)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            xcb, xcb_get_property(xcb, 0, root, ewmh._NET_CLIENT_LIST, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        bool found = false;
        if (reply) {
            const auto* list = static_cast<xcb_window_t*>(xcb_get_property_value(reply));
            found = std::find(list, list + xcb_get_property_value_length(reply) / 4, window) !=
                    list + xcb_get_property_value_length(reply) / 4;
        }
        std::free(reply);
        return found;
    }

    // The condition is tested before the first sleep, so one that already holds costs no delay.
    // Nothing tells the caller whether the condition came true or the ten seconds ran out.
    static void waitUntil(const std::function<bool()>& condition)
    {
        const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
        while (!condition() && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_window_t root = XCB_NONE;
};

// The floor: the look-ups of a tick and nothing else, on a connection of its own.
class BareLookup
{
public:
    // The connection goes to whatever DISPLAY names now, which lets main build one instance behind
    // the proxy and one beside it. The atoms are fetched here, so run does not pay for them.
    BareLookup()
    {
        xcb = xcb_connect(nullptr, nullptr);
        xcb_ewmh_init_atoms_replies(&ewmh, xcb_ewmh_init_atoms(xcb, &ewmh), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
    }

    ~BareLookup()
    {
        xcb_ewmh_connection_wipe(&ewmh);
        xcb_disconnect(xcb);
    }

    // The windows titled exactly so, topmost first, from the manager's list and the root's
    // children; the active window read alongside.
    int run(const std::vector<std::string>& titles)
    {
        // All three requests are queued before the first reply is awaited, so they travel together
        // instead of costing a round trip each.
        const auto stackingCookie =
            xcb_get_property(xcb, 0, root, ewmh._NET_CLIENT_LIST_STACKING, XCB_ATOM_WINDOW, 0, 4096);
        const auto treeCookie = xcb_query_tree(xcb, root);
        const auto activeCookie =
            xcb_get_property(xcb, 0, root, ewmh._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
        xcb_get_property_reply_t* stacking = xcb_get_property_reply(xcb, stackingCookie, nullptr);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(xcb, treeCookie, nullptr);
        // The value is not used, but the reply is still awaited so that the floor pays for this
        // look-up too.
        std::free(xcb_get_property_reply(xcb, activeCookie, nullptr));
        std::vector<xcb_window_t> candidates;
        if (stacking) {
            const auto* list = static_cast<xcb_window_t*>(xcb_get_property_value(stacking));
            candidates.assign(list, list + xcb_get_property_value_length(stacking) / 4);
        }
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            // The two lists are joined without removing duplicates, so a window in both is asked
            // for its title twice.
            candidates.insert(candidates.end(), children, children + xcb_query_tree_children_length(tree));
        }
        std::free(stacking);
        std::free(tree);
        std::vector<xcb_get_property_cookie_t> names;
        for (const xcb_window_t window : candidates) {
            // Again everything is asked before any answer is read: the requests grow with the
            // number of windows, the waits hardly do. The 64 units fetch at most 256 bytes of a
            // title.
            names.push_back(xcb_get_property(xcb, 0, window, ewmh._NET_WM_NAME, ewmh.UTF8_STRING, 0, 64));
        }
        int found = 0;
        for (const xcb_get_property_cookie_t cookie : names) {
            xcb_get_property_reply_t* name = xcb_get_property_reply(xcb, cookie, nullptr);
            // A window that vanished since the lists were read gives no reply and is passed over.
            if (name) {
                const std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                                       std::size_t(xcb_get_property_value_length(name)));
                found += int(std::count(titles.begin(), titles.end(), text));
            }
            std::free(name);
        }
        return found;
    }

private:
    xcb_connection_t* xcb = nullptr;
    xcb_ewmh_connection_t ewmh{};
    xcb_window_t root = XCB_NONE;
};

const QString outerTitle = QStringLiteral("KUV bench classroom");

// The watch tick as a chain of single calls, one request or answer at a time.
void perCallTick()
{
    kuvos::Windows& services = kuvos::windows();
    const kuvos::WindowHandle outer = findWindowByTitle(outerTitle);
    // A zero handle means that no such window was found. In that case, or when it is minimized,
    // the tick ends here and costs fewer requests, which is why main keeps the outer window
    // mapped.
    if (outer == 0 || services.isMinimized(outer)) {
        return;
    }
    const kuvos::WindowHandle annotation = findWindowByTitle(annotationWindowTitle());
    if (annotation != 0) {
        services.minimize(annotation);
    }
    bringWindowToFront(outer);
}

void batchedTick()
{
    watchOuterWindow(outerTitle);
}

void raiseTick()
{
    raiseOuterWindow(outerTitle);
}

// As in a meeting: the video windows raise the outer window between two watch ticks.
void raiseThenWatchTick()
{
    raiseOuterWindow(outerTitle);
    watchOuterWindow(outerTitle);
}

// The functions take no arguments, so a path reaches the services through the global set with
// kuvos::setWindows. That is how main runs the same paths first counted, then timed.
struct Path
{
    const char* name;
    void (*tick)();
};

const Path paths[] = {
    {"watch tick, single calls", perCallTick},
    {"watch tick, one batched look", batchedTick},
    {"raiseOuterWindow", raiseTick},
    {"raiseOuterWindow, then a watch tick", raiseThenWatchTick},
};

// Sorts its own copy. With an even number of values it takes the upper of the middle two: 40
// values give index 20, 25 values give index 12.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Accepts local displays alone: ":99.0" gives 99, as atoi stops at the dot, while "host:10" or an
// unset variable gives -1.
int displayNumber(const char* display)
{
    return display && display[0] == ':' ? std::atoi(display + 1) : -1;
}

} // namespace

int main()
{
    const char* display = std::getenv("DISPLAY");
    const int serverDisplay = displayNumber(display);
    if (serverDisplay < 0) {
        std::fprintf(stderr, "watch_bench: needs DISPLAY=:N (run it inside scripts/xsession.sh)\n");
        return 1;
    }
    // Display 99 makes the proxy try 1099 first, then count upward past numbers whose socket file
    // exists.
    int ownDisplay = serverDisplay + 1000;
    while (access(socketPath(ownDisplay).c_str(), F_OK) == 0) {
        ++ownDisplay;
    }
    // Declared before the clients that connect through it, so it is destroyed after them.
    CountingProxy proxy(serverDisplay, ownDisplay);
    if (!proxy.ready) {
        std::fprintf(stderr, "watch_bench: cannot listen on %s\n", socketPath(ownDisplay).c_str());
        return 1;
    }

    // A desktop of some twenty programs' windows, the controller's among them, and one of ours.
    Desktop desktop;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 20; ++i) {
        windows.push_back(desktop.create("other program " + std::to_string(i), 1, 20 * i));
    }
    const xcb_window_t outer = desktop.create(outerTitle.toStdString(), 1, 400);
    const xcb_window_t ours = desktop.create("video 0", std::uint32_t(getpid()), 500);
    const xcb_window_t annotation =
        desktop.create(annotationWindowTitle().toStdString(), std::uint32_t(getpid()), 600);
    windows.push_back(outer);
    windows.push_back(ours);
    windows.push_back(annotation);
    // Activating or looking up a window makes sense only once the manager lists it, so each is
    // waited for, up to ten seconds apiece.
    for (const xcb_window_t window : windows) {
        Desktop::waitUntil([&] { return desktop.listed(window); });
    }

    // The counted services reach the server through the proxy; the timed ones directly.
    const std::string own = ":" + std::to_string(ownDisplay);
    setenv("DISPLAY", own.c_str(), 1);
    kuvos::X11Windows counted;
    // Called while DISPLAY still names the proxy, so that a connection opened on first use goes
    // there as well.
    counted.foregroundWindow();
    BareLookup countedBare;
    setenv("DISPLAY", display, 1);
    kuvos::X11Windows timed;
    timed.foregroundWindow();
    BareLookup timedBare;

    const std::vector<std::string> titles = {outerTitle.toStdString(), annotationWindowTitle().toStdString()};
    // Gives the window manager time to act on a change, and the relay threads time to count what
    // was just sent.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); };

    std::printf("%-40s %9s %12s %12s\n", "per tick", "requests", "round trips", "wall time");
    for (const bool oursInFront : {false, true}) {
        std::printf("-- %s in front\n", oursInFront ? "one of the agent's windows" : "another program");
        // Puts the same window in front before every run, since a tick may itself change the
        // order. The request goes over the desktop's direct connection and so stays out of the
        // proxy's counts.
        const auto prepare = [&] {
            desktop.activate(oursInFront ? ours : windows.front());
            settle();
        };
        std::vector<long> tickRequests;
        std::vector<long> tickRoundTrips;
        kuvos::setWindows(&counted);
        for (const Path& path : paths) {
            prepare();
            path.tick(); // the first look fills what is kept between looks
            prepare();
            const long requests = proxy.requests;
            const long roundTrips = proxy.roundTrips;
            path.tick();
            // A tick may return with its last requests still on their way through the relay;
            // reading the counters at once could miss them.
            settle();
            tickRequests.push_back(proxy.requests - requests);
            tickRoundTrips.push_back(proxy.roundTrips - roundTrips);
        }
        // Timed directly, the paths taking turns round by round.
        kuvos::setWindows(&timed);
        std::vector<std::vector<double>> micros(std::size(paths));
        for (int round = 0; round < 25; ++round) {
            std::fprintf(stderr, "watch_bench: %s in front, timing round %d of 25\n",
                         oursInFront ? "ours" : "another", round + 1);
            // Taking turns spreads a slow spell of the machine over all paths instead of letting
            // it fall on one.
            for (std::size_t p = 0; p < std::size(paths); ++p) {
                prepare();
                const Clock::time_point start = Clock::now();
                paths[p].tick();
                micros[p].push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            }
        }
        for (std::size_t p = 0; p < std::size(paths); ++p) {
            std::printf("%-40s %9ld %12ld %9.0f us\n", paths[p].name, tickRequests[p], tickRoundTrips[p],
                        median(micros[p]));
        }
    }
    // counted and timed are locals of main, so the global is cleared while both still exist.
    kuvos::setWindows(nullptr);

    // Fresh readings, because the ticks above have already raised the counters.
    const long requests = proxy.requests;
    const long roundTrips = proxy.roundTrips;
    countedBare.run(titles);
    settle();
    const long bareRequests = proxy.requests - requests;
    const long bareRoundTrips = proxy.roundTrips - roundTrips;
    std::vector<double> micros;
    // No preparation between these runs: the look-ups only read and leave the desktop as it was.
    for (int round = 0; round < 40; ++round) {
        const Clock::time_point start = Clock::now();
        timedBare.run(titles);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("%-40s %9ld %12ld %9.0f us\n", "bare xcb look-ups (floor)", bareRequests, bareRoundTrips,
                median(micros));
    return 0;
}
