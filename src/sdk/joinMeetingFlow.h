#pragma once

// Joins a meeting as the logged-in user and relays the meeting's status changes.

#include "sdk/sdkEventBases.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvsdk/kuvsdk.h"

#include <cstdint>

class CSDKJoinMeetingForLoginUserFlowUIEvent
{
public:
    virtual void onJoinFlowStatus(int status, int iResult) = 0;
    virtual void onNetworkQualityWarning(int level) = 0;
    virtual void onMeetingNotice(int kind, int value, int detail) = 0;
    virtual void onHostChanged(unsigned int userId) = 0;
};

// The join flow's listener for those that act only on the status: the flow passes on nothing
// else.
class CSDKJoinMeetingFlowUIEventBase : public CSDKJoinMeetingForLoginUserFlowUIEvent
{
public:
    void onNetworkQualityWarning(int) override {}
    void onMeetingNotice(int, int, int) override {}
    void onHostChanged(unsigned int) override {}
};

class CSDKJoinMeetingForLoginUserFlow final : public MeetingServiceEventBase
{
public:
    explicit CSDKJoinMeetingForLoginUserFlow(SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance());

    void onMeetingStatusChanged(int status, int result) override;

    virtual ~CSDKJoinMeetingForLoginUserFlow();
    CSDKJoinMeetingForLoginUserFlow(const CSDKJoinMeetingForLoginUserFlow&) = delete;
    CSDKJoinMeetingForLoginUserFlow& operator=(const CSDKJoinMeetingForLoginUserFlow&) = delete;

    // Null detaches the listener.
    void SetUIEvent(CSDKJoinMeetingForLoginUserFlowUIEvent* listener);
    // The service's immediate result, or 7 when there is no meeting service.
    int Join(KUVSDK::JoinParam* record);

private:
    CSDKJoinMeetingForLoginUserFlowUIEvent* listener = nullptr;
    KUVSDK::IMeetingService* meetingService = nullptr;
    SDKInterfaceWrap* holder;
};

// The join record's meeting number from the received text: leading white space and a sign
// allowed, the decimal digits up to the first other character, 0 without digits; a value
// beyond the 64-bit range gives the nearest limit. Null gives 0.
std::int64_t meetingNumberFromText(const wchar_t* text);
