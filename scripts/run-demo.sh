#!/usr/bin/env bash
# Builds the launcher and the simulated game service and runs both: the service on three loopback ports
# with a demo account (username "demo", password "demo123"), the launcher pointed at it. The launcher
# opens its page in the browser ($BROWSER or xdg-open); when none can open it, the launcher prints the
# path of the page to open by hand. Data goes to build/demo/. Ctrl+C ends both.
set -euo pipefail
cd "$(dirname "$0")/.."
export APPDATA="$PWD/build/demo/appdata"
export XDG_RUNTIME_DIR="$PWD/build/demo/run"
export XDG_DATA_HOME="$PWD/build/demo/keys"
cat <<TELL
Kalmirô demo: the page opens in your browser. Without one, open this file in a browser once the launcher
runs: $XDG_RUNTIME_DIR/kalmirova/page.html
The demo service's account: username demo, password demo123 (add it on the accounts tab).
TELL

bash scripts/setup.sh
cmake --preset demo >/dev/null
cmake --build --preset demo --target Kalmirova simservice flashplayer

mkdir -p "$APPDATA" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

build/demo/tools/simservice/simservice --ports 27801,27802,27803 --seed-demo &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
build/demo/src/app/Kalmirova "$@"
