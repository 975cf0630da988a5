# Cross-compiling for 32-bit Windows (i686) with MinGW-w64 on Debian: the Qt-free build in
# cross/ and, with a Windows Qt, the whole tree (scripts/windows-build.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# The posix thread model: with GCC 12 only it has std::thread and std::mutex, which the log uses;
# the Windows Qt was built with it too.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# KUV_WINDOWS_QT: the folder of Qt 5.15 built for 32-bit Windows with these compilers (bin/,
# lib/cmake/Qt5*, plugins/), as a cache entry or an environment variable. Its host tools (moc,
# rcc, uic) run on this machine.
if(NOT KUV_WINDOWS_QT AND DEFINED ENV{KUV_WINDOWS_QT})
    set(KUV_WINDOWS_QT "$ENV{KUV_WINDOWS_QT}")
endif()
set(KUV_WINDOWS_QT "${KUV_WINDOWS_QT}" CACHE PATH "Qt 5.15 for 32-bit Windows (MinGW-w64, posix threads)")
# The checks CMake compiles on the side read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KUV_WINDOWS_QT)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${KUV_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
