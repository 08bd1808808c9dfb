#!/usr/bin/env bash
# Builds the libFuzzer targets (preset "fuzz": clang, ASan+UBSan) and runs each one from its seed corpus
# in fuzz/corpus/<target>/.
#   scripts/fuzz.sh                     a few seconds per target (the test suite's stage)
#   scripts/fuzz.sh --long [target...]  at least 10^7 executions per target (minutes to hours; never in CI)
# KLMR_FUZZ_WORKERS=N runs each long target in N processes (libFuzzer's fork mode; the 10^7 is their sum).
# In long mode the sanitizers keep one frame per allocation instead of thirty: the cheapest way to half
# again as many executions; replay a crash input without it for the full report.
# Prints executions, coverage (cov/ft) and crashes per target; exits non-zero when any target crashed.
# A crash input is left in build/fuzz/artifacts/<target>/; add it to the target's corpus with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=short
if [ "${1:-}" = "--long" ]; then
  mode=long
  shift
fi
seconds=${KLMR_FUZZ_SECONDS:-4}
workers=${KLMR_FUZZ_WORKERS:-1}

export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${KLMR_JOBS:-2}" --target fuzz_all

# Two targets write files for every input: they make their folders under $TMPDIR, which is a folder of
# this run's own, in memory when the machine has a memory file system (four times the executions a second),
# removed at the end (libFuzzer ends with _Exit, so the targets cannot clean up after themselves).
base=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then base=/dev/shm; fi
scratch=$(mktemp -d "$base/klmr-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch

all=(share_fuzz body_fuzz files_fuzz service_fuzz accountapi_fuzz frame_fuzz guard_fuzz routes_fuzz)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for t in "${targets[@]}"; do
  if [[ " ${all[*]} " != *" $t "* ]]; then
    echo "fuzz: no target $t (targets: ${all[*]})" >&2
    exit 2
  fi
done

[ "$mode" = long ] && export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=1}

work=build/fuzz/work
failed=0
printf '%-18s %12s %8s %8s %8s %10s\n' target execs cov ft crashes seconds
for t in "${targets[@]}"; do
  # New inputs go to a scratch corpus so the committed seeds stay small.
  rm -rf "$work/$t" "build/fuzz/artifacts/$t"
  mkdir -p "$work/$t" "build/fuzz/artifacts/$t"
  if [ "$mode" = long ]; then
    limit=(-runs=10000000)
    [ "$workers" -gt 1 ] && limit+=(-fork="$workers")
  else
    limit=(-max_total_time="$seconds")
  fi
  log=build/fuzz/artifacts/$t.log
  start=$(date +%s)
  set +e
  "build/fuzz/fuzz/$t" "${limit[@]}" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$t/" "$work/$t" "fuzz/corpus/$t" >"$log" 2>&1
  rc=$?
  set -e
  if [ "$mode" = long ] && [ "$workers" -gt 1 ]; then
    # Fork mode's own progress lines ("#N: cov: ...") hold the sum; its workers' final stats (printed
    # when a run is interrupted) are each one worker's.
    last=$(grep '^#[0-9]*: cov' "$log" | tail -1 || true)
    execs=$(grep -o '^#[0-9]*' <<<"$last" | tr -d '#' || true)
  else
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  fi
  # A target that dies before its first line still gets its row ("?") and fails the run.
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | grep -o '[0-9]*' || true)
  crashes=$(find "build/fuzz/artifacts/$t" -type f | wc -l)
  printf '%-18s %12s %8s %8s %8s %10s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$crashes" \
    "$(($(date +%s) - start))"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    failed=1
    echo "fuzz: $t failed (exit $rc), see $log" >&2
  fi
done
exit "$failed"
