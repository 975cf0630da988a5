#pragma once

// Installs an OS back end (an in-memory one, as a rule) for the guard's life and puts the
// platform's own back in place when the guard goes, also when a test fails half-way. Free of
// Qt, for the Wine-run tests too.

#include "kuvos/system.h"
#include "kuvos/windows.h"

#include <type_traits>

template <class Service> class ScopedBackEnd final
{
    static_assert(std::is_same_v<Service, kuvos::System> || std::is_same_v<Service, kuvos::Windows>,
                  "a service of the OS layer");

public:
    explicit ScopedBackEnd(Service& replacement) { install(&replacement); }
    ~ScopedBackEnd() { install(nullptr); }
    ScopedBackEnd(const ScopedBackEnd&) = delete;
    ScopedBackEnd& operator=(const ScopedBackEnd&) = delete;

private:
    static void install(Service* replacement)
    {
        if constexpr (std::is_same_v<Service, kuvos::System>) {
            kuvos::setSystem(replacement);
        } else {
            kuvos::setWindows(replacement);
        }
    }
};
