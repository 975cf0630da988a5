#include "sdk/authSdkWorkFlow.h"
#include "sdk/eventSinkPool.h"
#include "sdk/initSdkWorkFlow.h"
#include "sdk/joinMeetingFlow.h"
#include "sdk/loginWithMobileFlow.h"
#include "sdk/sdkInterfaceWrap.h"

#include "kuvos/system.h"
#include "memory/memorySystem.h"
#include "scopedBackEnd.h"
#include "simsdk/simControl.h"
#include "waitFor.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// --- Listener pool ------------------------------------------------------------------------

class IProbeEvent
{
public:
    virtual void onProbe(int value) = 0;
};

// Records, into a log shared by several probes, which probe was called with which value.
class Probe final : public IProbeEvent
{
public:
    struct Call
    {
        const Probe* probe;
        int value;
    };

    explicit Probe(std::vector<Call>* log) : log(log) {}
    void onProbe(int value) override { log->push_back({this, value}); }

private:
    std::vector<Call>* log;
};

void deliverProbe(EventSinkPool<IProbeEvent>& pool, int value)
{
    pool.deliver([value](IProbeEvent* sink) { sink->onProbe(value); });
}

TEST(EventSinkPool, CallsEveryListenerOnceInAscendingAddressOrder)
{
    std::vector<Probe::Call> log;
    // Elements of one array lie at ascending addresses; they are added back to front so that
    // the order of adding cannot pass for the order of addresses.
    Probe probes[3] = {Probe(&log), Probe(&log), Probe(&log)};
    EventSinkPool<IProbeEvent> pool;
    pool.AddSink(&probes[2]);
    pool.AddSink(&probes[0]);
    pool.AddSink(&probes[1]);

    deliverProbe(pool, 41);

    ASSERT_EQ(log.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(log[i].probe, &probes[i]) << "call " << i;
        EXPECT_EQ(log[i].value, 41) << "call " << i;
    }
}

TEST(EventSinkPool, DuplicateAddKeepsOneEntryAndOneRemovalRemovesIt)
{
    std::vector<Probe::Call> log;
    Probe probe(&log);
    Probe other(&log);
    EventSinkPool<IProbeEvent> pool;
    pool.AddSink(&probe);
    pool.AddSink(&probe);
    pool.AddSink(&other);

    deliverProbe(pool, 1);
    ASSERT_EQ(log.size(), 2u);

    log.clear();
    pool.RemoveSink(&probe);
    deliverProbe(pool, 2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].probe, &other);

    log.clear();
    pool.RemoveSink(&probe);
    pool.RemoveSink(&other);
    deliverProbe(pool, 3);
    EXPECT_TRUE(log.empty());
}

TEST(EventSinkPool, NullSinksAreIgnored)
{
    std::vector<Probe::Call> log;
    Probe probe(&log);
    EventSinkPool<IProbeEvent> pool;
    pool.AddSink(nullptr);
    pool.AddSink(&probe);
    pool.RemoveSink(nullptr);

    std::vector<IProbeEvent*> called;
    pool.deliver([&called](IProbeEvent* sink) { called.push_back(sink); });

    ASSERT_EQ(called.size(), 1u);
    EXPECT_EQ(called[0], &probe);
}

TEST(EventSinkPool, DestructionCallsNoListener)
{
    std::vector<Probe::Call> log;
    Probe first(&log);
    Probe second(&log);
    {
        EventSinkPool<IProbeEvent> pool;
        pool.AddSink(&first);
        pool.AddSink(&second);
    }
    EXPECT_TRUE(log.empty());
}

// The scheduling state letter of one thread of this process, '?' when it cannot be read.
char threadState(long tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= text.size()) {
        return '?';
    }
    return text[nameEnd + 2];
}

// A listener that, on its first call, holds the delivery until the test lets it go.
class BlockingProbe final : public IProbeEvent
{
public:
    void onProbe(int) override
    {
        ++calls;
        if (calls > 1) {
            return;
        }
        entered = true;
        std::unique_lock<std::mutex> lock(gateMutex);
        gate.wait(lock, [this] { return released; });
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock(gateMutex);
            released = true;
        }
        gate.notify_all();
    }

    std::atomic<int> calls{0};
    std::atomic<bool> entered{false};

private:
    std::mutex gateMutex;
    std::condition_variable gate;
    bool released = false;
};

