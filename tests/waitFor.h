#pragma once

// The tests' one way of waiting for what another thread, process or the window system does:
// the condition is polled until it holds or a generous limit has passed; never a fixed sleep.
// Free of Qt, so the Wine-run tests use it too.

#include <chrono>
#include <functional>

inline constexpr std::chrono::milliseconds defaultWaitLimit{10000};

// True as soon as condition() holds, false if it still does not at the limit. Between two
// polls the waiting thread runs meanwhile (by default it sleeps a moment): tests whose
// condition needs Qt's events or the thread's window messages handled pass that here.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = defaultWaitLimit,
             const std::function<void()>& meanwhile = {});
