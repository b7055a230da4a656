#!/usr/bin/env bash
# Configures a build folder that several test stages share, always with the
# same options, so that each stage builds only the targets it runs and
# reuses what an earlier stage built:
#   release  build/release: RelWithDebInfo, module for /usr/bin/python3
#   asan     build/asan: the same under AddressSanitizer +
#            UndefinedBehaviorSanitizer (Debug at -O1)
# The engine's GoogleTest tests and the Python module of a folder are
# targets of the one configuration; configuring again changes nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:?release or asan} in
    release) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) options=(-DCMAKE_BUILD_TYPE=Debug -DQUILLMERE_SANITIZE=ON -DCMAKE_CXX_FLAGS=-O1) ;;
    *) echo "unknown build folder: $1" >&2; exit 2 ;;
esac
cmake -S . -B "build/$1" -G Ninja -DPython3_EXECUTABLE=/usr/bin/python3 -DQUILLMERE_WERROR=ON "${options[@]}" >/dev/null
