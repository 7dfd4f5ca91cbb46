#!/usr/bin/env bash
# Configures and builds into build/. Extra CMake options may follow; with BUILD_TARGETS set
# (names separated by blanks) only those targets and what they need are built. BUILD_JOBS
# sets how many compile jobs run at once (default: one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/build-jobs.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
targets=()
if [ -n "${BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$top/build" --parallel "$jobs" "${targets[@]}"