TEST(EventSinkPool, RemovalOnAnotherThreadWaitsForTheRunningDelivery)
{
    BlockingProbe probe;
    EventSinkPool<IProbeEvent> pool;
    pool.AddSink(&probe);

    std::thread delivery([&pool] { deliverProbe(pool, 7); });
    ASSERT_TRUE(waitFor([&probe] { return probe.entered.load(); }));

    std::atomic<long> removerTid{0};
    std::atomic<bool> aboutToRemove{false};
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        removerTid = syscall(SYS_gettid);
        aboutToRemove = true;
        pool.RemoveSink(&probe);
        removed = true;
    });
    // The remover either finishes (the fault) or goes to sleep on the pool's lock; a sleep seen
    // before it reached the removal would prove nothing, hence the flag.
    ASSERT_TRUE(waitFor([&] { return removed || (aboutToRemove && threadState(removerTid) == 'S'); }));
    // A window in which a removal that does not wait would finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const bool removedDuringDelivery = removed;

    probe.release();
    delivery.join();
    remover.join();

    EXPECT_FALSE(removedDuringDelivery);
    EXPECT_EQ(probe.calls.load(), 1);
    deliverProbe(pool, 8);
    EXPECT_EQ(probe.calls.load(), 1);
}

// --- Event fan-out of the holder ----------------------------------------------------------

// Records the events that reach it through the aggregate pool, tagged "aggregate".
class AggregateRecorder final : public ISDKInMeetingServiceMgrEvent
{
public:
    explicit AggregateRecorder(std::vector<std::string>* log) : log(log) {}

    void onMeetingStatusChanged(int status, int result) override
    {
        note("onMeetingStatusChanged", status, result);
    }
    void onNetworkQualityWarning(int level) override { note("onNetworkQualityWarning", level); }
    void onMeetingNotice(int kind, int value, int detail) override
    {
        note("onMeetingNotice", kind, value, detail);
    }
    void onHostChanged(unsigned int userId) override { note("onHostChanged", userId); }
    void onMeetingTopicChanged(const wchar_t* topic) override
    {
        note("onMeetingTopicChanged", topic != nullptr);
    }
    void onUserAudioStatusChanged(unsigned int userId) override { note("onUserAudioStatusChanged", userId); }
    void onActiveSpeakerChanged(unsigned int userId) override { note("onActiveSpeakerChanged", userId); }
    void onUserJoin(unsigned int userId) override { note("onUserJoin", userId); }
    void onUserLeft(unsigned int userId) override { note("onUserLeft", userId); }
    void onHostUserChanged(unsigned int userId) override { note("onHostUserChanged", userId); }
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override
    {
        note("onUserNameChanged", userId, name != nullptr);
    }
    void onHandStatusChanged(unsigned int userId, bool raised) override
    {
        note("onHandStatusChanged", userId, raised);
    }
    void onCoHostChanged(unsigned int userId, bool isCoHost) override
    {
        note("onCoHostChanged", userId, isCoHost);
    }
    void onUserVideoStatusChanged(unsigned int userId, int status) override
    {
        note("onUserVideoStatusChanged", userId, status);
    }
    void onSpotlightChanged(unsigned int userId, bool spotlighted) override
    {
        note("onSpotlightChanged", userId, spotlighted);
    }
    void onActiveVideoUserChanged(unsigned int userId) override { note("onActiveVideoUserChanged", userId); }
    void onHostRequestedVideo(unsigned int userId) override { note("onHostRequestedVideo", userId); }
    void onVideoQualityChanged(int quality) override { note("onVideoQualityChanged", quality); }

private:
    template <class... A> void note(const char* op, A... values)
    {
        std::ostringstream line;
        line << "aggregate " << op;
        ((line << ' ' << values), ...);
        log->push_back(line.str());
    }

    std::vector<std::string>* log;
};

