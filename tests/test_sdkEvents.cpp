// The SDK's events on their way to the agent: the listener pools and the holder's fan-out.

#include "sdk/eventSinkPool.h"
#include "sdk/sdkInterfaceWrap.h"

#include "sinkRecorders.h"
#include "waitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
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
    // The probe's address tells the listeners apart, so a test can check who was called as well as
    // how often and with what.
    struct Call
    {
        const Probe* probe;
        int value;
    };

    // The probe keeps only the pointer, so the log has to outlive it; the tests declare the log
    // first.
    explicit Probe(std::vector<Call>* log) : log(log) {}
    void onProbe(int value) override { log->push_back({this, value}); }

private:
    std::vector<Call>* log;
};

// Sends one value through the pool on the calling thread; the pool calls the lambda with each
// listener, and the lambda turns that into onProbe.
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
    // The pool is declared after the listeners whose addresses it is given, so it is destroyed
    // before them.
    EventSinkPool<IProbeEvent> pool;
    pool.AddSink(&probes[2]);
    pool.AddSink(&probes[0]);
    pool.AddSink(&probes[1]);

    deliverProbe(pool, 41);

    // An assertion rather than an expectation: with fewer entries the loop below would index past
    // the end of the log.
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
    // The second add of the same address must change nothing: three adds of two distinct listeners
    // give two calls below.
    pool.AddSink(&probe);
    pool.AddSink(&other);

    deliverProbe(pool, 1);
    ASSERT_EQ(log.size(), 2u);

    log.clear();
    // One removal has to be enough although the probe was added twice; if a second entry were
    // left, value 2 would be logged twice.
    pool.RemoveSink(&probe);
    deliverProbe(pool, 2);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].probe, &other);

    log.clear();
    // The probe is already gone here, so this also covers removing a listener the pool does not
    // hold.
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
    // The callback only collects the pointers and calls nothing through them, so a null entry
    // would show up as a wrong count instead of crashing the test.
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
        // The inner scope ends the pool's life while both probes and the log still exist, so a
        // call made by its destructor would be recorded.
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
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The thread name stands in parentheses and may itself contain spaces or parentheses, so the
    // search runs from the end. In "42 (x) y) S 1" the last ')' is at index 8 and the state letter
    // 'S' at index 10.
    const auto nameEnd = text.rfind(')');
    // A file that could not be opened leaves the text empty, which ends up here as well, for
    // instance when the thread has already exited.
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
        // Only the first call blocks. A later one is counted and returns, so an unexpected extra
        // delivery shows up in the count and does not hang the test.
        if (calls > 1) {
            return;
        }
        // Set before the wait, so that a test seeing it knows the delivery is inside the listener.
        entered = true;
        std::unique_lock<std::mutex> lock(gateMutex);
        // The predicate covers both a release that came before the wait began and a spurious
        // wake-up.
        gate.wait(lock, [this] { return released; });
    }

    void release()
    {
        {
            // Changing the flag under the mutex keeps the notification from falling between the
            // waiter's check of the flag and its going to sleep, where it would be lost.
            std::lock_guard<std::mutex> lock(gateMutex);
            released = true;
        }
        gate.notify_all();
    }

    // Both are atomic because the test's thread reads them while the delivering thread may be
    // writing them.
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
        // The kernel's thread id is what names the directory under /proc/self/task;
        // std::thread::id cannot be used for that. It is stored before aboutToRemove is set, so
        // whoever sees the flag also sees a valid id.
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
    // Sampled before the release, since afterwards the removal may finish quite properly.
    const bool removedDuringDelivery = removed;

    // This must come before the joins: the delivery sleeps until the gate opens, and the remover
    // waits for the delivery, so neither join would return.
    probe.release();
    delivery.join();
    remover.join();

    EXPECT_FALSE(removedDuringDelivery);
    EXPECT_EQ(probe.calls.load(), 1);
    // Once the removal has returned, a new delivery must not reach the probe, so the count stays
    // at 1.
    deliverProbe(pool, 8);
    EXPECT_EQ(probe.calls.load(), 1);
}

