#!/usr/bin/env bash
# Checks the Debian package as an operator gets it: lintian, what it holds, installing it with apt,
# the installed program on a virtual screen with the demo camera (it paints its window, finds its
# video module in its own folder, writes only under the operator's home), and its removal, which
# leaves no file of the package and keeps the operator's data. Prints the package's size and the
# time its installation took.
# Usage: tests/package/check_package.sh <TolvaneSetupV<version>.deb>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/installed.sh"
deb="$(realpath "$1")"
version="$(basename "$deb" .deb)"
version="${version#TolvaneSetupV}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "== lintian"
# Every warning is printed; an error fails the check. Warnings kept, and why:
#   maintscript-calls-ldconfig (postinst, postrm): CPack adds an ldconfig call for any shared object
#     under /usr/lib, here the private video module in /usr/lib/tolvane, which ldconfig never reads;
#     the call is harmless, and replacing CPack's scripts by our own would only move the matter.
timeout 600 lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$work/lintian" || fail "lintian found errors"

echo "== contents"
dpkg-deb --contents "$deb" >"$work/contents"
program=./usr/lib/tolvane
wanted=("$program/tolvane" "$program/tolvane_videoio.so" "$program/TolvaneManual.htm" "$program/TolvaneLicense.txt"
  "$program/Tolvane Release Notes.txt" "$program/TolvaneIconSmall.ico" "$program/checkmark.svg"
  "./usr/bin/tolvane -> ../lib/tolvane/tolvane" ./usr/share/applications/tolvane.desktop
  ./usr/share/man/man1/tolvane.1.gz ./usr/share/doc/tolvane/copyright ./usr/share/doc/tolvane/changelog.gz)
for size in 16 22 24 32 48 64 128 256; do wanted+=("./usr/share/icons/hicolor/${size}x${size}/apps/tolvane.png"); done
for path in "${wanted[@]}"; do
  grep -qF -- " $path" "$work/contents" || fail "the package lacks $path"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for dep in ffmpeg libqt6widgets6 libqt6network6 libopencv-videoio libc6; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep"
done

echo "== install"
remove_package
started=$(date +%s%N)
install_deb "$deb"
echo "Package size: $(stat -c %s "$deb") bytes; install time: $(( ($(date +%s%N) - started) / 1000000 )) ms"
[ "$(installed_version)" = "$version" ] || fail "installed version $(installed_version), not $version"
dpkg -L "$pkg" >"$work/files"
snapshot() { find /usr/lib/tolvane -printf '%p %s %T@\n' | sort; }
snapshot >"$work/before"

echo "== the installed program"
home="$work/home"
mkdir -p "$home"
timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$here/paint_check.sh" "$home" "$work/screen.png" \
  || fail "the installed program did not paint its window"
snapshot >"$work/after"
diff "$work/before" "$work/after" || fail "the program wrote into its installation folder"
[ -z "$(dpkg --verify "$pkg")" ] || fail "installed files changed: $(dpkg --verify "$pkg")"
[ -f "$home/Documents/Tolvane/TolvaneConfig.json" ] || fail "no configuration under the operator's home"

echo "== removal"
remove_package
while IFS= read -r path; do
  if [ -L "$path" ] || [ -f "$path" ]; then fail "removal left $path"; fi
done <"$work/files"
for dir in /usr/lib/tolvane /usr/share/doc/tolvane; do
  [ ! -e "$dir" ] || fail "removal left $dir"
done
[ -f "$home/Documents/Tolvane/TolvaneConfig.json" ] || fail "removal took the operator's data"
echo "package check passed"
