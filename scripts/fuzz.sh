#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time, seeded from the test fixtures.
#
#   scripts/fuzz.sh [SECONDS]     total time for all targets (default 60), shared by weight
#
# Needs the ASan build (build/asan): its fuzz smoke programs write the seed corpora. A crash fails the script
# and leaves the input in build/fuzz/artifacts/: add it to the target's regression folder once the fault is
# fixed.
set -euo pipefail
cd "$(dirname "$0")/.."

total=${1:-60}

# target | weight | seed writer (in build/asan, or "-") | regression folder (or "-")
targets=(
  "container_fuzzer|4|tests/persistence/persistence_container_fuzz_smoke|tests/persistence/fuzz_regressions"
  "document_fuzzer|3|tests/persistence/persistence_document_fuzz_smoke|tests/persistence/document_fuzz_regressions"
  "filer_fuzzer|3|tests/persistence/persistence_filer_fuzz_smoke|tests/persistence/filer_fuzz_regressions"
  "language_pack_fuzzer|2|tests/lang/lang_pack_fuzz_smoke|tests/lang/fuzz_regressions"
  "file_version_fuzzer|2|tests/platform/platform_file_version_fuzz_smoke|-"
  "net_data_filer_fuzzer|1|tests/net/net_data_filer_fuzz_smoke|-"
)

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROM_FUZZ=ON
cmake --build build/fuzz --parallel "$(nproc)"
mkdir -p build/fuzz/artifacts

weights=0
for entry in "${targets[@]}"; do
  IFS='|' read -r _ weight _ _ <<<"${entry}"
  weights=$(( weights + weight ))
done

for entry in "${targets[@]}"; do
  IFS='|' read -r target weight seeder regressions <<<"${entry}"
  seconds=$(( total * weight / weights ))
  corpus="build/fuzz/corpus/${target}"
  mkdir -p "${corpus}"
  [[ "${seeder}" == "-" ]] || "build/asan/${seeder}" --write-seeds "${corpus}"
  folders=("${corpus}")
  [[ "${regressions}" == "-" ]] || folders+=("${regressions}")
  echo "fuzzing ${target} for ${seconds}s"
  set +e
  "build/fuzz/${target}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/${target}-" "${folders[@]}" > "build/fuzz/${target}.log" 2>&1
  status=$?
  set -e
  tail -n 12 "build/fuzz/${target}.log"
  if (( status != 0 )); then
    echo "fuzz.sh: ${target} failed (see build/fuzz/${target}.log)" >&2
    exit "${status}"
  fi
done
