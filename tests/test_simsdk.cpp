// The simulated meeting SDK, driven in process through its entry points.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <QScreen>
#include <QImage>
#include <QGuiApplication>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kuvsdk/kuvsdk.h"
#include "simsdk/simControl.h"

using namespace KUVSDK;

namespace {

// Set while the test is inside a call into the SDK, so listeners can tell whether an event
// came from inside the call that caused it.
int callDepth = 0;

template <class F> auto sdkCall(F f) -> decltype(f())
{
    ++callDepth;
    struct Leave
    {
        ~Leave() { --callDepth; }
    } leave;
    return f();
}

struct Event
{
    std::string name;
    int value = 0;
    int extra = 0;
    bool insideCall = false;
    bool onGuiThread = false;
};

class Recorder
{
public:
    void record(const char* name, int value = 0, int extra = 0)
    {
        events.push_back({name, value, extra, callDepth > 0, QThread::currentThread() == qApp->thread()});
    }
    int count(const std::string& name) const
    {
        int n = 0;
        for (const Event& e : events) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    std::vector<int> values(const std::string& name) const
    {
        std::vector<int> found;
        for (const Event& e : events) {
            if (e.name == name) {
                found.push_back(e.value);
            }
        }
        return found;
    }
    bool waitFor(const std::string& name, int times = 1) const
    {
        return QTest::qWaitFor([&]() { return count(name) >= times; }, 10000);
    }

    std::vector<Event> events;
};

class AuthListener final : public IAuthServiceEvent, public Recorder
{
public:
    void onAuthResult(int result) override { record("auth", result); }
    void onLoginStatus(int status) override { record("login", status); }
    void onSessionEnded() override { record("sessionEnded"); }
    void onCredentialExpired() override { record("expired"); }
};

class NetworkListener final : public INetworkConnectionHandler, public Recorder
{
public:
    void onNetworkConnected() override { record("connected"); }
    void onNetworkDisconnected(int reason) override { record("disconnected", reason); }
    void onProxyRequired(int kind) override { record("proxy", kind); }
};

class MeetingListener final : public IMeetingServiceEvent, public Recorder
{
public:
    void onMeetingStatusChanged(int status, int result) override { record("status", status, result); }
    void onNetworkQualityWarning(int level) override { record("quality", level); }
    void onMeetingNotice(int kind, int, int) override { record("notice", kind); }
    void onHostChanged(unsigned int userId) override { record("host", static_cast<int>(userId)); }
    void onMeetingTopicChanged(const wchar_t*) override { record("topic"); }
};

class ParticipantsListener final : public IMeetingParticipantsCtrlEvent, public Recorder
{
public:
    IMeetingParticipantsController* controller = nullptr;
    std::vector<std::wstring> leftNames;

    void onUserJoin(unsigned int userId) override { record("join", static_cast<int>(userId)); }
    void onUserLeft(unsigned int userId) override
    {
        record("left", static_cast<int>(userId));
        IUserInfo* user = controller->GetUserByUserId(userId);
        leftNames.push_back(user ? user->GetUserName() : L"");
    }
    void onHostUserChanged(unsigned int) override { record("hostUser"); }
    void onUserNameChanged(unsigned int, const wchar_t*) override { record("name"); }
    void onHandStatusChanged(unsigned int, bool) override { record("hand"); }
    void onCoHostChanged(unsigned int, bool) override { record("coHost"); }
};

class ShareListener final : public IMeetingShareCtrlEvent, public Recorder
{
public:
    void onSharingStatus(int status, unsigned int userId) override
    {
        record("sharing", status, static_cast<int>(userId));
    }
    void onShareLockChanged(int) override { record("lock"); }
    void onShareContentChanged(unsigned int) override { record("content"); }
    void onShareFailed(int) override { record("failed"); }
};

const wchar_t* const goodKey = L"abcdefghijklmnopqrstuvwxyz0123456789";
const wchar_t* const goodSecret = L"ABCDEFGHIJKLMNOPQRSTUVWXYZ9876543210";

class SimSdkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kuvsim_set_trace_file(nullptr);
        kuvsim_reset(nullptr);
    }
    void TearDown() override
    {
        kuvsim_set_trace_file(nullptr);
        kuvsim_reset(nullptr);
    }

    void load(const char* scenario) { kuvsim_reset(scenario); }

    int init(bool customizedUI = true)
    {
        InitParam param;
        param.languageId = 2;
        param.enableLogging = true;
        param.enableCustomizedUI = customizedUI;
        return sdkCall([&]() { return KUV_InitSDK(&param); });
    }

    IAuthService* authService()
    {
        IAuthService* service = nullptr;
        KUV_CreateAuthService(&service);
        return service;
    }

