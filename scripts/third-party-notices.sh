#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt for the Windows archive: the licences of everything compiled or shipped
# into it, taken from the packages' own licence files on this machine, so they are exact and current.
#   third-party-notices.sh OUTPUT [WEBVIEW2_PACKAGE_DIR]
set -euo pipefail
out=$1
wv2=${2:-}
root=$(cd "$(dirname "$0")/.." && pwd)

# The stand-alone "License: NAME" paragraph of a Debian copyright file (its text, indentation removed).
license_text() {
  awk -v name="$2" '
    prev == "" && $0 == "License: " name { on = 1; prev = $0; next }
    on && ($0 == "" || /^[^ ]/) { exit }
    on { sub(/^ /, ""); if ($0 == ".") $0 = ""; print }
    { prev = $0 }
  ' "$1"
}

section() {
  printf '\n%s\n%s\n' "$1" "$(printf '%*s' ${#1} '' | tr ' ' '=')"
}

{
  echo "Third-party software in Kalmirova.exe and beside it"
  echo
  echo "Kalmirova.exe is built with the components below. Each is listed with its licence."

  section "Boost (Asio, Beast) - Boost Software License 1.0"
  echo "Copyright Boost project contributors."
  echo
  license_text /usr/share/doc/libboost1.74-dev/copyright BSL-1.0

  section "JSON for Modern C++ (nlohmann/json) - MIT licence"
  echo "Copyright 2013-2022 Niels Lohmann."
  echo
  license_text /usr/share/doc/nlohmann-json3-dev/copyright Expat

  section "Fonts of the launcher page: Be Vietnam Pro and Exo 2 - SIL Open Font License 1.1"
  for font in be-vietnam-pro exo-2; do
    echo
    echo "--- $font"
    cat "$root/ui/node_modules/@fontsource/$font/LICENSE"
  done

  section "mingw-w64 runtime (statically linked start-up code and winpthreads)"
  echo "From the mingw-w64 project; the notices of its Debian package follow."
  echo
  awk '/^Files: \*$/,/^Files: mingw-w64-crt\/crt/' /usr/share/doc/mingw-w64-x86-64-dev/copyright | sed '$d'
  awk '/^Files: mingw-w64-libraries\/winpthreads\/\*/,/^Files: mingw-w64-libraries\/winpthreads\/include/' \
    /usr/share/doc/mingw-w64-x86-64-dev/copyright | sed '$d'

  section "GCC runtime libraries (libstdc++, libgcc), statically linked"
  echo "GPL version 3 with the GCC Runtime Library Exception, which permits this use:"
  echo
  awk '/^GCC RUNTIME LIBRARY EXCEPTION/ { on = 1 } on && /^GNU GENERAL PUBLIC LICENSE|^libquadmath/ { exit } on' \
    /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright

  if [ -n "$wv2" ] && [ -f "$wv2/LICENSE.txt" ]; then
    section "Microsoft Edge WebView2 SDK (WebView2Loader.dll) - Microsoft's terms"
    cat "$wv2/LICENSE.txt"
    [ -f "$wv2/NOTICE.txt" ] && { echo; cat "$wv2/NOTICE.txt"; }
  fi
} >"$out"
