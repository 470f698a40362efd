#!/usr/bin/env bash
# Installs dependencies, builds the release configuration and runs what the program has so far.
#
# The setup program itself does not exist yet: today this builds the vendor tools (kestrom-pack,
# kestrom-reg) and the benchmarks, and runs the engine core's benchmark (dispatch throughput and allocations).
# The container benchmark (200 MB, about half a minute) runs with ./build/release/bench/container_bench.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)" --target core_bench container_bench kestrom-pack kestrom-reg
./build/release/bench/core_bench "$@"
