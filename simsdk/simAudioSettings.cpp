/*
 * Keeps the simulated audio preferences: two device sets filled from the scenario, seven switches
 * and two volumes. The public methods are mostly thin wrappers that pass a position and an
 * operation name to a shared helper, which opens the SimCall, handles refusal and reads or writes
 * the value. The position does double duty for the switches, since it also selects the array
 * entry, so the numbers in the wrappers must stay in step with the array.
 */
#include "simAudioSettings.h"

#include "simCall.h"
#include "simState.h"
#include "simTestAudioHelper.h"
#include "simTrace.h"

namespace {

// Volumes run from silence to twice the device's level.
constexpr float maxVolume = 255.0f;

} // namespace

// The device sets are copied out of the scenario's lists by their own constructors' rules and must
// exist before the helper, which takes their addresses; the member order in the class ensures
// this. The helper is handed to SimState through adopt, so nothing here deletes it.
SimAudioSettings::SimAudioSettings()
    : SimObject("AudioSettingContext"), mics(SimState::instance().scenario().microphones),
      speakers(SimState::instance().scenario().speakers),
      helper(SimState::instance().adopt(new SimTestAudioHelper(&mics, &speakers)))
{
}

// The helper works on this object's device sets, so it is marked released together with its owner.
void SimAudioSettings::markReleased()
{
    SimObject::markReleased();
    helper->markReleased();
}

KUVSDK::IDeviceList* SimAudioSettings::GetMicList()
{
    SimCall call(this, 0, "GetMicList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IDeviceList>();
    }
    return call.object<KUVSDK::IDeviceList>(mics.list());
}

int SimAudioSettings::SelectMic(const wchar_t* deviceId, const wchar_t* deviceName)
{
    return selectDevice(mics, 1, "SelectMic", deviceId, deviceName);
}

KUVSDK::IDeviceList* SimAudioSettings::GetSpeakerList()
{
    SimCall call(this, 2, "GetSpeakerList");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::IDeviceList>();
    }
    return call.object<KUVSDK::IDeviceList>(speakers.list());
}

int SimAudioSettings::SelectSpeaker(const wchar_t* deviceId, const wchar_t* deviceName)
{
    return selectDevice(speakers, 3, "SelectSpeaker", deviceId, deviceName);
}

// Only the id chooses the device; the name is recorded with the call and has no effect on the
// choice. Whatever select returns becomes the call's result, so an id it turns down is reported
// from there.
int SimAudioSettings::selectDevice(SimDeviceSet& set, int position, const char* op, const wchar_t* deviceId,
                                   const wchar_t* deviceName)
{
    SimCall call(this, position, op,
                 {{QStringLiteral("deviceId"), SimTrace::text(deviceId)},
                  {QStringLiteral("deviceName"), SimTrace::text(deviceName)}});
    if (call.refused()) {
        return call.refuse();
    }
    return call.code(set.select(deviceId));
}

int SimAudioSettings::enableSwitch(int position, const char* op, bool enabled)
{
    SimCall call(this, position, op, {{QStringLiteral("enabled"), enabled}});
    if (call.refused()) {
        return call.refuse();
    }
    // Enable positions are even, from 4 to 16, and give entries 0 to 6: EnableStereo passes 8, and
    // (8 - 4) / 2 is 2. A position outside the range would write past the array, as nothing checks
    // it.
    switches[(position - 4) / 2] = enabled;
    return call.code(KUVSDK::ErrSuccess);
}

bool SimAudioSettings::querySwitch(int position, const char* op)
{
    SimCall call(this, position, op);
    if (call.refused()) {
        return call.refuseFlag();
    }
    // Query positions are odd and integer division drops the remainder, so 9 gives 5 / 2 = 2, the
    // same entry that position 8 writes.
    return call.flag(switches[(position - 4) / 2]);
}

int SimAudioSettings::EnableAutoJoinAudio(bool enabled)
{
    return enableSwitch(4, "EnableAutoJoinAudio", enabled);
}

bool SimAudioSettings::IsAutoJoinAudioEnabled()
{
    return querySwitch(5, "IsAutoJoinAudioEnabled");
}

