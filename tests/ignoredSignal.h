#pragma once

#include <csignal>

// Discards a signal for a scope, as if its notices were lost, and puts the handler back.
class IgnoredSignal
{
public:
    explicit IgnoredSignal(int signalNumber) : number(signalNumber)
    {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(number, &ignore, &saved);
    }
    ~IgnoredSignal() { sigaction(number, &saved, nullptr); }
    IgnoredSignal(const IgnoredSignal&) = delete;
    IgnoredSignal& operator=(const IgnoredSignal&) = delete;

private:
    const int number;
    struct sigaction saved = {};
};
