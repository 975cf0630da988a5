#pragma once

// The participants of the meeting, as records by user id.

#include "simList.h"
#include "simObject.h"

#include "kuvsdk/kuvObjects.h"

class SimMeetingService;

class SimParticipantsController final : public KUVSDK::IMeetingParticipantsController, public SimObject
{
public:
    explicit SimParticipantsController(SimMeetingService* meeting);

    int SetEvent(KUVSDK::IMeetingParticipantsCtrlEvent* listener) override;
    KUVSDK::IUserIdList* GetParticipantsList() override;
    KUVSDK::IUserInfo* GetUserByUserId(unsigned int userId) override;
    KUVSDK::IUserInfo* GetMySelfUser() override;
    int RenameUser(unsigned int userId, const wchar_t* name) override;
    int LowerAllHands() override;

    // The one listener; a later registration replaces an earlier one.
    KUVSDK::IMeetingParticipantsCtrlEvent* listener() const { return eventListener; }

private:
    SimMeetingService* meeting;
    KUVSDK::IMeetingParticipantsCtrlEvent* eventListener = nullptr;
    SimList<unsigned int>* idList;
};
