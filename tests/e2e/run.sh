#!/usr/bin/env bash
# Builds the launcher and the simulated game service for the page tests, runs the
# Playwright scenarios in Debian's Chromium and ends every process it started.
# Screenshots go to test-output/screenshots/. Exits non-zero when anything failed.
#   tests/e2e/run.sh [test files...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$root"

build=${KLMR_E2E_BUILD:-build/e2e}
chromium=${KLMR_CHROMIUM:-$(command -v chromium || true)}
export KLMR_E2E_BUILD=$build KLMR_CHROMIUM=$chromium

fail() {
  echo "e2e: $*" >&2
  echo "0 passed, 1 failed"
  exit 1
}

[ -n "$chromium" ] && [ -x "$chromium" ] || fail "no Chromium (Debian package chromium)"

# The launcher of this build talks to the simulator on fixed loopback ports; the simulator's documents
# link to pages of the example web domain.
cmake --preset dev -B "$build" -DKLMR_TESTS=OFF \
  -DKLMR_PRIMARY_ORIGIN=http://127.0.0.1:27811 \
  -DKLMR_FALLBACK_ORIGIN_1=http://127.0.0.1:27812 \
  -DKLMR_FALLBACK_ORIGIN_2=http://127.0.0.1:27813 \
  -DKLMR_SERVICE_DOMAIN=kalmiro.example.com >/dev/null || fail "configure failed"
targets=(Kalmirova simservice)
# the stand-in Flash projector, built beside the launcher, lets games start
[ -d tools/flashplayer ] && targets+=(flashplayer)
cmake --build "$build" --target "${targets[@]}" || fail "build failed"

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
if [ ${#files[@]} -eq 0 ]; then files=("$here"/*.test.js); fi

# The tests run in a session of their own: whatever they leave behind ends with it.
session=""
end_session() {
  [ -n "$session" ] && pkill -KILL -s "$session" 2>/dev/null
  session=""
}
trap 'end_session' EXIT
trap 'end_session; exit 130' INT TERM
setsid node --test --test-concurrency=1 --test-timeout=300000 --test-force-exit --test-reporter=spec "${files[@]}" \
  > >(tee "$log") 2>&1 &
session=$!
wait "$session"
status=$?
end_session
sleep 0.2 # let tee write the last lines

passed=$(sed -n 's/^ℹ pass \([0-9]*\)$/\1/p' "$log" | tail -1)
failed=$(sed -n 's/^ℹ fail \([0-9]*\)$/\1/p' "$log" | tail -1)
skipped=$(sed -n 's/^ℹ skipped \([0-9]*\)$/\1/p' "$log" | tail -1)
rm -f "$log"
passed=${passed:-0} failed=${failed:-0} skipped=${skipped:-0}
# A run that ended badly or ran nothing counts as a failure.
if [ "$failed" -eq 0 ] && { [ "$status" -ne 0 ] || [ "$passed" -eq 0 ]; }; then failed=1; fi
echo
echo "e2e: screenshots in test-output/screenshots/"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
