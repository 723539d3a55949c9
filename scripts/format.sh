#!/usr/bin/env bash
# Formats every C++ source of the tree with the repository's .clang-format, or, with --check,
# lists the files that differ from it and fails (the test command runs the check).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find app bench calc framework master orders platform tests \
                         -name '*.cpp' -o -name '*.h' | sort)
fi
if [ "${1:-}" = "--check" ]; then
  mapfile -t bad < <(clang-format --dry-run "${files[@]}" 2>&1 |
                       sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
  if [ "${#bad[@]}" -gt 0 ]; then
    echo "Not formatted as .clang-format says (run scripts/format.sh):" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
  fi
  exit 0
fi
clang-format -i "${files[@]}"
