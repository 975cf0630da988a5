#pragma once

// In-meeting chat; messages go nowhere.

#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimMeetingService;

class SimChatController final : public KUVSDK::IMeetingChatController, public SimObject
{
public:
    explicit SimChatController(SimMeetingService* meeting);

    int SetEvent(KUVSDK::IMeetingChatCtrlEvent* listener) override;
    int SendChatTo(unsigned int receiverId, const wchar_t* text) override;
    int SetChatPermission(int permission) override;
    int GetChatPermission() override;

private:
    SimMeetingService* meeting;
    KUVSDK::IMeetingChatCtrlEvent* listener = nullptr;
    int permission = 0;
};
