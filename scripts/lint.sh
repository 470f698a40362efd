#!/usr/bin/env bash
# Runs clang-tidy 14 (checks in .clang-tidy) over every C++ file of the project that a build compiles, and fails
# on any finding. Reads the compile commands of an existing build (default build/asan, which test.sh makes).
#
#   scripts/lint.sh [BUILD_DIR] [FILE_REGEX]    e.g. scripts/lint.sh build/asan 'src/net/'
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/asan}
only=${2:-}
tidy=clang-tidy-14
if ! command -v "$tidy" >/dev/null; then
  echo "lint.sh: $tidy is missing; run scripts/deps.sh as root" >&2
  exit 1
fi
if [[ ! -f $build/compile_commands.json ]]; then
  echo "lint.sh: $build/compile_commands.json is missing; configure and build $build first" >&2
  exit 1
fi

root=$PWD
# The project's own sources: not what the build generates (Qt's moc output, embedded resources).
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$only" <<'PY'
import json, re, sys
commands, root, only = sys.argv[1], sys.argv[2] + "/", sys.argv[3]
seen = set()
for entry in json.load(open(commands)):
    path = entry["file"]
    if not path.startswith(root) or path.startswith(root + "build/") or path in seen:
        continue
    if only and not re.search(only, path):
        continue
    seen.add(path)
    print(path)
PY
)
echo "lint.sh: ${#files[@]} files"

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Headers are checked where they are included, once per file that includes them: only the project's own.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" \
  "$tidy" -p "$build" --quiet --header-filter="^$root/(src|tests|tools|bench)/" \
  --extra-arg=-Wno-unknown-warning-option >"$log" 2>/dev/null || status=$?

# The same header finding is reported by every file that includes it: print each once.
findings=$(grep -E '^/.*: (warning|error): ' "$log" | sort -u | wc -l || true)
if ((status != 0 || findings > 0)); then
  awk '/^\/.*: (warning|error): /{ keep = !seen[$0]++ } keep' "$log"
  echo "lint.sh: $findings finding(s)" >&2
  exit 1
fi
echo "lint.sh: no findings"
