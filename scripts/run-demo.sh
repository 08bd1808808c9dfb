#!/usr/bin/env bash
# Builds the launcher and runs it. It opens its page in the browser ($BROWSER or xdg-open) and prints
# the address when no browser can be started. Data goes to a demo folder inside build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target Kalmirova
export APPDATA="$PWD/build/demo/appdata"
export XDG_RUNTIME_DIR="$PWD/build/demo/run"
mkdir -p "$APPDATA" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
exec build/release/src/app/Kalmirova "$@"
