/*
 * Declares the simulated video controller, which keeps plain pointers to the meeting and the
 * listener and deletes neither.
 */
#pragma once

// The local participant's video.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimMeetingService;

class SimVideoController final : public KUVSDK::IMeetingVideoController, public SimObject
{
public:
    explicit SimVideoController(SimMeetingService* meeting);

    int SetEvent(KUVSDK::IMeetingVideoCtrlEvent* listener) override;
    int StopVideo() override;
    int StartVideo() override;
    int SpotlightUser(unsigned int userId) override;
    int ClearSpotlight() override;
    bool IsMyVideoOn() override;

    // Unlike ClearSpotlight, this makes no SimCall and accepts that nothing is spotlighted.
    void clearSpotlight() { spotlighted = 0; }

private:
    int setVideo(int position, const char* op, bool on);

    SimMeetingService* meeting;
    KUVSDK::IMeetingVideoCtrlEvent* listener = nullptr;
    // Zero when nobody is spotlighted.
    unsigned int spotlighted = 0;
};