// Listens on the five single-interface pools and tags each event with its pool.
class PoolRecorder final : public KUVSDK::IAuthServiceEvent,
                           public KUVSDK::IMeetingServiceEvent,
                           public KUVSDK::IMeetingChatCtrlEvent,
                           public KUVSDK::IMeetingVideoCtrlEvent,
                           public KUVSDK::IMeetingParticipantsCtrlEvent
{
public:
    explicit PoolRecorder(std::vector<std::string>* log) : log(log) {}

    void onAuthResult(int result) override { note("auth", "onAuthResult", result); }
    void onLoginStatus(int status) override { note("auth", "onLoginStatus", status); }
    void onSessionEnded() override { note("auth", "onSessionEnded"); }
    void onCredentialExpired() override { note("auth", "onCredentialExpired"); }

    void onMeetingStatusChanged(int status, int result) override
    {
        note("meeting", "onMeetingStatusChanged", status, result);
    }
    void onNetworkQualityWarning(int level) override { note("meeting", "onNetworkQualityWarning", level); }
    void onMeetingNotice(int kind, int value, int detail) override
    {
        note("meeting", "onMeetingNotice", kind, value, detail);
    }
    void onHostChanged(unsigned int userId) override { note("meeting", "onHostChanged", userId); }
    void onMeetingTopicChanged(const wchar_t* topic) override
    {
        note("meeting", "onMeetingTopicChanged", topic != nullptr);
    }

    void onChatMessage(unsigned int senderId, const wchar_t* text) override
    {
        note("chat", "onChatMessage", senderId, text != nullptr);
    }
    void onChatPermissionChanged(int permission) override
    {
        note("chat", "onChatPermissionChanged", permission);
    }

    void onUserVideoStatusChanged(unsigned int userId, int status) override
    {
        note("video", "onUserVideoStatusChanged", userId, status);
    }
    void onSpotlightChanged(unsigned int userId, bool spotlighted) override
    {
        note("video", "onSpotlightChanged", userId, spotlighted);
    }
    void onActiveVideoUserChanged(unsigned int userId) override
    {
        note("video", "onActiveVideoUserChanged", userId);
    }
    void onHostRequestedVideo(unsigned int userId) override { note("video", "onHostRequestedVideo", userId); }
    void onVideoQualityChanged(int quality) override { note("video", "onVideoQualityChanged", quality); }

    void onUserJoin(unsigned int userId) override { note("participants", "onUserJoin", userId); }
    void onUserLeft(unsigned int userId) override { note("participants", "onUserLeft", userId); }
    void onHostUserChanged(unsigned int userId) override
    {
        note("participants", "onHostUserChanged", userId);
    }
    void onUserNameChanged(unsigned int userId, const wchar_t* name) override
    {
        note("participants", "onUserNameChanged", userId, name != nullptr);
    }
    void onHandStatusChanged(unsigned int userId, bool raised) override
    {
        note("participants", "onHandStatusChanged", userId, raised);
    }
    void onCoHostChanged(unsigned int userId, bool isCoHost) override
    {
        note("participants", "onCoHostChanged", userId, isCoHost);
    }

private:
    template <class... A> void note(const char* pool, const char* op, A... values)
    {
        std::ostringstream line;
        line << pool << ' ' << op;
        ((line << ' ' << values), ...);
        log->push_back(line.str());
    }

    std::vector<std::string>* log;
};

struct FanOutCase
{
    const char* name;
    std::function<void(SDKInterfaceWrap&)> fire;
    std::vector<std::string> expected;
};

void PrintTo(const FanOutCase& each, std::ostream* out)
{
    *out << each.name;
}

const wchar_t someText[] = L"x";

