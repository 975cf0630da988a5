# The OS layer's sources, listed once for the main build (os/CMakeLists.txt) and the Windows
# cross-build (cross/CMakeLists.txt), as absolute paths.
set(KUV_OS_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/common/platform.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/services.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/cachedFolder.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/lineFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/titleMatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/threadExitCalls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/windows.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory/memorySystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/memory/memoryDesktop.cpp
)
set(KUV_OS_WIN32_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32System.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32FileWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/win32/win32Windows.cpp
)
set(KUV_OS_POSIX_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/posix/posixSystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/posix/inotifyWatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11/x11Connection.cpp
    ${CMAKE_CURRENT_LIST_DIR}/x11/x11Windows.cpp
)
