/*
 * Declares the audio controller, which keeps the entry and computer audio flags itself but finds
 * users through the meeting service it is given.
 */
#pragma once

// Muting and unmuting participants' audio.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimMeetingService;

class SimAudioController final : public KUVSDK::IMeetingAudioController, public SimObject
{
public:
    explicit SimAudioController(SimMeetingService* meeting);

    int SetEvent(KUVSDK::IMeetingAudioCtrlEvent* listener) override;
    int JoinComputerAudio() override;
    int LeaveComputerAudio() override;
    int MuteAudio(unsigned int userId, bool allowSelfUnmute) override;
    int UnMuteAudio(unsigned int userId) override;
    int SetMuteOnEntry(bool mute) override;
    bool IsMuteOnEntry() override;

private:
    int setMuted(unsigned int userId, bool muted);

    SimMeetingService* meeting;
    // Null until SetEvent; setting null again silences the mute events.
    KUVSDK::IMeetingAudioCtrlEvent* listener = nullptr;
    bool muteOnEntry = false;
    // Starts true, so the local user can be muted without calling JoinComputerAudio first.
    bool computerAudio = true;
};
