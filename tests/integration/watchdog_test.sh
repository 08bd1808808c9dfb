#!/usr/bin/env bash
# The test programs' watchdog: a hung test is named with its reports, and the program fails promptly.
#   watchdog_test.sh PROBE_PROGRAM
set -uo pipefail
probe=$1
started=$SECONDS
err=$(KLMR_TEST_WATCHDOG=1 timeout 60 "$probe" --gtest_filter=WatchdogProbe.HangsOnPurpose 2>&1 >/dev/null)
rc=$?
fail() {
  echo "FAIL: $1"
  echo "$err"
  exit 1
}
[[ $rc -eq 124 ]] && fail "the watchdog did not end the program"
[[ $rc -eq 3 ]] || fail "exit code $rc, wanted 3"
grep -qF "watchdog: WatchdogProbe.HangsOnPurpose still running after 1 s" <<<"$err" || fail "the test is not named"
grep -qF "watchdog: probe: two games, one waiter" <<<"$err" || fail "the report is missing"
grep -qF "watchdog: stuck reporter: (no answer within 2 s" <<<"$err" || fail "a stuck reporter is not bounded"
((SECONDS - started < 20)) || fail "took $((SECONDS - started)) s"
echo "PASS"
