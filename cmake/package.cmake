# The Debian package: `cmake --build build --target package` writes build/kuvagent_<version>_<arch>.deb.
# Its dependencies are the shared libraries the installed programs really use, as dpkg-shlibdeps
# finds them; the simulated SDK travels in the package's private library folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kuvagent)
set(CPACK_PACKAGE_VENDOR "KUV agent developers")
set(CPACK_PACKAGE_CONTACT "KUV agent developers <kuvagent@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop agent that runs KUV video meetings for a local controller")
set(CPACK_PACKAGE_DESCRIPTION
    "The agent connects to a controller on ws://127.0.0.1:3008 and turns its JSON commands into calls on the meeting SDK. This build carries the simulated SDK, the reference controller kuvctl, example scenarios and scripts, and the docs.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_INSTALL_PREFIX}/${KUV_INSTALL_LIBDIR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
