#pragma once

// A set of listeners of one SDK event interface. The mutex stays locked while the listeners
// are called, so a listener removed on another thread is never called after its removal has
// returned. The mutex is not re-entrant: a listener must not add or remove listeners of the
// same pool, nor cause another delivery from it, while it is being called.

#include <mutex>
#include <set>

template <class T> class EventSinkPool
{
public:
    EventSinkPool() = default;
    virtual ~EventSinkPool();
    EventSinkPool(const EventSinkPool&) = delete;
    EventSinkPool& operator=(const EventSinkPool&) = delete;

    void AddSink(T* sink);
    void RemoveSink(T* sink);

    // Calls call(sink) for every listener, in ascending order of address, with the lock held.
    template <class F> void deliver(F&& call);

private:
    std::mutex mutex;
    std::set<T*> sinks;
};

template <class T> EventSinkPool<T>::~EventSinkPool()
{
    std::lock_guard<std::mutex> lock(mutex);
    sinks.clear();
}

template <class T> void EventSinkPool<T>::AddSink(T* sink)
{
    if (!sink) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    sinks.insert(sink);
}

template <class T> void EventSinkPool<T>::RemoveSink(T* sink)
{
    if (!sink) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex);
    sinks.erase(sink);
}

template <class T> template <class F> void EventSinkPool<T>::deliver(F&& call)
{
    std::lock_guard<std::mutex> lock(mutex);
    const std::set<T*> snapshot = sinks;
    for (T* sink : snapshot) {
        call(sink);
    }
}
