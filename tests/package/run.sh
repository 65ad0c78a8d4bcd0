#!/usr/bin/env bash
# The installer's checks, run by the test command: builds the package of the project's version and
# one of the version before it, checks the update path from the older to the newer, then checks the
# newer package itself.
set -euo pipefail
top="$(cd "$(dirname "$0")/../.." && pwd)"
here="$top/tests/package"
current="$(sed -n 's/^project(Tolvane VERSION \([0-9.]*\) .*/\1/p' "$top/CMakeLists.txt")"
n=$(( ${current:0:1} * 100 + ${current:2:1} * 10 + ${current:4:1} - 1 ))
older_version="$((n / 100)).$((n / 10 % 10)).$((n % 10))"
started=$(date +%s)
older="$(bash "$top/scripts/package.sh" --version "$older_version" | tail -n1)"
newer="$(bash "$top/scripts/package.sh" | tail -n1)"
echo "Packages built in $(( $(date +%s) - started )) s: $older, $newer"
bash "$here/update_path.sh" "$older" "$(dirname "$newer")"
bash "$here/check_package.sh" "$newer"