    // Initialises, authenticates and logs in, waiting for each result.
    void logIn(AuthListener& listener)
    {
        ASSERT_EQ(init(), 0);
        IAuthService* auth = authService();
        ASSERT_NE(auth, nullptr);
        auth->SetEvent(&listener);
        AuthParam param;
        param.appKey = goodKey;
        param.appSecret = goodSecret;
        ASSERT_EQ(sdkCall([&]() { return auth->Auth(&param); }), 0);
        ASSERT_TRUE(listener.waitFor("auth"));
        LoginParam login;
        login.loginKind = LoginWithToken;
        login.token = L"token-0123456789";
        ASSERT_EQ(sdkCall([&]() { return auth->Login(&login); }), 0);
        ASSERT_TRUE(QTest::qWaitFor([&]() { return listener.values("login").size() == 2; }, 10000));
    }

    IMeetingService* meetingService()
    {
        IMeetingService* service = nullptr;
        KUV_CreateMeetingService(&service);
        return service;
    }

    // Joins and waits until the meeting is entered.
    IMeetingService* enterMeeting(MeetingListener& listener, bool videoOff = false, bool audioOff = false)
    {
        IMeetingService* meeting = meetingService();
        if (!meeting) {
            return nullptr;
        }
        meeting->SetEvent(&listener);
        JoinParam join;
        join.meetingNumber = 12345678901LL;
        join.meetingId = L"m-1";
        join.videoOff = videoOff;
        join.audioOff = audioOff;
        if (sdkCall([&]() { return meeting->Join(&join); }) != 0) {
            return nullptr;
        }
        const bool entered = QTest::qWaitFor(
            [&]() {
                const std::vector<int> statuses = listener.values("status");
                return !statuses.empty() && statuses.back() == MeetingInProgress;
            },
            10000);
        return entered ? meeting : nullptr;
    }

    static void expectQueuedOnGuiThread(const Recorder& recorder)
    {
        for (const Event& e : recorder.events) {
            EXPECT_FALSE(e.insideCall) << e.name << " was delivered inside the call that caused it";
            EXPECT_TRUE(e.onGuiThread) << e.name << " was delivered off the event-loop thread";
        }
    }
};

TEST_F(SimSdkTest, DefaultScenarioRunsTheStartUpChain)
{
    ASSERT_EQ(init(), 0);
    INetworkConnectionHelper* helper = nullptr;
    KUV_CreateNetworkConnectionHelper(&helper);
    ASSERT_NE(helper, nullptr);
    NetworkListener network;
    ASSERT_EQ(sdkCall([&]() { return helper->RegisterNetworkConnectionHandler(&network); }), 0);
    EXPECT_EQ(network.count("connected"), 0);
    ASSERT_TRUE(network.waitFor("connected"));

    AuthListener auth;
    IAuthService* service = authService();
    ASSERT_NE(service, nullptr);
    service->SetEvent(&auth);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    ASSERT_EQ(sdkCall([&]() { return service->Auth(&param); }), 0);
    ASSERT_TRUE(auth.waitFor("auth"));
    EXPECT_EQ(auth.values("auth"), std::vector<int>{0});

    LoginParam login;
    login.loginKind = LoginWithToken;
    login.token = L"a-token";
    ASSERT_EQ(sdkCall([&]() { return service->Login(&login); }), 0);
    ASSERT_TRUE(auth.waitFor("login", 2));
    EXPECT_EQ(auth.values("login"), (std::vector<int>{LoginInProgress, LoginSucceeded}));
    EXPECT_EQ(service->GetLoginStatus(), LoginSucceeded);

    expectQueuedOnGuiThread(network);
    expectQueuedOnGuiThread(auth);
}

TEST_F(SimSdkTest, DefaultScenarioJoinsAndBringsParticipantsWithPhoneNames)
{
    ASSERT_EQ(init(), 0);
    MeetingListener meeting;
    ParticipantsListener people;
    IMeetingService* service = meetingService();
    ASSERT_NE(service, nullptr);
    people.controller = service->GetParticipantsController();
    people.controller->SetEvent(&people);
    ASSERT_NE(enterMeeting(meeting), nullptr);
    EXPECT_EQ(meeting.values("status"), (std::vector<int>{MeetingJoining, MeetingInProgress}));

    ASSERT_TRUE(people.waitFor("join", 4));
    int phoneNames = 0;
    int selves = 0;
    for (int userId : people.values("join")) {
        IUserInfo* user = people.controller->GetUserByUserId(static_cast<unsigned int>(userId));
        ASSERT_NE(user, nullptr);
        const std::wstring name = user->GetUserName();
        bool phone = name.size() >= 11;
        for (size_t i = 0; phone && i < 11; ++i) {
            phone = name[i] >= L'0' && name[i] <= L'9';
        }
        phoneNames += phone ? 1 : 0;
        selves += user->IsMySelf() ? 1 : 0;
    }
    EXPECT_GE(phoneNames, 3);
    EXPECT_EQ(selves, 1);
    expectQueuedOnGuiThread(meeting);
    expectQueuedOnGuiThread(people);
}

