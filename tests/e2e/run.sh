#!/usr/bin/env bash
# Builds the launcher and the simulated game service for the page tests, runs the
# Playwright scenarios in Debian's Chromium and ends every process it started.
# Screenshots go to test-output/screenshots/. Exits non-zero when anything failed.
#   tests/e2e/run.sh [--windows] [test files...]
# --windows: the same scenarios against Kalmirova.exe under Wine on a virtual display, with the
# stand-in WebView2 beside it (build/windows-e2e, a Wine prefix of its own); those that need what the
# Windows build has not are skipped with a reason.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"

platform=linux
if [ "${1:-}" = --windows ]; then
  platform=windows
  shift
fi
sim_build=${KLMR_E2E_SIM_BUILD:-build/e2e}
if [ $platform = windows ]; then
  build=${KLMR_E2E_WIN_BUILD:-build/windows-e2e}
else
  build=${KLMR_E2E_BUILD:-build/e2e}
  sim_build=$build
fi
chromium=${KLMR_CHROMIUM:-$(command -v chromium || true)}
export KLMR_E2E_BUILD=$build KLMR_E2E_SIM_BUILD=$sim_build KLMR_CHROMIUM=$chromium KLMR_E2E_PLATFORM=$platform
# Wine's windows need a display: a desktop-sized virtual one, the script starting itself again inside it.
if [ $platform = windows ] && [ -z "${KLMR_WINE_DISPLAY_READY:-}" ] && command -v xvfb-run >/dev/null; then
  export KLMR_WINE_DISPLAY_READY=1
  exec xvfb-run -a -s "-screen 0 1920x1080x24" bash "$0" --windows "$@"
fi

