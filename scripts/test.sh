#!/usr/bin/env bash
# Installs dependencies, builds the sanitizer configurations and runs every test.
#
#   build/asan  Debug, AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   build/fuzz  clang with libFuzzer: about 60 seconds of fuzzing (scripts/fuzz.sh)
#   build/tsan  Debug, ThreadSanitizer, the tests labelled "concurrency"
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROM_SANITIZE=address
cmake --build build/asan --parallel "$jobs"
ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 300

# Bounded libFuzzer runs of the parsers of untrusted bytes.
./scripts/fuzz.sh 60

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROM_SANITIZE=thread \
  -DKESTROM_CONCURRENCY_TESTS_ONLY=ON
cmake --build build/tsan --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure --parallel "$jobs" --timeout 600 -L concurrency
