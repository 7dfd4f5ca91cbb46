#!/usr/bin/env bash
# Runs the table layer's index stress test at length: ROUNDS rounds (default 200) of writer
# programs killed and on full disks, with the seeds of SEED (default 1). The test suite runs
# a few rounds with a fixed seed. A round fails on any index page that nothing reaches; the
# run ends with the count of the index's pages over all rounds (in trees, free, reached by
# nothing).
#   bash scripts/index-stress.sh [ROUNDS] [SEED]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
BUILD_TARGETS="xbase_stress_tests" "$top/scripts/build.sh"
BMV_INDEX_STRESS_ROUNDS="${1:-200}" BMV_INDEX_STRESS_SEED="${2:-1}" \
  "$top/build/tests/xbase/xbase_stress_tests" --gtest_filter='IndexStress.*'
