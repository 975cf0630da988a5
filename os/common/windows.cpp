#include "kuvos/windows.h"

namespace kuvos {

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
