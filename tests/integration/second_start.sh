#!/usr/bin/env bash
# The launcher binary end to end: it opens its page at "http://127.0.0.1:PORT/#k=KEY&lang=vi" through a
# private forwarding page (the key never in a browser's arguments), registers itself for klmr: links, writes
# settings.json, a second start with a share link imports the account, hands over to the first and
# exits, and the first shows that account highlighted at its next state poll.
#   second_start.sh PATH-TO-LAUNCHER
set -euo pipefail
exe=$1
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

export APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/keys BROWSER=$work/browser.sh
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
printf '#!/bin/sh\necho "$1" >> "%s/opened.txt"\n' "$work" >"$BROWSER"
chmod +x "$BROWSER"

"$exe" &
pid=$!
for _ in $(seq 100); do
  [ -s "$work/opened.txt" ] && break
  sleep 0.1
done
opened=$(head -n 1 "$work/opened.txt" 2>/dev/null) || true
# The browser gets a private forwarding page; the key never appears in its arguments.
[[ $opened == "file://$XDG_RUNTIME_DIR/kalmirova/page.html" ]] || fail "opened: '$opened'"
[ "$(stat -c %a "${opened#file://}")" = 600 ] || fail "the forwarding page is readable by others"
url=$(sed -n 's/.*http-equiv="refresh" content="0;url=\([^"]*\)".*/\1/p' "${opened#file://}" | sed 's/&amp;/\&/g')
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/#k=([0-9a-f]{48})\&lang=vi$ ]] || fail "page address: '$url'"
addr=127.0.0.1:${BASH_REMATCH[1]}
key=${BASH_REMATCH[2]}
api() { curl -s --max-time 5 -H "X-Launcher-Key: $key" "$@"; }

[[ $opened != *"$key"* ]] || fail "the key is in the browser's arguments"
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://$addr/api/state")" = 403 ] || fail "state without key"

# The desktop entry that hands klmr: links to this launcher, when it runs under its own name.
entry=$XDG_DATA_HOME/applications/kalmirova-klmr.desktop
if [ "$(basename "$exe")" = Kalmirova ]; then
  grep -qx 'MimeType=x-scheme-handler/klmr;' "$entry" || fail "desktop entry: $(cat "$entry" 2>&1)"
  grep -qxF "Exec=\"$exe\" %u" "$entry" || fail "desktop entry Exec: $(grep Exec "$entry")"
fi
[ "$(api -d '{"fps":60,"lang":"en","uiScale":110}' "http://$addr/api/settings")" = '{"ok":true}' ] || fail "settings"
expected=$'{\n  "fps": 60,\n  "discord": false,\n  "lang": "en",\n  "uiScale": 110\n}'
[ "$(cat "$APPDATA/Kalmirova/settings.json")" = "$expected" ] || fail "settings.json: $(cat "$APPDATA/Kalmirova/settings.json")"

code=$(printf 'Erin:k1' | base64 | tr '+/' '-_' | tr -d '=')
"$exe" "KLMR://share/$code" 2>"$work/second.err" || fail "second start exited with $?"
grep -q "Kalmiro: Shared account added: erin" "$work/second.err" || fail "message: $(cat "$work/second.err")"
[ "$(wc -l <"$work/opened.txt")" -eq 2 ] || fail "the running launcher's page was not opened again"
[ "$(sed -n 2p "$work/opened.txt")" = "$opened" ] || fail "the second start opened: $(sed -n 2p "$work/opened.txt")"

state=$(api "http://$addr/api/state")
[[ $state == *'"highlight":"shared:erin"'* ]] || fail "state: $state"
[[ $state == *'"id":"shared:erin"'* ]] || fail "account not listed: $state"

kill -TERM "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the launcher did not end on SIGTERM"
wait "$pid" || fail "the launcher exited with $?"
pid=
[ ! -e "${opened#file://}" ] || fail "the forwarding page outlived the launcher"

# The page in the browser has its own way out: the launcher ends as if its window were closed.
"$exe" &
pid=$!
for _ in $(seq 100); do
  [ "$(wc -l <"$work/opened.txt")" -ge 3 ] && break
  sleep 0.1
done
url=$(sed -n 's/.*http-equiv="refresh" content="0;url=\([^"]*\)".*/\1/p' "${opened#file://}" | sed 's/&amp;/\&/g')
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/#k=([0-9a-f]{48})\&lang=en$ ]] || fail "page address after restart: '$url'"
addr=127.0.0.1:${BASH_REMATCH[1]}
key=${BASH_REMATCH[2]}
[[ $(api "http://$addr/api/state") == *'"browser":true'* ]] || fail "the state does not say the page is in the browser"
# The launcher may end before its answer is on the wire (the page takes that as done too); whether it
# ended is checked next.
reply=$(api -X POST -d '{}' "http://$addr/api/quit") || reply=
[ "$reply" = '{"ok":true}' ] || [ -z "$reply" ] || fail "quit: $reply"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the launcher did not end after quit"
wait "$pid" || fail "the launcher exited with $? after quit"
pid=
[ ! -e "${opened#file://}" ] || fail "the forwarding page outlived the launcher after quit"
echo "second start: 1 passed, 0 failed"
