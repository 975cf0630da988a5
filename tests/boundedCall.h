#pragma once

// Runs a call that must not block (opening a pipe, reading a device) on a thread of its own,
// so that a test whose call does block fails instead of hanging: after the limit, release()
// is called to unblock it (a pipe opened from the other end, say) and the result is false.

#include "waitFor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

inline bool returnsPromptly(const std::function<void()>& call, const std::function<void()>& release)
{
    const auto returned = std::make_shared<std::atomic<bool>>(false);
    std::thread caller([call, returned] {
        call();
        returned->store(true);
    });
    const bool prompt = waitFor([&] { return returned->load(); });
    if (!prompt) {
        release();
    }
    caller.join();
    return prompt;
}
