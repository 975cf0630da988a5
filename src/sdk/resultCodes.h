#pragma once

// Result codes the agent gives itself where an SDK call could not even be made. The SDK's own
// status values (login, meeting) are the enumerations of kuvsdk/kuvTypes.h.

namespace resultCode {

inline constexpr int success = 0;
// The SDK was not initialised (or was cleaned up already).
inline constexpr int notInitialised = 2;
// An SDK service or object needed was not available.
inline constexpr int serviceMissing = 7;

} // namespace resultCode
