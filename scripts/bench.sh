#!/usr/bin/env bash
# Builds the benchmarks in Release (folder build-bench) and runs each of them on a private
# session bus without a display. Arguments go to every benchmark program, e.g.
# --benchmark_filter=RoundTrip.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build-bench" --parallel "$(nproc)"
export QT_QPA_PLATFORM=offscreen
for bench in "$top"/build-bench/bench/*_bench; do
  echo "== $(basename "$bench")"
  dbus-run-session -- "$bench" "$@"
done
