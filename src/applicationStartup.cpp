// Application: the SDK start-up chain, from "initAndLogin" to the settings controller.

#include "application.h"

#include "agentSettings.h"
#include "commands.h"
#include "controller/settingController.h"
#include "fieldReader.h"
#include "sdk/resultCodes.h"
#include "secretWipe.h"

#include <string>

void Application::onInitAndLogin(const MsgInfo& msg)
{
    const FieldReader fields(msg.data);
    token = fields.text(command::field::token);
    isCustom = fields.toBool(command::field::isCustom);
    wndName = fields.text(command::field::wndName);

    KUVSDK::InitParam param;
    param.languageId = 2;
    param.enableLogging = true;
    param.enableCustomizedUI = isCustom;
    const int code = initFlow.Init(&param, true);
    reportStatus(QStringLiteral("initSdk"), code, 0);
}

void Application::onInitSDKResult(int code)
{
    reportStatus(QStringLiteral("initResult"), code, 0);
    if (code != 0) {
        return;
    }
    const AgentSettings& settings = AgentSettings::instance();
    KUVSDK::AuthParam param;
    param.appKey = settings.appKey();
    param.appSecret = settings.appSecret();
    reportStatus(QStringLiteral("authSdk"), authFlow.Auth(&param), 0);
}

void Application::onAuthSDKResult(int code)
{
    reportStatus(QStringLiteral("authResult"), code, 0);
    if (code != 0) {
        return;
    }
    std::wstring wideToken = token.toStdWString();
    KUVSDK::LoginParam param;
    param.loginKind = KUVSDK::LoginWithToken;
    param.token = wideToken.c_str();
    const int loginCode = loginFlow.Login(&param);
    // The SDK has the token now; no copy of it stays here.
    param.token = nullptr;
    wipe(wideToken);
    wipe(token);
    reportStatus(QStringLiteral("loginSdk"), loginCode, 0);
}

void Application::onLoginResult(int status)
{
    reportStatus(QStringLiteral("loginResult"), status, 0);
    if (status == KUVSDK::LoginSucceeded) {
        initSettingSdk();
    }
}

void Application::initSettingSdk()
{
    if (!isCustom) {
        return;
    }
    if (!settingController) {
        settingController = new SettingController(*this, this);
    }
    const int code = settingController->getSettingService();
    reportStatus(QStringLiteral("initSettingSdk"), code, 0);
    if (code == resultCode::success) {
        settingController->initAudioSettings();
        settingController->initVideoSettings();
    }
}
