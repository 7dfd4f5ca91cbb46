#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a few seconds:
# the table layer's (FUZZ_SECONDS, default 10) from the seed corpus in fuzz/corpus, the
# drawing-preview reader's (DWG_FUZZ_SECONDS, default 5) from fuzz/corpus-dwg, the animation
# clip reader's (AVI_FUZZ_SECONDS, default 5) from fuzz/corpus-avi.
# A crash, a sanitizer report or a hang fails the script; the input that caused it is
# kept in build-fuzz/artifacts/. BUILD_JOBS sets how many compile jobs run at once (default:
# one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/build-jobs.sh"
cmake -S "$top/fuzz" -B "$top/build-fuzz" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-fuzz" --parallel "$jobs"
corpus=$(mktemp -d)
dwg_corpus=$(mktemp -d)
avi_corpus=$(mktemp -d)
trap 'rm -rf "$corpus" "$dwg_corpus" "$avi_corpus"' EXIT
mkdir -p "$top/build-fuzz/artifacts"
"$top/build-fuzz/xbase_fuzz" -max_total_time="${FUZZ_SECONDS:-10}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/artifacts/" "$corpus" "$top/fuzz/corpus"
"$top/build-fuzz/dwgpreview_fuzz" -max_total_time="${DWG_FUZZ_SECONDS:-5}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/artifacts/" "$dwg_corpus" "$top/fuzz/corpus-dwg"
"$top/build-fuzz/aviclip_fuzz" -max_total_time="${AVI_FUZZ_SECONDS:-5}" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$top/build-fuzz/artifacts/" "$avi_corpus" "$top/fuzz/corpus-avi"
