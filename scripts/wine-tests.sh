#!/usr/bin/env bash
# Runs the cross-built Windows test programs under Wine, on a virtual X display, then checks that a
# second Kalmirova.exe gives way to a running one, and takes screenshots of the no-WebView box (as a
# Windows without WebView2 shows it) in both languages into test-output/screenshots/ (with
# ImageMagick's import, when installed). Under Wine the launcher opens its page in the browser: a
# stand-in xdg-open (where Wine sends file opens) records what it is given instead of starting one.
#
#   scripts/wine-tests.sh [BUILD_DIR] [--no-launcher] [TEST.exe ...]
#
# BUILD_DIR defaults to build/windows; --no-launcher runs only the test programs. Without test programs, every *_test.exe and *_tests.exe under
# BUILD_DIR runs. GoogleTest's variables (GTEST_FILTER, ...) reach the programs: Wine passes the Unix
# environment through. KLMR_WINE_TEST_TIMEOUT (seconds, default 600) bounds each program, so one that
# waits for a message box cannot hang the run.
set -uo pipefail

build_dir=build/windows
if [[ $# -gt 0 && -d "$1" ]]; then
  build_dir=$1
  shift
fi
if [[ ! -d "$build_dir" ]]; then
  echo "wine-tests: no build folder $build_dir (configure and build the windows preset first)" >&2
  exit 2
fi
build_dir=$(cd "$build_dir" && pwd)
if [[ ${1:-} == --no-launcher ]]; then
  export KLMR_WINE_NO_LAUNCHER=1
  shift
fi

for tool in wine wineboot wineserver winepath xvfb-run timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "wine-tests: $tool is not installed" >&2
    exit 2
  fi
done

# A prefix of our own inside the build folder: nothing of the user's Wine setup leaks in, and a clean
# build starts from a clean Windows. KLMR_WINE_PREFIX names another one (the soak keeps its own, so it
# can run beside this script).
export WINEPREFIX="${KLMR_WINE_PREFIX:-$build_dir/wineprefix}"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko: Wine would otherwise offer to download them when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="

# Everything runs against one virtual display; the script starts itself again inside it.
if [[ -z "${KLMR_WINE_DISPLAY_READY:-}" ]]; then
  export KLMR_WINE_DISPLAY_READY=1
  # A desktop-sized screen: the window placement tests need room for the launcher's window.
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" "$build_dir" "$@"
fi

# A Wine server left over from an earlier run would still be tied to that run's display.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "wine-tests: preparing the Wine prefix (once per build folder)"
  if ! wineboot -i >"$build_dir/wineprefix-init.log" 2>&1; then
    echo "wine-tests: wineboot failed, see $build_dir/wineprefix-init.log" >&2
    exit 2
  fi
  wineserver -w
fi

# No WebView2 runtime exists under Wine: the runtime check must say so (the loader DLL is there).
export KLMR_EXPECT_NO_WEBVIEW2=1
# The virtual display is the desktop: a test that finds none fails instead of skipping.
export KLMR_EXPECT_DESKTOP=1

tests=("$@")
if [[ ${#tests[@]} -eq 0 ]]; then
  mapfile -t tests < <(find "$build_dir" -path "$WINEPREFIX" -prune -o -type f \
    \( -name '*_test.exe' -o -name '*_tests.exe' \) -print | sort)
fi

passed=0
failed=0
skipped=0
log_dir=$(mktemp -d)
trap 'rm -rf "$log_dir"' EXIT
mkdir -p "$log_dir/stub"
printf '#!/bin/sh\necho "$*" >>"%s/browser.log"\n' "$log_dir" >"$log_dir/stub/xdg-open"
chmod +x "$log_dir/stub/xdg-open"
export PATH="$log_dir/stub:$PATH"
unset BROWSER

for exe in "${tests[@]}"; do
  name=$(basename "$exe")
  log="$log_dir/$name.log"
  started=$SECONDS
  (cd "$(dirname "$exe")" && timeout "${KLMR_WINE_TEST_TIMEOUT:-600}" wine "./$name") >"$log" 2>&1
  rc=$?
  took=$((SECONDS - started))
  if [[ $rc -eq 0 ]]; then
    echo "PASS $name (${took} s)"
    passed=$((passed + 1))
  else
    [[ $rc -eq 124 ]] && why="timed out" || why="exit code $rc"
    echo "FAIL $name ($why, ${took} s); its last lines:"
    if grep -q '^watchdog: the stacks' "$log"; then
      # A hung program: what it said before its watchdog fired, then each thread's own frames, named.
      sed -n '/^watchdog: the stacks/q;p' "$log" | tail -n 40 | sed 's/^/    /'
      echo "    the stacks of its threads (innermost first; the program's frames and named ones of Wine's libraries):"
      # The debugger prints the threads of every process of the Wine server; ours are kept.
      sed -n '/^watchdog: the stacks/,$p' "$log" | bash "$(dirname "$0")/wine-stacks.sh" "$exe" |
        awk -v exe="$name" '/^Backtracing for thread/ { ours = index($0, exe) > 0 } ours' |
        sed -nE 's/^Backtracing for thread ([0-9a-f]+).*/    thread \1/p; s/.*  <- /      /p;
          s/^ *=?>?[0-9]+ 0x[0-9a-f]+ ([A-Za-z_][A-Za-z0-9_]*\+0x[0-9a-f]+)\(.* in ([a-z0-9_]+) .*/      \1 (\2)/p' |
        cut -c1-200
    else
      # GoogleTest's own words on each failed check come first; the summary is at the end.
      tr -d '\r' <"$log" | grep -E -A12 ': Failure$|: error: ' | head -n 80 | sed 's/^/    /'
      # A crash's frames (see the test main) get the program's function names.
      tail -n 40 "$log" | tr -d '\r' | bash "$(dirname "$0")/wine-stacks.sh" "$exe" | sed 's/^/    /'
    fi
    failed=$((failed + 1))
  fi
done

# The launcher itself: while one runs (with no WebView2 under Wine it runs in browser mode, holding the
# instance mutex), a second start must find the mutex and leave at once, exit code 0.
smoke() {
  local exe
  exe=$(find "$build_dir" -path "$WINEPREFIX" -prune -o -type f -name Kalmirova.exe -print | head -n 1)
  if [[ -z "$exe" ]]; then
    echo "SKIP Kalmirova.exe second-start check: no Kalmirova.exe in $build_dir yet"
    skipped=$((skipped + 1))
    return
  fi

  # Wine sets APPDATA to the prefix's own folder whatever the Unix environment says, so it is set
  # inside cmd, which hands it to the launcher.
  local appdata win_appdata
  appdata=$(mktemp -d "$build_dir/smoke-appdata.XXXXXX")
  win_appdata=$(winepath -w "$appdata")
  local run="set APPDATA=$win_appdata&& Kalmirova.exe"
  local dir
  dir=$(dirname "$exe")

  (cd "$dir" && exec wine cmd /c "$run") >"$log_dir/first.log" 2>&1 &
  local first=$!
  sleep "${KLMR_SMOKE_SETTLE:-3}"

  local verdict=""
  if ! kill -0 "$first" 2>/dev/null; then
    wait "$first"
    verdict="the first launcher ended by itself (exit code $?) instead of running"
  else
    local started=$SECONDS rc
    (cd "$dir" && timeout 10 wine cmd /c "$run") >"$log_dir/second.log" 2>&1
    rc=$?
    if [[ $rc -eq 124 ]]; then
      verdict="the second launcher was still running after 10 s"
    elif [[ $rc -ne 0 ]]; then
      verdict="the second launcher exited with code $rc"
    elif ! kill -0 "$first" 2>/dev/null; then
      verdict="the first launcher ended while the second one ran"
    else
      echo "PASS Kalmirova.exe second start gives way ($((SECONDS - started)) s)"
    fi
  fi
  wineserver -k 2>/dev/null
  wait "$first" 2>/dev/null
  rm -rf "$appdata"
  if [[ -n "$verdict" ]]; then
    echo "FAIL Kalmirova.exe second-start check: $verdict"
    failed=$((failed + 1))
  else
    passed=$((passed + 1))
  fi
}
[[ -z ${KLMR_WINE_NO_LAUNCHER:-} ]] && smoke

# A test program that crashes names its test and its stack and ends at once (the test main's crash
# report), instead of waiting in Wine's crash debugger until the time limit.
crash_report() {
  local probe
  probe=$(find "$build_dir" -path "$WINEPREFIX" -prune -o -type f -name watchdog_probe.exe -print | head -n 1)
  [[ -z "$probe" ]] && return
  local started=$SECONDS rc out verdict=""
  (cd "$(dirname "$probe")" && timeout 60 wine ./watchdog_probe.exe --gtest_filter=WatchdogProbe.CrashesOnPurpose) \
    >"$log_dir/crash.log" 2>&1
  rc=$?
  out=$(tr -d '\r' <"$log_dir/crash.log" | bash "$(dirname "$0")/wine-stacks.sh" "$probe")
  if [[ $rc -ne 3 ]]; then
    verdict="exit code $rc, wanted 3"
  elif ! grep -qF "crash: exception 0xc0000005 in WatchdogProbe.CrashesOnPurpose" <<<"$out"; then
    verdict="no crash report naming the test"
  elif ! grep -q "<- WatchdogProbe_CrashesOnPurpose_Test::TestBody" <<<"$out"; then
    verdict="the stack does not reach the crashing test"
  elif ((SECONDS - started > 30)); then
    verdict="took $((SECONDS - started)) s"
  fi
  if [[ -n "$verdict" ]]; then
    echo "FAIL crash report: $verdict; it printed:"
    tail -n 20 <<<"$out" | sed 's/^/    /'
    failed=$((failed + 1))
  else
    echo "PASS crash report names the test and its stack ($((SECONDS - started)) s)"
    passed=$((passed + 1))
  fi
}
[[ -z ${KLMR_WINE_NO_LAUNCHER:-} ]] && crash_report

# What a user of Windows without WebView2 sees: the no-WebView box, once per language, as a screenshot
# (shown by a helper: Wine itself starts the launcher in browser mode).
screenshots() {
  local exe shots
  exe=$(find "$build_dir" -path "$WINEPREFIX" -prune -o -type f -name fallback_box.exe -print | head -n 1)
  if [[ -z "$exe" ]] || ! command -v import >/dev/null; then
    echo "SKIP fallback screenshots: no fallback_box.exe or no ImageMagick import"
    skipped=$((skipped + 1))
    return
  fi
  shots=$(cd "$(dirname "$0")/.." && pwd)/test-output/screenshots
  mkdir -p "$shots"
  local lang ok=1
  for lang in vi en; do
    (cd "$(dirname "$exe")" && exec wine ./fallback_box.exe "$lang") >"$log_dir/shot-$lang.log" 2>&1 &
    local pid=$!
    # The box takes a few seconds to come up under Wine: wait until the screen is no longer blank.
    local tries shown=0
    for tries in $(seq 20); do
      sleep 1
      kill -0 "$pid" 2>/dev/null || break
      import -window root "$shots/fallback-$lang.png" 2>/dev/null || continue
      if [[ $(identify -format '%[fx:standard_deviation>0]' "$shots/fallback-$lang.png" 2>/dev/null) == 1 ]]; then
        sleep 1  # let it finish drawing
        import -window root "$shots/fallback-$lang.png" && shown=1
        break
      fi
    done
    [[ $shown -eq 1 ]] || ok=0
    wineserver -k 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  if [[ $ok -eq 1 ]]; then
    echo "PASS fallback screenshots in $shots"
    passed=$((passed + 1))
  else
    echo "FAIL fallback screenshots: the box did not show"
    failed=$((failed + 1))
  fi
}
[[ -z ${KLMR_WINE_NO_LAUNCHER:-} ]] && screenshots

wineserver -k 2>/dev/null
echo "wine: $passed passed, $failed failed, $skipped skipped"
[[ $failed -eq 0 ]]
