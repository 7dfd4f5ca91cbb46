#!/usr/bin/env bash
# Installs what is missing, builds the benchmark programs of bench/ in Release into
# build-bench/ and runs each one (Google Benchmark options, such as --benchmark_filter=Shared,
# are passed on).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build-bench" --parallel "$(nproc)"
for program in "$top"/build-bench/bench/*_bench; do
  "$program" "$@"
done
