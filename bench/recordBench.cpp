// What a recording costs: the real agent records the whole X screen at 30 frames a second
// through the stand-in recorder, and this program, playing its controller, measures in the same
// run the round trip of a command while the agent is idle and while it records, and the
// recorder's CPU time per frame (the agent process's CPU beyond its idle rate, and the
// recording thread's own share). The command is a "startRecord" whose path does not fit, which
// the agent refuses without calling the recorder, so both phases do the same work.
// Run it inside an X session: scripts/xsession.sh build/bench/record_bench

#include "controllerAddress.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

const int roundTrips = 200;
const int recordSeconds = 10;

// Keeps the event loop turning until the condition holds or the limit passes.
bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return condition();
}

// User and system CPU time of a process, in seconds.
double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold blanks.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) {
        return 0;
    }
    return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

struct Figures
{
    double median = 0;
    double p95 = 0;
    double max = 0;
};

Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Figures figures;
    if (!values.empty()) {
        figures.median = values[values.size() / 2];
        figures.p95 = values[values.size() * 95 / 100];
        figures.max = values.back();
    }
    return figures;
}

class Controller
{
public:
    Controller() : server(QStringLiteral("record bench"), QWebSocketServer::NonSecureMode)
    {
        server.listen(QHostAddress(QLatin1String(controllerAddress::host)), controllerAddress::port);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            agent = server.nextPendingConnection();
            QObject::connect(agent, &QWebSocket::textMessageReceived, [this](const QString& text) {
                const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString type = message.value(QStringLiteral("type")).toString();
                if (type == QLatin1String("hello")) {
                    agent->sendTextMessage(QStringLiteral("{\"type\":\"hello\"}"));
                } else if (type == QLatin1String("startRecordIsSuc")) {
                    answers.append(message.value(QStringLiteral("isSuc")).toBool());
                } else if (type == QLatin1String("statusCb")) {
                    ++reports;
                }
            });
        });
    }

    bool listening() const { return server.isListening(); }
    bool connected() const { return agent != nullptr; }
    void send(const QJsonObject& command)
    {
        agent->sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    }

    // Milliseconds from sending a command to its answer; negative when none came.
    double roundTrip(const QJsonObject& command)
    {
        const int before = answers.size();
        QElapsedTimer timer;
        timer.start();
        send(command);
        if (!waitFor([&] { return answers.size() > before; }, 5000)) {
            return -1;
        }
        return timer.nsecsElapsed() / 1e6;
    }

    QWebSocketServer server;
    QWebSocket* agent = nullptr;
    QList<bool> answers;
    int reports = 0;
};

