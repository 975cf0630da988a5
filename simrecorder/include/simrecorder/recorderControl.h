#pragma once

// Control of the stand-in recorder for in-process tests. Exported by the stand-in only; the
// agent itself never calls these.

#include "recorder/recorder.h"

extern "C" {

// Stops a running recording, forgets the records, counters and arrays handed out, and loads
// the scenario from the JSON text (null: the one named by KUVREC_SCENARIO, or the built-in).
void kuvrec_reset(const char* scenarioJson);

// Copies of the records of the last recorder_init; false when it was not called since the
// last reset.
bool kuvrec_last_init(RecordSettings* settings, RecordCallbacks* callbacks);

// How often the named function ("recorder_start", ...) was called since the last reset.
int kuvrec_call_count(const char* name);

// Device arrays handed out and not yet given back.
int kuvrec_arrays_held(void);

// Whether a recording runs.
bool kuvrec_recording(void);

} // extern "C"
