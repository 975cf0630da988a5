/*
 * Declares the audio test helper, which keeps the state of both tests and borrows its two device
 * sets from whoever constructs it.
 */
#pragma once

// The speaker test and the microphone test (record, then play back).

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimDeviceSet;

class SimTestAudioHelper final : public KUVSDK::ITestAudioDeviceHelper, public SimObject
{
public:
    SimTestAudioHelper(SimDeviceSet* mics, SimDeviceSet* speakers);

    int SetEvent(KUVSDK::ITestAudioDeviceHelperEvent* listener) override;
    int StartMicRecording(const wchar_t* deviceId) override;
    int StopMicTest() override;
    int PlayMicRecording() override;
    int StartSpeakerTest(const wchar_t* deviceId) override;
    int StopSpeakerTest() override;
    int SetLevelReportInterval(unsigned int milliseconds) override;

    // Values of onAudioTestStatus.
    enum TestKind
    {
        MicTest = 1,
        SpeakerTest = 2,
    };
    enum TestState
    {
        TestStopped = 0,
        TestRecording = 1,
        TestPlaying = 2,
    };

private:
    void reportStatus(TestKind kind, TestState state);

    // Not owned: both sets are used through plain pointers and have to outlive the calls that
    // check a device.
    SimDeviceSet* mics;
    SimDeviceSet* speakers;
    // Null until SetEvent is called; status events that come due before then are dropped.
    KUVSDK::ITestAudioDeviceHelperEvent* listener = nullptr;
    // TestStopped also stands for never started.
    TestState micState = TestStopped;
    bool recorded = false;
    bool speakerPlaying = false;
    unsigned int levelInterval = 200;
};
