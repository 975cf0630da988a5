// The SDK's work flows against the simulated SDK.

#include "sdk/authSdkWorkFlow.h"
#include "sdk/initSdkWorkFlow.h"
#include "sdk/joinMeetingFlow.h"
#include "sdk/loginWithMobileFlow.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"
#include "sdkFixture.h"
#include "sinkRecorders.h"
#include "simsdk/simControl.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// --- Flows --------------------------------------------------------------------------------

class InitListener final : public CInitSDKWorkFlowUIEvent
{
public:
    void onInitSDKResult(int code) override
    {
        codes.push_back(code);
        heardBeforeReturn.push_back(!initReturned);
    }

    std::vector<int> codes;
    std::vector<bool> heardBeforeReturn;
    bool initReturned = false;
};

using InitFlowTest = SdkFixture;

TEST_F(InitFlowTest, SuccessIsReportedOnceAtTheConnectionEvenWhenItComesTwice)
{
    start(R"({"network": [{"delay": 10, "value": 0}, {"delay": 30, "value": 0}]})");
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::InitParam record = initRecord();

    EXPECT_EQ(flow.Init(&record, true), 0);
    listener.initReturned = true;
    EXPECT_TRUE(listener.codes.empty());
    ASSERT_TRUE(drained());

    EXPECT_EQ(listener.codes, std::vector<int>{0});
    EXPECT_EQ(listener.heardBeforeReturn, std::vector<bool>{false});
}

TEST_F(InitFlowTest, SecondInitAfterReportedSuccessCallsNothingAndReportsNothing)
{
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::InitParam record = initRecord();
    ASSERT_EQ(flow.Init(&record, true), 0);
    ASSERT_TRUE(pumpUntil([&] { return !listener.codes.empty(); }));

    EXPECT_EQ(flow.Init(&record, true), 0);
    ASSERT_TRUE(drained());

    EXPECT_EQ(kuvsim_call_count("KUV_InitSDK"), 1);
    EXPECT_EQ(listener.codes, std::vector<int>{0});
}

TEST_F(InitFlowTest, SuccessIsReportedOncePerProcessAcrossFlows)
{
    InitListener first;
    InitListener second;
    CInitSDKWorkFlow firstFlow(holder.get());
    CInitSDKWorkFlow secondFlow(holder.get());
    firstFlow.SetUIEvent(&first);
    secondFlow.SetUIEvent(&second);

    firstFlow.onNetworkConnected();
    secondFlow.onNetworkConnected();
    firstFlow.onNetworkConnected();

    EXPECT_EQ(first.codes, std::vector<int>{0});
    EXPECT_TRUE(second.codes.empty());
}

TEST_F(InitFlowTest, ConnectionWithoutListenerKeepsTheReportForLater)
{
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.onNetworkConnected();
    flow.SetUIEvent(&listener);
    flow.onNetworkDisconnected(1);
    flow.onProxyRequired(1);
    EXPECT_TRUE(listener.codes.empty());

    flow.onNetworkConnected();
    EXPECT_EQ(listener.codes, std::vector<int>{0});
}

TEST_F(InitFlowTest, FailureIsReportedExactlyOnceBeforeItIsReturned)
{
    start(R"({"init": {"result": 3}})");
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::InitParam record = initRecord();

    EXPECT_EQ(flow.Init(&record, true), 3);
    listener.initReturned = true;
    ASSERT_TRUE(drained());

    EXPECT_EQ(listener.codes, std::vector<int>{3});
    EXPECT_EQ(listener.heardBeforeReturn, std::vector<bool>{true});
    EXPECT_EQ(kuvsim_call_count("KUV_CreateNetworkConnectionHelper"), 0);
}

TEST_F(InitFlowTest, WithoutWaitingSuccessIsReportedBeforeReturning)
{
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::InitParam record = initRecord();

    EXPECT_EQ(flow.Init(&record, false), 0);

    EXPECT_EQ(listener.codes, std::vector<int>{0});
    EXPECT_EQ(kuvsim_call_count("KUV_CreateNetworkConnectionHelper"), 0);
}

TEST_F(InitFlowTest, WithoutHelperSuccessNeverComes)
{
    start(R"({"fail": {"KUV_CreateNetworkConnectionHelper": "null"}})");
    InitListener listener;
    CInitSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::InitParam record = initRecord();

    EXPECT_EQ(flow.Init(&record, true), 0);
    ASSERT_TRUE(drained());

    EXPECT_TRUE(listener.codes.empty());
}