fail() {
  echo "e2e: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

[ -n "$chromium" ] && [ -x "$chromium" ] || fail "no Chromium (Debian package chromium)"

# The launcher of this build talks to the simulator on fixed loopback ports; the simulator's documents
# link to pages of the example web domain.
origins=(-DKLMR_PRIMARY_ORIGIN=http://127.0.0.1:27811
  -DKLMR_FALLBACK_ORIGIN_1=http://127.0.0.1:27812
  -DKLMR_FALLBACK_ORIGIN_2=http://127.0.0.1:27813
  -DKLMR_SERVICE_DOMAIN=kalmiro.example.com)
if [ $platform = linux ]; then
  cmake --preset dev -B "$build" -DKLMR_TESTS=OFF "${origins[@]}" >/dev/null || fail "configure failed"
  targets=(Kalmirova simservice discord_standin)
  # the stand-in Flash projector, built beside the launcher, lets games start
  [ -d tools/flashplayer ] && targets+=(flashplayer)
  cmake --build "$build" --target "${targets[@]}" || fail "build failed"
else
  for tool in wine wineboot wineserver xvfb-run; do
    command -v $tool >/dev/null || fail "$tool is not installed"
  done
  # The simulator runs natively; the launcher, its projector, Discord and WebView2 stand-ins are Windows programs.
  if [ ! -f "$sim_build/CMakeCache.txt" ]; then
    cmake --preset dev -B "$sim_build" -DKLMR_TESTS=OFF "${origins[@]}" >/dev/null || fail "configure failed"
  fi
  cmake --build "$sim_build" --target simservice updatesign || fail "build failed (simulator)"
  # The launcher of this build takes signed updates only, by a publisher's key of the build folder
  # (made once, so the executable is not built again on every run).
  key=$build/update-key.pem
  mkdir -p "$build"
  if [ ! -f "$key" ]; then "$sim_build/tools/updatesign/updatesign" keygen "$key" >/dev/null || fail "updatesign keygen failed"; fi
  key_setting=$("$sim_build/tools/updatesign/updatesign" public "$key") || fail "updatesign public failed"
  cmake --preset windows -B "$build" "${origins[@]}" -DKLMR_UPDATE_PUBLIC_KEY="$key_setting" >/dev/null ||
    fail "configure failed (windows)"
  # kalmirova_next (the next release, one more link of the launcher) and root_store serve the update journey.
  cmake --build "$build" --target Kalmirova flashplayer discord_standin fake_webview2 kalmirova_next root_store ||
    fail "build failed (windows)"
fi

stamp=$here/node_modules/.package-lock.stamp
if [ ! -f "$stamp" ] || ! cmp -s "$here/package-lock.json" "$stamp"; then
  (cd "$here" && npm ci --no-audit --no-fund) || fail "npm ci failed"
  cp "$here/package-lock.json" "$stamp"
fi

for port in 27811 27812 27813; do
  if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then fail "port $port is taken; another simulator still runs?"; fi
done

mkdir -p test-output/screenshots
log=$(mktemp)
files=("$@")
if [ ${#files[@]} -eq 0 ]; then
  if [ $platform = windows ]; then
    # The journeys that go through Windows code; the page's own behaviour is the same on both and
    # stays with the Linux run.
    for f in play exit highlight presence autoclick relogin assistant window update; do files+=("$here/$f.test.js"); done
  else
    files=("$here"/*.test.js)
  fi
fi

if [ $platform = windows ]; then
  # A prefix of this build folder: the Wine test programs use another one, and ending their Wine
  # server never ends this run's.
  export WINEPREFIX=$root/$build/wineprefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "e2e: preparing the Wine prefix (once per build folder)"
    wineboot -i >"$root/$build/wineprefix-init.log" 2>&1 || fail "wineboot failed, see $build/wineprefix-init.log"
  fi
  wineserver -k 2>/dev/null
  wineserver -w 2>/dev/null
  # No window manager on the virtual display: Wine draws the frames itself (title, icon, buttons).
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 || fail "wine reg failed"
fi

# The tests run in a session of their own: whatever they leave behind ends with it.
session=""
end_session() {
  [ -n "$session" ] && pkill -KILL -s "$session" 2>/dev/null
  session=""
}
end_wine() {
  [ $platform = windows ] && wineserver -k 2>/dev/null
  return 0
}
trap 'end_session; end_wine' EXIT
trap 'end_session; end_wine; exit 130' INT TERM
# One pass of node's runner over some files, its counts added to the totals.
total_passed=0 total_failed=0 total_skipped=0
run_pass() {
  setsid node --test --test-concurrency=1 --test-timeout=300000 --test-force-exit --test-reporter=spec "$@" \
    > >(tee "$log") 2>&1 &
  session=$!
  wait "$session"
  local status=$?
  end_session
  sleep 0.2 # let tee write the last lines
  local passed failed skipped
  passed=$(sed -n 's/^ℹ pass \([0-9]*\)$/\1/p' "$log" | tail -1)
  failed=$(sed -n 's/^ℹ fail \([0-9]*\)$/\1/p' "$log" | tail -1)
  skipped=$(sed -n 's/^ℹ skipped \([0-9]*\)$/\1/p' "$log" | tail -1)
  passed=${passed:-0} failed=${failed:-0} skipped=${skipped:-0}
  # A pass that ended badly or ran nothing counts as a failure.
  if [ "$failed" -eq 0 ] && { [ "$status" -ne 0 ] || [ "$passed" -eq 0 ]; }; then failed=1; fi
  total_passed=$((total_passed + passed)) total_failed=$((total_failed + failed)) total_skipped=$((total_skipped + skipped))
}
run_pass "${files[@]}"
if [ $platform = windows ] && [ $# -eq 0 ]; then
  # Browser mode: no WebView2 beside the exe, the page in Chromium through the forwarding page, left
  # with its quit control.
  echo "e2e: again in browser mode"
  export KLMR_E2E_WINDOWS_PAGE=browser
  run_pass "$here/play.test.js" "$here/exit.test.js"
fi
rm -f "$log"
passed=$total_passed failed=$total_failed skipped=$total_skipped
echo
echo "e2e ($platform): screenshots in test-output/screenshots/"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
