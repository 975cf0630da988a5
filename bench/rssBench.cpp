// The agent's memory in a meeting with all twelve video windows shown, beside a bare Qt program
// that shows twelve windows of the same kind, measured the same way in the same run: the
// resident set (VmRSS) a while after the windows are up, in alternated rounds, medians printed
// with their ratio. The bare program is measured with Qt's X11 GL integration left out, as the
// agent runs, and as Qt loads it by default; the agent also with the integration forced back
// in, which shows what leaving it out saves. Last, where the agent's memory beyond the floor
// lies: the resident kilobytes of each mapped file (and of the heap, the stacks and the
// anonymous memory) that differ most between the two, from /proc/<pid>/smaps of the last round.
// Needs an X display with a window manager (run it under scripts/xsession.sh) and the controller's port.

#include "benchMeeting.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const int rounds = 3;
const int rowLength = 6;
const int outerWidth = 1200;
const int outerHeight = 700;
// How long after the windows are up the memory is read, for the agent and the floor alike.
const int settleMs = 2500;
const char* const floorArgument = "--twelve-windows";
const char* const glVariable = "QT_XCB_GL_INTEGRATION";

// Resident set of a process in MB; 0 when it cannot be read.
double residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
        }
    }
    return 0;
}

// Resident kilobytes of a process by what is mapped: a file by its name, or "[heap]",
// "[stack]", "[anonymous]" and the like.
using Mappings = std::map<std::string, long>;

Mappings residentByMapping(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    Mappings resident;
    if (!smaps.open(QIODevice::ReadOnly)) {
        return resident;
    }
    std::string current;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A mapping's own line begins with its address range; its size lines follow.
        if (fields.size() >= 5 && fields.front().contains('-')) {
            const QByteArray path = fields.size() >= 6 ? fields.at(5) : QByteArray("[anonymous]");
            current = path.mid(path.lastIndexOf('/') + 1).toStdString();
        } else if (fields.size() >= 2 && fields.front() == "Rss:") {
            resident[current] += fields.at(1).toLong();
        }
    }
    return resident;
}

// The floor: twelve borderless tool windows in two rows, as the agent's video windows are.
int showTwelveWindows(QApplication& app)
{
    std::vector<std::unique_ptr<QDialog>> windows;
    const int width = outerWidth / rowLength;
    const int height = width * 9 / 16;
    for (int i = 0; i < 2 * rowLength; ++i) {
        auto window = std::make_unique<QDialog>(nullptr, Qt::WindowFlags());
        window->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowShadeButtonHint | Qt::Popup | Qt::Tool);
        window->setWindowTitle(QStringLiteral("floor %1").arg(i));
        window->setGeometry(40 + (i % rowLength) * width, 40 + (i / rowLength) * height, width, height);
        window->show();
        windows.push_back(std::move(window));
    }
    for (const auto& window : windows) {
        if (!QTest::qWaitForWindowExposed(window.get())) {
            return 1;
        }
    }
    std::printf("up\n");
    std::fflush(stdout);
    return app.exec();
}

// The bare program's memory with the GL integration variable as given (null: unset), and
// what it maps.
double floorMb(const QString& gl, Mappings* mappings = nullptr)
{
    QProcess floor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (gl.isNull()) {
        env.remove(QLatin1String(glVariable));
    } else {
        env.insert(QLatin1String(glVariable), gl);
    }
    floor.setProcessEnvironment(env);
    floor.start(QCoreApplication::applicationFilePath(), {QLatin1String(floorArgument)});
    if (!floor.waitForStarted(10000) ||
        !waitUntil([&] { return floor.canReadLine() || floor.state() == QProcess::NotRunning; }, 20000) ||
        !floor.readLine().startsWith("up")) {
        return 0;
    }
    QTest::qWait(settleMs);
    const double mb = residentMb(floor.processId());
    if (mappings) {
        *mappings = residentByMapping(floor.processId());
    }
    floor.kill();
    floor.waitForFinished(5000);
    return mb;
}

