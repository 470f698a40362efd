#!/usr/bin/env bash
# Installs dependencies, checks the formatting, builds the sanitizer configurations and runs every test.
#
#   scripts/format.sh  every C++ file formatted as .clang-format says (seconds; fails first)
#   build/asan         Debug, AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   scripts/lint.sh    clang-tidy (.clang-tidy) over every file build/asan compiles (about 12 minutes on 2 cores)
#   build/fuzz         clang with libFuzzer: about 60 seconds of fuzzing (scripts/fuzz.sh)
#   build/tsan         Debug, ThreadSanitizer, the tests labelled "concurrency"
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/deps.sh
./scripts/format.sh

jobs=$(nproc)

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROM_SANITIZE=address
cmake --build build/asan --parallel "$jobs"
ctest --test-dir build/asan --output-on-failure --parallel "$jobs" --timeout 300

# Static checks, on the compile commands of the build above.
./scripts/lint.sh build/asan

# Bounded libFuzzer runs of the parsers of untrusted bytes.
./scripts/fuzz.sh 60

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROM_SANITIZE=thread \
  -DKESTROM_CONCURRENCY_TESTS_ONLY=ON
cmake --build build/tsan --parallel "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp" \
  ctest --test-dir build/tsan --output-on-failure --parallel "$jobs" --timeout 600 -L concurrency
