#!/usr/bin/env bash
# Sets up, builds and starts Tolvane. Without a display, it runs on a virtual 1920x1080 screen.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
# Only the program: the tests and benchmarks are built by the test command.
bash "$top/scripts/build.sh" tolvane
# Without a camera on this machine, watch the built-in demo camera; the operator's configuration
# is left as it is.
if [ "$(uname -s)" = Linux ] && ! ls /dev/video* >/dev/null 2>&1 && [ -z "${TOLVANE_CAMERA_SOURCE:-}" ]; then
  echo "No camera found: showing the demo camera."
  export TOLVANE_CAMERA_SOURCE="demo://jump"
fi
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$top/build/tolvane" "$@"
fi
echo "No display found: starting on a virtual screen (xvfb-run)."
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$top/build/tolvane" "$@"
