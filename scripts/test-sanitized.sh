#!/usr/bin/env bash
# Builds the unit and pipeline tests (and the program they start as workers) with AddressSanitizer
# and UndefinedBehaviorSanitizer in build-san/, and runs them. Fails on any finding.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_SANITIZE=ON -DTOLVANE_BUILD_BENCH=OFF
cmake --build build-san -j "${JOBS:-$(nproc)}" --target sanitized_tests
cd build-san
# Leak reports from the libraries' own start-up would drown real findings: leaks are not checked.
# Reports go to the console of the test that made them (the workers' too), and end it.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900
