#!/usr/bin/env bash
# Sets up, builds and runs every test. Fails when any test fails.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
cd "$top/build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
# The unit and pipeline tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash "$top/scripts/test-sanitized.sh"
# The installer: an optimised build of the program packaged, checked, installed, run and removed, and the
# update path from the version before.
bash "$top/tests/package/run.sh"
