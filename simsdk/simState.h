#pragma once

// The simulated SDK's process-wide state: the scenario, call counters, the trace, the event
// queue and every object handed out. The SDK's operations are meant to be called on the thread
// that runs the Qt event loop, as the agent does; counters, the trace and the queue may be read
// from any thread.

#include "simScenario.h"
#include "simTrace.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kuvsdk/kuvsdk.h"

class SimObject;
class SimAuthService;
class SimMeetingService;
class SimSettingService;
class SimNetworkHelper;

// The listener call of one event, or empty when nobody listens any more.
using SimDelivery = std::function<void()>;

class SimState final
{
public:
    static SimState& instance();

    // Forgets everything and loads the scenario text (null or empty: the built-in default).
    void reset(const char* scenarioJson);

    const SimScenario& scenario() const { return current; }
    SimTrace& trace() { return traceFile; }

    // Counts a call and runs, before the call does its work, the actions watching for it.
    void countCall(const QString& name);
    int callCount(const QString& name);
    // Runs `action` once, at the next call of the operation `name` (named as for the failure
    // injection), on the caller's thread. A reset drops every watch, dropCallWatches those of
    // one owner.
    void watchCall(const QString& name, const void* owner, std::function<void()> action);
    void dropCallWatches(const void* owner);
    bool injection(const QString& name, SimInjection* found) const;

    // Delivers an event on the event-loop thread `delayMs` after now, never inside the current
    // call. `prepare` runs at delivery: it applies the event's effect and returns the listener
    // call, or an empty one when there is no listener. Events scheduled before a reset are
    // dropped.
    void schedule(int delayMs, const char* interfaceName, int position, const char* op,
                  const QJsonObject& args, std::function<SimDelivery()> prepare);
    int pendingEvents() const { return pending.load(); }

    // Keeps the object until the next reset and returns it.
    template <class T> T* adopt(T* object) { return static_cast<T*>(keep(object)); }

    // The SDK's own state.
    bool initialised = false;
    bool customizedUI = false;
    unsigned int initLanguage = 0;
    int authResult = -1;
    int loginStatus = KUVSDK::LoginIdle;
    SimAuthService* authService = nullptr;
    SimMeetingService* meetingService = nullptr;
    SimSettingService* settingService = nullptr;
    SimNetworkHelper* networkHelper = nullptr;

    // Marks every service released and forgets them (at clean-up).
    void releaseServices();

private:
    SimState();
    SimObject* keep(SimObject* object);

    SimScenario current;
    SimTrace traceFile;
    struct CallWatch
    {
        QString name;
        const void* owner;
        std::function<void()> action;
    };

    std::mutex countsMutex;
    QHash<QString, int> counts;
    std::vector<CallWatch> watches;
    std::atomic<int> pending{0};
    std::atomic<unsigned long long> generation{0};
    std::vector<std::unique_ptr<SimObject>> objects;

    Q_DISABLE_COPY(SimState)
};
