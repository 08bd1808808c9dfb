#!/usr/bin/env bash
# Size of the shipped Kalmirova.exe (the windows preset's release build) and of its biggest sections,
# and how much of it is the embedded page.
#   bench/exe_size.sh [path/to/Kalmirova.exe]   (without a path, builds the windows preset's target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${1:-}
if [ -z "$exe" ]; then
  (cd "$root" && cmake --preset windows >/dev/null && cmake --build --preset windows --target Kalmirova >/dev/null)
  exe=$root/build/windows/src/app/Kalmirova.exe
fi
size=$(stat -c %s "$exe")
printf 'Kalmirova.exe: %d bytes (%.2f MB)\n' "$size" "$(echo "$size / 1048576" | bc -l)"
echo "sections, biggest first (bytes in the file):"
x86_64-w64-mingw32-objdump -h "$exe" |
  while read -r idx name hex _; do
    [[ $idx =~ ^[0-9]+$ ]] && printf '  %-10s %9d\n' "$name" "$((16#$hex))"
  done | sort -k2 -nr | head -8
dist=$(dirname "$exe")/../../ui-dist
if [ -d "$dist" ]; then
  echo "embedded page: $(find "$dist" -type f -printf '%s\n' | awk '{s += $1} END {print s}') bytes" \
    "($(find "$dist" -type f -name '*.gz' -printf '%s\n' | awk '{s += $1} END {print s + 0}') of them gzip forms)"
fi
