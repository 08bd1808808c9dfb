#!/usr/bin/env bash
# Browser mode of the Windows launcher under Wine: with no WebView2 runtime, Kalmirova.exe shows its
# page in the user's browser. A stand-in `xdg-open` (the program Wine hands file opens to) records what
# the browser is given. Checked: the browser gets the forwarding page, never the keyed address; the page
# "%LOCALAPPDATA%\Kalmirova\page\page.html" forwards to the keyed address and the launcher answers
# there in browser mode; a second start opens the page again and gives way; "Quit launcher" ends the
# launcher and the page is gone; "--browser" with the WebView2 loader beside the launcher does the same.
#
#   scripts/wine-browser-check.sh [BUILD_DIR]     (default build/windows, Kalmirova built)
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build/windows}" && pwd)

if [[ -z "${KLMR_WINE_DISPLAY_READY:-}" ]]; then
  export KLMR_WINE_DISPLAY_READY=1
  exec xvfb-run -a bash "$0" "$build_dir"
fi

fail() {
  echo "FAIL wine browser mode: $*"
  exit 1
}

exe=$build_dir/src/app/Kalmirova.exe
[[ -f $exe ]] || fail "no $exe (build the Kalmirova target of the windows preset)"

export WINEPREFIX="$build_dir/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
work=$(mktemp -d)
first=""
cleanup() {
  [[ -n $first ]] && kill "$first" 2>/dev/null
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
  wineserver -w
fi

# The stand-in browser: Wine's winebrowser ends in xdg-open, found through PATH.
mkdir -p "$work/stub" "$work/bin" "$work/appdata" "$work/local"
cat >"$work/stub/xdg-open" <<'STUB'
#!/bin/sh
printf '%s\n' "$*" >>"$KLMR_BROWSER_LOG"
STUB
chmod +x "$work/stub/xdg-open"
export PATH="$work/stub:$PATH" KLMR_BROWSER_LOG="$work/browser.log"
unset BROWSER
cp "$exe" "$work/bin/"
win_appdata=$(winepath -w "$work/appdata")
win_local=$(winepath -w "$work/local")
page="$work/local/Kalmirova/page/page.html"

# Waits up to $2 seconds for the command in $1 to succeed.
await() {
  local i
  for ((i = 0; i < $2 * 4; i++)); do
    eval "$1" && return 0
    sleep 0.25
  done
  return 1
}

# One run: starts the launcher with the arguments given, checks it, quits it from its page.
journey() {
  local what=$1
  shift
  : >"$KLMR_BROWSER_LOG"
  (cd "$work/bin" && exec wine cmd /c "set APPDATA=$win_appdata&& set LOCALAPPDATA=$win_local&& Kalmirova.exe $*") \
    >"$work/first.log" 2>&1 &
  first=$!
  await '[[ -s $KLMR_BROWSER_LOG ]]' 60 || fail "$what: no browser was opened: $(tail -n 5 "$work/first.log")"
  local opened
  opened=$(head -n 1 "$KLMR_BROWSER_LOG")
  [[ $opened != *"#k="* && $opened != *"k%3D"* ]] || fail "$what: the keyed address reached the browser's arguments"
  [[ $opened == *page.html* ]] || fail "$what: the browser got $opened, not the forwarding page"
  [[ -f $page ]] || fail "$what: no forwarding page at $page"
  # What Wine makes of the access lists on the Unix side (it keeps only what file modes can say): the
  # file at least is closed to others.
  echo "  forwarding page: folder mode $(stat -c %a "$(dirname "$page")"), file mode $(stat -c %a "$page")"
  [[ $(stat -c %a "$page") == ??0 ]] || fail "$what: the forwarding page is readable by others"
  local url
  url=$(sed -n 's/.*content="0;url=\([^"]*\)".*/\1/p' "$page" | sed 's/&amp;/\&/g')
  [[ $url =~ ^http://127\.0\.0\.1:[0-9]+/#k=([0-9a-f]{48})\&lang=(vi|en)$ ]] || fail "$what: the page forwards to '$url'"
  local key=${BASH_REMATCH[1]} origin=${url%%/#*}
  local state
  state=$(curl -fsS -H "X-Launcher-Key: $key" "$origin/api/state") || fail "$what: the launcher does not answer at $origin"
  [[ $state == *'"browser":true'* ]] || fail "$what: the state does not say browser mode"
  [[ $(curl -s -o /dev/null -w '%{http_code}' "$origin/api/state") == 403 ]] || fail "$what: the state answers without the key"

  # A second start finds this launcher and opens its page again.
  (cd "$work/bin" && timeout 30 wine cmd /c "set APPDATA=$win_appdata&& set LOCALAPPDATA=$win_local&& Kalmirova.exe") \
    >"$work/second.log" 2>&1 || fail "$what: the second start did not give way"
  await '[[ $(wc -l <"$KLMR_BROWSER_LOG") -ge 2 ]]' 15 || fail "$what: the second start did not open the page again"
  kill -0 "$first" 2>/dev/null || fail "$what: the first launcher ended while the second ran"

  local reply
  reply=$(curl -sS -X POST -H "X-Launcher-Key: $key" -H 'Content-Type: application/json' -d '{}' "$origin/api/quit")
  [[ -z $reply || $reply == *'"ok":true'* ]] || fail "$what: quit answered $reply"
  await '! kill -0 "$first" 2>/dev/null' 30 || fail "$what: the launcher still runs after quit"
  first=""
  [[ ! -f $page ]] || fail "$what: the forwarding page is still there after exit"
  echo "PASS wine browser mode: $what"
}

journey "no WebView2 loader, under Wine"
if [[ -f $build_dir/src/app/WebView2Loader.dll ]]; then
  cp "$build_dir/src/app/WebView2Loader.dll" "$work/bin/"
  journey "--browser, with the WebView2 loader" --browser
fi