QJsonObject startRecord(const QString& path)
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("startRecord")},
                       {QStringLiteral("data"), QJsonObject{{QStringLiteral("path"), path}}}};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr,
                     "record_bench: needs an X display (scripts/xsession.sh build/bench/record_bench)\n");
        return 2;
    }
    QTemporaryDir home;
    Controller controller;
    if (!controller.listening()) {
        std::fprintf(stderr, "record_bench: port %d is taken\n", controllerAddress::port);
        return 2;
    }
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("KUVREC_TRACE"), home.path() + QStringLiteral("/recorder.jsonl"));
    env.remove(QStringLiteral("KUVREC_SCENARIO"));
    agent.setProcessEnvironment(env);
    agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent.start(QStringLiteral(KUV_AGENT_BIN), QStringList());
    if (!waitFor([&] { return controller.connected(); }, 15000)) {
        std::fprintf(stderr, "record_bench: the agent did not connect\n");
        return 1;
    }
    const qint64 pid = agent.processId();
    const QJsonObject probe = startRecord(QStringLiteral("/tmp/") + QString(800, QLatin1Char('x')));

    // Idle: round trips, then the agent's CPU rate over the time a recording will take.
    std::vector<double> idle;
    for (int i = 0; i < roundTrips; ++i) {
        idle.push_back(controller.roundTrip(probe));
        waitFor([] { return false; }, 20);
    }
    QElapsedTimer idleTimer;
    idleTimer.start();
    const double idleCpuStart = processCpuSeconds(pid);
    waitFor([] { return false; }, 3000);
    const double idleCpuRate = (processCpuSeconds(pid) - idleCpuStart) / (idleTimer.nsecsElapsed() / 1e9);

    // Recording: the same round trips spread over the recording.
    const QString file = home.path() + QStringLiteral("/bench.mkv");
    const double recordCpuStart = processCpuSeconds(pid);
    QElapsedTimer recordTimer;
    recordTimer.start();
    if (controller.roundTrip(startRecord(file)) < 0 || !controller.answers.last()) {
        std::fprintf(stderr, "record_bench: the recording did not start\n");
        return 1;
    }
    std::vector<double> recording;
    const int spacingMs = recordSeconds * 1000 / roundTrips;
    for (int i = 0; i < roundTrips; ++i) {
        recording.push_back(controller.roundTrip(probe));
        waitFor([] { return false; }, spacingMs);
    }
    const int reportsBefore = controller.reports;
    QElapsedTimer stopTimer;
    stopTimer.start();
    controller.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopRecord")}});
    waitFor([&] { return controller.reports > reportsBefore; }, 30000);
    const double stopMs = stopTimer.nsecsElapsed() / 1e6;
    const double recordedSeconds = recordTimer.nsecsElapsed() / 1e9;
    const double recordCpu = processCpuSeconds(pid) - recordCpuStart;
    controller.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("quitKuv")}});
    waitFor([&] { return agent.state() == QProcess::NotRunning; }, 10000);

    QJsonObject stopFigures;
    QFile trace(home.path() + QStringLiteral("/recorder.jsonl"));
    if (trace.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : trace.readAll().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value(QStringLiteral("op")) == QLatin1String("recorder_stop")) {
                stopFigures = object.value(QStringLiteral("figures")).toObject();
            }
        }
    }
    const double frames = stopFigures.value(QStringLiteral("frames")).toDouble();
    if (frames <= 0) {
        std::fprintf(stderr, "record_bench: no frames were recorded\n");
        return 1;
    }
    const double recorderCpu = recordCpu - idleCpuRate * recordedSeconds;
    const double captureCpu = stopFigures.value(QStringLiteral("captureCpuNs")).toDouble() / 1e9;
    const Figures idleTrips = figuresOf(idle);
    const Figures busyTrips = figuresOf(recording);

    std::printf("screen %dx%d at 30 frames a second, %.1f s recorded\n",
                stopFigures.value(QStringLiteral("width")).toInt(),
                stopFigures.value(QStringLiteral("height")).toInt(), recordedSeconds);
    std::printf("frames written %.0f, dropped %.0f (expected about %.0f)\n", frames,
                stopFigures.value(QStringLiteral("dropped")).toDouble(),
                stopFigures.value(QStringLiteral("durationMs")).toDouble() * 30 / 1000);
    std::printf("recorder CPU per frame: %.2f ms in the agent process (beyond its idle %.3f CPU s/s), "
                "%.2f ms of it on the recording thread\n",
                recorderCpu / frames * 1000, idleCpuRate, captureCpu / frames * 1000);
    std::printf("command round trip, ms     median    p95    max\n");
    std::printf("  idle                   %8.3f %6.3f %6.3f\n", idleTrips.median, idleTrips.p95,
                idleTrips.max);
    std::printf("  recording              %8.3f %6.3f %6.3f\n", busyTrips.median, busyTrips.p95,
                busyTrips.max);
    std::printf("  ratio recording / idle %8.2f %6.2f\n", busyTrips.median / idleTrips.median,
                busyTrips.p95 / idleTrips.p95);
    std::printf(
        "\"stopRecord\" while recording, until its report: %.1f ms (the file is completed meanwhile)\n",
        stopMs);
    return 0;
}
