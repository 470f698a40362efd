#!/usr/bin/env bash
# Serving throughput: setup answers per second from kestrom-server beside nginx serving the same answer as a
# static file, over loopback, measured with wrk and ab. Takes about 95 seconds.
#
#   bench/serve_bench.sh [BUILD_DIR]        (or BUILD_DIR=...; default build/release, relative to the repository)
#
# kestrom-server (the release build's; built there when missing) answers POST /cgi/kestrom/kestrom.php with the
# form fields app=orvel&ver=5.1 from a small configuration. One answer fetched with curl is saved as the static
# file that nginx serves at the same path: nginx's static module refuses POST with 405, and
# `error_page 405 =200 $uri` turns that into an internal redirect to the same file (nginx makes it a GET), so
# nginx answers the same POST from the file on disk, as a static file, at the cost of one internal redirect.
#
# Fairness: kestrom-server serves from one process with httplib's pool of 8 threads, so it can use both cores;
# nginx gets 2 worker processes (one per core). nginx's access log is off; kestrom-server writes its one line
# per request, here to /dev/null. Neither is pinned: the load tool and the server share the machine's cores, so
# answers per second are the pair's. Each round also reports the server's own CPU time per answer (user and
# system time from /proc, all of kestrom-server's threads, nginx's master and workers), which the load tool's
# share does not blur.
#
# Rounds, each side in turn (kestrom-server, nginx, kestrom-server, nginx) so that a change in the machine's load
# reaches both, after a 2 s warm-up of each side; 32 connections at a time throughout:
#   1. HTTP, keep-alive connections, 10 s rounds, wrk with 2 threads: as load tools and balancers that reuse
#      connections ask.
#   2. HTTP, a new connection per request (Connection: close), 5 s rounds, wrk with 2 threads: as the setup
#      program asks.
#   3. HTTPS, a new connection and a full TLS 1.3 handshake per request, 5 s rounds, ab (one thread): as the
#      setup program asks, which keeps no TLS session between requests. Not wrk: it resumes the previous
#      connection's TLS session. One throwaway self-signed RSA 2048 certificate serves both servers, and nginx
#      is given TLS 1.3 (its version here offers up to TLS 1.2 by default).
# wrk checks every response in its Lua script: status 200 and the body byte for byte. ab checks the status and
# the length (each server's body was compared with the saved answer beforehand). The run fails on a wrong answer
# and on wrk's connect and write errors; wrk's time-outs (no answer within 2 s) and read errors are printed with
# each round.
# docs/setup-server.md ("Serving at scale") has the figures and what they mean.
set -euo pipefail

readonly kThreads=2
readonly kConnections=32
readonly kWarmUpSeconds=2
readonly kKeepAliveSeconds=10
readonly kPerConnectionSeconds=5
readonly kRounds=2
readonly kStartLimitSeconds=10
readonly kSetupPath=/cgi/kestrom/kestrom.php
readonly kSetupForm='app=orvel&ver=5.1'

