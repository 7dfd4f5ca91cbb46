#!/usr/bin/env bash
# Builds the libFuzzer target of the table layer with clang in build-fuzz/ and runs it
# for a few seconds (FUZZ_SECONDS, default 10) from the seed corpus in fuzz/corpus.
# A crash, a sanitizer report or a hang fails the script; the input that caused it is
# kept in build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top/fuzz" -B "$top/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-fuzz" --parallel "$(nproc)"
corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
mkdir -p "$top/build-fuzz/artifacts"
"$top/build-fuzz/xbase_fuzz" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/artifacts/" "$corpus" "$top/fuzz/corpus"
