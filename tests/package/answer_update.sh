#!/usr/bin/env bash
# On a virtual screen (run by xvfb-run): starts the installed program as an operator would and
# answers its update check: Yes to "Update Available", then OK to the download's two boxes. The
# program must then end by itself: its main window never opens once an update was downloaded.
# Usage: answer_update.sh <home>   (the update server's addresses come in EXTRA_ENV)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/installed.sh"
home="$1"
log="$home/../program.log"
run_as_operator "$home" tolvane >"$log" 2>&1 &
pid=$!
trap 'end_program $pid' EXIT

# Presses Return in the window titled exactly <title> once it shows (the default button: Yes, OK).
answer() { # <title> <seconds>
  local id="" i
  for ((i = 0; i < $2 * 5; i++)); do
    id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1 || true)"
    [ -n "$id" ] && break
    running "$pid" || { cat "$log"; fail "the program ended before \"$1\""; }
    sleep 0.2
  done
  [ -n "$id" ] || { cat "$log"; fail "no \"$1\" window"; }
  timeout 10 xdotool windowfocus --sync "$id" key Return || fail "could not answer \"$1\""
}
answer "Update Available" 60
answer " " 120 # "Download success!"
answer "Download Complete!" 30
wait_until_ended "$pid" 30 || fail "the program did not end after the download"
trap - EXIT
wait "$pid" || fail "the program ended with status $?"
