#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan+UBSan) and runs each one from its seed corpus
# in fuzz/corpus/<target>/.
#   scripts/fuzz.sh          a few seconds per target (the test suite's stage)
#   scripts/fuzz.sh --long   at least 10^7 executions per target (minutes to hours; never in CI)
# Prints executions, coverage (cov/ft) and crashes per target; exits non-zero when any target crashed.
# A crash input is left in build/fuzz/artifacts/<target>/; add it to the target's corpus with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
[ "${1:-}" = "--long" ] && mode=long
seconds=${KLMR_FUZZ_SECONDS:-4}

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${KLMR_JOBS:-2}" --target fuzz_all

targets=(share_fuzz body_fuzz files_fuzz service_fuzz accountapi_fuzz frame_fuzz guard_fuzz routes_fuzz)
work=build/fuzz/work
failed=0
printf '%-18s %12s %8s %8s %8s\n' target execs cov ft crashes
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus so the committed seeds stay small.
  rm -rf "$work/$t" "build/fuzz/artifacts/$t"
  mkdir -p "$work/$t" "build/fuzz/artifacts/$t"
  if [ "$mode" = long ]; then
    limit=(-runs=10000000)
  else
    limit=(-max_total_time="$seconds")
  fi
  log=build/fuzz/artifacts/$t.log
  set +e
  "build/fuzz/fuzz/$t" "${limit[@]}" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$t/" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*')
  crashes=$(find "build/fuzz/artifacts/$t" -type f | wc -l)
  printf '%-18s %12s %8s %8s %8s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "fuzz: $t failed (exit $rc), see $log" >&2
  fi
done
exit "$failed"
