#pragma once

namespace kuvos {

// The calls a thread asked for at its end (callAtThreadExit), as a chain whose head each
// platform keeps in a slot of the thread's own and hands back as the thread ends.

// A chain with the call added in front; head is null for an empty chain.
void* withThreadExitCall(void* head, void (*callback)(void*), void* argument);

// The chain without its front call, which is dropped uncalled (the platform could not store
// the new head).
void* withoutFrontCall(void* head);

// Runs the chain's calls, the newest first, and frees it.
void runThreadExitCalls(void* head);

} // namespace kuvos
