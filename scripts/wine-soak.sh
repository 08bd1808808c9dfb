#!/usr/bin/env bash
# Runs Windows test programs again and again under Wine while both cores are kept busy, to show that
# a rare hang or failure is gone. Stops at the first failure and shows its log (the watchdog in each
# test program names a hung test). Outside CI: 100 rounds take a good hour.
#
#   scripts/wine-soak.sh [ROUNDS] [TEST.exe ...]
#
# ROUNDS defaults to 100; the programs default to service_tests.exe and process_tests.exe of
# build/windows/tests, run in turn as CI runs them. The soak has a Wine prefix of its own
# (build/wine-soak-prefix), so it may run beside the other Wine runs. KLMR_SOAK_BUSY sets the number of
# busy loops (default 2, one per core; 0 when other work keeps the cores busy already).
set -uo pipefail
cd "$(dirname "$0")/.."

rounds=${1:-100}
shift || true
programs=("$@")
[[ ${#programs[@]} -eq 0 ]] && programs=(build/windows/tests/service_tests.exe build/windows/tests/process_tests.exe)
for p in "${programs[@]}"; do
  [[ -f "$p" ]] || { echo "wine-soak: no $p (build the windows preset first)" >&2; exit 2; }
done

# Busy loops, one per core by default, for as long as the soak runs.
busy=()
for ((i = 0; i < ${KLMR_SOAK_BUSY:-2}; i++)); do
  (while :; do :; done) &
  busy+=($!)
done
trap '[[ ${#busy[@]} -gt 0 ]] && kill "${busy[@]}" 2>/dev/null' EXIT
export KLMR_WINE_PREFIX=$PWD/build/wine-soak-prefix

started=$SECONDS
for ((round = 1; round <= rounds; round++)); do
  out=$(bash scripts/wine-tests.sh build/windows --no-launcher "${programs[@]}" 2>&1)
  if [[ $? -ne 0 ]]; then
    echo "$out"
    echo "wine-soak: round $round of $rounds failed after $((SECONDS - started)) s"
    exit 1
  fi
  echo "round $round: $(grep -c '^PASS' <<<"$out") passed ($((SECONDS - started)) s in all)"
done
echo "wine-soak: $rounds rounds of ${#programs[@]} programs passed in $((SECONDS - started)) s"
