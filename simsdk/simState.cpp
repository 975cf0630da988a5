/*
 * Holds the simulator's process-wide state: the scenario, call counts, watches, queued events and
 * adopted objects. countCall counts an operation and runs the actions waiting for it; schedule
 * sends an event through the Qt event loop, where its effect is applied, the trace written and the
 * listener called. A generation number ties each queued event to the state it was made in, so
 * reset can invalidate events without having to find them.
 */
#include "simState.h"

#include "simAuthService.h"
#include "simMeetingService.h"
#include "simNetworkHelper.h"
#include "simObject.h"
#include "simSettingService.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <iterator>

SimState& SimState::instance()
{
    // Never destroyed: callers' own statics may still call the SDK while the process exits.
    static SimState* const state = new SimState();
    return *state;
}

SimState::SimState()
{
    const QString trace = qEnvironmentVariable("KUVSIM_TRACE");
    if (!trace.isEmpty()) {
        traceFile.setFile(trace);
    }
    const QString path = qEnvironmentVariable("KUVSIM_SCENARIO");
    if (path.isEmpty()) {
        current = SimScenario::builtIn();
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        current.valid = false;
        current.error = QStringLiteral("cannot read %1").arg(path);
    } else {
        current = SimScenario::fromJson(file.readAll());
    }
    // A scenario that cannot be read or parsed does not stop the process: it is reported here, and
    // current keeps its valid flag false for others to check.
    if (!current.valid) {
        std::fprintf(stderr, "kuvsim: bad scenario %s: %s\n", qPrintable(path), qPrintable(current.error));
    }
}

void SimState::reset(const char* scenarioJson)
{
    // Events still queued carry the old number and return before they touch pending, which is why
    // pending can simply be set to 0 here.
    ++generation;
    pending = 0;
    {
        std::lock_guard<std::mutex> lock(countsMutex);
        counts.clear();
        watches.clear();
    }
    initialised = false;
    customizedUI = false;
    initLanguage = 0;
    authResult = -1;
    loginStatus = KUVSDK::LoginIdle;
    authService = nullptr;
    meetingService = nullptr;
    settingService = nullptr;
    networkHelper = nullptr;
    // Destroys every adopted object, so pointers callers still hold to them become invalid. The
    // service pointers are cleared first and do not dangle.
    objects.clear();
    current = SimScenario::fromJson(scenarioJson ? QByteArray(scenarioJson) : QByteArray());
    if (!current.valid) {
        std::fprintf(stderr, "kuvsim: bad scenario: %s\n", qPrintable(current.error));
    }
}

void SimState::countCall(const QString& name)
{
    std::vector<CallWatch> due;
    {
        std::lock_guard<std::mutex> lock(countsMutex);
        ++counts[name];
        // Matching watches move to the back, and both groups keep the order in which they were
        // added. They are taken out before they run, so each fires once and a watch added by an
        // action waits for the next call.
        const auto firstDue = std::stable_partition(watches.begin(), watches.end(),
                                                    [&name](const CallWatch& w) { return w.name != name; });
        std::move(firstDue, watches.end(), std::back_inserter(due));
        watches.erase(firstDue, watches.end());
    }
    // Outside the lock: an action may call the SDK again.
    for (const CallWatch& watch : due) {
        watch.action();
    }
}

void SimState::watchCall(const QString& name, const void* owner, std::function<void()> action)
{
    std::lock_guard<std::mutex> lock(countsMutex);
    watches.push_back({name, owner, std::move(action)});
}

void SimState::dropCallWatches(const void* owner)
{
    std::lock_guard<std::mutex> lock(countsMutex);
    watches.erase(std::remove_if(watches.begin(), watches.end(),
                                 [owner](const CallWatch& w) { return w.owner == owner; }),
                  watches.end());
}

int SimState::callCount(const QString& name)
{
    std::lock_guard<std::mutex> lock(countsMutex);
    // Gives 0 for a name that was never counted, without adding an entry for it.
    return counts.value(name);
}

bool SimState::injection(const QString& name, SimInjection* found) const
{
    const auto it = current.failures.constFind(name);
    // On a miss the caller's object is left as it was.
    if (it == current.failures.constEnd()) {
        return false;
    }
    *found = it.value();
    return true;
}

void SimState::schedule(int delayMs, const char* interfaceName, int position, const char* op,
                        const QJsonObject& args, std::function<SimDelivery()> prepare)
{
    QCoreApplication* app = QCoreApplication::instance();
    const QString iface = QLatin1String(interfaceName);
    const QString name = QLatin1String(op);
    if (!app) {
        // Without an event loop nothing could ever be delivered.
        traceFile.event(iface, position, name, args, false);
        return;
    }
    ++pending;
    const unsigned long long scheduledIn = generation.load();
    auto fire = [this, scheduledIn, iface, position, name, args, prepare]() {
        if (scheduledIn != generation.load()) {
            return;
        }
        // Lowered before the effect and the listener run, so neither of them counts the current
        // event as pending.
        --pending;
        // The effect comes first, so a listener that asks the SDK sees the new state. The trace
        // line is written before the listener runs and so precedes whatever the listener causes.
        const SimDelivery deliver = prepare();
        traceFile.event(iface, position, name, args, static_cast<bool>(deliver));
        if (deliver) {
            deliver();
        }
    };
    const int delay = std::max(0, delayMs);
    // Queued even for no delay, and the timer is made on the event-loop thread whatever
    // thread the call came from.
    QMetaObject::invokeMethod(
        app, [app, delay, fire]() { QTimer::singleShot(delay, Qt::PreciseTimer, app, fire); },
        Qt::QueuedConnection);
}

void SimState::releaseServices()
{
    // Nothing is deleted here: the services are only marked, and adopted objects live on until
    // reset.
    SimObject* services[] = {authService, meetingService, settingService, networkHelper};
    for (SimObject* service : services) {
        if (service) {
            service->markReleased();
        }
    }
    authService = nullptr;
    meetingService = nullptr;
    settingService = nullptr;
    networkHelper = nullptr;
}

SimObject* SimState::keep(SimObject* object)
{
    // The unique_ptr takes ownership, so an object must not be adopted twice or deleted elsewhere.
    objects.emplace_back(object);
    return object;
}
