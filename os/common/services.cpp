#include "kuvos/system.h"
#include "kuvos/windows.h"

#if defined(_WIN32)
#include "win32/win32System.h"
#include "win32/win32Windows.h"
#else
#include "posix/posixSystem.h"
#include "x11/x11Windows.h"
#endif

namespace kuvos {
namespace {

System* installedSystem = nullptr;
Windows* installedWindows = nullptr;

System& platformSystem()
{
#if defined(_WIN32)
    static Win32System instance;
#else
    static PosixSystem instance;
#endif
    return instance;
}

Windows& platformWindows()
{
#if defined(_WIN32)
    static Win32Windows instance;
#else
    static X11Windows instance;
#endif
    return instance;
}

} // namespace

System& system()
{
    return installedSystem ? *installedSystem : platformSystem();
}

void setSystem(System* replacement)
{
    installedSystem = replacement;
}

Windows& windows()
{
    return installedWindows ? *installedWindows : platformWindows();
}

void setWindows(Windows* replacement)
{
    installedWindows = replacement;
}

} // namespace kuvos
