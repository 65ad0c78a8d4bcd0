#!/usr/bin/env bash
# The update path end to end: a release folder served over loopback HTTPS (test certificate
# authority) as the update server, the OLDER version installed from its package and started as an
# operator would, Yes to the update question; the downloaded installer must be the published
# package byte for byte and must install with apt over the older version.
# Usage: tests/package/update_path.sh <older .deb> <release folder holding index.html and the newer .deb>
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/installed.sh"
older="$(realpath "$1")"
release="$(realpath "$2")"
newer="$(cd "$release" && ls TolvaneSetupV*.deb)"
work="$(mktemp -d)"
server=""
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$here/../fixtures/node/make_test_tls.sh" "$work/tls" >/dev/null
# The update server's layout: <repository>/raw/main/Tolvane/ is a copy of the release folder, as
# publishing makes it; /internet answers the internet test.
mkdir -p "$work/www/raw/main"
cp -r "$release" "$work/www/raw/main/Tolvane"
echo ok >"$work/www/internet"
node "$here/../fixtures/node/release_folder_server.js" --cert "$work/tls/server.pem" --key "$work/tls/server.key" \
  --root "$work/www" >"$work/server.log" 2>&1 &
server=$!
wait_for_line "$work/server.log" '"listening"' 20 || fail "the release folder server did not start"
port="$(sed -n 's/.*"port":\([0-9]*\).*/\1/p' "$work/server.log" | head -n1)"

remove_package
install_deb "$older"
echo "installed $(installed_version); published: $newer"
home="$work/home"
mkdir -p "$home"
EXTRA_ENV="TOLVANE_UPDATE_REPOSITORY=https://localhost:$port TOLVANE_INTERNET_TEST_SITE=https://localhost:$port/internet \
TOLVANE_CA_FILE=$work/tls/ca.pem" \
  timeout 300 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$here/answer_update.sh" "$home" \
  || { cat "$work/server.log"; fail "the update was not downloaded"; }

downloaded="$home/Downloads/$newer"
[ -f "$downloaded" ] || fail "no $newer in the operator's Downloads folder"
cmp "$downloaded" "$release/$newer" || fail "the downloaded installer differs from the published one"
install_deb "$downloaded"
[ "$(installed_version)" = "$(dpkg-deb -f "$release/$newer" Version)" ] || fail "the update did not install"
echo "update path passed: $(basename "$older") -> $newer"
remove_package
