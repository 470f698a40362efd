#!/usr/bin/env bash
# Installs dependencies, builds the release configuration and runs what the program has so far.
#
# Builds the setup program (build/release/src/app/kestrom; README.md says how to run it against a setup
# server), the tools (kestrom-pack, kestrom-reg, kestrom-uninstall, kestrom-server) and the benchmarks, and runs
# the engine core's benchmark (dispatch throughput and allocations). The other benchmarks run by themselves:
#   ./build/release/bench/container_bench   the container, 200 MB (about half a minute)
#   ./build/release/bench/install_bench     5,000 files, 200 MB, against tar -xzf (a few minutes)
#   ./build/release/bench/http_bench        a 200 MB package over loopback HTTPS into memory, against curl
#   ./build/release/bench/startup_bench     the program to its first painted window, against a minimal Qt
#                                           program, offscreen (about a minute)
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)" --target kestrom core_bench container_bench install_bench http_bench startup_bench kestrom-pack kestrom-reg kestrom-uninstall kestrom-server
./build/release/bench/core_bench "$@"