int SimAudioSettings::EnableAutoAdjustMic(bool enabled)
{
    return enableSwitch(6, "EnableAutoAdjustMic", enabled);
}

bool SimAudioSettings::IsAutoAdjustMicEnabled()
{
    return querySwitch(7, "IsAutoAdjustMicEnabled");
}

int SimAudioSettings::EnableStereo(bool enabled)
{
    return enableSwitch(8, "EnableStereo", enabled);
}

bool SimAudioSettings::IsStereoEnabled()
{
    return querySwitch(9, "IsStereoEnabled");
}

int SimAudioSettings::EnableOriginalSound(bool enabled)
{
    return enableSwitch(10, "EnableOriginalSound", enabled);
}

bool SimAudioSettings::IsOriginalSoundEnabled()
{
    return querySwitch(11, "IsOriginalSoundEnabled");
}

int SimAudioSettings::EnablePushToTalk(bool enabled)
{
    return enableSwitch(12, "EnablePushToTalk", enabled);
}

bool SimAudioSettings::IsPushToTalkEnabled()
{
    return querySwitch(13, "IsPushToTalkEnabled");
}

int SimAudioSettings::EnableMuteMicOnJoin(bool enabled)
{
    return enableSwitch(14, "EnableMuteMicOnJoin", enabled);
}

bool SimAudioSettings::IsMuteMicOnJoinEnabled()
{
    return querySwitch(15, "IsMuteMicOnJoinEnabled");
}

int SimAudioSettings::EnableEchoCancellation(bool enabled)
{
    return enableSwitch(16, "EnableEchoCancellation", enabled);
}

bool SimAudioSettings::IsEchoCancellationEnabled()
{
    return querySwitch(17, "IsEchoCancellationEnabled");
}

KUVSDK::ITestAudioDeviceHelper* SimAudioSettings::GetTestAudioDeviceHelper()
{
    SimCall call(this, 18, "GetTestAudioDeviceHelper");
    if (call.refused()) {
        return call.refuseObject<KUVSDK::ITestAudioDeviceHelper>();
    }
    // The same helper is returned on each accepted call, so callers share one object.
    return call.object<KUVSDK::ITestAudioDeviceHelper>(helper);
}

// The target is a reference to the member to change, which lets both volumes share this code; it
// is written only after every check has passed.
int SimAudioSettings::setVolume(float& target, int position, const char* op, const float* volume)
{
    // A null pointer is recorded as a JSON null, so the argument can be logged before it is
    // validated.
    SimCall call(this, position, op,
                 {{QStringLiteral("volume"), volume ? QJsonValue(*volume) : QJsonValue()}});
    if (call.refused()) {
        return call.refuse();
    }
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused too. 0 and 255 are accepted, 255.5 is not.
    if (!volume || !(*volume >= 0.0f && *volume <= maxVolume)) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    target = *volume;
    return call.code(KUVSDK::ErrSuccess);
}

int SimAudioSettings::getVolume(float value, int position, const char* op, float* volume)
{
    SimCall call(this, position, op);
    if (call.refused()) {
        return call.refuse();
    }
    if (!volume) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    *volume = value;
    // Added after the call was opened because this is an output: it is recorded only when a value
    // was really handed back.
    call.arg(QStringLiteral("volume"), value);
    return call.code(KUVSDK::ErrSuccess);
}

int SimAudioSettings::SetMicVolume(float* volume)
{
    return setVolume(micVolume, 19, "SetMicVolume", volume);
}

int SimAudioSettings::GetMicVolume(float* volume)
{
    return getVolume(micVolume, 20, "GetMicVolume", volume);
}

int SimAudioSettings::SetSpeakerVolume(float* volume)
{
    return setVolume(speakerVolume, 21, "SetSpeakerVolume", volume);
}

int SimAudioSettings::GetSpeakerVolume(float* volume)
{
    return getVolume(speakerVolume, 22, "GetSpeakerVolume", volume);
}

int SimAudioSettings::SetEvent(KUVSDK::IAudioSettingContextEvent* value)
{
    SimCall call(this, 23, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}