TEST_F(SimSdkTest, EventsOfCallsFromAnotherThreadArriveOnTheGuiThread)
{
    ASSERT_EQ(init(), 0);
    INetworkConnectionHelper* helper = nullptr;
    KUV_CreateNetworkConnectionHelper(&helper);
    ASSERT_NE(helper, nullptr);
    NetworkListener network;
    std::thread worker([&]() { helper->RegisterNetworkConnectionHandler(&network); });
    worker.join();
    ASSERT_TRUE(network.waitFor("connected"));
    expectQueuedOnGuiThread(network);
}

TEST_F(SimSdkTest, ScenarioSetsValuesOrderAndDelays)
{
    load(R"({"network": [{"delay": 10}, {"delay": 20, "event": "disconnected", "value": 4}, {"delay": 20}],
             "login": {"statuses": [{"status": 1, "delay": 10}, {"status": 1, "delay": 10},
                                    {"status": 2, "delay": 300}]}})");
    ASSERT_EQ(init(), 0);
    INetworkConnectionHelper* helper = nullptr;
    KUV_CreateNetworkConnectionHelper(&helper);
    NetworkListener network;
    helper->RegisterNetworkConnectionHandler(&network);
    ASSERT_TRUE(network.waitFor("connected", 2));
    ASSERT_EQ(network.events.size(), 3u);
    EXPECT_EQ(network.events[0].name, "connected");
    EXPECT_EQ(network.events[1].name, "disconnected");
    EXPECT_EQ(network.events[1].value, 4);
    EXPECT_EQ(network.events[2].name, "connected");

    AuthListener auth;
    IAuthService* service = authService();
    service->SetEvent(&auth);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    service->Auth(&param);
    ASSERT_TRUE(auth.waitFor("auth"));
    LoginParam login;
    login.loginKind = LoginWithToken;
    login.token = L"t";
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(service->Login(&login), 0);
    ASSERT_TRUE(auth.waitFor("login", 3));
    // The last status comes no earlier than the sum of the delays before it.
    EXPECT_GE(clock.elapsed(), 315);
    EXPECT_EQ(auth.values("login"), (std::vector<int>{1, 1, 2}));
}

TEST_F(SimSdkTest, ScenarioEndsTheSessionAfterLogin)
{
    load(R"({"auth": {"sessionEndedDelay": 50}})");
    AuthListener auth;
    logIn(auth);
    ASSERT_TRUE(auth.waitFor("sessionEnded"));
    expectQueuedOnGuiThread(auth);
}

TEST_F(SimSdkTest, LoginRefusedByScenario)
{
    load(R"({"login": {"statuses": [{"status": 3, "delay": 20}]}})");
    AuthListener auth;
    ASSERT_EQ(init(), 0);
    IAuthService* service = authService();
    service->SetEvent(&auth);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    service->Auth(&param);
    ASSERT_TRUE(auth.waitFor("auth"));
    LoginParam login;
    login.loginKind = LoginWithToken;
    login.token = L"t";
    service->Login(&login);
    ASSERT_TRUE(auth.waitFor("login"));
    EXPECT_EQ(auth.values("login"), std::vector<int>{LoginFailed});
}

TEST_F(SimSdkTest, CredentialsMustBe36AsciiLettersAndDigits)
{
    struct Case
    {
        const wchar_t* key;
        const wchar_t* secret;
        bool accepted;
    };
    const Case cases[] = {
        {goodKey, goodSecret, true},
        {L"abcdefghijklmnopqrstuvwxyz012345678", goodSecret, false},
        {goodKey, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ98765432100", false},
        {L"abcdefghijklmnopqrstuvwxyz01234567-9", goodSecret, false},
        {goodKey, L"ABCDEFGHIJKLMNOPQRSTUVWXYZ987654321\u00e9", false},
        {goodKey, L"", false},
        {nullptr, goodSecret, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key ? QString::fromWCharArray(c.key).toStdString() : std::string("(null key)"));
        kuvsim_reset(nullptr);
        ASSERT_EQ(init(), 0);
        AuthListener auth;
        IAuthService* service = authService();
        service->SetEvent(&auth);
        AuthParam param;
        param.appKey = c.key;
        param.appSecret = c.secret;
        ASSERT_EQ(service->Auth(&param), 0);
        ASSERT_TRUE(auth.waitFor("auth"));
        const int result = auth.values("auth").front();
        if (c.accepted) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_NE(result, 0);
        }
    }
}