const std::vector<FanOutCase>& fanOutCases()
{
    static const std::vector<FanOutCase> cases = {
        {"AuthResult", [](SDKInterfaceWrap& h) { h.onAuthResult(4); }, {"auth onAuthResult 4"}},
        {"LoginStatus", [](SDKInterfaceWrap& h) { h.onLoginStatus(2); }, {"auth onLoginStatus 2"}},
        {"SessionEnded", [](SDKInterfaceWrap& h) { h.onSessionEnded(); }, {"auth onSessionEnded"}},
        {"CredentialExpired",
         [](SDKInterfaceWrap& h) { h.onCredentialExpired(); },
         {"auth onCredentialExpired"}},
        {"MeetingStatus",
         [](SDKInterfaceWrap& h) { h.onMeetingStatusChanged(3, 9); },
         {"aggregate onMeetingStatusChanged 3 9", "meeting onMeetingStatusChanged 3 9"}},
        {"NetworkQuality",
         [](SDKInterfaceWrap& h) { h.onNetworkQualityWarning(2); },
         {"meeting onNetworkQualityWarning 2", "aggregate onNetworkQualityWarning 2"}},
        {"MeetingNotice",
         [](SDKInterfaceWrap& h) { h.onMeetingNotice(1, 2, 3); },
         {"meeting onMeetingNotice 1 2 3", "aggregate onMeetingNotice 1 2 3"}},
        {"HostChanged",
         [](SDKInterfaceWrap& h) { h.onHostChanged(77); },
         {"meeting onHostChanged 77", "aggregate onHostChanged 77"}},
        {"MeetingTopic",
         [](SDKInterfaceWrap& h) { h.onMeetingTopicChanged(someText); },
         {"aggregate onMeetingTopicChanged 1"}},
        {"ChatMessage",
         [](SDKInterfaceWrap& h) { h.onChatMessage(5, someText); },
         {"chat onChatMessage 5 1"}},
        {"ChatPermission",
         [](SDKInterfaceWrap& h) { h.onChatPermissionChanged(6); },
         {"chat onChatPermissionChanged 6"}},
        {"UserAudio",
         [](SDKInterfaceWrap& h) { h.onUserAudioStatusChanged(8); },
         {"aggregate onUserAudioStatusChanged 8"}},
        {"ActiveSpeaker",
         [](SDKInterfaceWrap& h) { h.onActiveSpeakerChanged(9); },
         {"aggregate onActiveSpeakerChanged 9"}},
        {"UserVideo",
         [](SDKInterfaceWrap& h) { h.onUserVideoStatusChanged(10, 1); },
         {"aggregate onUserVideoStatusChanged 10 1", "video onUserVideoStatusChanged 10 1"}},
        {"Spotlight",
         [](SDKInterfaceWrap& h) { h.onSpotlightChanged(11, true); },
         {"aggregate onSpotlightChanged 11 1", "video onSpotlightChanged 11 1"}},
        {"ActiveVideoUser",
         [](SDKInterfaceWrap& h) { h.onActiveVideoUserChanged(12); },
         {"aggregate onActiveVideoUserChanged 12", "video onActiveVideoUserChanged 12"}},
        {"HostRequestedVideo",
         [](SDKInterfaceWrap& h) { h.onHostRequestedVideo(13); },
         {"aggregate onHostRequestedVideo 13", "video onHostRequestedVideo 13"}},
        {"VideoQuality",
         [](SDKInterfaceWrap& h) { h.onVideoQualityChanged(14); },
         {"aggregate onVideoQualityChanged 14", "video onVideoQualityChanged 14"}},
        {"UserJoin",
         [](SDKInterfaceWrap& h) { h.onUserJoin(15); },
         {"aggregate onUserJoin 15", "participants onUserJoin 15"}},
        {"UserLeft",
         [](SDKInterfaceWrap& h) { h.onUserLeft(16); },
         {"aggregate onUserLeft 16", "participants onUserLeft 16"}},
        {"HostUser",
         [](SDKInterfaceWrap& h) { h.onHostUserChanged(17); },
         {"aggregate onHostUserChanged 17", "participants onHostUserChanged 17"}},
        {"UserName",
         [](SDKInterfaceWrap& h) { h.onUserNameChanged(18, someText); },
         {"aggregate onUserNameChanged 18 1", "participants onUserNameChanged 18 1"}},
        {"HandStatus",
         [](SDKInterfaceWrap& h) { h.onHandStatusChanged(19, true); },
         {"aggregate onHandStatusChanged 19 1", "participants onHandStatusChanged 19 1"}},
        {"CoHost",
         [](SDKInterfaceWrap& h) { h.onCoHostChanged(20, false); },
         {"aggregate onCoHostChanged 20 0", "participants onCoHostChanged 20 0"}},
        {"InstantMessage",
         [](SDKInterfaceWrap& h) {
             h.onMessageReceived(someText, someText);
             h.onMessageSent(1, 0);
             h.onMessagingConnected();
             h.onMessagingDisconnected(1);
             h.onContactOnline(someText);
             h.onContactOffline(someText);
             h.onUnreadCountChanged(3);
         },
         {}},
    };
    return cases;
}

// Adds the recorders to every pool but the authentication's, which would create its service on
// an initialised holder.
void addMeetingSinks(SDKInterfaceWrap& holder, AggregateRecorder* aggregate, PoolRecorder* pools)
{
    holder.AddInMeetingServiceMgrEventSink(aggregate);
    holder.AddMeetingServiceEventSink(pools);
    holder.AddChatCtrlEventSink(pools);
    holder.AddVideoCtrlEventSink(pools);
    holder.AddParticipantsCtrlEventSink(pools);
}

// A holder with a recorder in each of its pools, all writing one log.
class HolderWithRecorders
{
protected:
    HolderWithRecorders()
    {
        holder.AddAuthServiceEventSink(&pools);
        addMeetingSinks(holder, &aggregate, &pools);
    }

    std::vector<std::string> log;
    AggregateRecorder aggregate{&log};
    PoolRecorder pools{&log};
    SDKInterfaceWrap holder;
};

class HolderFanOut : public ::testing::TestWithParam<FanOutCase>, protected HolderWithRecorders
{
};

TEST_P(HolderFanOut, ReachesThePoolsOfItsTableInOrder)
{
    GetParam().fire(holder);

    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Events, HolderFanOut, ::testing::ValuesIn(fanOutCases()),
                         [](const ::testing::TestParamInfo<FanOutCase>& info) { return info.param.name; });

