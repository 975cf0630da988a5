// What the agent's link costs a controller, beside its floor measured in the same run: a bare Qt
// WebSocket client that reads each command as JSON and answers it with the same report the
// agent sends. This
// program plays the controller on the agent's fixed port (run it in a private network
// namespace when other programs may use that port), starts the real agent (logging its
// information lines, and once more its errors only) and the bare client (this program with --bare-client) in
// turns, sends them "stopRecord" commands, which the agent answers with a status report at once, and prints
// the medians of alternated rounds; last, how often each is scheduled while it is connected and
// left alone. `--agent PATH` measures another build of the agent.

#include "common/log.h"
#include "controllerAddress.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const int rounds = 9;
const int serialCommands = 3000;
const int pipelinedCommands = 6000;
const int warmUpCommands = 300;
const int waitMs = 60000;
const int idleMeasureMs = 3000;

double microsecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t index =
        static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

double median(std::vector<double> values)
{
    return percentile(std::move(values), 0.5);
}

// The report the agent sends for "stopRecord", built and written as the agent does.
QString stopRecordReport()
{
    QJsonObject report;
    report.insert(QStringLiteral("status"), QStringLiteral("stopRecord"));
    report.insert(QStringLiteral("code"), 0);
    report.insert(QStringLiteral("result"), 0);
    report.insert(QStringLiteral("type"), QStringLiteral("statusCb"));
    return QString::fromUtf8(QJsonDocument(report).toJson(QJsonDocument::Indented));
}

// A "stopRecord" of about the given size whose data is a roster of many small members, the
// hardest shape for anything that walks the message.
QString paddedCommand(int bytes)
{
    QString text = QStringLiteral(R"({"type": "stopRecord", "data": {"users": [)");
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        text += QStringLiteral(R"({"phone": "13800000000", "on": "1"},)");
    }
    text += QStringLiteral(R"({}]}})");
    return text;
}

// The least a client does to answer a command: read it as JSON, look at its type and send the
// report, with no log, no dispatch table and no application around it.
int runBareClient()
{
    QWebSocket socket;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, &socket, [&](const QString& text) {
        const QJsonObject command = QJsonDocument::fromJson(text.toUtf8()).object();
        if (command.value(QStringLiteral("type")) == QLatin1String("stopRecord")) {
            socket.sendTextMessage(stopRecordReport());
        }
    });
    QObject::connect(&socket, &QWebSocket::disconnected, qApp, &QCoreApplication::quit);
    socket.open(QUrl(QStringLiteral("ws://%1:%2")
                         .arg(QLatin1String(controllerAddress::host))
                         .arg(controllerAddress::port)));
    return QCoreApplication::exec();
}

// The controller's side of one client's turn: the figures of one round.
class Controller final
{
public:
    Controller() : server(QStringLiteral("link bench"), QWebSocketServer::NonSecureMode)
    {
        // Wakes the waits now and then, so that a missing answer ends in a timeout.
        wakeUp.start(100);
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            QWebSocket* socket = server.nextPendingConnection();
            socket->setParent(&server);
            peer = socket;
            QObject::connect(socket, &QWebSocket::textMessageReceived,
                             [this](const QString& text) { onText(text); });
        });
    }

    bool listen()
    {
        return server.listen(QHostAddress(QLatin1String(controllerAddress::host)), controllerAddress::port);
    }

    bool waitFor(const std::function<bool()>& done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > waitMs) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    bool waitConnected()
    {
        return waitFor([this] { return peer != nullptr; });
    }

    void dropPeer()
    {
        if (peer) {
            peer->disconnect();
            peer->abort();
            peer->deleteLater();
            peer = nullptr;
        }
        QCoreApplication::processEvents();
    }

    // Latencies of `count` commands with `window` of them outstanding at any time; the time the
    // whole run took in *elapsedUs.
    std::vector<double> run(const QString& command, int count, int window, double* elapsedUs = nullptr)
    {
        latencies.clear();
        latencies.reserve(static_cast<std::size_t>(count));
        toSend = count;
        nextCommand = command;
        const Clock::time_point start = Clock::now();
        while (toSend > 0 && static_cast<int>(sentAt.size()) < window) {
            sendOne();
        }
        if (!waitFor([&] { return static_cast<int>(latencies.size()) >= count; })) {
            std::fprintf(stderr, "link_bench: no answer within %d ms\n", waitMs);
            std::exit(1);
        }
        if (elapsedUs) {
            *elapsedUs = microsecondsSince(start);
        }
        return latencies;
    }

    // From sending a big command to the answer of the small one sent right behind it.
    double nextAnswerAfter(const QString& big, const QString& small)
    {
        latencies.clear();
        toSend = 0;
        const Clock::time_point start = Clock::now();
        sentAt.push_back(start);
        peer->sendTextMessage(big);
        sentAt.push_back(Clock::now());
        peer->sendTextMessage(small);
        peer->flush();
        if (!waitFor([&] { return latencies.size() >= 2; })) {
            std::fprintf(stderr, "link_bench: no answer within %d ms\n", waitMs);
            std::exit(1);
        }
        return microsecondsSince(start);
    }

