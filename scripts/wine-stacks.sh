#!/usr/bin/env bash
# Names the functions in the stacks a hung Windows test program printed (its watchdog runs Wine's
# debugger, which knows only offsets into the program): each "in NAME (+0xOFFSET)" line gets the
# program's nearest code symbol below that address.
#   scripts/wine-stacks.sh PROGRAM.exe < output
set -uo pipefail
exe=${1:?usage: wine-stacks.sh PROGRAM.exe < output}
name=$(basename "$exe" .exe)
if ! command -v x86_64-w64-mingw32-nm >/dev/null; then
  cat
  exit 0
fi
base=$((0x$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/^ImageBase/ {print $2}')))
symbols=$(mktemp)
trap 'rm -f "$symbols"' EXIT
# Every code symbol as "ADDRESS NAME", addresses as 16 hex digits: sorted as text, they sort as numbers.
x86_64-w64-mingw32-nm -C --defined-only "$exe" | awk '$2 == "t" || $2 == "T"' | sed 's/ [tT] / /' | sort >"$symbols"
while IFS= read -r line; do
  if [[ $line =~ in\ $name\ \(\+0x([0-9a-fA-F]+)\) ]]; then
    at=$(printf '%016x' $((base + 0x${BASH_REMATCH[1]})))
    sym=$(awk -v at="$at" '$1 <= at {last = $0} $1 > at {exit} END {print last}' "$symbols")
    [[ -n $sym ]] && line="$line  <- ${sym#* }+0x$(printf '%x' $((0x$at - 0x${sym%% *})))"
  fi
  printf '%s\n' "$line"
done
