#!/usr/bin/env bash
# Builds the installer TolvaneSetupV<version>.deb from an optimised build of the program alone (in
# build-release/, beside the development build; the compiler cache serves both), and the release
# folder that the update check reads:
#   build-release/release/Tolvane/index.html                the folder page, naming the installer
#   build-release/release/Tolvane/TolvaneSetupV<version>.deb
# Publishing a release is copying that folder to the update server (README, "Releases").
#
# Usage: scripts/package.sh [--version d.d.d]
#   --version builds another version than the project's (the update test installs an older one);
#   its release folder is build-release/release-<version>/Tolvane.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
override=""
while [ $# -gt 0 ]; do
  case "$1" in
    --version) override="$2"; shift 2 ;;
    *) echo "usage: $0 [--version d.d.d]" >&2; exit 2 ;;
  esac
done
build="$top/build-release"
export CCACHE_BASEDIR="$top"
export CCACHE_NOHASHDIR=1
# The release configuration of the development build (optimised, no assertions; the debug
# information is stripped from the package), so that its objects come from the compiler cache
# that the development build filled. Linked as Debian links its packages: read-only relocations,
# bound at start; the video module names the C library it runs on, as a shared object must.
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANE_BUILD_TESTS=OFF \
  -DTOLVANE_BUILD_BENCH=OFF -DTOLVANE_VERSION="$override" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now -Wl,--no-as-needed -lc" >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target tolvane tolvane_videoio
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
installer="TolvaneSetupV$version.deb"
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)

release="$build/release${override:+-$override}/Tolvane"
rm -rf "$release"
mkdir -p "$release"
cp "$build/package/$installer" "$release/"
size="$(stat -c %s "$release/$installer")"
sha="$(sha256sum "$release/$installer" | cut -d' ' -f1)"
# The update check takes the first installer name on the page: the page names only this release.
cat > "$release/index.html" <<HTML
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>Tolvane releases</title></head>
<body>
<h1>Tolvane $version</h1>
<p><a href="$installer">$installer</a> ($size bytes, SHA-256 $sha)</p>
<p>Install with: <code>sudo apt install ./$installer</code></p>
</body>
</html>
HTML
echo "$release/$installer"
