#!/usr/bin/env bash
# GET /api/state of the release launcher (50 saved accounts) against nginx serving the same reply bytes
# from a file, both with wrk over keep-alive connections in the same run; prints both figures and the
# ratio. Then 200 polling connections plus 1,000 malformed requests within a minute, with the
# launcher's memory before and after and whether it still serves the page.
#
# The two servers are measured in turns (launcher, nginx, launcher, ...) for a few rounds, and the
# medians are compared, so that a burst of other work on the machine does not decide the ratio.
#
#   [WRK_THREADS=2] bench/state_vs_nginx.sh [seconds=10] [connections=8] [rounds=3]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
conns=${2:-8}
rounds=${3:-3}
wrk_threads=${WRK_THREADS:-2}

command -v nginx >/dev/null && command -v wrk >/dev/null || bash "$root/scripts/setup.sh" --bench
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target Kalmirova >/dev/null)
exe=$root/build/release/src/app/Kalmirova

work=$(mktemp -d)
pid= nginx_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM

# 50 saved accounts, as a player with many characters would have them.
export APPDATA=$work/appdata XDG_RUNTIME_DIR=$work/run XDG_DATA_HOME=$work/keys BROWSER=$work/browser.sh
mkdir -p "$APPDATA/Kalmirova" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
{
  printf '{"accounts":['
  for i in $(seq 0 49); do
    [ "$i" -gt 0 ] && printf ','
    printf '{"username":"nguoichoi%02d","kind":"%s","title":"Nhân vật số %d","secret":"c2VjcmV0","addedAt":%d,"lastUsed":%d}' \
      "$i" "$([ $((i % 4)) -eq 0 ] && echo shared || echo owned)" "$i" $((1760000000 + i)) $((i == 3 ? 1765000000 : 0))
  done
  printf ']}'
} >"$APPDATA/Kalmirova/accounts.json"
# The address arrives as an argument or inside a forwarding page (a file:// address); keep the first http address seen.
printf '#!/bin/sh\nf=${1#file://}\n{ [ -f "$f" ] && grep -o "http://[^\\"'"'"' <]*" "$f" | head -n 1 || echo "$1"; } >> "%s/opened.txt"\n' \
  "$work" >"$BROWSER"
chmod +x "$BROWSER"

"$exe" >/dev/null 2>"$work/launcher.err" &
pid=$!
for _ in $(seq 100); do
  [ -s "$work/opened.txt" ] && break
  sleep 0.1