private:
    void sendOne()
    {
        --toSend;
        sentAt.push_back(Clock::now());
        peer->sendTextMessage(nextCommand);
        peer->flush();
    }

    void onText(const QString& text)
    {
        // The agent's heartbeat is answered and takes no part in the figures.
        if (!text.contains(QLatin1String("statusCb"))) {
            if (text.contains(QLatin1String("hello"))) {
                peer->sendTextMessage(QStringLiteral(R"({"type": "hello"})"));
            }
            return;
        }
        if (sentAt.empty()) {
            return;
        }
        latencies.push_back(microsecondsSince(sentAt.front()));
        sentAt.pop_front();
        if (toSend > 0) {
            sendOne();
        }
    }

    QTimer wakeUp;
    QWebSocketServer server;
    QWebSocket* peer = nullptr;
    std::deque<Clock::time_point> sentAt;
    std::vector<double> latencies;
    int toSend = 0;
    QString nextCommand;
};

enum class Client
{
    agentLoggingInfo,
    agentLoggingErrors,
    bare,
};

const char* const figureNames[] = {
    "round trip p50 (us)",
    "round trip p99 (us)",
    "10 outstanding: p50 (us)",
    "10 outstanding: commands/s",
    "100 outstanding: p50 (us)",
    "100 outstanding: commands/s",
    "10 kB message round trip p50 (us)",
    "1 MB message round trip p50 (us)",
    "next command after 10 MB (ms)",
    "idle: context switches/s",
};
const int figureCount = sizeof figureNames / sizeof figureNames[0];

using Figures = std::vector<double>;

// Context switches of all the process's threads so far, as the kernel counts them.
double contextSwitches(qint64 pid)
{
    double count = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") ||
                line.startsWith("nonvoluntary_ctxt_switches:")) {
                count += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
    }
    return count;
}

// The client connected and left alone, the controller answering its heartbeat meanwhile.
double idleContextSwitchesPerSecond(qint64 pid)
{
    const auto idleFor = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    idleFor(500);
    const double before = contextSwitches(pid);
    QElapsedTimer timer;
    timer.start();
    idleFor(idleMeasureMs);
    return (contextSwitches(pid) - before) / (timer.nsecsElapsed() / 1e9);
}

