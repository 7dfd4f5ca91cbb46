#!/usr/bin/env bash
# Installs what is missing, checks the layers of src/ (scripts/check-layers.py), builds with
# warnings as errors, runs the fuzz targets for a few seconds each (their output goes to
# build-fuzz/fuzz.log, shown when it fails), then runs every test on a private session bus
# without a display. BUILD_JOBS sets how many compile jobs and tests run at once (default:
# one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/build-jobs.sh"
"$top/scripts/install-deps.sh"
"$top/scripts/check-layers.py"
"$top/scripts/build.sh" -DBMV_WERROR=ON
mkdir -p "$top/build-fuzz"
if ! "$top/scripts/fuzz.sh" >"$top/build-fuzz/fuzz.log" 2>&1; then
  tail -n 60 "$top/build-fuzz/fuzz.log"
  echo "fuzzing failed" >&2
  exit 1
fi
grep -E '^Done [0-9]+ runs' "$top/build-fuzz/fuzz.log" || true
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --test-dir "$top/build" --output-on-failure --parallel "$jobs"
