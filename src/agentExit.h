#pragma once

#include <chrono>

// Every way the agent ends goes through here, so that a recording in progress is a playable
// file afterwards: the quit command, the controller's window gone, the exit timer, the SDK's
// end of the session, a request of the OS (signals, console close, the session's end) and
// the platform's own exit (the display connection lost).

// How long the recorder is given to finish its file; its stop takes some 10 to 50 ms.
constexpr std::chrono::milliseconds recordingStopLimit{2000};

// Stops a running recording, waiting at most recordingStopLimit for the recorder. Nothing
// while none runs. Not while another thread uses the recording service.
void finishRecording();

// Finishes a running recording, then ends the process as terminateAfterLogFlush does. Callable
// from any thread; a second caller meanwhile waits for the first, which ends the process.
void exitAgent(int exitCode);

// Ends the agent with exit code 0 when the OS asks the process to end, finishing the recording
// on the thread of the event loop (on another thread only when that one does not answer in
// time), and finishes the recording when the platform itself ends the process through exit().
// Call once, on the thread that runs the event loop, once the application object exists.
void watchExitRequests();