TEST_F(SimSdkTest, LoginBeforeSuccessfulAuthenticationIsRefused)
{
    ASSERT_EQ(init(), 0);
    IAuthService* service = authService();
    LoginParam login;
    login.loginKind = LoginWithToken;
    login.token = L"t";
    EXPECT_EQ(service->Login(&login), ErrNotAuthenticated);
    EXPECT_EQ(kuvsim_pending_events(), 0);
}

TEST_F(SimSdkTest, InjectedFailuresReturnTheirCodeOrNull)
{
    load(R"({"fail": {"AuthService.Auth": 5, "KUV_CreateMeetingService": "null",
                      "SettingService.GetAudioSettings": "null", "KUV_CreateCustomizedUIMgr": 9}})");
    ASSERT_EQ(init(), 0);
    IAuthService* service = authService();
    ASSERT_NE(service, nullptr);
    AuthListener auth;
    service->SetEvent(&auth);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    EXPECT_EQ(service->Auth(&param), 5);
    EXPECT_EQ(kuvsim_pending_events(), 0) << "a refused call schedules no event";
    EXPECT_EQ(meetingService(), nullptr);
    ISettingService* settings = nullptr;
    KUV_CreateSettingService(&settings);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->GetAudioSettings(), nullptr);
    EXPECT_NE(settings->GetVideoSettings(), nullptr);
    ICustomizedUIMgr* manager = reinterpret_cast<ICustomizedUIMgr*>(&param);
    EXPECT_EQ(KUV_CreateCustomizedUIMgr(&manager), 9);
    EXPECT_EQ(manager, nullptr);
    EXPECT_EQ(kuvsim_call_count("AuthService.Auth"), 1);
    EXPECT_EQ(kuvsim_call_count("KUV_CreateMeetingService"), 1);
}

TEST_F(SimSdkTest, InjectedInitialisationFailure)
{
    struct Case
    {
        const char* scenario;
        int code;
    };
    const Case cases[] = {
        {R"({"init": {"result": 3}})", 3},
        {R"({"fail": {"KUV_InitSDK": 6}})", 6},
        {"{not json", ErrInvalidArgument},
        {R"({"participants": [{"userId": -1}]})", ErrInvalidArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        load(c.scenario);
        EXPECT_EQ(init(), c.code);
        IAuthService* service = reinterpret_cast<IAuthService*>(1);
        KUV_CreateAuthService(&service);
        EXPECT_EQ(service, nullptr) << "no services without initialisation";
    }
}

TEST_F(SimSdkTest, ResetDropsScheduledEventsAndCounters)
{
    ASSERT_EQ(init(), 0);
    AuthListener stale;
    IAuthService* service = authService();
    service->SetEvent(&stale);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    service->Auth(&param);
    EXPECT_EQ(kuvsim_pending_events(), 1);
    EXPECT_EQ(kuvsim_call_count("AuthService.Auth"), 1);

    kuvsim_reset(R"({"auth": {"delay": 400}})");
    EXPECT_EQ(kuvsim_pending_events(), 0);
    EXPECT_EQ(kuvsim_call_count("AuthService.Auth"), 0);
    // A fresh authentication whose event comes later than the stale one would have.
    ASSERT_EQ(init(), 0);
    AuthListener fresh;
    IAuthService* again = authService();
    again->SetEvent(&fresh);
    again->Auth(&param);
    ASSERT_TRUE(fresh.waitFor("auth"));
    EXPECT_EQ(stale.count("auth"), 0);
}

TEST_F(SimSdkTest, CleanUpReleasesServicesAndRefusesStaleCalls)
{
    ASSERT_EQ(init(), 0);
    IAuthService* service = authService();
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(KUV_CleanUPSDK(), 0);
    EXPECT_EQ(KUV_CleanUPSDK(), ErrWrongUsage);
    AuthParam param;
    param.appKey = goodKey;
    param.appSecret = goodSecret;
    EXPECT_EQ(service->Auth(&param), ErrWrongUsage);
    EXPECT_EQ(kuvsim_pending_events(), 0);
}

TEST_F(SimSdkTest, LeaveEndsTheMeetingAndParticipantsComeAndGo)
{
    load(R"({"participants": [{"userId": 100, "name": "13800000000", "self": true},
                              {"userId": 200, "name": "13900000001 Li", "videoOn": true, "audioMuted": false,
                               "joinDelay": 10, "leaveDelay": 60}]})");
    ASSERT_EQ(init(), 0);
    IMeetingService* service = meetingService();
    ParticipantsListener people;
    people.controller = service->GetParticipantsController();
    people.controller->SetEvent(&people);
    MeetingListener meeting;
    ASSERT_NE(enterMeeting(meeting, true, true), nullptr);
    ASSERT_TRUE(people.waitFor("left"));
    EXPECT_EQ(people.values("join"), (std::vector<int>{100, 200}));
    EXPECT_EQ(people.values("left"), std::vector<int>{200});
    ASSERT_EQ(people.leftNames.size(), 1u);
    EXPECT_EQ(people.leftNames[0], L"13900000001 Li")
        << "the record is readable while the departure is heard";
    EXPECT_EQ(people.controller->GetUserByUserId(200), nullptr);

    IUserInfo* self = people.controller->GetUserByUserId(100);
    ASSERT_NE(self, nullptr);
    EXPECT_TRUE(self->IsMySelf());
    EXPECT_FALSE(self->IsVideoOn()) << "the join record's video-off flag";
    EXPECT_TRUE(self->IsAudioMuted()) << "the join record's audio-off flag";
    EXPECT_EQ(service->GetAudioController()->UnMuteAudio(100), 0);
    EXPECT_FALSE(self->IsAudioMuted());
    EXPECT_EQ(service->GetVideoController()->StartVideo(), 0);
    EXPECT_TRUE(self->IsVideoOn());

    ASSERT_EQ(sdkCall([&]() { return service->Leave(LeaveMeeting); }), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return meeting.values("status").back() == MeetingEnded; }, 10000));
    EXPECT_EQ(people.controller->GetUserByUserId(100), nullptr);
    EXPECT_EQ(service->Leave(LeaveMeeting), ErrNotInMeeting);
    expectQueuedOnGuiThread(meeting);
    expectQueuedOnGuiThread(people);
}

