#!/usr/bin/env bash
# Configures and builds in build/: everything (program, tests, benchmarks), or only the targets
# named on the command line (the run command builds just `tolvane`; its companion files are copied
# beside it when the build is configured).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top"
# Paths relative to the checkout, so that ccache serves any clone of the project.
export CCACHE_BASEDIR="$top"
# Debug info would otherwise tie every cached object to the folder it was built in.
export CCACHE_NOHASHDIR=1
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" ${CMAKE_EXTRA_ARGS:-}
cmake --build build -j "${JOBS:-$(nproc)}" ${1:+--target "$@"}