// --- Event fan-out of the holder ----------------------------------------------------------

struct FanOutCase
{
    // Also becomes the last part of the test's name, so it must be unique in the table and consist
    // of letters, digits or underscores.
    const char* name;
    std::function<void(SDKInterfaceWrap&)> fire;
    // The log lines in the order of the calls, each made of the pool's label, the method and its
    // arguments. An empty list means that the event reaches no pool.
    std::vector<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FanOutCase; without it a failure would print the raw bytes of the case.
void PrintTo(const FanOutCase& each, std::ostream* out)
{
    *out << each.name;
}

// Wherever this text reaches a recorder, the expected line shows it as 1: onChatMessage(5,
// someText) gives "chat onChatMessage 5 1".
const wchar_t someText[] = L"x";

const std::vector<FanOutCase>& fanOutCases()
{
    // Built once, on the first call, and shared by both parameterised suites and the removal test.
    // The order of the pools differs between events: a meeting status goes to the aggregate first,
    // a network warning to the meeting pool first. The lists must therefore not be sorted or made
    // uniform.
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
             // Seven events share one case because none of them may leave a line in the log.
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
// A holder with a recorder in each of its pools, all writing one log.
class HolderWithRecorders
{
protected:
    HolderWithRecorders()
    {
        // The same recorder object listens in several pools; the label at the start of a log line
        // tells which pool made the call.
        holder.AddAuthServiceEventSink(&pools);
        addMeetingSinks(holder, &aggregate, &pools);
    }

    // One log for both recorders is what makes the order of calls across pools visible.
    std::vector<std::string> log;
    AggregateRecorder aggregate{&log};
    PoolRecorder pools{&log};
    // Declared last, so it is destroyed first, while the recorders registered with it still exist.
    SDKInterfaceWrap holder;
};

// GoogleTest builds a new fixture for each case, so every event starts with a fresh holder and an
// empty log.
class HolderFanOut : public ::testing::TestWithParam<FanOutCase>, protected HolderWithRecorders
{
};

TEST_P(HolderFanOut, ReachesThePoolsOfItsTableInOrder)
{
    GetParam().fire(holder);

    // Comparing whole vectors catches missing, extra and reordered calls alike. The check follows
    // the event directly, so the holder has to deliver before its method returns.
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
    // The thread is joined before the lambda returns, so the log can then be read without a race.
    const auto fireOnAnotherThread = [&] {
        std::thread other([&] { GetParam().fire(holder); });
        other.join();
    };
    // These events run in the test process itself, as they are expected to return normally even
    // from another thread.
    if (GetParam().expected.empty()) {
        fireOnAnotherThread();
        EXPECT_TRUE(log.empty());
        return;
    }
#if defined(QT_NO_DEBUG)
    GTEST_SKIP() << "a build without assertions";
#else
    // This style runs the statement in a freshly started copy of the test program instead of
    // carrying on after a bare fork, which matters in a process that may have several threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The second argument is a pattern matched against the child's error output, so a crash for
    // some other reason does not pass.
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
    // Each recorder has to be taken out of every pool it was added to; one left behind would write
    // to the log in the loop below.
    holder.RemoveInMeetingServiceMgrEventSink(&aggregate);
    holder.RemoveAuthServiceEventSink(&pools);
    holder.RemoveMeetingServiceEventSink(&pools);
    holder.RemoveChatCtrlEventSink(&pools);
    holder.RemoveVideoCtrlEventSink(&pools);
    holder.RemoveParticipantsCtrlEventSink(&pools);

    // Reuses the whole table on a single holder, ignoring the expected lines: after the removals
    // each event must be silent.
    for (const FanOutCase& each : fanOutCases()) {
        each.fire(holder);
    }

    // The message is evaluated only when the check fails, that is when the log has at least one
    // line, so front() is valid there.
    EXPECT_TRUE(log.empty()) << log.front();
}

} // namespace
