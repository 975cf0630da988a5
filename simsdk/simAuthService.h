#pragma once

// Authentication and login, answered from the scenario.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimAuthService final : public KUVSDK::IAuthService, public SimObject
{
public:
    SimAuthService();

    int SetEvent(KUVSDK::IAuthServiceEvent* listener) override;
    int Auth(const KUVSDK::AuthParam* param) override;
    int Login(const KUVSDK::LoginParam* param) override;
    int Logout() override;
    int GetAuthResult() override;
    int GetLoginStatus() override;

    // The key and the secret are 36 ASCII letters and digits each.
    static bool isWellFormedCredential(const wchar_t* text);

private:
    void scheduleAfterLogin();

    KUVSDK::IAuthServiceEvent* listener = nullptr;
};