TEST_F(SimSdkTest, LocalAndRemoteShares)
{
    load(R"({"participants": [{"userId": 100, "name": "13800000000", "self": true},
                              {"userId": 200, "name": "13900000001"}],
             "share": {"startDelay": 10, "stopDelay": 10,
                       "remote": [{"userId": 200, "startDelay": 300, "endDelay": 600}]}})");
    ASSERT_EQ(init(), 0);
    MeetingListener meeting;
    IMeetingService* service = enterMeeting(meeting);
    ASSERT_NE(service, nullptr);
    IMeetingShareController* share = service->GetShareController();
    ShareListener listener;
    share->SetEvent(&listener);
    ASSERT_TRUE(listener.waitFor("sharing", 2));
    EXPECT_EQ(listener.values("sharing"), (std::vector<int>{ShareOtherStarted, ShareOtherEnded}));

    EXPECT_TRUE(share->CanStartShare());
    EXPECT_EQ(share->StartMonitorShare(nullptr), ErrInvalidArgument);
    ASSERT_EQ(sdkCall([&]() { return share->StartMonitorShare(L"\\\\.\\DISPLAY1"); }), 0);
    EXPECT_EQ(share->StartMonitorShare(L"\\\\.\\DISPLAY1"), ErrWrongUsage);
    ASSERT_TRUE(listener.waitFor("sharing", 3));
    EXPECT_EQ(listener.events.back().value, ShareSelfStarted);
    EXPECT_EQ(listener.events.back().extra, 100);
    IUserIdList* sharers = share->GetSharingUserList();
    ASSERT_EQ(sharers->GetCount(), 1);
    EXPECT_EQ(sharers->GetItem(0), 100u);
    ASSERT_EQ(sdkCall([&]() { return share->StopShare(); }), 0);
    ASSERT_TRUE(listener.waitFor("sharing", 4));
    EXPECT_EQ(listener.events.back().value, ShareSelfEnded);
    EXPECT_EQ(share->StopShare(), ErrWrongUsage);
    expectQueuedOnGuiThread(listener);
}

