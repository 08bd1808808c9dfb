#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine (idempotent): Debian packages, then
# the page's npm packages. Safe to run again; it only installs what is missing. With --bench, also
# what bench/state_vs_nginx.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-dev nlohmann-json3-dev libssl-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine64 wine fonts-wine xvfb xauth xdotool
  curl unzip chromium firefox-esr fonts-noto-color-emoji fonts-droid-fallback imagemagick
  clang libclang-rt-14-dev
)
command -v node >/dev/null 2>&1 || packages+=(nodejs npm)
# The state benchmark's reference server and load generator; CI does not need them.
[ "${1:-}" = "--bench" ] && packages+=(nginx-light wrk)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The page's packages and the browser tests' driver, exactly as locked; reinstalled only when a lock
# file changed.
for dir in ui tests/e2e; do
  stamp=$dir/node_modules/.package-lock.stamp
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
  fi
done

# The WebView2 SDK (header and loader DLL) for the Windows build, from NuGet with the .NET client, into
# the build folder; never committed. The version is pinned in cmake/webview2/webview2.csproj.
wv2_version=$(sed -n 's/.*Include="Microsoft.Web.WebView2" Version="\([^"]*\)".*/\1/p' cmake/webview2/webview2.csproj)
if [ ! -f "build/webview2-sdk/microsoft.web.webview2/$wv2_version/build/native/include/WebView2.h" ]; then
  if command -v dotnet >/dev/null 2>&1; then
    DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 dotnet restore cmake/webview2/webview2.csproj \
      --packages build/webview2-sdk "-p:BaseIntermediateOutputPath=$PWD/build/webview2-obj/"
  else
    echo "setup: dotnet is not installed; the Windows build needs it to fetch the WebView2 SDK" >&2
  fi
fi
