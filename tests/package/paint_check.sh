#!/usr/bin/env bash
# On a virtual screen (run by xvfb-run): starts the installed program from its launcher as an
# operator would, waits until its window is painted and shows a picture, checks that its video
# module came from its own folder, then ends it as the end of a session does.
# Usage: paint_check.sh <home> <screenshot.png>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/installed.sh"
home="$1"
shot="$2"
log="$home/../program.log"
EXTRA_ENV="TOLVANE_MARK_WHEN_SHOWN=1" run_as_operator "$home" tolvane >"$log" 2>&1 &
pid=$!
trap 'end_program $pid' EXIT
wait_for_line "$log" "first window painted" 120 || { cat "$log"; fail "no window was painted"; }

# The main window ("Tolvane <version>") shows light and dark areas (its controls and the video), not
# the empty black screen. Read from a picture of the window's area of the screen, polled, as the
# first frames of the demo camera take their time on a busy machine.
painted=""
for ((i = 0; i < 30; i++)); do
  id="$(xdotool search --onlyvisible --name '^Tolvane [0-9]' 2>/dev/null | head -n1 || true)"
  if [ -n "$id" ]; then
    eval "$(xdotool getwindowgeometry --shell "$id")"
    timeout 30 ffmpeg -loglevel error -y -f x11grab -video_size "${WIDTH}x${HEIGHT}" -i "$DISPLAY+$X,$Y" \
      -frames:v 1 "$shot" || fail "no screenshot"
    stats="$(timeout 30 ffmpeg -loglevel error -i "$shot" -vf signalstats,metadata=print:file=- -f null - )"
    low="$(sed -n 's/.*YLOW=\([0-9.]*\).*/\1/p' <<<"$stats")"
    high="$(sed -n 's/.*YHIGH=\([0-9.]*\).*/\1/p' <<<"$stats")"
    avg="$(sed -n 's/.*YAVG=\([0-9.]*\).*/\1/p' <<<"$stats")"
    if awk -v l="$low" -v h="$high" -v a="$avg" 'BEGIN { exit !(a > 40 && h - l > 40) }'; then
      painted=yes
      break
    fi
  fi
  sleep 1
done
echo "Window ${WIDTH:-?}x${HEIGHT:-?} after start: average luma ${avg:-?}, 10%-90% ${low:-?}-${high:-?}"
[ -n "$painted" ] || { cat "$log"; fail "the screen does not show the window"; }
# The video module is loaded by the program or its capture worker, from the program's own folder.
loaded=""
for ((i = 0; i < 50; i++)); do
  for p in "$pid" $(pgrep -P "$pid" || true); do
    grep -q " /usr/lib/tolvane/tolvane_videoio.so$" "/proc/$p/maps" 2>/dev/null && loaded=yes
  done
  [ -z "$loaded" ] || break
  sleep 0.2
done
[ -n "$loaded" ] || fail "the video module was not loaded from the program's folder"
