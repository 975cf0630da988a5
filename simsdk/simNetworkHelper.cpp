/*
 * Accepts one connection handler and replays the scenario's network steps to it. Registering
 * stores the handler and queues one delivery per step with SimState; the delivery looks the
 * handler up again when it runs, so unregistering, replacing or releasing also affects steps
 * already queued.
 */
#include "simNetworkHelper.h"

#include "simCall.h"
#include "simState.h"
#include "simTrace.h"

SimNetworkHelper::SimNetworkHelper() : SimObject("NetworkConnectionHelper") {}

int SimNetworkHelper::RegisterNetworkConnectionHandler(KUVSDK::INetworkConnectionHandler* value)
{
    SimCall call(this, 0, "RegisterNetworkConnectionHandler",
                 {{QStringLiteral("handler"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Tested before the member is overwritten, so a failed registration leaves the earlier handler
    // in place.
    if (!value) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    handler = value;
    SimState& state = SimState::instance();
    int at = 0;
    for (const SimStep& step : state.scenario().network) {
        // Delays add up: steps with delays of 100, 200 and 50 are scheduled at 100, 300 and 350.
        at += step.delay;
        // Hides the handler parameter of the same name, and is captured by value because the
        // delivery outlives this loop.
        const int value = step.value;
        // Position 0 is the default: an event name other than "disconnected" or "proxy" is
        // reported as connected, without arguments.
        int position = 0;
        const char* op = "onNetworkConnected";
        QJsonObject args;
        if (step.event == QLatin1String("disconnected")) {
            position = 1;
            op = "onNetworkDisconnected";
            args.insert(QStringLiteral("reason"), value);
        } else if (step.event == QLatin1String("proxy")) {
            position = 2;
            op = "onProxyRequired";
            args.insert(QStringLiteral("kind"), value);
        }
        state.schedule(at, "INetworkConnectionHandler", position, op, args,
                       [this, position, value]() -> SimDelivery {
                           KUVSDK::INetworkConnectionHandler* target = isReleased() ? nullptr : handler;
                           if (!target) {
                               return {};
                           }
                           switch (position) {
                           case 1:
                               return [target, value]() { target->onNetworkDisconnected(value); };
                           case 2:
                               return [target, value]() { target->onProxyRequired(value); };
                           default:
                               return [target]() { target->onNetworkConnected(); };
                           }
                       });
    }
    return call.code(KUVSDK::ErrSuccess);
}

int SimNetworkHelper::UnRegisterNetworkConnectionHandler()
{
    SimCall call(this, 1, "UnRegisterNetworkConnectionHandler");
    if (call.refused()) {
        return call.refuse();
    }
    // Queued steps stay queued, but with no handler their deliveries come back empty.
    handler = nullptr;
    return call.code(KUVSDK::ErrSuccess);
}

// The text goes into the call's arguments and into no member, so it does not influence the
// scenario's steps.
int SimNetworkHelper::SetProxy(const wchar_t* proxy)
{
    SimCall call(this, 2, "SetProxy", {{QStringLiteral("proxy"), SimTrace::text(proxy)}});
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(KUVSDK::ErrSuccess);
}
