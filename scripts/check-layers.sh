#!/usr/bin/env bash
# Holds the layers apart, never back: app -> presence, http -> core -> platform -> base (presence and
# http stand side by side: neither includes the other).
#   check-layers.sh [SOURCE-ROOT]   (default: the src folder of this checkout)
# Prints every include that points the wrong way and exits non-zero when there is one.
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/.." && pwd)/src}
[ -d "$src/base" ] || { echo "check-layers: no base folder under '$src'" >&2; exit 2; }
bad=0

# forbid FOLDER PATTERN WHY: includes in FOLDER (quoted or angled) whose target matches PATTERN.
forbid() {
  local folder=$1 pattern=$2 why=$3 hits
  [ -d "$src/$folder" ] || return 0
  hits=$(grep -rnE --include='*.h' --include='*.cpp' "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<]($pattern)" "$src/$folder")
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits" | sed "s|^$src/|src/|; s|\$|   <- $why|"
    bad=1
  fi
}

# base: nothing of ours but base itself (build_config.h is generated for the layers above).
forbid base "(platform/|core/|http/|app/|presence/|build_config\.h)" "base includes only base"
forbid platform "(core/|http/|app/|presence/)" "platform includes only platform and base"
forbid core "(http/|app/|presence/)" "core includes nothing of the layers above it"
forbid presence "(http/|app/)" "presence includes nothing of the page server or the app"
forbid http "(presence/|app/)" "the page server includes nothing of the app or the presence"
# core, presence and the page server reach the operating system only through platform/ (and Asio).
for layer in core presence http; do
  forbid $layer "(windows\.h|winhttp\.h|unistd\.h|fcntl\.h|pthread\.h|signal\.h|spawn\.h|dlfcn\.h|sys/)" \
    "$layer includes no OS header"
done
if hits=$(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*(if|ifdef|ifndef|elif).*_WIN32' "$src/core"); then
  printf '%s\n' "$hits" | sed "s|^$src/|src/|; s|\$|   <- core has no platform conditionals|"
  bad=1
fi

if [ "$bad" -ne 0 ]; then
  echo "check-layers: includes point the wrong way" >&2
  exit 1
fi
echo "check-layers: ok"
