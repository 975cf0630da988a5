// The holder of the SDK's services against the simulated SDK.

#include "sdk/sdkInterfaceWrap.h"

#include "sdkFixture.h"
#include "sinkRecorders.h"
#include "simsdk/simControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using HolderTest = SdkFixture;

TEST_F(HolderTest, GettersBeforeInitialisationReturnNullAndCreateNothing)
{
    EXPECT_EQ(holder->GetNetworkConnectionHelper(), nullptr);
    EXPECT_EQ(holder->GetAuthService(), nullptr);
    EXPECT_EQ(holder->GetMeetingService(), nullptr);
    EXPECT_EQ(holder->GetSettingService(), nullptr);
    EXPECT_EQ(holder->GetParticipantsController(), nullptr);
    EXPECT_EQ(holder->GetChatController(), nullptr);
    EXPECT_EQ(holder->GetVideoController(), nullptr);

    EXPECT_TRUE(tracedCalls().empty()) << tracedCalls().front();
    EXPECT_EQ(holder->CleanUPSDK(), 2);
    EXPECT_EQ(kuvsim_call_count("KUV_CleanUPSDK"), 0);
}

TEST_F(HolderTest, SecondInitialisationReturnsZeroWithoutCallingTheSdk)
{
    initHolder();
    KUVSDK::InitParam record = initRecord();
    EXPECT_EQ(holder->InitSDK(&record), 0);
    EXPECT_EQ(kuvsim_call_count("KUV_InitSDK"), 1);
}

TEST_F(HolderTest, FailedInitialisationLeavesItUninitialisedAndIsTriedAgain)
{
    start(R"({"init": {"result": 3}})");
    KUVSDK::InitParam record = initRecord();
    EXPECT_EQ(holder->InitSDK(&record), 3);
    EXPECT_EQ(holder->GetAuthService(), nullptr);
    EXPECT_EQ(holder->CleanUPSDK(), 2);
    EXPECT_EQ(holder->InitSDK(&record), 3);
    EXPECT_EQ(kuvsim_call_count("KUV_InitSDK"), 2);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateAuthService"), 0);
}

TEST_F(HolderTest, ServicesAreCreatedOnceAndKept)
{
    initHolder();
    KUVSDK::IAuthService* auth = holder->GetAuthService();
    KUVSDK::IMeetingService* meeting = holder->GetMeetingService();
    KUVSDK::ISettingService* setting = holder->GetSettingService();
    KUVSDK::INetworkConnectionHelper* helper = holder->GetNetworkConnectionHelper();
    ASSERT_NE(auth, nullptr);
    ASSERT_NE(meeting, nullptr);
    ASSERT_NE(setting, nullptr);
    ASSERT_NE(helper, nullptr);

    EXPECT_EQ(holder->GetAuthService(), auth);
    EXPECT_EQ(holder->GetMeetingService(), meeting);
    EXPECT_EQ(holder->GetSettingService(), setting);
    EXPECT_EQ(holder->GetNetworkConnectionHelper(), helper);
    for (const char* entry : {"KUV_CreateAuthService", "KUV_CreateMeetingService", "KUV_CreateSettingService",
                              "KUV_CreateNetworkConnectionHelper"}) {
        EXPECT_EQ(kuvsim_call_count(entry), 1) << entry;
    }
}

TEST_F(HolderTest, FailedCreationGivesNullAndIsTriedAgain)
{
    start(R"({"fail": {"KUV_CreateAuthService": "null"}})");
    initHolder();
    EXPECT_EQ(holder->GetAuthService(), nullptr);
    EXPECT_EQ(holder->GetAuthService(), nullptr);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateAuthService"), 2);
    EXPECT_TRUE(tracedCallsWith("SetEvent").empty());
}

TEST_F(HolderTest, MeetingServiceRegistersWithServiceThenParticipantsThenChat)
{
    initHolder();
    ASSERT_NE(holder->GetMeetingService(), nullptr);

    const std::vector<std::string> expected = {"MeetingService.SetEvent", "ParticipantsController.SetEvent",
                                               "ChatController.SetEvent"};
    EXPECT_EQ(tracedCallsWith("SetEvent"), expected);
    EXPECT_NE(holder->GetParticipantsController(), nullptr);
    EXPECT_NE(holder->GetChatController(), nullptr);
}

TEST_F(HolderTest, ControllerGettersRegisterOnEveryCall)
{
    initHolder();
    ASSERT_NE(holder->GetMeetingService(), nullptr);
    ASSERT_NE(holder->GetVideoController(), nullptr);
    ASSERT_NE(holder->GetVideoController(), nullptr);
    holder->GetParticipantsController();

    EXPECT_EQ(kuvsim_call_count("VideoController.SetEvent"), 2);
    EXPECT_EQ(kuvsim_call_count("ParticipantsController.SetEvent"), 2);
    EXPECT_EQ(kuvsim_call_count("ChatController.SetEvent"), 1);
}

