/*
 * Plays the sign-in side of the SDK from a scenario: Auth and Login check their input, return a
 * code at once and schedule the real outcome as later events. The results live in SimState, where
 * the getters, Login and Logout read them, and are stored when an event is delivered, not when the
 * call is made. Login therefore needs a stored authentication result of 0, and a delivered login
 * success in turn schedules the events that may follow a session.
 */
#include "simAuthService.h"

#include "simCall.h"
#include "simState.h"
#include "simTrace.h"

#include <cwchar>

SimAuthService::SimAuthService() : SimObject("AuthService") {}

int SimAuthService::SetEvent(KUVSDK::IAuthServiceEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

// Accepts exactly 36 ASCII letters or digits. The ranges are spelled out, so the locale plays no
// part, and a 36-character text containing hyphens fails. The length is tested first, which also
// turns away null and empty text.
bool SimAuthService::isWellFormedCredential(const wchar_t* text)
{
    if (!text || std::wcslen(text) != 36) {
        return false;
    }
    for (const wchar_t* c = text; *c; ++c) {
        const bool letterOrDigit =
            (*c >= L'0' && *c <= L'9') || (*c >= L'a' && *c <= L'z') || (*c >= L'A' && *c <= L'Z');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

int SimAuthService::Auth(const KUVSDK::AuthParam* param)
{
    SimCall call(this, 1, "Auth");
    // Recorded before the refusal test, so the arguments are attached to a refused call too. Key
    // and secret pass through masked first.
    if (param) {
        call.arg(QStringLiteral("appKey"), SimTrace::masked(param->appKey));
        call.arg(QStringLiteral("appSecret"), SimTrace::masked(param->appSecret));
    }
    if (call.refused()) {
        return call.refuse();
    }
    if (!param) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    SimState& state = SimState::instance();
    const SimScenario& scenario = state.scenario();
    // An immediate result ends the call here: the code is returned, no event is scheduled and the
    // stored result stays as it was.
    if (scenario.authImmediateResult != 0) {
        return call.code(scenario.authImmediateResult);
    }
    int result = 0;
    // A forced result wins over the credential check, so a scenario can fail a well-formed pair or
    // pass a malformed one. Without it, 0 stands unless either text is malformed.
    if (scenario.authResultForced) {
        result = scenario.authResult;
    } else if (!isWellFormedCredential(param->appKey) || !isWellFormedCredential(param->appSecret)) {
        result = scenario.authRefusedResult;
    }
    state.schedule(scenario.authDelay, "IAuthServiceEvent", 0, "onAuthResult",
                   {{QStringLiteral("result"), result}}, [this, result]() -> SimDelivery {
                       if (isReleased()) {
                           return {};
                       }
                       // Stored before the listener is looked up, so GetAuthResult and Login work
                       // even when nobody listens.
                       SimState::instance().authResult = result;
                       KUVSDK::IAuthServiceEvent* target = listener;
                       if (!target) {
                           return {};
                       }
                       return [target, result]() { target->onAuthResult(result); };
                   });
    // Means only that the attempt was accepted; a malformed key also returns this and fails later
    // through onAuthResult.
    return call.code(KUVSDK::ErrSuccess);
}

int SimAuthService::Login(const KUVSDK::LoginParam* param)
{
    SimCall call(this, 2, "Login");
    if (param) {
        call.arg(QStringLiteral("accountKind"), static_cast<qint64>(param->accountKind));
        call.arg(QStringLiteral("rememberMe"), static_cast<qint64>(param->rememberMe));
        call.arg(QStringLiteral("loginKind"), static_cast<qint64>(param->loginKind));
        call.arg(QStringLiteral("token"), SimTrace::masked(param->token));
    }
    if (call.refused()) {
        return call.refuse();
    }
    if (!param || param->loginKind != KUVSDK::LoginWithToken) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    SimState& state = SimState::instance();
    // Tests the delivered result, so a Login made while the Auth event is still pending sees the
    // older value.
    if (state.authResult != 0) {
        return call.code(KUVSDK::ErrNotAuthenticated);
    }
    const SimScenario& scenario = state.scenario();
    if (scenario.loginImmediateResult != 0) {
        return call.code(scenario.loginImmediateResult);
    }
    // A null token counts as empty and picks the other list of statuses.
    const bool noToken = !param->token || !*param->token;
    int at = 0;
    for (const SimStep& step : noToken ? scenario.emptyTokenLoginStatuses : scenario.loginStatuses) {
        // Delays are relative to the previous step, so steps of 100, 50 and 200 are scheduled at
        // 100, 150 and 350.
        at += step.delay;
        const int status = step.value;
        state.schedule(at, "IAuthServiceEvent", 1, "onLoginStatus", {{QStringLiteral("status"), status}},
                       [this, status]() -> SimDelivery {
                           if (isReleased()) {
                               return {};
                           }
                           SimState::instance().loginStatus = status;
                           // Done on delivery of the success and before the listener check, so the
                           // follow-up events are scheduled without a listener as well.
                           if (status == KUVSDK::LoginSucceeded) {
                               scheduleAfterLogin();
                           }
                           KUVSDK::IAuthServiceEvent* target = listener;
                           if (!target) {
                               return {};
                           }
                           return [target, status]() { target->onLoginStatus(status); };
                       });
    }
    return call.code(KUVSDK::ErrSuccess);
}

void SimAuthService::scheduleAfterLogin()
{
    SimState& state = SimState::instance();
    const SimScenario& scenario = state.scenario();
    // A negative delay means the event never comes; 0 is a valid delay. The same holds for the
    // credential event below.
    if (scenario.sessionEndedDelay >= 0) {
        state.schedule(scenario.sessionEndedDelay, "IAuthServiceEvent", 2, "onSessionEnded", {},
                       [this]() -> SimDelivery {
                           KUVSDK::IAuthServiceEvent* target = isReleased() ? nullptr : listener;
                           if (!target) {
                               return {};
                           }
                           SimState::instance().loginStatus = KUVSDK::LoginIdle;
                           return [target]() { target->onSessionEnded(); };
                       });
    }
    if (scenario.credentialExpiredDelay >= 0) {
        state.schedule(scenario.credentialExpiredDelay, "IAuthServiceEvent", 3, "onCredentialExpired", {},
                       [this]() -> SimDelivery {
                           KUVSDK::IAuthServiceEvent* target = isReleased() ? nullptr : listener;
                           if (!target) {
                               return {};
                           }
                           // Only tells the listener: unlike the session's end, it leaves the
                           // stored login status alone.
                           return [target]() { target->onCredentialExpired(); };
                       });
    }
}

int SimAuthService::Logout()
{
    SimCall call(this, 3, "Logout");
    if (call.refused()) {
        return call.refuse();
    }
    SimState& state = SimState::instance();
    // Only a completed login can be ended, so a call while the statuses are still on their way
    // gives ErrWrongUsage. The change is immediate and schedules no event.
    if (state.loginStatus != KUVSDK::LoginSucceeded) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    state.loginStatus = KUVSDK::LoginIdle;
    return call.code(KUVSDK::ErrSuccess);
}

int SimAuthService::GetAuthResult()
{
    SimCall call(this, 4, "GetAuthResult");
    if (call.refused()) {
        return call.refuse();
    }
    // The stored result travels as the call's return code, so a refusal's code comes back the same
    // way.
    return call.code(SimState::instance().authResult);
}

int SimAuthService::GetLoginStatus()
{
    SimCall call(this, 5, "GetLoginStatus");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(SimState::instance().loginStatus);
}
