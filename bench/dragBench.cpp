// A controller drags its window while all twelve video windows are shown: it moves its window
// and sends "moveOrResizeWnd" 120 times a second. Printed, beside a bare xcb program that moves
// twelve windows of the same kind the same way in the same run:
// - CPU time per relayout (the agent's process, read from /proc; the bare program's own);
// - the delay from a move until the last window has reached its new place, as X reports it,
//   for single moves (median and worst) and after a continuous drag (a backlog shows as a
//   delay far above the single one);
// - the time until a command sent after a burst of 5,000 moves is answered, beside the same
//   command sent alone (the agent's own floor).
// Rounds alternate between the two sides; each round prints a line, then the medians.
// Needs an X display with a window manager (run it under scripts/xsession.sh), the controller's
// port and the agent built beside it. The one argument, if any, is the number of rounds (3).

#include "benchMeeting.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const int rowLength = 6;
const int outerWidth = 1200;
const int outerHeight = 700;
const int videoWidth = outerWidth / rowLength;
const int videoHeight = videoWidth * 9 / 16;
const int ratePerSecond = 120;
const int dragMoves = 360;
const int sampledMoves = 30;
const int placeLimitMs = 2000;

struct Point
{
    int x;
    int y;
};

// The outer window's place at step k of the drag.
Point outerAt(int k)
{
    return {40 + 3 * (k % 120), 40 + (k % 40)};
}

// Where window i of the twelve (slots 0-5, then pop-ups 0-5) belongs over the outer window.
Point videoAt(const Point& outer, int i)
{
    return {outer.x + (i % rowLength) * videoWidth, outer.y + (i / rowLength) * videoHeight};
}

double processCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The CPU time of every thread of the process, from the scheduler's own account in
// nanoseconds: the clock ticks of /proc/<pid>/stat are 10 ms, a thirtieth of a drag's relayouts.
double otherProcessCpuMs(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double ns = 0;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        std::ifstream schedstat(
            (tasks + QLatin1Char('/') + task + QStringLiteral("/schedstat")).toStdString());
        double onCpu = 0;
        if (schedstat >> onCpu) {
            ns += onCpu;
        }
    }
    return ns / 1e6;
}

class XConnection
{
public:
    XConnection() : connection(xcb_connect(nullptr, nullptr))
    {
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    ~XConnection() { xcb_disconnect(connection); }

    xcb_connection_t* get() const { return connection; }
    xcb_window_t root() const { return screen->root; }
    xcb_screen_t* rootScreen() const { return screen; }

    bool at(xcb_window_t window, const Point& place) const
    {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
        const bool there = reply && reply->dst_x == place.x && reply->dst_y == place.y;
        std::free(reply);
        return there;
    }

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    // The top-level window titled exactly so, among the root's children and one level below
    // (the window manager's frames).
    xcb_window_t byTitle(const std::string& title) const { return search(screen->root, title, 2); }

private:
    xcb_window_t search(xcb_window_t parent, const std::string& title, int depth) const
    {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr);
        if (!tree) {
            return 0;
        }
        xcb_window_t found = 0;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            xcb_get_property_reply_t* name =
                xcb_get_property_reply(connection,
                                       xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME,
                                                        XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                       nullptr);
            if (name && std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                    xcb_get_property_value_length(name)) == title) {
                found = children[i];
            }
            std::free(name);
            if (!found && depth > 1) {
                found = search(children[i], title, depth - 1);
            }
        }
        std::free(tree);
        return found;
    }

    xcb_connection_t* connection;
    xcb_screen_t* screen;
};

struct Figures
{
    double cpuPerRelayoutMs = 0;
    double medianPlaceMs = 0;
    double worstPlaceMs = 0;
    double afterDragMs = 0;
    // The agent only: a command's answer alone, and after a burst of moves sent before it.
    double idleAnswerMs = 0;
    double burstAnswerMs = 0;
};

// Rounds of each side unless the command line names another number.
const int defaultRounds = 3;
const int burstMoves = 5000;