// An event from any thread but the GUI thread is a broken contract: the build with assertions
// stops at it before a listener runs. Events that reach no pool pass everywhere.
class HolderFanOutOffTheGuiThread : public ::testing::TestWithParam<FanOutCase>, protected HolderWithRecorders
{
};

TEST_P(HolderFanOutOffTheGuiThread, StopsBeforeAnyListenerRuns)
{
    const auto fireOnAnotherThread = [&] {
        std::thread other([&] { GetParam().fire(holder); });
        other.join();
    };
    if (GetParam().expected.empty()) {
        fireOnAnotherThread();
        EXPECT_TRUE(log.empty());
        return;
    }
#if defined(QT_NO_DEBUG)
    GTEST_SKIP() << "a build without assertions";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(fireOnAnotherThread(), "other than the GUI thread");
    EXPECT_TRUE(log.empty());
#endif
}

INSTANTIATE_TEST_SUITE_P(Events, HolderFanOutOffTheGuiThread, ::testing::ValuesIn(fanOutCases()),
                         [](const ::testing::TestParamInfo<FanOutCase>& info) { return info.param.name; });

class HolderSinks : public ::testing::Test, protected HolderWithRecorders
{
};

TEST_F(HolderSinks, RemovedSinksHearNothingMore)
{
    holder.RemoveInMeetingServiceMgrEventSink(&aggregate);
    holder.RemoveAuthServiceEventSink(&pools);
    holder.RemoveMeetingServiceEventSink(&pools);
    holder.RemoveChatCtrlEventSink(&pools);
    holder.RemoveVideoCtrlEventSink(&pools);
    holder.RemoveParticipantsCtrlEventSink(&pools);

    for (const FanOutCase& each : fanOutCases()) {
        each.fire(holder);
    }

    EXPECT_TRUE(log.empty()) << log.front();
}

// --- Holder and flows against the simulated SDK -------------------------------------------

// waitFor with the event loop running between the polls: the simulated SDK posts its events.
bool pumpUntil(const std::function<bool()>& cond)
{
    return waitFor(cond, defaultWaitLimit, [] { QTest::qWait(5); });
}

KUVSDK::InitParam initRecord()
{
    KUVSDK::InitParam record;
    record.languageId = 2;
    record.enableLogging = true;
    return record;
}

// A fresh simulated SDK with a trace, a fresh holder and the once-per-process flag re-armed.
class SdkFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(traceDir.isValid());
        tracePath = traceDir.filePath(QStringLiteral("trace.jsonl"));
        start(nullptr);
        CInitSDKWorkFlow::resetInitResultOnceFlagForTests();
    }

    void TearDown() override
    {
        holder.reset();
        kuvsim_set_trace_file(nullptr);
        kuvsim_reset(nullptr);
    }

    // Flows made with the previous holder must be gone before this is called.
    void start(const char* scenario)
    {
        holder.reset();
        kuvsim_reset(scenario);
        QFile::remove(tracePath);
        kuvsim_set_trace_file(tracePath.toLocal8Bit().constData());
        holder = std::make_unique<SDKInterfaceWrap>();
    }

    void initHolder()
    {
        KUVSDK::InitParam record = initRecord();
        ASSERT_EQ(holder->InitSDK(&record), 0);
    }

    // "object.op" of every traced call, entry points by their own name, in the order made.
    std::vector<std::string> tracedCalls()
    {
        std::vector<std::string> calls;
        QFile file(tracePath);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return calls;
        }
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            if (line.value(QStringLiteral("kind")).toString() != QStringLiteral("call")) {
                continue;
            }
            const QString object = line.value(QStringLiteral("object")).toString();
            const QString op = line.value(QStringLiteral("op")).toString();
            calls.push_back(
                (object == QStringLiteral("KUVSDK") ? op : object + QLatin1Char('.') + op).toStdString());
        }
        return calls;
    }

    // The traced calls whose text contains part, in order.
    std::vector<std::string> tracedCallsWith(const std::string& part)
    {
        std::vector<std::string> chosen;
        for (const std::string& call : tracedCalls()) {
            if (call.find(part) != std::string::npos) {
                chosen.push_back(call);
            }
        }
        return chosen;
    }

    bool drained()
    {
        return pumpUntil([] { return kuvsim_pending_events() == 0; });
    }

    QTemporaryDir traceDir;
    QString tracePath;
    std::unique_ptr<SDKInterfaceWrap> holder;
};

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
