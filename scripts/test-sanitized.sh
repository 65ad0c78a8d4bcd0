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
# Every process writes its reports into one folder, the workers and their stand-ins too (a worker's
# report ends only the worker, which a test may not notice): any file there fails the run.
reports="$top/build-san/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1:log_path=$reports/asan"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
status=0
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 900 || status=$?
if [ -n "$(ls -A "$reports")" ]; then
  echo "Sanitizer reports:"
  for report in "$reports"/*; do
    echo "== $report"
    cat "$report"
  done
  exit 1
fi
exit "$status"
