/*
 * Plays out the microphone and speaker tests as plain state changes with status events; no sound
 * is handled here. Each entry point opens a SimCall, returns early if it is refused, checks its
 * input and the current state, and only then changes anything. The two tests check each other when
 * they start: recording needs the speaker test to be off, and the speaker test needs micState to
 * be TestStopped. Status goes out through reportStatus, which leaves the delivery to SimState's
 * schedule.
 */
#include "simTestAudioHelper.h"

#include "simCall.h"
#include "simDeviceSet.h"
#include "simState.h"
#include "simTrace.h"

SimTestAudioHelper::SimTestAudioHelper(SimDeviceSet* mics, SimDeviceSet* speakers)
    : SimObject("TestAudioDeviceHelper"), mics(mics), speakers(speakers)
{
}

int SimTestAudioHelper::SetEvent(KUVSDK::ITestAudioDeviceHelperEvent* value)
{
    SimCall call(this, 0, "SetEvent", {{QStringLiteral("listener"), simPointer(value)}});
    if (call.refused()) {
        return call.refuse();
    }
    listener = value;
    return call.code(KUVSDK::ErrSuccess);
}

void SimTestAudioHelper::reportStatus(TestKind kind, TestState state)
{
    SimState::instance().schedule(
        0, "ITestAudioDeviceHelperEvent", 2, "onAudioTestStatus",
        {{QStringLiteral("kind"), kind}, {QStringLiteral("status"), state}},
        [this, kind, state]() -> SimDelivery {
            // The listener is read when the scheduled function runs, not when the event is
            // scheduled, so a SetEvent in between decides who hears it. A released helper tells
            // nobody.
            KUVSDK::ITestAudioDeviceHelperEvent* target = isReleased() ? nullptr : listener;
            if (!target) {
                return {};
            }
            return [target, kind, state]() { target->onAudioTestStatus(kind, state); };
        });
}

int SimTestAudioHelper::StartMicRecording(const wchar_t* deviceId)
{
    SimCall call(this, 1, "StartMicRecording", {{QStringLiteral("deviceId"), SimTrace::text(deviceId)}});
    if (call.refused()) {
        return call.refuse();
    }
    // The device is checked before the busy test, so a bad device gets its own error even while
    // the speaker test is running.
    const int result = mics->check(deviceId);
    if (result != KUVSDK::ErrSuccess) {
        return call.code(result);
    }
    if (speakerPlaying) {
        return call.code(KUVSDK::ErrDeviceBusy);
    }
    micState = TestRecording;
    // Stays true after StopMicTest, so start, stop, play is a valid sequence.
    recorded = true;
    reportStatus(MicTest, TestRecording);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestAudioHelper::StopMicTest()
{
    SimCall call(this, 2, "StopMicTest");
    if (call.refused()) {
        return call.refuse();
    }
    // Recording and playback both count as running, so one call ends either; a second call in a
    // row gets ErrWrongUsage.
    if (micState == TestStopped) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    micState = TestStopped;
    reportStatus(MicTest, TestStopped);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestAudioHelper::PlayMicRecording()
{
    SimCall call(this, 3, "PlayMicRecording");
    if (call.refused()) {
        return call.refuse();
    }
    if (!recorded) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    micState = TestPlaying;
    reportStatus(MicTest, TestPlaying);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestAudioHelper::StartSpeakerTest(const wchar_t* deviceId)
{
    SimCall call(this, 4, "StartSpeakerTest", {{QStringLiteral("deviceId"), SimTrace::text(deviceId)}});
    if (call.refused()) {
        return call.refuse();
    }
    const int result = speakers->check(deviceId);
    if (result != KUVSDK::ErrSuccess) {
        return call.code(result);
    }
    // Playback of the recording blocks the speaker test too, and it lasts until StopMicTest,
    // because nothing here ends it by itself.
    if (micState != TestStopped) {
        return call.code(KUVSDK::ErrDeviceBusy);
    }
    speakerPlaying = true;
    reportStatus(SpeakerTest, TestPlaying);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestAudioHelper::StopSpeakerTest()
{
    SimCall call(this, 5, "StopSpeakerTest");
    if (call.refused()) {
        return call.refuse();
    }
    if (!speakerPlaying) {
        return call.code(KUVSDK::ErrWrongUsage);
    }
    speakerPlaying = false;
    reportStatus(SpeakerTest, TestStopped);
    return call.code(KUVSDK::ErrSuccess);
}

int SimTestAudioHelper::SetLevelReportInterval(unsigned int milliseconds)
{
    SimCall call(this, 6, "SetLevelReportInterval",
                 {{QStringLiteral("milliseconds"), static_cast<qint64>(milliseconds)}});
    if (call.refused()) {
        return call.refuse();
    }
    // 50 is accepted and 49 refused; a refused value leaves the earlier interval in place.
    if (milliseconds < 50) {
        return call.code(KUVSDK::ErrInvalidArgument);
    }
    levelInterval = milliseconds;
    return call.code(KUVSDK::ErrSuccess);
}
