#!/usr/bin/env bash
# The publisher's side of signed updates: the signing tool's key file, its output, and the build
# setting's check at configure time (what the tool prints is accepted; anything else stops the build).
#   update_signing.sh PATH-TO-UPDATESIGN PATH-TO-CMAKE SOURCE-DIR
set -euo pipefail
tool=$1
cmake=$2
src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check_setting() {  # check_setting VALUE -> the configure check's exit status, its message in $work/check.txt
  local rc=0
  "$cmake" -DKLMR_UPDATE_PUBLIC_KEY="$1" -P "$src/cmake/update_key.cmake" >"$work/raw.txt" 2>&1 || rc=$?
  tr -s '\n ' '  ' <"$work/raw.txt" >"$work/check.txt"  # CMake wraps long messages
  return $rc
}

# A new key: private file for the owner alone, the setting on stdout.
(umask 022 && "$tool" keygen "$work/key.pem" >"$work/setting.txt") || fail "keygen failed"
[ "$(stat -c %a "$work/key.pem")" = 600 ] || fail "key file mode $(stat -c %a "$work/key.pem"), not 600"
grep -q 'BEGIN PRIVATE KEY' "$work/key.pem" || fail "no PEM private key written"
setting=$(cat "$work/setting.txt")
[[ $setting =~ ^ecdsa-p256:B[A-Za-z0-9+/]{86}=$ ]] || fail "setting '$setting' has not the expected shape"
[ "$("$tool" public "$work/key.pem")" = "$setting" ] || fail "public prints another setting"
check_setting "$setting" || fail "the configure check refuses the tool's own key: $(cat "$work/check.txt")"

# An existing key is never overwritten.
cp "$work/key.pem" "$work/key.before"
if "$tool" keygen "$work/key.pem" >/dev/null 2>&1; then fail "keygen replaced an existing key"; fi
cmp -s "$work/key.pem" "$work/key.before" || fail "the existing key changed"

# Sign, then check as the launcher will.
head -c 300000 /dev/urandom >"$work/Kalmirova.exe"
sig=$("$tool" sign "$work/key.pem" "$work/Kalmirova.exe") || fail "sign failed"
[[ $sig =~ ^[A-Za-z0-9+/]{86}==$ ]] || fail "sig '$sig' is not the base64 of 64 bytes"
"$tool" verify "$setting" "$work/Kalmirova.exe" "$sig" >/dev/null || fail "the tool's signature does not verify"
printf 'x' >>"$work/Kalmirova.exe"
if "$tool" verify "$setting" "$work/Kalmirova.exe" "$sig" 2>"$work/err.txt"; then fail "a changed file verifies"; fi
grep -q 'launcher update: signature mismatch' "$work/err.txt" || fail "unexpected refusal: $(cat "$work/err.txt")"
"$tool" keygen "$work/other.pem" >/dev/null
if "$tool" sign "$work/missing.pem" "$work/Kalmirova.exe" >/dev/null 2>&1; then fail "signed with a missing key"; fi
if "$tool" sign "$work/setting.txt" "$work/Kalmirova.exe" >/dev/null 2>&1; then fail "signed with no key"; fi
if "$tool" sign "$work/key.pem" "$work/missing.exe" >/dev/null 2>&1; then fail "signed a missing file"; fi
if "$tool" >/dev/null 2>&1; then fail "no arguments accepted"; fi

# The configure check: empty passes; another algorithm or a malformed key stops the configuration.
check_setting "" || fail "an empty setting is refused"
point=${setting#ecdsa-p256:}
while IFS='|' read -r value message; do
  if check_setting "$value"; then fail "the configure check accepts '$value'"; fi
  grep -q "$message" "$work/check.txt" || fail "'$value': $(cat "$work/check.txt")"
done <<CASES
ed25519:$point|unknown signature algorithm "ed25519"
$point|must be "ecdsa-p256:<base64 key>"
ecdsa-p256:|not the base64 of a 65-byte uncompressed P-256 point
ecdsa-p256:${point%?}|not the base64 of a 65-byte uncompressed P-256 point
ecdsa-p256:A${point#?}|not the base64 of a 65-byte uncompressed P-256 point
ecdsa-p256:${point}AAAA|not the base64 of a 65-byte uncompressed P-256 point
ecdsa-p256:${point:0:85}B=|not the base64 of a 65-byte uncompressed P-256 point
CASES
echo "update_signing: ok"
