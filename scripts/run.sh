#!/usr/bin/env bash
# Installs dependencies, builds the release configuration and runs what the program has so far.
#
# The setup program itself does not exist yet: today this builds the tools (kestrom-pack, kestrom-reg,
# kestrom-uninstall) and the benchmarks, and runs the engine core's benchmark (dispatch throughput and
# allocations). The container benchmark (200 MB, about half a minute) runs with
# ./build/release/bench/container_bench, the install benchmark (5,000 files, 200 MB, against tar -xzf, a few
# minutes) with ./build/release/bench/install_bench.
# The download benchmark (a 200 MB package over loopback HTTPS from kestrom-server into memory, against curl, about
# ten seconds) runs with ./build/release/bench/http_bench.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)" --target core_bench container_bench install_bench http_bench kestrom-pack kestrom-reg kestrom-uninstall kestrom-server
./build/release/bench/core_bench "$@"
