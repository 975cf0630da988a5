/*
 * Declares the audio settings object, whose many interface methods reduce to a few private
 * helpers. The helpers take the position and operation name of the calling method, so a new switch
 * needs a pair of positions, an array entry and matching wrappers. The object holds the state
 * itself, while the test helper points into it.
 */
#pragma once

// Microphones, speakers, their volumes and the audio switches.

#include "simDeviceSet.h"
#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimTestAudioHelper;

class SimAudioSettings final : public KUVSDK::IAudioSettingContext, public SimObject
{
public:
    SimAudioSettings();

    KUVSDK::IDeviceList* GetMicList() override;
    int SelectMic(const wchar_t* deviceId, const wchar_t* deviceName) override;
    KUVSDK::IDeviceList* GetSpeakerList() override;
    int SelectSpeaker(const wchar_t* deviceId, const wchar_t* deviceName) override;
    int EnableAutoJoinAudio(bool enabled) override;
    bool IsAutoJoinAudioEnabled() override;
    int EnableAutoAdjustMic(bool enabled) override;
    bool IsAutoAdjustMicEnabled() override;
    int EnableStereo(bool enabled) override;
    bool IsStereoEnabled() override;
    int EnableOriginalSound(bool enabled) override;
    bool IsOriginalSoundEnabled() override;
    int EnablePushToTalk(bool enabled) override;
    bool IsPushToTalkEnabled() override;
    int EnableMuteMicOnJoin(bool enabled) override;
    bool IsMuteMicOnJoinEnabled() override;
    int EnableEchoCancellation(bool enabled) override;
    bool IsEchoCancellationEnabled() override;
    KUVSDK::ITestAudioDeviceHelper* GetTestAudioDeviceHelper() override;
    int SetMicVolume(float* volume) override;
    int GetMicVolume(float* volume) override;
    int SetSpeakerVolume(float* volume) override;
    int GetSpeakerVolume(float* volume) override;
    int SetEvent(KUVSDK::IAudioSettingContextEvent* listener) override;

    // Extends the base behaviour to the test helper.
    void markReleased() override;

private:
    // The switches occupy positions 4 to 17 in pairs: enable, then query.
    int enableSwitch(int position, const char* op, bool enabled);
    bool querySwitch(int position, const char* op);
    int selectDevice(SimDeviceSet& set, int position, const char* op, const wchar_t* deviceId,
                     const wchar_t* deviceName);
    // Takes the member by reference to change it, while getVolume takes a copy and writes through
    // the caller's pointer.
    int setVolume(float& target, int position, const char* op, const float* volume);
    int getVolume(float value, int position, const char* op, float* volume);

    // Both sets must stay declared before the helper, because members are initialised in this
    // order and the helper's constructor receives their addresses.
    SimDeviceSet mics;
    SimDeviceSet speakers;
    SimTestAudioHelper* helper;
    KUVSDK::IAudioSettingContextEvent* listener = nullptr;
    // In the order of the enable methods: auto join, auto adjust, stereo, original sound, push to
    // talk, mute on join, echo cancellation. The first two and the last start enabled.
    bool switches[7] = {true, true, false, false, false, false, true};
    float micVolume = 100.0f;
    float speakerVolume = 100.0f;
};
