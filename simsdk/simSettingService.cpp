/*
 * Answers the settings part of the SDK: it keeps a language id, returns fixed texts for the
 * version and the log folder, and hands out two context objects made once in the constructor. Each
 * operation opens a SimCall under its own position and name, leaves early when that call is
 * refused, and otherwise returns its result through the same call object.
 */
#include "simSettingService.h"

#include "simAudioSettings.h"
#include "simCall.h"
#include "simState.h"
#include "simVideoSettings.h"

namespace {

// Languages the SDK's own texts come in.
constexpr int languageCount = 4;

} // namespace

// SimState adopts both contexts and owns them until its next reset, so they are not deleted here.
// The language is copied from initLanguage once; a later change there does not reach it.
SimSettingService::SimSettingService()
    : SimObject("SettingService"), audio(SimState::instance().adopt(new SimAudioSettings())),
      video(SimState::instance().adopt(new SimVideoSettings())),
      language(static_cast<int>(SimState::instance().initLanguage))
{
}

void SimSettingService::markReleased()
{
    SimObject::markReleased();
    // SimState::releaseServices marks only the services themselves, so the contexts have to be
    // released from here.
    audio->markReleased();
    video->markReleased();
}

int SimSettingService::GetLanguage()
{
    SimCall call(this, 0, "GetLanguage");
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(language);
}

int SimSettingService::SetLanguage(int languageId)
{
    SimCall call(this, 1, "SetLanguage", {{QStringLiteral("languageId"), languageId}});
    if (call.refused()) {
        return call.refuse();
    }
    // Ids 0 to 3 pass; -1 or 4 is rejected and the stored language stays.
    if (languageId < 0 || languageId >= languageCount) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    language = languageId;
    return call.code(KUVSDK::ErrSuccess);
}

const wchar_t* SimSettingService::GetVersion()
{
    SimCall call(this, 2, "GetVersion");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(L"5.2.0 (simulated)");
}

KUVSDK::IAudioSettingContext* SimSettingService::GetAudioSettings()
{
    SimCall call(this, 3, "GetAudioSettings");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IAudioSettingContext>();
    }
    return call.object<KUVSDK::IAudioSettingContext>(audio);
}

KUVSDK::IVideoSettingContext* SimSettingService::GetVideoSettings()
{
    SimCall call(this, 4, "GetVideoSettings");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IVideoSettingContext>();
    }
    return call.object<KUVSDK::IVideoSettingContext>(video);
}

const wchar_t* SimSettingService::GetLogFolder()
{
    SimCall call(this, 5, "GetLogFolder");
    if (call.refused()) {
        return call.refuseText();
    }
    return call.text(L"");
}
