#pragma once

// Whether the cases that need a real desktop can run: an X display with a window manager
// (frames, minimising and the foreground as on a desktop).
bool hasWindowManager();
