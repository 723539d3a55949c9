#!/usr/bin/env bash
# Builds the program (release) and starts it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DRAZAZO_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target razazo -j"$(nproc)" >/dev/null
exec "$root/build/release/app/razazo" "$@"
