#!/usr/bin/env bash
# Sets up, builds and starts Tolvane. Without a display, it runs on a virtual 1920x1080 screen.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/scripts/setup.sh"
bash "$top/scripts/build.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec "$top/build/tolvane" "$@"
fi
echo "No display found: starting on a virtual screen (xvfb-run)."
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$top/build/tolvane" "$@"
