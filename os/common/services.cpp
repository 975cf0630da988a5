#include "kuvos/system.h"
#include "kuvos/windows.h"

#include "common/platform.h"

namespace kuvos {
namespace {

System* installedSystem = nullptr;
Windows* installedWindows = nullptr;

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
