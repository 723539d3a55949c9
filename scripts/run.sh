#!/usr/bin/env bash
# Builds the program (release) and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
mkdir -p "$root/build"
log="$root/build/release-build.log"
# The build speaks only when it fails, so the program's own output stays readable.
if ! { cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DRAZAZO_TESTS=OFF &&
       cmake --build "$root/build/release" --target razazo -j"$(nproc)"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "razazo: das Programm ließ sich nicht bauen (Protokoll: $log)" >&2
  exit 1
fi
exec "$root/build/release/app/razazo" "$@"
