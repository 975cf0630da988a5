#include "kuvos/windows.h"

#include <atomic>

namespace kuvos {

void Windows::moveWindows(const std::vector<Placement>& placements)
{
    for (const Placement& p : placements) {
        moveWindow(p.window, p.x, p.y, p.width, p.height);
    }
}

std::uint64_t Windows::changeCount()
{
    // Never the same twice in the process, whichever back end asks.
    static std::atomic<std::uint64_t> calls{0};
    return ++calls;
}

WindowHandle Windows::keptWindowByTitle(const std::string& title)
{
    return findWindowByTitle(title);
}

DesktopView Windows::view(const std::vector<std::string>& titles)
{
    DesktopView result;
    for (const std::string& title : titles) {
        TitledWindow found;
        found.window = findWindowByTitle(title);
        if (found.window != 0) {
            found.minimized = isMinimized(found.window);
            found.visible = isVisible(found.window);
            found.child = isChild(found.window);
        }
        result.windows.push_back(found);
    }
    result.foreground = foregroundWindow();
    result.foregroundIsCallers = result.foreground != 0 && isOwnedByCaller(result.foreground);
    return result;
}

} // namespace kuvos