TEST_F(InitFlowTest, CleanUpRemovesTheHandlerBeforeCleaningUpTheSdk)
{
    CInitSDKWorkFlow flow(holder.get());
    KUVSDK::InitParam record = initRecord();
    ASSERT_EQ(flow.Init(&record, true), 0);

    EXPECT_EQ(flow.CleanUp(), 0);

    std::vector<std::string> seen;
    for (const std::string& call : tracedCalls()) {
        if (call.find("NetworkConnection") != std::string::npos || call == "KUV_CleanUPSDK") {
            seen.push_back(call);
        }
    }
    const std::vector<std::string> expected = {"KUV_CreateNetworkConnectionHelper",
                                               "NetworkConnectionHelper.RegisterNetworkConnectionHandler",
                                               "NetworkConnectionHelper.UnRegisterNetworkConnectionHandler",
                                               "KUV_DestroyNetworkConnectionHelper", "KUV_CleanUPSDK"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(flow.CleanUp(), 2);
}

class AuthListener final : public CAuthSDKWorkFlowUIEvent
{
public:
    void onAuthSDKResult(int code) override { heard.push_back("auth " + std::to_string(code)); }
    void onLoginResult(int status) override { heard.push_back("login " + std::to_string(status)); }

    std::vector<std::string> heard;
};

using AuthFlowTest = SdkFixture;

const wchar_t credential[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
const wchar_t loginToken[] = L"token";

KUVSDK::AuthParam authRecord()
{
    KUVSDK::AuthParam record;
    record.appKey = credential;
    record.appSecret = credential;
    return record;
}

KUVSDK::LoginParam loginRecord()
{
    KUVSDK::LoginParam record;
    record.loginKind = KUVSDK::LoginWithToken;
    record.token = loginToken;
    return record;
}

TEST_F(AuthFlowTest, AuthBeforeInitialisationReturnsSevenAndStillJoinsThePool)
{
    AuthListener listener;
    CAuthSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::AuthParam record;

    EXPECT_EQ(flow.Auth(&record), 7);

    holder->onAuthResult(5);
    holder->onLoginStatus(3);
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"auth 5", "login 3"}));
}

TEST_F(AuthFlowTest, DestroyedFlowLeavesThePool)
{
    std::vector<std::string> log;
    PoolRecorder witness(&log);
    holder->AddAuthServiceEventSink(&witness);
    {
        CAuthSDKWorkFlow flow(holder.get());
        KUVSDK::AuthParam record;
        flow.Auth(&record);
    }
    // Only the witness is left; a destroyed flow still in the pool would be called here.
    holder->onAuthResult(1);
    EXPECT_EQ(log, std::vector<std::string>{"auth onAuthResult 1"});
}

TEST_F(AuthFlowTest, AuthenticationAndLoginResultsArriveFromTheSdk)
{
    initHolder();
    AuthListener listener;
    CAuthSDKWorkFlow auth(holder.get());
    CSDKLoginWithMobileFlow login(holder.get());
    auth.SetUIEvent(&listener);
    KUVSDK::AuthParam authParam = authRecord();
    KUVSDK::LoginParam loginParam = loginRecord();

    ASSERT_EQ(auth.Auth(&authParam), 0);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(listener.heard, std::vector<std::string>{"auth 0"});

    ASSERT_EQ(login.Login(&loginParam), 0);
    ASSERT_TRUE(pumpUntil([&] { return listener.heard.size() >= 3; }));
    EXPECT_EQ(listener.heard, (std::vector<std::string>{"auth 0", "login 1", "login 2"}));
    EXPECT_EQ(kuvsim_call_count("AuthService.Auth"), 1);
    EXPECT_EQ(kuvsim_call_count("AuthService.Login"), 1);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateAuthService"), 1);
}

