#pragma once

// The recording engine's module, found in the folder of the recorder library itself: with
// dlopen where it is librecorder_engine.so (engineModulePosix.cpp), with LoadLibraryW on Windows
// where it is recorder_engine.dll (engineModuleWin32.cpp).

// The engine's function of that name, or null when the module or the name cannot be found
// (said on stderr). The module is loaded at the first call and never unloaded: recordings may
// still run while the process ends.
void* engineSymbol(const char* name);