// A remote share can wait for calls instead of a time: it starts after the first call of one
// operation in the meeting and ends after the first call of another while it runs; a watch
// that has not fired when the meeting ends is dropped.
TEST_F(SimSdkTest, RemoteSharesStartAndEndAfterCalls)
{
    load(R"({"participants": [{"userId": 100, "name": "13800000000", "self": true},
                              {"userId": 200, "name": "13900000001"}],
             "share": {"startDelay": 10, "stopDelay": 10,
                       "remote": [{"userId": 200, "startAfter": "ShareController.StopShare", "startDelay": 50,
                                   "endAfter": "ShareController.CanStartShare", "endDelay": 20},
                                  {"userId": 200, "startAfter": "VideoController.StartVideo"}]}})");
    ASSERT_EQ(init(), 0);
    MeetingListener meeting;
    IMeetingService* service = enterMeeting(meeting, true, true);
    ASSERT_NE(service, nullptr);
    IMeetingShareController* share = service->GetShareController();
    ShareListener listener;
    share->SetEvent(&listener);
    const auto settled = []() {
        return QTest::qWaitFor([]() { return kuvsim_pending_events() == 0; }, 10000);
    };

    ASSERT_TRUE(settled());
    EXPECT_TRUE(share->CanStartShare()) << "the end is watched for only while the share runs";
    ASSERT_EQ(sdkCall([&]() { return share->StartMonitorShare(L"\\\\.\\DISPLAY1"); }), 0);
    ASSERT_TRUE(listener.waitFor("sharing", 1));
    ASSERT_TRUE(settled());
    EXPECT_EQ(listener.values("sharing"), std::vector<int>{ShareSelfStarted});

    ASSERT_EQ(sdkCall([&]() { return share->StopShare(); }), 0);
    ASSERT_TRUE(listener.waitFor("sharing", 3));
    EXPECT_EQ(listener.values("sharing"),
              (std::vector<int>{ShareSelfStarted, ShareSelfEnded, ShareOtherStarted}));
    EXPECT_EQ(listener.events.back().extra, 200);
    IUserIdList* sharers = share->GetSharingUserList();
    ASSERT_EQ(sharers->GetCount(), 1);
    EXPECT_EQ(sharers->GetItem(0), 200u);
    EXPECT_EQ(share->StopShare(), ErrWrongUsage);
    ASSERT_TRUE(settled());
    EXPECT_EQ(listener.count("sharing"), 3) << "a watch fires once";

    EXPECT_TRUE(sdkCall([&]() { return share->CanStartShare(); }));
    ASSERT_TRUE(listener.waitFor("sharing", 4));
    EXPECT_EQ(listener.events.back().value, ShareOtherEnded);
    EXPECT_EQ(listener.events.back().extra, 200);
    EXPECT_EQ(share->GetSharingUserList()->GetCount(), 0);

    ASSERT_EQ(sdkCall([&]() { return service->Leave(LeaveMeeting); }), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return meeting.values("status").back() == MeetingEnded; }, 10000));
    EXPECT_EQ(service->GetVideoController()->StartVideo(), ErrNotInMeeting);
    EXPECT_EQ(kuvsim_pending_events(), 0) << "the second share's watch ended with the meeting";
    expectQueuedOnGuiThread(listener);
}

TEST_F(SimSdkTest, CustomizedUIMakesContainersAndNormalElements)
{
    ASSERT_EQ(init(false), 0);
    ICustomizedUIMgr* manager = nullptr;
    EXPECT_EQ(KUV_CreateCustomizedUIMgr(&manager), ErrNoPermission) << "not asked for at initialisation";
    kuvsim_reset(nullptr);
    ASSERT_EQ(init(true), 0);
    ASSERT_EQ(KUV_CreateCustomizedUIMgr(&manager), 0);
    ASSERT_NE(manager, nullptr);
    int window = 0;
    ICustomizedVideoContainer* container = nullptr;
    const Rect area{0, 0, 320, 180};
    EXPECT_EQ(manager->CreateVideoContainer(&container, &window, area), ErrWrongUsage) << "before Init";
    ASSERT_EQ(manager->Init(), 0);
    ASSERT_EQ(manager->CreateVideoContainer(&container, &window, area), 0);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->Show(), 0);

    IVideoRenderElement* element = nullptr;
    ASSERT_EQ(container->CreateVideoElement(&element, VideoElementNormal), 0);
    EXPECT_NE(dynamic_cast<INormalVideoRenderElement*>(element), nullptr);
    IVideoRenderElement* preview = nullptr;
    ASSERT_EQ(container->CreateVideoElement(&preview, VideoElementPreview), 0);
    EXPECT_EQ(dynamic_cast<INormalVideoRenderElement*>(preview), nullptr);

    // The container goes first, as the video windows release them; the element's own release
    // is then refused rather than touching freed memory.
    EXPECT_EQ(container->Release(1), 0);
    EXPECT_EQ(element->Release(1), ErrWrongUsage);
    EXPECT_EQ(KUV_DestroyCustomizedUIMgr(manager), 0);
}

