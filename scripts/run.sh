#!/usr/bin/env bash
# The main job end to end: builds everything (Release), builds the demo product's packages, serves them from a
# local kestrom-server over HTTPS and installs Orvel Calendar with kestrom for the invoking user.
#
#   ./scripts/run.sh                  # with a display: the wizard; without one: the same install unattended
#   ./scripts/run.sh -silent          # unattended even with a display; any kestrom switch may be given
#
# Unattended, kestrom prints its progress and, at the end, where the product went, its menu entry and the
# command that removes it; its log is written to build/release/demo-run/setup.log. A second run finds the
# product installed and adds only the optional component ("already installed"). The servers are stopped at the
# end in every case. Installs go to the invoking user's folders (KESTROM_RUN_SCOPE=user unless set otherwise),
# never to system folders. Exit status: kestrom's (0 installed, 1 failed, 2 bad command line, 3 cancelled).
#
# The benchmarks are built too and run by themselves:
#   ./build/release/bench/core_bench       the engine core's dispatch throughput and allocations
#   ./build/release/bench/container_bench  the container, 200 MB (about half a minute)
#   ./build/release/bench/install_bench    5,000 files, 200 MB, against tar -xzf (a few minutes)
#   ./build/release/bench/http_bench       a 200 MB package over loopback HTTPS into memory and to disk, against curl
#   ./build/release/bench/startup_bench    the program to its first painted window, against a minimal Qt program
#   ./bench/serve_bench.sh                 setup answers per second of kestrom-server beside nginx
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

./scripts/deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target kestrom kestrom-pack kestrom-reg kestrom-uninstall \
  kestrom-server orvel-calendar orvel-demo-packages orvel-demo-setup core_bench container_bench install_bench http_bench startup_bench

work="$root/$build/demo-run"
mkdir -p "$work/files"
cp "$build"/demo/packages/{base,holidays,search}.pkg "$build/demo/setup/orvel-setup-5.1" "$work/files/"

# Everything started here ends with the script, however it ends (kestrom first, when it still runs).
servers=()
kestrom_pid=
stop_all() {
  [[ -n "$kestrom_pid" ]] && kill "$kestrom_pid" 2>/dev/null
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $kestrom_pid "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
  servers=()
  kestrom_pid=
}
trap stop_all EXIT
trap 'stop_all; exit 130' INT
trap 'stop_all; exit 143' TERM

# A throwaway certificate for 127.0.0.1, trusted only by this run (KESTROM_CA_BUNDLE).
if ! openssl x509 -checkend 3600 -noout -in "$work/cert.pem" >/dev/null 2>&1; then
  openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
    -days 7 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
fi

# Starts kestrom-server on a free loopback port with config $1 and log $2 and sets server_url to its base URL.
# (Not run in a command substitution: the server must be this shell's child, for stop_servers.)
start_server() {
  local out="$work/server-$2.out"
  : >"$out"
  "$build/tools/kestrom-server" --config "$1" --root "$work/files" --cert "$work/cert.pem" --key "$work/key.pem" \
    --port 0 >"$out" 2>"$work/server-$2.log" &
  servers+=($!)
  for _ in $(seq 100); do
    server_url=$(sed -n 's/^listening on //p' "$out" | head -1)
    [[ -n "$server_url" ]] && return 0
    sleep 0.05
  done
  echo "run.sh: kestrom-server did not start; see $work/server-$2.log" >&2
  return 1
}

# The packages' host first: the setup server's answers name its URL.
echo '{"apps": {}}' >"$work/files.json"
start_server "$work/files.json" files
files_url=$server_url
sed -e "s|@FILES@|$files_url|g" -e "s|@SETUP_SIG@|$(cat "$build/demo/setup/orvel-setup-5.1.sig")|" \
  demo/server.json.in >"$work/server.json"
start_server "$work/server.json" setup
setup_url=$server_url
echo "run.sh: the setup server answers at $setup_url, the packages come from $files_url"

export KESTROM_SETUP_SERVER="$setup_url" KESTROM_CA_BUNDLE="$work/cert.pem"
export KESTROM_RUN_SCOPE="${KESTROM_RUN_SCOPE:-user}"

log="$work/setup.log"
switches=("$@")
has_display() {
  [[ -n "${WAYLAND_DISPLAY:-}" ]] && return 0
  [[ -n "${DISPLAY:-}" ]] && command -v xdpyinfo >/dev/null && xdpyinfo >/dev/null 2>&1
}
if ((${#switches[@]} == 0)) && ! has_display; then
  echo "run.sh: no display: installing unattended (kestrom -silent)"
  switches=(-silent)
fi

logged=$(wc -l <"$log" 2>/dev/null || echo 0)
# Waited for in the background, so that a signal to this script reaches its trap at once.
"$build/src/app/kestrom" "${switches[@]}" "-log:$log" &
kestrom_pid=$!
status=0
wait "$kestrom_pid" || status=$?
kestrom_pid=
echo "run.sh: kestrom ended with exit status $status; its log: $log"
if ((status == 0)) && ! tail -n "+$((logged + 1))" "$log" | grep -q ' is installed in '; then
  echo "run.sh: run me again to see the \"already installed\" path"
fi
exit "$status"
