#include "eventSinkPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto waitLimit = std::chrono::seconds(10);

// Polls cond until it holds or the generous limit has passed; returns its last value.
template <class Cond> bool waitFor(Cond cond)
{
    const auto deadline = Clock::now() + waitLimit;
    while (!cond()) {
        if (Clock::now() > deadline) {
            return cond();
        }
        std::this_thread::yield();
    }
    return true;
}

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
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        removerTid = syscall(SYS_gettid);
        pool.RemoveSink(&probe);
        removed = true;
    });
    // The remover either finishes (the fault) or goes to sleep on the pool's lock.
    ASSERT_TRUE(waitFor([&] { return removed || (removerTid != 0 && threadState(removerTid) == 'S'); }));
    const bool removedDuringDelivery = removed;

    probe.release();
    delivery.join();
    remover.join();

    EXPECT_FALSE(removedDuringDelivery);
    EXPECT_EQ(probe.calls.load(), 1);
    deliverProbe(pool, 8);
    EXPECT_EQ(probe.calls.load(), 1);
}

} // namespace
