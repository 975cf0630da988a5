#pragma once

// Control of the simulated meeting SDK for in-process tests. Exported by the simulated
// library only; the agent itself never calls these.

extern "C" {

// Forgets every object, registration, pending event, failure and counter, uninitialises the
// SDK and loads the scenario from the JSON text (null: the built-in default scenario). Objects
// handed out before are destroyed: a caller may keep stale pointers but must not use them.
void kuvsim_reset(const char* scenarioJson);

// Appends one JSON line per call and per delivered event to the file; null turns tracing off.
void kuvsim_set_trace_file(const char* path);

// Events scheduled and not yet delivered.
int kuvsim_pending_events(void);

// How often the named operation ("AuthService.Auth", "KUV_InitSDK", ...) was called since the
// last reset.
int kuvsim_call_count(const char* opName);

// 0xRRGGBB: the colour that fills most of the picture a video element draws for this user
// (the rest are moving bands of a darker shade and the user's name).
unsigned int kuvsim_user_colour(unsigned int userId);

} // extern "C"