TEST_F(SimSdkTest, DeviceListsAndSelection)
{
    load(
        R"({"devices": {"cameras": [{"id": "cam-a", "name": "Camera A"}, {"id": "cam-b", "name": "Camera B"}],
                         "microphones": [], "speakers": [{"id": "spk", "name": "Speakers"}]}})");
    ASSERT_EQ(init(), 0);
    ISettingService* settings = nullptr;
    KUV_CreateSettingService(&settings);
    ASSERT_NE(settings, nullptr);
    IVideoSettingContext* video = settings->GetVideoSettings();
    IDeviceList* cameras = video->GetCameraList();
    ASSERT_EQ(cameras->GetCount(), 2);
    EXPECT_EQ(std::wstring(cameras->GetItem(1)->GetDeviceName()), L"Camera B");
    EXPECT_EQ(video->SelectCamera(L"cam-b"), 0);
    EXPECT_TRUE(cameras->GetItem(1)->IsSelectedDevice());
    EXPECT_EQ(video->SelectCamera(L"nope"), ErrNoDevice);
    IAudioSettingContext* audio = settings->GetAudioSettings();
    EXPECT_EQ(audio->GetMicList()->GetCount(), 0);
    ITestAudioDeviceHelper* tester = audio->GetTestAudioDeviceHelper();
    EXPECT_EQ(tester->StartMicRecording(L""), ErrNoDevice) << "no microphone at all";
    EXPECT_EQ(tester->StartSpeakerTest(L""), 0) << "the selected speaker";
    float volume = 55.0f;
    EXPECT_EQ(audio->SetSpeakerVolume(&volume), 0);
    float read = 0.0f;
    EXPECT_EQ(audio->GetSpeakerVolume(&read), 0);
    EXPECT_EQ(read, 55.0f);
}

TEST_F(SimSdkTest, DeviceListsKeepNullEntriesAtTheirPositions)
{
    load(R"({"devices": {"cameras": [null, {"id": "cam-b", "name": "Camera B"}, null,
                                     {"id": "cam-d", "name": "Camera D"}]}})");
    ASSERT_EQ(init(), 0);
    ISettingService* settings = nullptr;
    KUV_CreateSettingService(&settings);
    ASSERT_NE(settings, nullptr);
    IVideoSettingContext* video = settings->GetVideoSettings();
    IDeviceList* cameras = video->GetCameraList();
    ASSERT_EQ(cameras->GetCount(), 4);
    EXPECT_EQ(cameras->GetItem(0), nullptr);
    EXPECT_EQ(cameras->GetItem(2), nullptr);
    EXPECT_TRUE(cameras->GetItem(1)->IsSelectedDevice()) << "the first device, not the first entry";
    EXPECT_EQ(video->SelectCamera(L"cam-d"), 0);
    EXPECT_TRUE(cameras->GetItem(3)->IsSelectedDevice());
    EXPECT_FALSE(cameras->GetItem(1)->IsSelectedDevice());
}

// The preview draws the camera's live picture into a window of its own inside the one handed
// over, on the rectangle given, while it runs; on a display only.
TEST_F(SimSdkTest, ThePreviewDrawsALiveCameraPictureIntoTheWindowHandedOver)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    load(R"({"devices": {"cameras": [{"id": "cam-a", "name": "Camera A"}]}})");
    ASSERT_EQ(init(), 0);
    ISettingService* settings = nullptr;
    KUV_CreateSettingService(&settings);
    ASSERT_NE(settings, nullptr);
    ITestVideoDeviceHelper* helper = settings->GetVideoSettings()->GetTestVideoDeviceHelper();
    ASSERT_NE(helper, nullptr);
    QWidget host;
    // Above the windows of the tests that run beside this one on the same display: the screen's
    // picture of the host shows whatever covers it.
    host.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    host.setStyleSheet(QStringLiteral("background: white"));
    host.setGeometry(50, 50, 300, 200);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const auto picture = [&host] {
        return QGuiApplication::primaryScreen()->grabWindow(host.winId(), 20, 10, 214, 120).toImage();
    };
    // Two looks a moment apart differ while the picture is live.
    const auto moving = [&picture] {
        const QImage first = picture();
        QTest::qWait(40);
        return picture() != first;
    };
    Rect area;
    area.left = 20;
    area.top = 10;
    area.right = 234;
    area.bottom = 130;
    // The window manager may still be placing and painting the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !moving(); }, 5000));
    ASSERT_EQ(helper->SetVideoPreviewParentWnd(reinterpret_cast<WindowHandle>(host.winId()), area), 0);
    // Handing the window over may change it once (the SDK's own child window in it); after that
    // it stays still until the preview starts.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !moving(); }, 5000));
    for (int look = 0; look < 5; ++look) {
        EXPECT_FALSE(moving()) << "nothing is drawn before the preview starts";
    }
    ASSERT_EQ(helper->StartPreview(L"cam-a"), 0);
    EXPECT_TRUE(QTest::qWaitFor(moving, 5000));
    ASSERT_EQ(helper->StopPreview(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !moving(); }, 5000));
    // Started again, and ended with the SDK's clean-up.
    ASSERT_EQ(helper->StartPreview(L""), 0);
    EXPECT_TRUE(QTest::qWaitFor(moving, 5000));
    EXPECT_EQ(KUV_CleanUPSDK(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !moving(); }, 5000));
}