TEST_F(AuthFlowTest, ImmediateResultsOfTheServiceAreReturned)
{
    start(R"({"auth": {"immediateResult": 4}})");
    initHolder();
    KUVSDK::AuthParam authParam = authRecord();
    {
        CAuthSDKWorkFlow refused(holder.get());
        EXPECT_EQ(refused.Auth(&authParam), 4);
    }

    start(R"({"login": {"immediateResult": 6}})");
    initHolder();
    AuthListener listener;
    CAuthSDKWorkFlow auth(holder.get());
    CSDKLoginWithMobileFlow login(holder.get());
    auth.SetUIEvent(&listener);
    KUVSDK::LoginParam loginParam = loginRecord();
    ASSERT_EQ(auth.Auth(&authParam), 0);
    ASSERT_TRUE(pumpUntil([&] { return !listener.heard.empty(); }));
    EXPECT_EQ(login.Login(&loginParam), 6);
}

TEST_F(AuthFlowTest, LoginWithoutServiceReturnsSevenAndCallsNothing)
{
    CSDKLoginWithMobileFlow login(holder.get());
    KUVSDK::LoginParam record;
    EXPECT_EQ(login.Login(&record), 7);
    EXPECT_TRUE(tracedCalls().empty());
}

TEST_F(AuthFlowTest, DetachedListenerHearsNothing)
{
    AuthListener listener;
    CAuthSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    flow.SetUIEvent(nullptr);

    flow.onAuthResult(0);
    flow.onLoginStatus(2);
    flow.onCredentialExpired();

    EXPECT_TRUE(listener.heard.empty());
}

struct AuthEndCase
{
    const char* name;
    std::function<void(SDKInterfaceWrap&)> fire;
    bool terminates;
};

void PrintTo(const AuthEndCase& each, std::ostream* out)
{
    *out << each.name;
}

class AuthFlowEnd : public SdkFixture, public ::testing::WithParamInterface<AuthEndCase>
{
};

