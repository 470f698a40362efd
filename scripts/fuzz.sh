#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, seeded from the test fixtures.
#
#   scripts/fuzz.sh [SECONDS]     total time for all targets (default 60)
#
# Needs the ASan build (build/asan) for the seed writers. A crash fails the script and leaves the input in
# build/fuzz/artifacts/: add it to the target's regression folder once the fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-60}
container_time=$(( total * 2 / 3 ))
file_version_time=$(( total - container_time ))

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROM_FUZZ=ON
cmake --build build/fuzz --parallel "$(nproc)"

mkdir -p build/fuzz/corpus/container build/fuzz/corpus/file_version build/fuzz/artifacts
build/asan/tests/persistence/persistence_container_fuzz_smoke --write-seeds build/fuzz/corpus/container

run() {
  local target=$1 seconds=$2
  shift 2
  echo "fuzzing ${target} for ${seconds}s"
  "build/fuzz/${target}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/artifacts/"${target}"- "$@" 2>&1 | tail -n 12
  return "${PIPESTATUS[0]}"
}

run container_fuzzer "${container_time}" build/fuzz/corpus/container tests/persistence/fuzz_regressions
run file_version_fuzzer "${file_version_time}" build/fuzz/corpus/file_version
