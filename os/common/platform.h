#pragma once

// The platform's own back ends. platform.cpp is the one place that chooses them by OS.

#include "kuvos/system.h"
#include "kuvos/windows.h"

#include <memory>

namespace kuvos {

// The process-wide instances, made on first use.
System& platformSystem();
Windows& platformWindows();

// A private instance, for a back end that passes calls on to the host's own (the in-memory one).
std::unique_ptr<System> newPlatformSystem();

} // namespace kuvos
