#!/usr/bin/env bash
# Builds everything and runs every test: the page's unit tests, the Linux build under ASan+UBSan and
# under TSan, the page in Chromium and Firefox, the Windows cross-build, its tests under Wine and the
# page's journeys through Kalmirova.exe. Ends with a summary; exits non-zero when any stage failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || { echo "setup failed"; exit 1; }

jobs=$(nproc)
# Compiler cache hits across checkouts in other folders (CI clones anew each time).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
results=()
failed=0
# The lines that say what went wrong in each failed stage, shown again above the summary: a CI log is
# often read from its end.
failures=()
stage_logs=$(mktemp -d)
trap 'rm -rf "$stage_logs"' EXIT

stage() {
  local name=$1
  shift
  echo "=== $name"
  local start=$SECONDS
  # A copy of the output through a process substitution, which nothing waits for: a daemon a stage
  # leaves running (Wine's server) may hold the pipe a while.
  local log=$stage_logs/${#results[@]}.log
  if "$@" > >(tee "$log") 2>&1; then
    results+=("PASS  $name ($((SECONDS - start)) s)")
  else
    results+=("FAIL  $name ($((SECONDS - start)) s)")
    failed=$((failed + 1))
    failures+=("--- $name")
    sleep 1 # let tee write the last lines
    mapfile -t -O "${#failures[@]}" failures < <(grep -E \
      '✖|\[  FAILED|Failed|FAIL|AssertionError|Error|error:|expected|actual|timed out|Timeout|hung' "$log" | tail -n 30 | cut -c1-300)
  fi
}

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs"; }

# TSan needs the address layout it was built for; without ASLR it works on kernels with many random bits.
no_aslr() { setarch "$(uname -m)" -R "$@"; }

stage "layer check" bash scripts/check-layers.sh
stage "page unit tests (vitest)" bash -c 'cd ui && npm test --silent'
stage "dev build (ASan+UBSan)" build dev
stage "dev tests" ctest --preset dev -j "$jobs"
stage "tsan build" build tsan
# The self-update binary tests start launchers and download 200 MiB twice; they exercise processes and
# files, not threads, and run once under the dev preset.
stage "tsan tests" no_aslr ctest --preset tsan -j "$jobs" -E '^launcher_update_tests'

stage "page end-to-end (Playwright, Chromium)" bash tests/e2e/run.sh
stage "page in Firefox ESR (main views, both languages)" bash tests/e2e/firefox.sh build/dev
stage "windows cross-build" build windows
stage "windows tests under Wine" bash scripts/wine-tests.sh build/windows
# The programs that start and stop many games, a few more times beside two busy loops (the long soak,
# 100 rounds, runs outside CI: README).
stage "windows service and process programs, 3 rounds on busy cores" bash scripts/wine-soak.sh 3
stage "browser mode under Wine" bash scripts/wine-browser-check.sh build/windows
stage "release archive on a clean Wine prefix" bash scripts/release-check.sh build/windows
# The player's journeys through Kalmirova.exe itself: its own build folder (the simulator's ports) and Wine prefix.
stage "windows end-to-end (Kalmirova.exe under Wine, Chromium)" bash tests/e2e/run.sh --windows
stage "fuzzing, short (libFuzzer, ASan+UBSan)" bash scripts/fuzz.sh

if [ "$failed" -ne 0 ]; then
  echo
  echo "=== what failed (the first lines of each failed stage that name a failure)"
  printf '%s\n' "${failures[@]}"
fi
echo
echo "=== summary"
printf '%s\n' "${results[@]}"
passed=$((${#results[@]} - failed))
echo "stages: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