TEST_F(HolderTest, ControllersAreForgottenWithTheirMeetingService)
{
    initHolder();
    ASSERT_NE(holder->GetMeetingService(), nullptr);
    ASSERT_NE(holder->GetVideoController(), nullptr);
    ASSERT_EQ(holder->CleanUPSDK(), 0);

    EXPECT_EQ(holder->GetVideoController(), nullptr);
    EXPECT_EQ(holder->GetParticipantsController(), nullptr);
    EXPECT_EQ(holder->GetChatController(), nullptr);
    EXPECT_EQ(kuvsim_call_count("VideoController.SetEvent"), 1);
}

TEST_F(HolderTest, AuthenticationSinkAddedBeforeInitialisationIsInThePool)
{
    std::vector<std::string> log;
    PoolRecorder sink(&log);
    holder->AddAuthServiceEventSink(&sink);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateAuthService"), 0);

    holder->onAuthResult(0);

    EXPECT_EQ(log, std::vector<std::string>{"auth onAuthResult 0"});
}

TEST_F(HolderTest, AddingAnAuthenticationSinkCreatesTheServiceOnce)
{
    initHolder();
    std::vector<std::string> log;
    PoolRecorder first(&log);
    PoolRecorder second(&log);
    holder->AddAuthServiceEventSink(&first);
    holder->AddAuthServiceEventSink(&second);

    EXPECT_NE(holder->GetAuthService(), nullptr);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateAuthService"), 1);
    EXPECT_EQ(kuvsim_call_count("AuthService.SetEvent"), 1);
}

TEST_F(HolderTest, OtherSinksCreateNothing)
{
    initHolder();
    std::vector<std::string> log;
    AggregateRecorder aggregate(&log);
    PoolRecorder pools(&log);
    addMeetingSinks(*holder, &aggregate, &pools);

    EXPECT_EQ(tracedCalls(), std::vector<std::string>{"KUV_InitSDK"});
}

struct CleanUpCase
{
    const char* name;
    std::function<void(SDKInterfaceWrap&)> create;
    std::vector<std::string> destroyed;
};

void PrintTo(const CleanUpCase& each, std::ostream* out)
{
    *out << each.name;
}

class HolderCleanUp : public SdkFixture, public ::testing::WithParamInterface<CleanUpCase>
{
};

TEST_P(HolderCleanUp, DestroysWhatExistsInFixedOrderThenCleansUpOnce)
{
    initHolder();
    GetParam().create(*holder);

    EXPECT_EQ(holder->CleanUPSDK(), 0);

    std::vector<std::string> expected = GetParam().destroyed;
    expected.push_back("KUV_CleanUPSDK");
    std::vector<std::string> seen;
    for (const std::string& call : tracedCalls()) {
        if (call.rfind("KUV_Destroy", 0) == 0 || call == "KUV_CleanUPSDK") {
            seen.push_back(call);
        }
    }
    EXPECT_EQ(seen, expected);

    EXPECT_EQ(holder->CleanUPSDK(), 2);
    holder.reset();
    EXPECT_EQ(kuvsim_call_count("KUV_CleanUPSDK"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Services, HolderCleanUp,
    ::testing::Values(CleanUpCase{"Nothing", [](SDKInterfaceWrap&) {}, {}},
                      CleanUpCase{"MeetingOnly",
                                  [](SDKInterfaceWrap& h) { h.GetMeetingService(); },
                                  {"KUV_DestroyMeetingService"}},
                      CleanUpCase{"HelperAndAuth",
                                  [](SDKInterfaceWrap& h) {
                                      h.GetNetworkConnectionHelper();
                                      h.GetAuthService();
                                  },
                                  {"KUV_DestroyAuthService", "KUV_DestroyNetworkConnectionHelper"}},
                      CleanUpCase{"All",
                                  [](SDKInterfaceWrap& h) {
                                      h.GetNetworkConnectionHelper();
                                      h.GetMeetingService();
                                      h.GetSettingService();
                                      h.GetAuthService();
                                      h.GetVideoController();
                                  },
                                  {"KUV_DestroyAuthService", "KUV_DestroySettingService",
                                   "KUV_DestroyMeetingService", "KUV_DestroyNetworkConnectionHelper"}}),
    [](const ::testing::TestParamInfo<CleanUpCase>& info) { return info.param.name; });

TEST_F(HolderTest, DestructorCleansUpAnInitialisedSdk)
{
    initHolder();
    holder->GetAuthService();
    holder.reset();
    EXPECT_EQ(kuvsim_call_count("KUV_DestroyAuthService"), 1);
    EXPECT_EQ(kuvsim_call_count("KUV_CleanUPSDK"), 1);
}

} // namespace