done
url=$(head -n 1 "$work/opened.txt" 2>/dev/null) || true
[[ $url =~ ^http://(127\.0\.0\.1:[0-9]+)/#k=([0-9a-f]{48}) ]] || { echo "no page address: '$url'" >&2; exit 1; }
addr=${BASH_REMATCH[1]}
key=${BASH_REMATCH[2]}

# nginx serves the launcher's own reply, with the same headers, on a port of its own.
mkdir -p "$work/www/api" "$work/nginx"
curl -s --max-time 5 -H "X-Launcher-Key: $key" "http://$addr/api/state" >"$work/www/api/state"
chmod o+x "$work" && chmod -R o+rX "$work/www"  # nginx's workers drop to an unprivileged user
bytes=$(wc -c <"$work/www/api/state")
nginx_port=$(( (RANDOM % 20000) + 30000 ))
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes auto;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  keepalive_requests 100000000;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    location = /api/state {
      default_type "application/json; charset=utf-8";
      add_header Cache-Control no-store;
      add_header X-Content-Type-Options nosniff;
    }
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' >/dev/null 2>&1 &
nginx_pid=$!
for _ in $(seq 50); do
  curl -s -o /dev/null "http://127.0.0.1:$nginx_port/api/state" && break
  sleep 0.1
done

# Requests/sec and the 99th percentile in ms from wrk's --latency report.
measure() {
  local out rps p99 unit
  out=$(wrk -t"$wrk_threads" -c"$conns" -d"${seconds}s" --latency -H "X-Launcher-Key: $key" "$1")
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  unit=${p99//[0-9.]/}
  p99=${p99%"$unit"}
  case $unit in us) p99=$(awk -v v="$p99" 'BEGIN {print v / 1000}') ;; s) p99=$(awk -v v="$p99" 'BEGIN {print v * 1000}') ;; esac
  if grep -q "Non-2xx" <<<"$out"; then echo "wrk: $(grep Non-2xx <<<"$out")" >&2; fi
  echo "$rps $p99"
}

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "GET /api/state, $bytes bytes, 50 accounts, wrk -t$wrk_threads -c$conns -d${seconds}s, $rounds rounds"
: >"$work/launcher.txt"
: >"$work/nginx.txt"
for r in $(seq "$rounds"); do
  read -r l_rps l_p99 < <(measure "http://$addr/api/state")
  read -r n_rps n_p99 < <(measure "http://127.0.0.1:$nginx_port/api/state")
  echo "$l_rps $l_p99" >>"$work/launcher.txt"
  echo "$n_rps $n_p99" >>"$work/nginx.txt"
  printf 'round %d: launcher %8.0f requests/s p99 %.2f ms, nginx %8.0f requests/s p99 %.2f ms\n' \
    "$r" "$l_rps" "$l_p99" "$n_rps" "$n_p99"
done
l_rps=$(cut -d' ' -f1 "$work/launcher.txt" | median)
l_p99=$(cut -d' ' -f2 "$work/launcher.txt" | median)
n_rps=$(cut -d' ' -f1 "$work/nginx.txt" | median)
n_p99=$(cut -d' ' -f2 "$work/nginx.txt" | median)
printf 'launcher: %8.0f requests/s  p99 %.2f ms (medians)\n' "$l_rps" "$l_p99"
printf 'nginx:    %8.0f requests/s  p99 %.2f ms (medians)\n' "$n_rps" "$n_p99"
awk -v a="$l_rps" -v b="$n_rps" 'BEGIN {printf "ratio:    %.2f of nginx\n", a / b}'
kill "$nginx_pid" && wait "$nginx_pid" 2>/dev/null || true
nginx_pid=

# Hostile load: 200 polling keep-alive connections and 1,000 malformed requests in the same minute.
rss() { awk '/^VmRSS:/ {print $2 " kB"}' "/proc/$pid/status"; }
echo "load: 200 polling connections for 30 s plus 1,000 malformed requests"
echo "rss before: $(rss)"
wrk -t2 -c200 -d30s -H "X-Launcher-Key: $key" "http://$addr/api/state" >"$work/wrk200.txt" &
wrk_pid=$!
port=${addr#*:}
malformed() {  # $1: how many; prints how many were sent
  local sent=0 i req
  for i in $(seq "$1"); do
    case $((i % 4)) in
      0) req=$'NOT HTTP AT ALL\r\n\r\n' ;;
      1) req=$'GET /api/state HTTP/1.1\r\nHost: '"$addr"$'\r\nHost: '"$addr"$'\r\n\r\n' ;;
      2) req=$'GET / HTTP/1.1\r\nHost: '"$addr"$'\r\nContent-Length: -5\r\n\r\n' ;;
      3) req=$'POST /api/settings HTTP/1.1\r\nHost: '"$addr"$'\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n' ;;
    esac
    if (printf '%s' "$req" >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then sent=$((sent + 1)); fi
  done
  echo "$sent"
}
senders=()
for k in 1 2 3 4; do
  malformed 250 >"$work/malformed.$k" &
  senders+=($!)
done
wait "${senders[@]}"
bad=$(cat "$work"/malformed.* | awk '{s += $1} END {print s}')
during=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://$addr/" || true)
wait "$wrk_pid" || true
echo "malformed requests sent: $bad; page during the load: HTTP $during"
grep -E "Requests/sec|Non-2xx|Socket errors" "$work/wrk200.txt" | sed 's/^/  200 pollers: /'
sleep 1
page=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 "http://$addr/" || true)
state=$(curl -s -o /dev/null -w '%{http_code}' --max-time 5 -H "X-Launcher-Key: $key" "http://$addr/api/state" || true)
echo "after: page HTTP $page, state HTTP $state, rss after: $(rss)"
