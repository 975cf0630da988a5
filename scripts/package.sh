#!/usr/bin/env bash
# Builds the Debian package: kuvagent, kuvctl, the simulated SDK, the example scripts and
# scenarios and the docs, with its dependencies read from the programs by dpkg-shlibdeps.
# Only what the package holds is built (Release, in build-package/); the path of the .deb is
# the last line printed.
#
#   scripts/package.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dir=${KUV_PACKAGE_BUILD_DIR:-build-package}

scripts/setup.sh >/dev/null
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$dir" -j "${KUV_JOBS:-$(nproc)}" --target kuvagent kuvctl KUVSdk >/dev/null
rm -f "$dir"/kuvagent_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$root/$dir"/kuvagent_*.deb
