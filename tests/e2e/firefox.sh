#!/usr/bin/env bash
# The launcher's page in Firefox ESR (Debian package firefox-esr): playwright-core drives a stock Firefox
# only through WebDriver BiDi commands this ESR lacks, so firefox-views.js speaks BiDi itself and opens
# each main view (the four tabs, the settings panel) in both languages, checking its texts and that no
# script error is raised, with a screenshot of each (test-output/screenshots/firefox-*.png). Runs a
# launcher of a Linux build in browser mode with a stand-in browser that records the forwarding page,
# opens the keyed address it holds, and quits the launcher through the page's endpoint, checking that
# the forwarding page goes with it.
#   tests/e2e/firefox.sh [BUILD_DIR]     (default build/dev, with the Kalmirova target built)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build/dev}" && pwd)
exe=$build/src/app/Kalmirova
fail() {
  echo "FAIL firefox: $*"
  exit 1
}
[[ -x $exe ]] || fail "no $exe"
command -v "${KLMR_FIREFOX:-firefox-esr}" >/dev/null || fail "no Firefox ESR (Debian package firefox-esr)"
work=$(mktemp -d)
pid=""
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

export APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/data BROWSER=$work/browser.sh HOME=$work/home
mkdir -p "$XDG_RUNTIME_DIR" "$HOME" && chmod 700 "$XDG_RUNTIME_DIR"
printf '#!/bin/sh\necho "$1" >> "%s/opened.txt"\n' "$work" >"$BROWSER"
chmod +x "$BROWSER"
"$exe" 2>"$work/launcher.log" &
pid=$!
for _ in $(seq 100); do
  [[ -s $work/opened.txt ]] && break
  sleep 0.1
done
page=$XDG_RUNTIME_DIR/kalmirova/page.html
[[ -f $page ]] || fail "no forwarding page: $(tail -n 5 "$work/launcher.log")"
url=$(sed -n 's/.*content="0;url=\([^"]*\)".*/\1/p' "$page" | sed 's/&amp;/\&/g')

[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/#k=([0-9a-f]{48})\&lang=vi$ ]] || fail "page address: '$url'"
origin=http://127.0.0.1:${BASH_REMATCH[1]}
key=${BASH_REMATCH[2]}

shots=$root/test-output/screenshots
mkdir -p "$shots"
firefox=${KLMR_FIREFOX:-firefox-esr}
mkdir -p "$work/profile"
timeout 180 node "$here/firefox-views.js" "$(command -v "$firefox")" "$work/profile" "$origin" "$key" "$shots" ||
  fail "the page's views in Firefox"
# The page's requests reached the launcher from Firefox: its access log is not kept, so ask the state.
[[ $(curl -s -H "X-Launcher-Key: $key" "$origin/api/state") == *'"browser":true'* ]] || fail "state"
reply=$(curl -s -X POST -H "X-Launcher-Key: $key" -d "{}" "$origin/api/quit")
# The launcher may end before its reply is out (the page takes a closed connection after Quit as done);
# that it ends is checked below.
[[ -z $reply || $reply == "{\"ok\":true}" ]] || fail "quit: $reply"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the launcher still runs after Quit launcher"
pid=""
[[ ! -e $page ]] || fail "the forwarding page outlived the launcher"
echo "PASS firefox: the main views in both languages; quit through the page's endpoint"
