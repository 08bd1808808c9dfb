#!/usr/bin/env bash
# The release launcher for a minute with two stand-in games and its page polling in headless Chromium,
# against the simulated service; prints RSS, CPU share of one core and thread count (bench/launcher_load.mjs).
# Uses the browser tests' simulator ports (27811-27813), so not while tests/e2e/run.sh runs.
#   bench/launcher_load.sh [seconds=60]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=build/load
cmake --preset release -B "$build" -DKLMR_TESTS=OFF -DKLMR_BENCH=OFF \
  -DKLMR_PRIMARY_ORIGIN=http://127.0.0.1:27811 \
  -DKLMR_FALLBACK_ORIGIN_1=http://127.0.0.1:27812 \
  -DKLMR_FALLBACK_ORIGIN_2=http://127.0.0.1:27813 \
  -DKLMR_SERVICE_DOMAIN=kalmiro.example.com >/dev/null
cmake --build "$build" --target Kalmirova simservice flashplayer >/dev/null
[ -d tests/e2e/node_modules/playwright-core ] || (cd tests/e2e && npm ci --no-audit --no-fund)
KLMR_E2E_BUILD=$build KLMR_CHROMIUM=${KLMR_CHROMIUM:-$(command -v chromium)} node bench/launcher_load.mjs "${1:-60}"
