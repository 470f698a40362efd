#!/usr/bin/env bash
# Checks that every C++ file is formatted as .clang-format says (clang-format 14); --fix formats them in place.
#
#   scripts/format.sh         exit 1 and name each unformatted file with a diff of what would change
#   scripts/format.sh --fix   format every file
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
  echo "format.sh: $formatter is missing; run scripts/deps.sh as root" >&2
  exit 1
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

if [[ ${1:-} == --fix ]]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 50 "$formatter" -i
  exit 0
fi

# One pass over every file; only when it fails are the files checked one by one to name them.
if printf '%s\0' "${files[@]}" | xargs -0 -n 100 "$formatter" --dry-run --Werror 2>/dev/null; then
  echo "format.sh: ${#files[@]} files formatted"
  exit 0
fi

unformatted=0
for file in "${files[@]}"; do
  if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then
    ((unformatted += 1))
    echo "format.sh: $file is not formatted:" >&2
    diff -u --label "$file" --label "$file (formatted)" "$file" <("$formatter" "$file") | head -40 >&2 || true
  fi
done
if ((unformatted > 0)); then
  echo "format.sh: $unformatted file(s) need scripts/format.sh --fix" >&2
else
  echo "format.sh: $formatter failed" >&2
fi
exit 1