TEST_F(SimSdkTest, ExampleScenariosLoad)
{
    struct Case
    {
        const char* file;
        int initResult;
    };
    const Case cases[] = {
        {"default-class.json", 0}, {"init-failure.json", 3},  {"auth-refused.json", 0},
        {"login-refused.json", 0}, {"session-ended.json", 0}, {"remote-share.json", 0},
        {"lesson.json", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(QStringLiteral(KUV_SOURCE_DIR "/examples/scenarios/") + QLatin1String(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        load(file.readAll().constData());
        EXPECT_EQ(init(), c.initResult);
    }
}

std::vector<QJsonObject> readTrace(const QString& path)
{
    QFile file(path);
    std::vector<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return lines;
}

const QJsonObject* findLine(const std::vector<QJsonObject>& lines, const char* kind, const char* op)
{
    for (const QJsonObject& line : lines) {
        if (line.value(QStringLiteral("kind")).toString() == QLatin1String(kind) &&
            line.value(QStringLiteral("op")).toString() == QLatin1String(op)) {
            return &line;
        }
    }
    return nullptr;
}

TEST_F(SimSdkTest, TraceDecodesRecordsAndMasksSecrets)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("trace.jsonl"));
    kuvsim_set_trace_file(path.toUtf8().constData());
    AuthListener auth;
    logIn(auth);
    kuvsim_set_trace_file(nullptr);

    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QByteArray text = raw.readAll();
    EXPECT_FALSE(text.contains(QString::fromWCharArray(goodSecret).toUtf8())) << "the secret in the clear";
    EXPECT_FALSE(text.contains(QString::fromWCharArray(goodKey).toUtf8())) << "the key in the clear";
    EXPECT_FALSE(text.contains("token-0123456789")) << "the token in the clear";

    const std::vector<QJsonObject> lines = readTrace(path);
    const QJsonObject* initLine = findLine(lines, "call", "KUV_InitSDK");
    ASSERT_NE(initLine, nullptr);
    const QJsonObject initArgs = initLine->value(QStringLiteral("args")).toObject();
    EXPECT_EQ(initArgs.value(QStringLiteral("languageId")).toInt(), 2);
    EXPECT_EQ(initArgs.value(QStringLiteral("enableCustomizedUI")).toBool(), true);
    EXPECT_EQ(initArgs.value(QStringLiteral("logFileSizeMb")).toInt(), 5);
    EXPECT_EQ(initLine->value(QStringLiteral("result")).toInt(-1), 0);

    const QJsonObject* authLine = findLine(lines, "call", "Auth");
    ASSERT_NE(authLine, nullptr);
    EXPECT_EQ(authLine->value(QStringLiteral("object")).toString(), QStringLiteral("AuthService"));
    EXPECT_EQ(authLine->value(QStringLiteral("position")).toInt(), 1);
    const QJsonObject authArgs = authLine->value(QStringLiteral("args")).toObject();
    EXPECT_EQ(authArgs.value(QStringLiteral("appKey")).toString(), QStringLiteral("***36"));
    EXPECT_EQ(authArgs.value(QStringLiteral("appSecret")).toString(), QStringLiteral("***36"));

    const QJsonObject* loginLine = findLine(lines, "call", "Login");
    ASSERT_NE(loginLine, nullptr);
    const QJsonObject loginArgs = loginLine->value(QStringLiteral("args")).toObject();
    EXPECT_EQ(loginArgs.value(QStringLiteral("token")).toString(), QStringLiteral("***16"));
    EXPECT_EQ(loginArgs.value(QStringLiteral("loginKind")).toInt(), 1);

    const QJsonObject* eventLine = findLine(lines, "event", "onAuthResult");
    ASSERT_NE(eventLine, nullptr);
    EXPECT_EQ(eventLine->value(QStringLiteral("object")).toString(), QStringLiteral("IAuthServiceEvent"));
    EXPECT_EQ(eventLine->value(QStringLiteral("args")).toObject().value(QStringLiteral("result")).toInt(-1),
              0);
    EXPECT_TRUE(eventLine->value(QStringLiteral("delivered")).toBool());

    double last = -1;
    for (const QJsonObject& line : lines) {
        ASSERT_TRUE(line.value(QStringLiteral("t")).isDouble());
        EXPECT_GE(line.value(QStringLiteral("t")).toDouble(), last);
        last = line.value(QStringLiteral("t")).toDouble();
    }
}

} // namespace