TEST_P(AuthFlowEnd, OnlyTheSessionEndEndsTheProcessWithZero)
{
    ASSERT_TRUE(traceDir.isValid());
    kuvos::MemorySystem system(traceDir.path().toStdString());
    const ScopedBackEnd<kuvos::System> installed(system);
    AuthListener listener;
    CAuthSDKWorkFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::AuthParam record;
    flow.Auth(&record);

    GetParam().fire(*holder);

    EXPECT_EQ(system.terminated(), GetParam().terminates);
    EXPECT_EQ(system.terminateCount(), GetParam().terminates ? 1 : 0);
    EXPECT_EQ(system.exitCode(), GetParam().terminates ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Events, AuthFlowEnd,
    ::testing::Values(AuthEndCase{"AuthResult", [](SDKInterfaceWrap& h) { h.onAuthResult(3); }, false},
                      AuthEndCase{"LoginStatus", [](SDKInterfaceWrap& h) { h.onLoginStatus(4); }, false},
                      AuthEndCase{"SessionEnded", [](SDKInterfaceWrap& h) { h.onSessionEnded(); }, true},
                      AuthEndCase{"CredentialExpired", [](SDKInterfaceWrap& h) { h.onCredentialExpired(); },
                                  false}),
    [](const ::testing::TestParamInfo<AuthEndCase>& info) { return info.param.name; });

TEST_F(AuthFlowTest, SessionEndFromTheSdkEndsTheProcess)
{
    start(R"({"auth": {"sessionEndedDelay": 20}})");
    initHolder();
    kuvos::MemorySystem system(traceDir.path().toStdString());
    const ScopedBackEnd<kuvos::System> installed(system);
    AuthListener listener;
    CAuthSDKWorkFlow auth(holder.get());
    CSDKLoginWithMobileFlow login(holder.get());
    auth.SetUIEvent(&listener);
    KUVSDK::AuthParam authParam = authRecord();
    KUVSDK::LoginParam loginParam = loginRecord();

    const bool authenticated =
        auth.Auth(&authParam) == 0 && pumpUntil([&] { return !listener.heard.empty(); });
    const bool loggedIn = authenticated && login.Login(&loginParam) == 0;
    const bool ended = loggedIn && pumpUntil([&] { return system.terminated(); });

    ASSERT_TRUE(authenticated);
    ASSERT_TRUE(loggedIn);
    ASSERT_TRUE(ended);
    EXPECT_EQ(system.exitCode(), 0);
    EXPECT_EQ(listener.heard.back(), "login 2");
}

class JoinListener final : public CSDKJoinMeetingForLoginUserFlowUIEvent
{
public:
    void onJoinFlowStatus(int status, int iResult) override { statuses.push_back({status, iResult}); }
    void onNetworkQualityWarning(int) override { ++others; }
    void onMeetingNotice(int, int, int) override { ++others; }
    void onHostChanged(unsigned int) override { ++others; }

    std::vector<std::pair<int, int>> statuses;
    int others = 0;
};

using JoinFlowTest = SdkFixture;

TEST_F(JoinFlowTest, JoinWithoutServiceReturnsSevenAndStaysOutOfThePool)
{
    JoinListener listener;
    CSDKJoinMeetingForLoginUserFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::JoinParam record;

    EXPECT_EQ(flow.Join(&record), 7);

    holder->onMeetingStatusChanged(3, 0);
    EXPECT_TRUE(listener.statuses.empty());
}

TEST_F(JoinFlowTest, StatusChangesReachTheListenerOnceEachAcrossJoins)
{
    start(
        R"({"meeting": {"statuses": [{"delay": 10, "status": 1}, {"delay": 30, "status": 3, "result": 4}]}})");
    initHolder();
    JoinListener listener;
    CSDKJoinMeetingForLoginUserFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    KUVSDK::JoinParam record;
    record.meetingNumber = meetingNumberFromText(L"123456789");

    ASSERT_EQ(flow.Join(&record), 0);
    ASSERT_TRUE(drained());
    ASSERT_EQ(listener.statuses, (std::vector<std::pair<int, int>>{{1, 0}, {3, 4}}));

    // Joined again: the flow keeps its service and its single place in the pool.
    flow.Join(&record);
    holder->onMeetingStatusChanged(5, 2);
    EXPECT_EQ(listener.statuses.size(), 3u);
    EXPECT_EQ(listener.statuses.back(), std::make_pair(5, 2));
    EXPECT_EQ(kuvsim_call_count("KUV_CreateMeetingService"), 1);

    holder->onNetworkQualityWarning(1);
    holder->onMeetingNotice(1, 2, 3);
    holder->onHostChanged(4);
    holder->onMeetingTopicChanged(L"topic");
    EXPECT_EQ(listener.others, 0);
}

TEST_F(JoinFlowTest, DetachedListenerHearsNothing)
{
    JoinListener listener;
    CSDKJoinMeetingForLoginUserFlow flow(holder.get());
    flow.SetUIEvent(&listener);
    flow.SetUIEvent(nullptr);

    flow.onMeetingStatusChanged(3, 0);

    EXPECT_TRUE(listener.statuses.empty());
}

TEST_F(JoinFlowTest, DestroyedFlowLeavesThePool)
{
    initHolder();
    std::vector<std::string> log;
    PoolRecorder witness(&log);
    holder->AddMeetingServiceEventSink(&witness);
    {
        CSDKJoinMeetingForLoginUserFlow flow(holder.get());
        KUVSDK::JoinParam record;
        ASSERT_EQ(flow.Join(&record), 0);
    }
    holder->onMeetingStatusChanged(1, 0);
    EXPECT_EQ(log, std::vector<std::string>{"meeting onMeetingStatusChanged 1 0"});
}

struct MeetingNumberCase
{
    const wchar_t* text;
    std::int64_t number;
};

void PrintTo(const MeetingNumberCase& each, std::ostream* out)
{
    *out << (each.text ? QString::fromWCharArray(each.text).toStdString() : std::string("null"));
}

class MeetingNumber : public ::testing::TestWithParam<MeetingNumberCase>
{
};

TEST_P(MeetingNumber, IsReadLikeTheWideStringConversion)
{
    EXPECT_EQ(meetingNumberFromText(GetParam().text), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Texts, MeetingNumber,
                         ::testing::Values(MeetingNumberCase{L"12ab", 12}, MeetingNumberCase{L"ab", 0},
                                           MeetingNumberCase{L"  42", 42}, MeetingNumberCase{L" -5x", -5},
                                           MeetingNumberCase{L"-7", -7}, MeetingNumberCase{L"+8", 8},
                                           MeetingNumberCase{L"99999999999", 99999999999LL},
                                           MeetingNumberCase{L"0x1f", 0}, MeetingNumberCase{L"", 0},
                                           MeetingNumberCase{nullptr, 0},
                                           MeetingNumberCase{L"99999999999999999999", INT64_MAX},
                                           MeetingNumberCase{L"-99999999999999999999", INT64_MIN}));

} // namespace
