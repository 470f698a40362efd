#!/usr/bin/env bash
# Installs dependencies, builds the release configuration and runs what the program has so far.
#
# The setup program itself does not exist yet: today this builds everything and runs the engine core's
# benchmark (dispatch throughput and allocations), the largest piece that runs on its own.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release --parallel "$(nproc)"
./build/release/bench/core_bench "$@"
