#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors and runs every test
# on a private session bus without a display, then runs the table layer's fuzz target
# for a few seconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DBMV_WERROR=ON
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --test-dir "$top/build" --output-on-failure --parallel "$(nproc)"
"$top/scripts/fuzz.sh"