Figures measure(Controller& controller, Client client, const QString& agentPath, const QString& home)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (client == Client::bare) {
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-client")});
    } else {
        QFile ini(home + QStringLiteral("/Documents/KUVLog/kuv.ini"));
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const unsigned level = client == Client::agentLoggingInfo ? logInfo : logError;
        ini.write(QByteArray("[Log]\nLevel=") + QByteArray::number(level) + "\n");
        // Written long ago, as it is while the agent runs: the log trusts what it read of a
        // file only once the file has not changed for a while.
        ini.flush();
        ini.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
        ini.close();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        process.setProcessEnvironment(env);
        process.start(agentPath, QStringList());
    }
    if (!process.waitForStarted(waitMs) || !controller.waitConnected()) {
        std::fprintf(stderr, "link_bench: the client did not connect\n");
        std::exit(1);
    }
    const QString command = QStringLiteral(R"({"type": "stopRecord", "data": {}})");
    controller.run(command, warmUpCommands, 1);

    Figures figures;
    const std::vector<double> serial = controller.run(command, serialCommands, 1);
    figures.push_back(percentile(serial, 0.5));
    figures.push_back(percentile(serial, 0.99));
    for (const int window : {10, 100}) {
        double elapsedUs = 0;
        const std::vector<double> pipelined = controller.run(command, pipelinedCommands, window, &elapsedUs);
        figures.push_back(percentile(pipelined, 0.5));
        figures.push_back(pipelinedCommands / (elapsedUs / 1e6));
    }
    figures.push_back(percentile(controller.run(paddedCommand(10 * 1024), 300, 1), 0.5));
    figures.push_back(percentile(controller.run(paddedCommand(1024 * 1024), 20, 1), 0.5));
    const QString huge = paddedCommand(10 * 1024 * 1024);
    std::vector<double> afterHuge;
    for (int i = 0; i < 3; ++i) {
        afterHuge.push_back(controller.nextAnswerAfter(huge, command) / 1000);
    }
    figures.push_back(median(afterHuge));
    figures.push_back(idleContextSwitchesPerSecond(process.processId()));

    controller.dropPeer();
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(waitMs);
    }
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--bare-client") {
        return runBareClient();
    }
    QTemporaryDir home;
    QDir(home.path()).mkpath(QStringLiteral("Documents/KUVLog"));
    Controller controller;
    if (!controller.listen()) {
        std::fprintf(stderr, "link_bench: cannot listen on %s:%d; run it in a private network namespace\n",
                     controllerAddress::host, controllerAddress::port);
        return 1;
    }
    // Another build of the agent may be named to compare it on the same figures.
    const QString agentPath = argc > 2 && QByteArray(argv[1]) == "--agent" ? QString::fromLocal8Bit(argv[2])
                                                                           : QStringLiteral(KUV_AGENT_BIN);
    const Client order[] = {Client::agentLoggingInfo, Client::bare, Client::agentLoggingErrors};
    std::map<Client, std::vector<Figures>> results;
    // Each round's own ratios as it ends, so that a long run shows its progress and its spread.
    const int throughput = 5; // "100 outstanding: commands/s"
    for (int round = 0; round < rounds; ++round) {
        // Alternate the order so that neither side always runs on a warmer machine.
        for (int i = 0; i < 3; ++i) {
            const Client client = order[round % 2 == 0 ? i : 2 - i];
            results[client].push_back(measure(controller, client, agentPath, home.path()));
        }
        const double agent = results[Client::agentLoggingInfo].back()[throughput];
        const double bare = results[Client::bare].back()[throughput];
        const double errorsOnly = results[Client::agentLoggingErrors].back()[throughput];
        std::printf("round %d of %d, 100 outstanding, commands/s: agent logging info %.0f, bare client %.0f, "
                    "ratio %.2f; "
                    "agent logging errors only %.0f, ratio %.2f\n",
                    round + 1, rounds, agent, bare, agent / bare, errorsOnly, errorsOnly / bare);
        std::fflush(stdout);
    }
    std::printf("\n");
    auto medianFigure = [&](Client client, int figure) {
        std::vector<double> values;
        for (const Figures& figures : results[client]) {
            values.push_back(figures[static_cast<std::size_t>(figure)]);
        }
        return median(values);
    };
    std::printf("Link: the agent against a bare Qt WebSocket client answering the same report;\n"
                "medians of %d alternated rounds (%d serial commands, %d pipelined per window)\n",
                rounds, serialCommands, pipelinedCommands);
    std::printf("%-36s %12s %12s %12s %16s\n", "figure", "agent info", "bare client", "ratio",
                "agent errors");
    for (int figure = 0; figure < figureCount; ++figure) {
        const double agent = medianFigure(Client::agentLoggingInfo, figure);
        const double bare = medianFigure(Client::bare, figure);
        // A floor of nothing has no ratio.
        const std::string ratio = bare > 0 ? QByteArray::number(agent / bare, 'f', 2).toStdString() : "-";
        std::printf("%-36s %12.1f %12.1f %12s %16.1f\n", figureNames[figure], agent, bare, ratio.c_str(),
                    medianFigure(Client::agentLoggingErrors, figure));
    }
    return 0;
}
