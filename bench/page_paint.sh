#!/usr/bin/env bash
# First contentful paint of the launcher's page against a minimal page served the same way (the
# launcher's HTTP server and page guard, bench/page_serve.cpp), in one headless Chromium run; prints
# both medians, the ratio and the bytes per load. Needs Debian's chromium and tests/e2e's packages.
#   bench/page_paint.sh [loads=15] [built page folder, instead of the embedded page]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
loads=${1:-15}
dist=${2:-}
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target page_serve >/dev/null)
[ -d "$root/tests/e2e/node_modules/playwright-core" ] || (cd "$root/tests/e2e" && npm ci --no-audit --no-fund)

work=$(mktemp -d)
exec 3> >(exec "$root/build/release/bench/page_serve" ${dist:+"$dist"} >"$work/urls")
for _ in $(seq 100); do
  [ "$(wc -l <"$work/urls")" -ge 2 ] && break
  sleep 0.1
done
page=$(sed -n 's/^page //p' "$work/urls")
minimal=$(sed -n 's/^minimal //p' "$work/urls")
[ -n "$page" ] && [ -n "$minimal" ] || { echo "page_serve did not start" >&2; exit 1; }
status=0
KLMR_CHROMIUM=${KLMR_CHROMIUM:-$(command -v chromium)} node "$root/bench/page_paint.mjs" "$page#k=$(printf '0%.0s' $(seq 48))&lang=vi" "$minimal" "$loads" || status=$?
exec 3>&-  # page_serve ends when its input closes
rm -rf "$work"
exit $status
