#pragma once

// Joins a meeting as the logged-in user and relays the meeting's status changes.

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

class CSDKJoinMeetingForLoginUserFlow final : public KUVSDK::IMeetingServiceEvent
{
public:
    explicit CSDKJoinMeetingForLoginUserFlow(SDKInterfaceWrap* holder = SDKInterfaceWrap::Instance());

    void onMeetingStatusChanged(int status, int result) override;
    void onNetworkQualityWarning(int level) override;
    void onMeetingNotice(int kind, int value, int detail) override;
    void onHostChanged(unsigned int userId) override;
    void onMeetingTopicChanged(const wchar_t* topic) override;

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
