#!/usr/bin/env bash
# Builds and runs every test: the C++ engine tests (plain and under
# AddressSanitizer + UndefinedBehaviorSanitizer), a bounded run of every
# fuzz target, and the Python tests. Each configuration is configured and
# built once: the engine stages build only the GoogleTest tests in
# build/release and build/asan, and the Python stage builds the module in
# those same folders over the engine already built there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=$(nproc)

scripts/deps.sh

step() { printf '\n==> %s\n' "$*"; }

step "engine: build and test"
scripts/configure.sh release
# The example program is built to keep it compiling; nothing runs it.
ninja -C build/release engine_tests yaml_tokens
ctest --test-dir build/release --output-on-failure -j "$jobs" --timeout 600

step "engine: AddressSanitizer + UndefinedBehaviorSanitizer"
scripts/configure.sh asan
ninja -C build/asan engine_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 1200

step "fuzz: bounded runs"
CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_FUZZ=ON \
    -DQUILLMERE_TESTS=OFF -DQUILLMERE_PYTHON=OFF >/dev/null
ninja -C build/fuzz
scripts/fuzz.sh build/fuzz "${QUILLMERE_FUZZ_SECONDS:-60}"

if [[ -f scripts/python-tests.sh ]]; then
    step "python"
    scripts/python-tests.sh
fi
step "all tests passed"