// The agent's memory in the meeting, with the GL integration variable as given (null: unset,
// so the agent decides), and what it maps.
double agentMb(const QString& gl, Mappings* mappings = nullptr)
{
    const char* const title = "KUV RSS Bench";
    QWidget outer;
    outer.setWindowTitle(QString::fromLatin1(title));
    outer.setWindowFlags(Qt::FramelessWindowHint);
    outer.setGeometry(40, 40, outerWidth, outerHeight);
    outer.show();
    if (!QTest::qWaitForWindowExposed(&outer)) {
        return 0;
    }
    AgentRun run;
    if (!run.start({{QLatin1String(glVariable), gl}}) || !run.enterWithTwelveWindows(title)) {
        return 0;
    }
    QTest::qWait(settleMs);
    const double mb = residentMb(run.pid());
    if (mappings) {
        *mappings = residentByMapping(run.pid());
    }
    return mb;
}

// The mappings whose resident memory differs most between the agent and the floor.
void printDifferences(const Mappings& agent, const Mappings& floor)
{
    std::vector<std::pair<long, std::string>> differences;
    Mappings all = agent;
    all.insert(floor.begin(), floor.end());
    for (const auto& entry : all) {
        const auto inAgent = agent.find(entry.first);
        const auto inFloor = floor.find(entry.first);
        const long a = inAgent == agent.end() ? 0 : inAgent->second;
        const long f = inFloor == floor.end() ? 0 : inFloor->second;
        differences.emplace_back(a - f, entry.first);
    }
    std::sort(differences.begin(), differences.end(),
              [](const auto& x, const auto& y) { return std::labs(x.first) > std::labs(y.first); });
    std::printf("where the agent's memory beyond the floor lies (last round, without the GL integration), "
                "KB:\n");
    const std::size_t shown = std::min<std::size_t>(differences.size(), 16);
    for (std::size_t i = 0; i < shown; ++i) {
        const auto inAgent = agent.find(differences[i].second);
        const auto inFloor = floor.find(differences[i].second);
        std::printf("  %+7ld  %-44s agent %6ld  bare Qt %6ld\n", differences[i].first,
                    differences[i].second.c_str(), inAgent == agent.end() ? 0 : inAgent->second,
                    inFloor == floor.end() ? 0 : inFloor->second);
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc > 1 && std::string(argv[1]) == floorArgument) {
        return showTwelveWindows(app);
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "rss_bench: needs an X display (run it under scripts/xsession.sh)\n");
        return 2;
    }
    std::vector<double> agent, agentWithGl, bare, bareWithGl;
    Mappings agentMappings, bareMappings;
    for (int round = 1; round <= rounds; ++round) {
        bare.push_back(floorMb(QStringLiteral("none"), &bareMappings));
        agent.push_back(agentMb(QString(), &agentMappings));
        bareWithGl.push_back(floorMb(QString()));
        agentWithGl.push_back(agentMb(QStringLiteral("xcb_glx")));
        if (agent.back() == 0 || bare.back() == 0 || agentWithGl.back() == 0 || bareWithGl.back() == 0) {
            std::fprintf(stderr, "rss_bench: round %d could not be measured\n", round);
            return 1;
        }
        std::printf("round %d: agent %.1f MB, bare Qt %.1f MB; with the GL integration: agent %.1f MB, "
                    "bare Qt %.1f MB\n",
                    round, agent.back(), bare.back(), agentWithGl.back(), bareWithGl.back());
        std::fflush(stdout);
    }
    std::printf("resident memory with twelve video windows shown, median of %d rounds\n", rounds);
    std::printf("%-44s %10s %10s %8s\n", "", "agent", "bare Qt", "ratio");
    const auto row = [](const char* name, double a, double b) {
        std::printf("%-44s %10.1f %10.1f %8.2f\n", name, a, b, b > 0 ? a / b : 0.0);
    };
    row("MB, without the GL integration", median(agent), median(bare));
    row("MB, agent as it runs against Qt's default", median(agent), median(bareWithGl));
    row("MB, both with the GL integration", median(agentWithGl), median(bareWithGl));
    printDifferences(agentMappings, bareMappings);
    return 0;
}