// Runs the drag and the sampled moves; `move(k)` moves the windows (or asks for it) for step k
// and `cpuMs()` reads the CPU time that the relayouts cost.
Figures measure(const XConnection& x, const std::vector<xcb_window_t>& windows,
                const std::function<void(int)>& move, const std::function<double()>& cpuMs)
{
    const auto allPlaced = [&](int k) {
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!x.at(windows[i], videoAt(outerAt(k), static_cast<int>(i)))) {
                return false;
            }
        }
        return true;
    };
    Figures figures;
    // Continuous drag at the controller's pace.
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    for (int k = 1; k <= dragMoves; ++k) {
        while (clock.nsecsElapsed() < static_cast<qint64>(k) * 1000000000 / ratePerSecond) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        move(k);
    }
    QElapsedTimer afterDrag;
    afterDrag.start();
    waitUntil([&] { return allPlaced(dragMoves); }, placeLimitMs * 5);
    figures.afterDragMs = afterDrag.nsecsElapsed() / 1e6;
    figures.cpuPerRelayoutMs = (cpuMs() - cpuBefore) / dragMoves;

    // Single moves, each waited for.
    std::vector<double> delays;
    for (int s = 1; s <= sampledMoves; ++s) {
        const int k = dragMoves + s * 7;
        QElapsedTimer one;
        one.start();
        move(k);
        waitUntil([&] { return allPlaced(k); }, placeLimitMs);
        delays.push_back(one.nsecsElapsed() / 1e6);
    }
    std::sort(delays.begin(), delays.end());
    figures.medianPlaceMs = delays[delays.size() / 2];
    figures.worstPlaceMs = delays.back();
    return figures;
}

// Twelve windows of the kind the agent makes (managed, undecorated utility windows), moved
// with one configure request each.
Figures bareXcb()
{
    XConnection x;
    std::vector<xcb_window_t> windows;
    const xcb_atom_t motif = x.atom("_MOTIF_WM_HINTS");
    const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utility = x.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const uint32_t noDecorations[] = {2, 0, 0, 0, 0};
    for (int i = 0; i < 2 * rowLength; ++i) {
        const xcb_window_t window = xcb_generate_id(x.get());
        const Point place = videoAt(outerAt(0), i);
        const uint32_t values[] = {x.rootScreen()->black_pixel};
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), static_cast<int16_t>(place.x),
                          static_cast<int16_t>(place.y), videoWidth, videoHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, motif, motif, 32, 5, noDecorations);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &utility);
        xcb_map_window(x.get(), window);
        windows.push_back(window);
    }
    xcb_flush(x.get());
    // Only the moves count, not the waiting between them.
    double movingMs = 0;
    const Figures figures = measure(
        x, windows,
        [&](int k) {
            const double before = processCpuMs();
            for (size_t i = 0; i < windows.size(); ++i) {
                const Point place = videoAt(outerAt(k), static_cast<int>(i));
                const uint32_t values[] = {static_cast<uint32_t>(place.x), static_cast<uint32_t>(place.y),
                                           videoWidth, videoHeight};
                xcb_configure_window(x.get(), windows[i],
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                         XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
            }
            xcb_flush(x.get());
            movingMs += processCpuMs() - before;
        },
        [&] { return movingMs; });
    for (xcb_window_t window : windows) {
        xcb_destroy_window(x.get(), window);
    }
    xcb_flush(x.get());
    return figures;
}

