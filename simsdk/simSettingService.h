/*
 * Declares the settings service, which holds a language id and points to two context objects that
 * SimState owns.
 */
#pragma once

// Settings: language, version, and the audio and video settings contexts.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimAudioSettings;
class SimVideoSettings;

class SimSettingService final : public KUVSDK::ISettingService, public SimObject
{
public:
    SimSettingService();

    int GetLanguage() override;
    int SetLanguage(int languageId) override;
    const wchar_t* GetVersion() override;
    KUVSDK::IAudioSettingContext* GetAudioSettings() override;
    KUVSDK::IVideoSettingContext* GetVideoSettings() override;
    const wchar_t* GetLogFolder() override;

    void markReleased() override;

private:
    SimAudioSettings* audio;
    SimVideoSettings* video;
    // Starts as SimState's initLanguage at construction; after that only SetLanguage changes it.
    int language;
};
