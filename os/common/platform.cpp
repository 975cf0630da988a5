#include "common/platform.h"

#if defined(_WIN32)
#include "win32/win32System.h"
#include "win32/win32Windows.h"
#else
#include "posix/posixSystem.h"
#include "x11/x11Windows.h"
#endif

namespace kuvos {

#if defined(_WIN32)
using PlatformSystem = Win32System;
using PlatformWindows = Win32Windows;
#else
using PlatformSystem = PosixSystem;
using PlatformWindows = X11Windows;
#endif

System& platformSystem()
{
    static PlatformSystem instance;
    return instance;
}

Windows& platformWindows()
{
    static PlatformWindows instance;
    return instance;
}

std::unique_ptr<System> newPlatformSystem()
{
    return std::make_unique<PlatformSystem>();
}

} // namespace kuvos