bool agentFigures(Figures* figures)
{
    const char* const title = "KUV Drag Bench";
    // The controller's window, moved directly (no window manager in between) as a drag does.
    QWidget outer;
    outer.setWindowTitle(QString::fromLatin1(title));
    outer.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    outer.setGeometry(outerAt(0).x, outerAt(0).y, outerWidth, outerHeight);
    outer.show();
    if (!QTest::qWaitForWindowExposed(&outer)) {
        return false;
    }
    AgentRun run;
    if (!run.start() || !run.enterWithTwelveWindows(title)) {
        return false;
    }
    XConnection x;
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < 2 * rowLength; ++i) {
        const std::string name = (i < rowLength ? "" : "p") + std::to_string(i % rowLength);
        const xcb_window_t window = x.byTitle(name);
        if (!window) {
            std::fprintf(stderr, "drag_bench: no window %s\n", name.c_str());
            return false;
        }
        windows.push_back(window);
    }
    // Let the settle timers of the reports run out.
    QTest::qWait(2500);
    const xcb_window_t outerWindow = static_cast<xcb_window_t>(outer.winId());
    const QJsonObject moved{{QStringLiteral("type"), QStringLiteral("moveOrResizeWnd")}};
    *figures = measure(
        x, windows,
        [&](int k) {
            const Point place = outerAt(k);
            const uint32_t values[] = {static_cast<uint32_t>(place.x), static_cast<uint32_t>(place.y)};
            xcb_configure_window(x.get(), outerWindow, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
            // The move is done at the server before the agent hears of it.
            std::free(xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr));
            run.send(moved);
        },
        [&] { return otherProcessCpuMs(run.pid()); });

    // A controller that floods the agent with moves: the command after the burst is answered
    // about as soon as one sent alone.
    const QJsonObject probe = command("stopRecord", QJsonObject());
    const auto answerMs = [&](int moves) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < moves; ++i) {
            run.send(moved);
        }
        run.send(probe);
        run.waitFor("statusCb", "stopRecord");
        return clock.nsecsElapsed() / 1e6;
    };
    figures->idleAnswerMs = answerMs(0);
    figures->burstAnswerMs = answerMs(burstMoves);
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Figures medians(const std::vector<Figures>& all)
{
    const auto of = [&](double Figures::*field) {
        std::vector<double> values;
        for (const Figures& f : all) {
            values.push_back(f.*field);
        }
        return median(values);
    };
    Figures m;
    m.cpuPerRelayoutMs = of(&Figures::cpuPerRelayoutMs);
    m.medianPlaceMs = of(&Figures::medianPlaceMs);
    m.worstPlaceMs = of(&Figures::worstPlaceMs);
    m.afterDragMs = of(&Figures::afterDragMs);
    m.idleAnswerMs = of(&Figures::idleAnswerMs);
    m.burstAnswerMs = of(&Figures::burstAnswerMs);
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "drag_bench: needs an X display (run it under scripts/xsession.sh)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : defaultRounds;
    // Alternated rounds, so that a change in the machine's load touches both sides alike.
    std::vector<Figures> bareRounds, agentRounds;
    for (int round = 1; round <= rounds; ++round) {
        bareRounds.push_back(bareXcb());
        Figures agentRound;
        if (!agentFigures(&agentRound)) {
            std::fprintf(stderr, "drag_bench: the agent did not reach the meeting\n");
            return 1;
        }
        agentRounds.push_back(agentRound);
        const Figures& b = bareRounds.back();
        std::printf("round %d: CPU per relayout %.3f ms (bare %.3f), single move %.3f ms (bare %.3f), "
                    "answer after %d moves %.1f ms (alone %.1f)\n",
                    round, agentRound.cpuPerRelayoutMs, b.cpuPerRelayoutMs, agentRound.medianPlaceMs,
                    b.medianPlaceMs, burstMoves, agentRound.burstAnswerMs, agentRound.idleAnswerMs);
        std::fflush(stdout);
    }
    const Figures bare = medians(bareRounds);
    const Figures agent = medians(agentRounds);
    std::printf("drag of twelve windows, %d moves at %d/s, then %d single moves; medians of %d rounds\n",
                dragMoves, ratePerSecond, sampledMoves, rounds);
    std::printf("%-40s %12s %12s %8s\n", "", "agent", "bare xcb", "ratio");
    const auto row = [](const char* name, double a, double b) {
        std::printf("%-40s %12.3f %12.3f %8.1f\n", name, a, b, b > 0 ? a / b : 0.0);
    };
    row("CPU ms per relayout", agent.cpuPerRelayoutMs, bare.cpuPerRelayoutMs);
    row("single move, ms to last window (median)", agent.medianPlaceMs, bare.medianPlaceMs);
    row("single move, ms to last window (worst)", agent.worstPlaceMs, bare.worstPlaceMs);
    row("after the drag, ms to last window", agent.afterDragMs, bare.afterDragMs);
    std::printf("%-40s %12s %12s %8s\n", "", "burst", "alone", "ratio");
    row("ms to the answer of a command", agent.burstAnswerMs, agent.idleAnswerMs);
    return 0;
}
