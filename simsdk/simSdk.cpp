// The entry points of the simulated meeting SDK and its test-control functions.

#include "simAuthService.h"
#include "simCall.h"
#include "simMeetingService.h"
#include "simNetworkHelper.h"
#include "simPicture.h"
#include "simSettingService.h"
#include "simState.h"
#include "simTrace.h"
#include "simUiManager.h"

#include <QString>

#include "kuvsdk/kuvsdk.h"
#include "simsdk/simControl.h"

namespace {

// Runs while KUV_InitSDK constructs its SimCall, before that function tests its parameter, so a
// null pointer has to be handled here; it gives an empty set of arguments.
QJsonObject initArgs(const KUVSDK::InitParam* param)
{
    if (!param) {
        return {};
    }
    return {{QStringLiteral("serverDomain"), SimTrace::text(param->serverDomain)},
            {QStringLiteral("brandName"), SimTrace::text(param->brandName)},
            {QStringLiteral("supportUrl"), SimTrace::text(param->supportUrl)},
            {QStringLiteral("resourceInstance"), simPointer(param->resourceInstance)},
            {QStringLiteral("languageId"), static_cast<qint64>(param->languageId)},
            {QStringLiteral("enableLogging"), param->enableLogging},
            {QStringLiteral("enableCustomizedUI"), param->enableCustomizedUI},
            {QStringLiteral("windowIconId"), static_cast<qint64>(param->windowIconId)},
            {QStringLiteral("logFileSizeMb"), param->logFileSizeMb}};
}

// The common shape of the service create entry points: only while initialised, one object per
// initialisation, null on failure.
template <class Interface, class Sim> int createService(const char* name, Interface** out, Sim*& current)
{
    // Constructed before the first check, so that calls with a null out pointer go through it as
    // well.
    SimCall call(name, {{QStringLiteral("out"), simPointer(out)}});
    if (!out) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *out = nullptr;
    if (call.refused()) {
        // An injected null returns ErrSuccess while *out stays null. A caller that looks only at
        // the code would go on with a null service.
        return call.code(call.refusedWithNull() ? KUVSDK::ErrSuccess : call.refusedCode());
    }
    SimState& state = SimState::instance();
    if (!state.initialised) {
        return call.code(KUVSDK::ErrNotInitialised);
    }
    // current refers to the slot in SimState, so the new object is stored there and a second
    // create call hands out the same one until it is destroyed.
    if (!current) {
        current = state.adopt(new Sim());
    }
    *out = current;
    call.arg(QStringLiteral("created"), true);
    return call.code(KUVSDK::ErrSuccess);
}

template <class Interface, class Sim> int destroyService(const char* name, Interface* service, Sim*& current)
{
    SimCall call(name, {{QStringLiteral("service"), simPointer(service)}});
    if (call.refused()) {
        return call.refuse();
    }
    // Only addresses are compared here, so a pointer to a service destroyed earlier is refused
    // without being followed.
    if (!service || !current || service != static_cast<Interface*>(current)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    // The object is marked, not deleted, here. Emptying the slot makes a repeated destroy fail and
    // lets the next create call build a new object.
    current->markReleased();
    current = nullptr;
    return call.code(KUVSDK::ErrSuccess);
}

} // namespace

extern "C" {

// The checks run in a fixed order: injected failure, null parameter or invalid scenario, repeated
// initialisation, then the scenario's own result. State changes only after all of them pass, so a
// failed call leaves the SDK uninitialised or, on a repeated call, keeps the first settings.
int KUV_InitSDK(KUVSDK::InitParam* param)
{
    SimCall call("KUV_InitSDK", initArgs(param));
    if (call.refused()) {
        return call.refuse();
    }
    SimState& state = SimState::instance();
    if (!param || !state.scenario().valid) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    if (state.initialised) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    if (state.scenario().initResult != 0) {
        return call.code(state.scenario().initResult);
    }
    state.initialised = true;
    state.customizedUI = param->enableCustomizedUI;
    state.initLanguage = param->languageId;
    return call.code(KUVSDK::ErrSuccess);
}

int KUV_CleanUPSDK()
{
    SimCall call("KUV_CleanUPSDK");
    if (call.refused()) {
        return call.refuse();
    }
    SimState& state = SimState::instance();
    if (!state.initialised) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    // Services go first, while the SDK still counts as initialised; afterwards the create
    // functions return ErrNotInitialised.
    state.releaseServices();
    state.initialised = false;
    // -1 differs from 0, the scenario's default result, so an earlier authentication doesn't carry
    // over. customizedUI and initLanguage need no reset, as the next successful KUV_InitSDK
    // overwrites both.
    state.authResult = -1;
    state.loginStatus = KUVSDK::LoginIdle;
    return call.code(KUVSDK::ErrSuccess);
}

int KUV_CreateAuthService(KUVSDK::IAuthService** service)
{
    // The slot passed here decides which simulated class the template creates.
    return createService("KUV_CreateAuthService", service, SimState::instance().authService);
}

int KUV_CreateMeetingService(KUVSDK::IMeetingService** service)
{
    return createService("KUV_CreateMeetingService", service, SimState::instance().meetingService);
}

int KUV_CreateSettingService(KUVSDK::ISettingService** service)
{
    return createService("KUV_CreateSettingService", service, SimState::instance().settingService);
}

int KUV_CreateNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper** helper)
{
    return createService("KUV_CreateNetworkConnectionHelper", helper, SimState::instance().networkHelper);
}

// Written out instead of using createService() because managers have no slot: each successful call
// creates another one. The customized interface is also a condition here, tested after
// initialisation.
int KUV_CreateCustomizedUIMgr(KUVSDK::ICustomizedUIMgr** manager)
{
    SimCall call("KUV_CreateCustomizedUIMgr", {{QStringLiteral("out"), simPointer(manager)}});
    if (!manager) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *manager = nullptr;
    if (call.refused()) {
        return call.code(call.refusedWithNull() ? KUVSDK::ErrSuccess : call.refusedCode());
    }
    SimState& state = SimState::instance();
    if (!state.initialised) {
        return call.code(KUVSDK::ErrNotInitialised);
    }
    // The customized interface must have been asked for at initialisation.
    if (!state.customizedUI) {
        return call.code(KUVSDK::ErrNoPermission);
    }
    *manager = state.adopt(new SimUiManager());
    call.arg(QStringLiteral("created"), true);
    return call.code(KUVSDK::ErrSuccess);
}

int KUV_DestroyAuthService(KUVSDK::IAuthService* service)
{
    return destroyService("KUV_DestroyAuthService", service, SimState::instance().authService);
}

int KUV_DestroyMeetingService(KUVSDK::IMeetingService* service)
{
    return destroyService("KUV_DestroyMeetingService", service, SimState::instance().meetingService);
}

int KUV_DestroySettingService(KUVSDK::ISettingService* service)
{
    return destroyService("KUV_DestroySettingService", service, SimState::instance().settingService);
}

int KUV_DestroyNetworkConnectionHelper(KUVSDK::INetworkConnectionHelper* helper)
{
    return destroyService("KUV_DestroyNetworkConnectionHelper", helper, SimState::instance().networkHelper);
}

int KUV_DestroyCustomizedUIMgr(KUVSDK::ICustomizedUIMgr* manager)
{
    SimCall call("KUV_DestroyCustomizedUIMgr", {{QStringLiteral("manager"), simPointer(manager)}});
    if (call.refused()) {
        return call.refuse();
    }
    // A null pointer or an object of another class gives null here. With no slot to compare
    // against, the manager itself tells whether it was released, so it has to stay in memory after
    // markReleased().
    SimUiManager* sim = dynamic_cast<SimUiManager*>(manager);
    if (!sim || sim->isReleased()) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    sim->markReleased();
    return call.code(KUVSDK::ErrSuccess);
}

void kuvsim_reset(const char* scenarioJson)
{
    SimState::instance().reset(scenarioJson);
}

void kuvsim_set_trace_file(const char* path)
{
    // A null path is passed on as a null QString, because fromUtf8() would give a null string only
    // by chance of its argument; the path is taken as UTF-8.
    SimState::instance().trace().setFile(path ? QString::fromUtf8(path) : QString());
}

int kuvsim_pending_events(void)
{
    return SimState::instance().pendingEvents();
}

int kuvsim_call_count(const char* opName)
{
    // A null name counts as no calls and returns 0.
    return opName ? SimState::instance().callCount(QString::fromUtf8(opName)) : 0;
}

unsigned int kuvsim_user_colour(unsigned int userId)
{
    return simUserColour(userId);
}

} // extern "C"
