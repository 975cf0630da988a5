// How often the agent wakes while it is idle, logged in and in no meeting, beside the floor of
// the timers it must run then: the 1.5 s watch of the controller's window and the 10 s
// heartbeat, 1/1.5 + 1/10 = 0.77 wake-ups per second. This program plays the controller on
// the controller's fixed port (run it in a private network namespace) with its window shown (needs an
// X display: scripts/xsession.sh build/bench/idle_bench), starts the real agent against the
// simulated SDK, logs it in and then leaves it alone. The context switches of each of the
// agent's threads (/proc/<pid>/task/*/status) are sampled every 2 ms; a wake-up is a sample
// with switches after one without (each round trip to the X server within one tick of the
// watch is a context switch of its own, but not another wake-up). A line per round, then the
// median, and each thread's share of the last round.

#include "controllerAddress.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

constexpr int rounds = 3;
constexpr int roundMs = 20000;
// How often the agent's threads are looked at.
constexpr unsigned long sampleUs = 2000;
constexpr double floorPerSecond = 1.0 / 1.5 + 1.0 / 10.0;
const char* const title = "KUV Idle Bench";

bool waitUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Context switches so far of each of the process's threads, by thread id, with its name.
std::map<QString, std::pair<QString, double>> switchesByThread(qint64 pid)
{
    std::map<QString, std::pair<QString, double>> result;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly)) {
            continue;
        }
        QString name;
        double count = 0;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Name:")) {
                name = QString::fromUtf8(line.mid(5).trimmed());
            } else if (line.startsWith("voluntary_ctxt_switches:") ||
                       line.startsWith("nonvoluntary_ctxt_switches:")) {
                count += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            }
        }
        result[task] = {name, count};
    }
    return result;
}

double total(const std::map<QString, std::pair<QString, double>>& byThread)
{
    double sum = 0;
    for (const auto& entry : byThread) {
        sum += entry.second.second;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget outer;
    outer.setWindowTitle(QString::fromLatin1(title));
    outer.setGeometry(0, 0, 800, 600);
    outer.show();

    QTemporaryDir home;
    QWebSocketServer server(QStringLiteral("idle_bench"), QWebSocketServer::NonSecureMode);
    if (!server.listen(QHostAddress(QLatin1String(controllerAddress::host)), controllerAddress::port)) {
        std::fprintf(stderr, "idle_bench: port %d is taken\n", controllerAddress::port);
        return 1;
    }
    QWebSocket* link = nullptr;
    bool loggedIn = false;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
        link = server.nextPendingConnection();
        QObject::connect(link, &QWebSocket::textMessageReceived, [&](const QString& text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.value(QStringLiteral("type")) == QLatin1String("hello")) {
                link->sendTextMessage(QStringLiteral(R"({"type": "hello"})"));
            }
            loggedIn = loggedIn || message.value(QStringLiteral("status")) == QLatin1String("loginResult");
        });
    });
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    scenario.open(QIODevice::WriteOnly);
    scenario.write(R"({"login": {"statuses": [{"delay": 20, "status": 2}]}})");
    scenario.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("KUVSIM_SCENARIO"), scenario.fileName());
    env.insert(QStringLiteral("KUV_APP_KEY"), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789"));
    env.insert(QStringLiteral("KUV_APP_SECRET"), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ9876543210"));
    QProcess agent;
    agent.setProcessChannelMode(QProcess::ForwardedChannels);
    agent.setProcessEnvironment(env);
    agent.start(QStringLiteral(KUV_AGENT_BIN), QStringList());
    if (!agent.waitForStarted(10000) || !waitUntil([&] { return link != nullptr; }, 20000)) {
        std::fprintf(stderr, "idle_bench: the agent did not connect\n");
        return 1;
    }
    const QJsonObject login{
        {QStringLiteral("type"), QStringLiteral("initAndLogin")},
        {QStringLiteral("data"), QJsonObject{{QStringLiteral("token"), QStringLiteral("t")},
                                             {QStringLiteral("isCustom"), true},
                                             {QStringLiteral("wndName"), QLatin1String(title)}}}};
    link->sendTextMessage(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)));
    if (!waitUntil([&] { return loggedIn; }, 20000)) {
        std::fprintf(stderr, "idle_bench: no login\n");
        return 1;
    }
    // What follows the login settles first.
    waitUntil([] { return false; }, 3000);

    std::vector<double> perSecond;
    std::map<QString, std::pair<QString, double>> before, after;
    std::map<QString, double> wakeUps;
    for (int round = 0; round < rounds; ++round) {
        before = switchesByThread(agent.processId());
        wakeUps.clear();
        // A wake-up is a burst of context switches after at least one quiet sample: the round
        // trips to the X server within one tick of the watch count once.
        std::map<QString, std::pair<QString, double>> last = before;
        std::map<QString, bool> busy;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < roundMs) {
            QThread::usleep(sampleUs);
            const std::map<QString, std::pair<QString, double>> now = switchesByThread(agent.processId());
            for (const auto& entry : now) {
                const auto earlier = last.find(entry.first);
                const bool switched = earlier == last.end() || entry.second.second > earlier->second.second;
                if (switched && !busy[entry.first]) {
                    wakeUps[entry.first] += 1;
                }
                busy[entry.first] = switched;
            }
            last = now;
            // The controller answers the heartbeat meanwhile.
            QCoreApplication::processEvents();
        }
        after = last;
        const double seconds = timer.nsecsElapsed() / 1e9;
        double count = 0;
        for (const auto& entry : wakeUps) {
            count += entry.second;
        }
        perSecond.push_back(count / seconds);
        std::printf("round %d: %.2f wake-ups/s (%.1f context switches/s), floor %.2f, ratio %.2f\n",
                    round + 1, perSecond.back(), (total(after) - total(before)) / seconds, floorPerSecond,
                    perSecond.back() / floorPerSecond);
        std::fflush(stdout);
    }
    std::sort(perSecond.begin(), perSecond.end());
    const double median = perSecond[perSecond.size() / 2];
    std::printf("idle, logged in, no meeting: %.2f wake-ups/s (median of %d rounds of %d s);"
                " floor of the 1.5 s watch and the 10 s heartbeat %.2f; ratio %.2f\n",
                median, rounds, roundMs / 1000, floorPerSecond, median / floorPerSecond);
    std::printf("last round by thread:\n");
    for (const auto& entry : after) {
        const auto earlier = before.find(entry.first);
        const double count = entry.second.second - (earlier == before.end() ? 0 : earlier->second.second);
        std::printf("  %-8s %-16s %6.2f wake-ups/s %7.2f context switches/s\n", qPrintable(entry.first),
                    qPrintable(entry.second.first), wakeUps[entry.first] / (roundMs / 1000.0),
                    count / (roundMs / 1000.0));
    }
    agent.kill();
    agent.waitForFinished(5000);
    return 0;
}
