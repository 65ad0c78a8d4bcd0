# Helpers of the package checks: installing and removing the package, and running the installed
# program as an operator would (launcher on the PATH, a home of its own, no build folder, on a
# virtual screen). Sourced, not run.

pkg=tolvane

fail() { echo "FAIL: $*" >&2; exit 1; }

install_deb() { # <file.deb>
  DEBIAN_FRONTEND=noninteractive timeout 600 apt-get install -y -qq --no-install-recommends "$1" >/dev/null \
    || fail "apt-get install $1"
}

remove_package() {
  if dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive timeout 300 apt-get remove -y -qq "$pkg" >/dev/null || fail "apt-get remove $pkg"
  fi
}

installed_version() { dpkg-query -W -f='${Version}' "$pkg" 2>/dev/null; }

# Runs <command...> with a clean operator environment (HOME=<home>, the demo camera, the settings
# dialog skipped), from / so that no folder of the sources or the build is at hand. Extra
# variables come as NAME=value words in EXTRA_ENV.
# Started with `&`, the function already runs in a subshell of its own, which `exec` replaces: `$!` is
# then the program itself, so a signal to it reaches the program and not a shell around it.
run_as_operator() { # <home> <command...>
  local home="$1"; shift
  cd / || return
  exec env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="${DISPLAY:-}" \
      XAUTHORITY="${XAUTHORITY:-}" LANG=C.UTF-8 TOLVANE_CAMERA_SOURCE=demo://jump TOLVANE_NO_START_OPTIONS=1 \
      ${EXTRA_ENV:-} "$@"
}

# Waits up to <seconds> for <file> to hold a line matching <pattern>.
wait_for_line() { # <file> <pattern> <seconds>
  local i
  for ((i = 0; i < $3 * 5; i++)); do
    grep -q -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}

# True while the process <pid> runs (an ended child not yet waited for does not count).
running() { # <pid>
  [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* (.*) Z' "/proc/$1/stat" 2>/dev/null
}

# Waits up to <seconds> for the process <pid> to end.
wait_until_ended() { # <pid> <seconds>
  local i
  for ((i = 0; i < $2 * 5; i++)); do running "$1" || return 0; sleep 0.2; done
  return 1
}

# Ends the program started as <pid> as the session's end would (it runs its shutdown), then by force.
end_program() { # <pid>
  running "$1" || return 0
  kill -TERM "$1" 2>/dev/null || return 0
  wait_until_ended "$1" 30 || kill -KILL "$1" 2>/dev/null || true
}
