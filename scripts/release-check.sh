#!/usr/bin/env bash
# Makes the Windows archive and checks it as a player gets it: its contents, its size, and that the
# launcher runs from it in a fresh Wine prefix with nothing of the build tree reachable: no missing
# DLL, klmr: registered for the user, a second start gives way.
#   scripts/release-check.sh [BUILD_DIR]     (default build/windows, built with the windows preset)
set -uo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build/windows}" && pwd)

if [[ -z "${KLMR_WINE_DISPLAY_READY:-}" ]]; then
  export KLMR_WINE_DISPLAY_READY=1
  exec xvfb-run -a bash "$0" "$build_dir"
fi

fail() {
  echo "FAIL release archive: $*"
  exit 1
}

cmake --build "$build_dir" --target package >/dev/null || fail "cpack failed"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
zip="$build_dir/Kalmirova-$version-win64.zip"
[[ -f $zip ]] || fail "no $zip"

listing=$(unzip -Z1 "$zip" | sort)
echo "archive $(basename "$zip"): $(stat -c %s "$zip") bytes"
printf '  %s\n' $listing
for want in Kalmirova.exe THIRD-PARTY-NOTICES.txt; do
  grep -qx "$want" <<<"$listing" || fail "$want is missing"
done
if grep -q "WebView2Loader" "$build_dir/CMakeCache.txt"; then
  grep -qx WebView2Loader.dll <<<"$listing" || fail "WebView2Loader.dll is missing"
fi
# The tests' stand-in loader has the same name: only the SDK's own may ship.
if grep -qx WebView2Loader.dll <<<"$listing"; then
  if unzip -p "$zip" WebView2Loader.dll | grep -qa KlmrStandInWebView2; then
    fail "WebView2Loader.dll is the tests' stand-in, not the SDK's loader"
  fi
  sdk=$(sed -n 's/^KLMR_WEBVIEW2_SDK:PATH=//p' "$build_dir/CMakeCache.txt")
  if [[ -f $sdk/x64/WebView2Loader.dll ]] && ! cmp -s <(unzip -p "$zip" WebView2Loader.dll) "$sdk/x64/WebView2Loader.dll"; then
    fail "WebView2Loader.dll differs from the SDK's loader"
  fi
fi
unexpected=$(grep -vxE 'Kalmirova\.exe|THIRD-PARTY-NOTICES\.txt|WebView2Loader\.dll|FlashPlayer\.exe' <<<"$listing")
[[ -z $unexpected ]] || fail "unexpected files: $unexpected"
if grep -qx FlashPlayer.exe <<<"$listing" && ! grep -q '^KLMR_FLASH_PROJECTOR:FILEPATH=.' "$build_dir/CMakeCache.txt"; then
  fail "a projector is in the archive though none was configured (the stand-in?)"
fi

work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/Kalmirova"
unzip -q "$zip" -d "$work/Kalmirova" || fail "cannot unpack"
exe_size=$(stat -c %s "$work/Kalmirova/Kalmirova.exe")
echo "Kalmirova.exe: $exe_size bytes"
((exe_size <= 3000000)) || fail "Kalmirova.exe is over 3.0 MB"

export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot failed"
wineserver -w

# Without a WebView2 runtime, under Wine the launcher runs in browser mode, holding the instance mutex;
# a stand-in xdg-open (where Wine sends file opens) keeps a real browser from starting.
mkdir -p "$work/stub"
printf '#!/bin/sh\nexit 0\n' >"$work/stub/xdg-open"
chmod +x "$work/stub/xdg-open"
export PATH="$work/stub:$PATH"
unset BROWSER
(cd "$work/Kalmirova" && exec wine Kalmirova.exe) >"$work/first.log" 2>&1 &
first=$!
sleep "${KLMR_SMOKE_SETTLE:-5}"
kill -0 "$first" 2>/dev/null || fail "the launcher ended at once (a missing DLL?): $(tail -n 5 "$work/first.log")"

command=$(wine reg query 'HKCU\Software\Classes\klmr\shell\open\command' /ve 2>/dev/null | tr -d '\r')
[[ $command == *Kalmirova.exe* ]] || fail "klmr: is not registered: $command"
echo "klmr: registered: $(grep -o '".*"' <<<"$command")"

(cd "$work/Kalmirova" && timeout 15 wine Kalmirova.exe) >"$work/second.log" 2>&1
rc=$?
[[ $rc -eq 0 ]] || fail "the second start exited with code $rc"
kill -0 "$first" 2>/dev/null || fail "the first launcher ended while the second ran"
echo "PASS release archive: contents, size, start from a fresh prefix, klmr: registered, second start gives way"