repository=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-${BUILD_DIR:-build/release}}
[[ $build_dir = /* ]] || build_dir=$repository/$build_dir
server_program=$build_dir/tools/kestrom-server

Fail() {
  echo "serve_bench: $*" >&2
  exit 1
}

for tool in wrk ab nginx curl openssl; do
  command -v "$tool" >/dev/null || Fail "$tool is missing; run scripts/deps.sh as root"
done
if [[ ! -x $server_program ]]; then
  [[ -f $build_dir/CMakeCache.txt ]] || Fail "$build_dir is not configured; run scripts/run.sh"
  echo "serve_bench: building kestrom-server in $build_dir"
  nice -n 10 cmake --build "$build_dir" -j2 --target kestrom-server
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/serve_bench.XXXXXX")
server_pids=()
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# nginx's workers drop to the user nobody when it runs as root: they need to reach the served file.
chmod 755 "$work"

# Waits until `file` has a line starting with "listening on " and prints the rest of it; fails when `pid` ends
# first or the start limit passes.
ListeningUrl() {
  local file=$1 pid=$2 deadline=$((SECONDS + kStartLimitSeconds)) line
  while ((SECONDS < deadline)); do
    line=$(grep -m1 '^listening on ' "$file" 2>/dev/null || true)
    [[ -n $line ]] && { echo "${line#listening on }"; return 0; }
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

# Starts kestrom-server with the extra arguments given; sets started_url to its base URL and started_pid.
StartKestromServer() {
  local name=$1 pid
  shift
  "$server_program" --config "$work/server.json" --root "$work/empty" --port 0 "$@" \
    >"$work/$name.out" 2>/dev/null &
  pid=$!
  server_pids+=("$pid")
  started_pid=$pid
  started_url=$(ListeningUrl "$work/$name.out" "$pid") || Fail "kestrom-server did not start"
}

# Starts nginx on two free loopback ports (HTTP and HTTPS), trying a few random pairs; sets nginx_http_port,
# nginx_https_port and nginx_pid (the master's).
StartNginx() {
  local pid attempts=8 deadline
  while ((attempts-- > 0)); do
    nginx_http_port=$((20000 + RANDOM % 30000))
    nginx_https_port=$((nginx_http_port + 1))
    sed -e "s|@WORK@|$work|g" -e "s|@HTTP_PORT@|$nginx_http_port|" -e "s|@HTTPS_PORT@|$nginx_https_port|" \
      "$work/nginx.conf.in" >"$work/nginx/nginx.conf"
    nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log" -g 'daemon off;' 2>/dev/null &
    pid=$!
    server_pids+=("$pid")
    deadline=$((SECONDS + kStartLimitSeconds))
    while ((SECONDS < deadline)) && kill -0 "$pid" 2>/dev/null; do
      if curl -sf -o /dev/null "http://127.0.0.1:$nginx_http_port$kSetupPath"; then
        nginx_pid=$pid
        return 0
      fi
      sleep 0.05
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  Fail "nginx did not start: $(cat "$work/nginx/error.log" 2>/dev/null)"
}

# --- The answer, the servers and the load script --------------------------------------------------------------

mkdir -p "$work/empty" "$work/nginx/html${kSetupPath%/*}" "$work/nginx/temp"
cat >"$work/server.json" <<'JSON'
{
  "apps": {
    "orvel": {
      "versions": {
        "5.1": {
          "status": 1,
          "format": 0,
          "fields": {
            "title": {"en": "Orvel Calendar", "hr": "Orvel kalendar"},
            "subtitle": "Version 5.2",
            "version": "5.2.0.7",
            "base_search": "https://files.example.org/orvel/5.2/search.pkg",
            "base_files": "https://files.example.org/orvel/5.2/base.pkg",
            "files": "https://files.example.org/orvel/5.2/calendar.pkg;https://files.example.org/orvel/5.2/help.pkg"
          }
        }
      }
    }
  }
}
JSON

openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -days 1 \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

StartKestromServer http --http
kestrom_http=$started_url
kestrom_http_pid=$started_pid
StartKestromServer https --cert "$work/cert.pem" --key "$work/key.pem"
kestrom_https=$started_url
kestrom_https_pid=$started_pid

answer=$work/nginx/html$kSetupPath
printf '%s' "$kSetupForm" >"$work/form"
curl -sf -o "$answer" --data "$kSetupForm" "$kestrom_http$kSetupPath"
grep -q '^<cgi_status><code>1</code>' "$answer" || Fail "unexpected answer: $(cat "$answer")"

cat >"$work/nginx.conf.in" <<'NGINX'
worker_processes 2;
pid @WORK@/nginx/nginx.pid;
error_log @WORK@/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type "text/plain; charset=UTF-8";
  sendfile on;
  client_body_temp_path @WORK@/nginx/temp/body;
  proxy_temp_path @WORK@/nginx/temp/proxy;
  fastcgi_temp_path @WORK@/nginx/temp/fastcgi;
  uwsgi_temp_path @WORK@/nginx/temp/uwsgi;
  scgi_temp_path @WORK@/nginx/temp/scgi;
  ssl_certificate @WORK@/cert.pem;
  ssl_certificate_key @WORK@/key.pem;
  server {
    listen 127.0.0.1:@HTTP_PORT@;
    listen 127.0.0.1:@HTTPS_PORT@ ssl;
    ssl_protocols TLSv1.2 TLSv1.3;
    root @WORK@/nginx/html;
    # The static module answers POST with 405; this serves the file instead (the redirect is made as a GET).
    error_page 405 =200 $uri;
  }
}
NGINX
StartNginx
nginx_http=http://127.0.0.1:$nginx_http_port
nginx_https=https://127.0.0.1:$nginx_https_port
# The master and its workers, whose CPU time is the nginx side's.
nginx_pids="$nginx_pid $(pgrep -P "$nginx_pid" | tr '\n' ' ')"

for url in "$nginx_http" "$nginx_https" "$kestrom_https"; do
  curl -sfk --data "$kSetupForm" "$url$kSetupPath" | cmp -s - "$answer" ||
    Fail "$url answers differently"
done

# The setup request as a POST; checks every answer (status 200, the saved body) and prints, at the end, the
# requests per second, the wrong answers and wrk's socket errors in one line for the shell to read.
cat >"$work/post.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "app=orvel&ver=5.1"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"

local threads = {}
function setup(thread) table.insert(threads, thread) end

function init(args)
  local file = assert(io.open(args[1], "rb"))
  expected = file:read("*a")
  file:close()
  if args[2] == "close" then wrk.headers["Connection"] = "close" end
  wrong = 0
end

function response(status, headers, body)
  if status ~= 200 or body ~= expected then wrong = wrong + 1 end
end

function done(summary, latency, requests)
  local wrong_total = 0
  for _, thread in ipairs(threads) do wrong_total = wrong_total + thread:get("wrong") end
  local e = summary.errors
  io.write(string.format("RESULT %.1f %d %d %d %d %d %d\n",
    summary.requests / (summary.duration / 1e6), summary.requests, wrong_total,
    e.connect, e.read, e.write, e.timeout))
end
LUA

# --- Measuring -------------------------------------------------------------------------------------------------

# Runs wrk for `seconds` against `url` (`mode` "close": a new connection per request); sets rate, requests and
# round_note (what was checked).
RunWrk() {
  local url=$1 seconds=$2 mode=$3 output line
  output=$(wrk -t"$kThreads" -c"$kConnections" -d"${seconds}s" -s "$work/post.lua" "$url$kSetupPath" \
    -- "$answer" "$mode")
  line=$(grep '^RESULT ' <<<"$output") || Fail "wrk printed no result: $output"
  read -r _ rate requests wrong connect_errors read_errors write_errors timeouts <<<"$line"
  socket_errors="connect $connect_errors, read $read_errors, write $write_errors, timeout $timeouts"
  ((wrong == 0 && connect_errors == 0 && write_errors == 0)) ||
    Fail "$url: $wrong wrong answers of $requests; socket errors: $socket_errors"
  round_note="wrong $wrong, time-outs $timeouts, read errors $read_errors"
}

# Runs ab for `seconds` against `url`, a new connection per request; sets rate, requests and round_note.
RunAb() {
  local url=$1 seconds=$2 output failed non_2xx
  output=$(ab -q -r -c "$kConnections" -t "$seconds" -n 100000000 -p "$work/form" \
    -T application/x-www-form-urlencoded "$url$kSetupPath" 2>&1) ||
    Fail "ab failed: $output"
  rate=$(awk '/^Requests per second:/ { print $4 }' <<<"$output")
  requests=$(awk '/^Complete requests:/ { print $3 }' <<<"$output")
  failed=$(awk '/^Failed requests:/ { print $3 }' <<<"$output")
  non_2xx=$(awk '/^Non-2xx responses:/ { print $3 }' <<<"$output")
  non_2xx=${non_2xx:-0}
  if [[ -z $rate || -z $requests ]] || ((failed != 0 || non_2xx != 0)); then
    Fail "$url: ab reports $failed failed requests and $non_2xx non-2xx answers: $output"
  fi
  round_note="non-2xx $non_2xx, failed $failed"
}

# CPU time (user and system, in clock ticks) the processes `pids` used so far, all their threads included.
CpuTicks() {
  local pid total=0
  local -a fields
  for pid in "$@"; do
    read -r -a fields <"/proc/$pid/stat"
    total=$((total + fields[13] + fields[14]))
  done
  echo "$total"
}
kTicksPerSecond=$(getconf CLK_TCK)
readonly kTicksPerSecond

Median() {
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# One series: warm-up, then kRounds alternating rounds of `tool` (RunWrk or RunAb, given `mode`) against the
# servers `kestrom_pid` and `nginx_pids` (a list); prints each round with the server's CPU time per answer, the
# medians and the ratios.
Series() {
  local title=$1 kestrom_url=$2 kestrom_pid=$3 nginx_url=$4 nginx_pids=$5 seconds=$6 tool=$7 mode=$8
  local round side url pids ticks cpu
  local -a kestrom_rates=() nginx_rates=() kestrom_cpu=() nginx_cpu=()
  echo
  echo "$title, $seconds s rounds"
  "$tool" "$kestrom_url" "$kWarmUpSeconds" "$mode"
  "$tool" "$nginx_url" "$kWarmUpSeconds" "$mode"
  for ((round = 1; round <= kRounds; ++round)); do
    for side in kestrom-server nginx; do
      if [[ $side == nginx ]]; then url=$nginx_url pids=$nginx_pids; else url=$kestrom_url pids=$kestrom_pid; fi
      # shellcheck disable=SC2086  # a list of process ids
      ticks=$(CpuTicks $pids)
      "$tool" "$url" "$seconds" "$mode"
      # shellcheck disable=SC2086
      cpu=$(awk -v t=$(($(CpuTicks $pids) - ticks)) -v hz="$kTicksPerSecond" -v n="$requests" \
        'BEGIN { printf "%.1f", t / hz * 1e6 / n }')
      printf '  round %d  %-14s %7.0f/s %7.1f us CPU   %d answers; %s\n' "$round" "$side" "$rate" "$cpu" "$requests" \
        "$round_note"
      if [[ $side == nginx ]]; then
        nginx_rates+=("$rate")
        nginx_cpu+=("$cpu")
      else
        kestrom_rates+=("$rate")
        kestrom_cpu+=("$cpu")
      fi
    done
  done
  local kestrom_median nginx_median kestrom_cpu_median nginx_cpu_median
  kestrom_median=$(Median "${kestrom_rates[@]}")
  nginx_median=$(Median "${nginx_rates[@]}")
  kestrom_cpu_median=$(Median "${kestrom_cpu[@]}")
  nginx_cpu_median=$(Median "${nginx_cpu[@]}")
  printf '  median   kestrom-server %7.0f/s %7.1f us CPU\n' "$kestrom_median" "$kestrom_cpu_median"
  printf '  median   nginx          %7.0f/s %7.1f us CPU\n' "$nginx_median" "$nginx_cpu_median"
  awk -v k="$kestrom_median" -v n="$nginx_median" -v kc="$kestrom_cpu_median" -v nc="$nginx_cpu_median" 'BEGIN {
    printf "  ratio    kestrom-server / nginx: answers/s %.3g, CPU per answer %.3g\n", k / n, kc / nc }'
}

echo "Setup answers per second: kestrom-server (POST $kSetupPath, $kSetupForm) beside nginx $(nginx -v 2>&1 |
  sed 's|.*nginx/||') serving the same $(stat -c %s "$answer")-byte answer as a static file (2 worker processes)."
echo "$kConnections connections, loopback; $(nproc) cores shared by the load tool and the server (nothing pinned)."
echo "Answers per second, and the server's CPU time (user + system, all its threads or processes) per answer."
echo "wrk ($kThreads threads) checks every answer: wrong = not status 200 or not the body byte for byte, time-out ="
echo "no answer within 2 s. ab checks status (non-2xx) and length (failed: an error or another length)."
date -u +%Y-%m-%dT%H:%MZ
Series "HTTP, keep-alive connections, wrk" "$kestrom_http" "$kestrom_http_pid" "$nginx_http" "$nginx_pids" \
  "$kKeepAliveSeconds" RunWrk keep-alive
Series "HTTP, a new connection per request, wrk" "$kestrom_http" "$kestrom_http_pid" "$nginx_http" "$nginx_pids" \
  "$kPerConnectionSeconds" RunWrk close
Series "HTTPS, a new connection and a full TLS 1.3 handshake per request, ab" "$kestrom_https" "$kestrom_https_pid" \
  "$nginx_https" "$nginx_pids" "$kPerConnectionSeconds" RunAb full-handshake
