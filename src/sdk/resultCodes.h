#pragma once

// The result codes the agent gives itself, where an SDK call could not be made or one of its
// own rules refuses, in bands by who returns them. They travel beside the SDK's own codes (the
// enumerations of kuvsdk/kuvTypes.h) in the same reports, so each keeps the value the controller
// knows; tools/kuvctl/codeNotes.cpp explains them to a user.

namespace resultCode {

// Every step.
inline constexpr int success = 0;

// The start-up flows and the SDK service holder: the SDK was not initialised (or was cleaned up
// already), or an SDK service or object needed was not available.
inline constexpr int notInitialised = 2;
inline constexpr int serviceMissing = 7;

// The meeting's windows and the share: no share controller runs (not in a meeting in
// custom-interface mode), or the meeting cannot give what is needed now (no UI manager, no
// video container or render element, a share the meeting does not let start).
inline constexpr int noShareController = 5;
inline constexpr int unavailable = 13;

// The share's own rules: another participant is sharing, that monitor is shared already, no
// monitor at that index.
inline constexpr int remoteShareRuns = 1000;
inline constexpr int alreadyShared = 1001;
inline constexpr int noSuchMonitor = 1002;

// The meeting and settings controllers: their SDK service (meeting, setting) could not be
// obtained.
inline constexpr int controllerServiceMissing = -1;

} // namespace resultCode
