#!/usr/bin/env bash
# Compares the shared appends of this tree with those of another commit:
#   bash scripts/bench-compare.sh COMMIT [RUNS]
# builds bench/cdx_bench in Release here (build-bench) and for COMMIT in a detached worktree
# (BMV_COMPARE_TREE, by default build-compare/tree; made when missing), then runs the two programs in turn, RUNS times each
# (default 10), each run after a measurement of the system-call floor of a shared append
# (sysfloor.c, from BMV_SYSFLOOR_SOURCE as in bench.sh). Printed for each case, of both trees: the median and the range
# over the runs, in µs an append and as a multiple of the floor measured before that run.
# The cases: one writer appending to a shared table of 1,000 / 10,000 / 100,000 records (and
# the same beside a second writer), four writers on one table, and a fresh writer (one
# program, two at once) opening a table of 100,000 records. BUILD_JOBS sets the compile jobs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
base=${1:?"usage: $0 COMMIT [RUNS]"}
runs=${2:-10}
source "$top/scripts/build-jobs.sh"
floor_source=${BMV_SYSFLOOR_SOURCE:-$top/../shared/bench/sysfloor.c}
out="$top/build-compare"
tree=${BMV_COMPARE_TREE:-$out/tree}
mkdir -p "$out"
if [ ! -d "$tree" ]; then
  git -C "$top" worktree add --detach "$tree" "$base"
fi
git -C "$tree" checkout -q --detach "$base"
for dir in "$top" "$tree"; do
  cmake -S "$dir" -B "$dir/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$dir/build-bench" --parallel "$jobs" --target cdx_bench
done
gcc -O2 -o "$out/sysfloor" "$floor_source"
filter='BM_SharedAppendWithCommit|BM_FourWritersAppend|BM_FreshWritersAppend'
uptime
for run in $(seq 1 "$runs"); do
  for side in base this; do
    bench="$top/build-bench/bench/cdx_bench"
    [ "$side" = base ] && bench="$tree/build-bench/bench/cdx_bench"
    "$out/sysfloor" "$out/sysfloor.scratch" >"$out/$side.$run.floor"
    "$bench" --benchmark_filter="$filter" --benchmark_out="$out/$side.$run.json" \
      --benchmark_out_format=json >/dev/null
    echo "run $run, $side: floor $(cat "$out/$side.$run.floor") us"
  done
done
uptime
python3 - "$out" "$runs" "$base" <<'PY'
import json, statistics, sys
out, runs, base = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def figures(b):
    """µs an append of one benchmark result, or None."""
    if b.get("run_type") == "aggregate":
        return None
    if "us_per_append" in b:
        return b["us_per_append"]
    if b.get("items_per_second"):
        return 1e6 / b["items_per_second"]
    return None

cases = {}
for side in ("base", "this"):
    for run in range(1, runs + 1):
        floor = float(open(f"{out}/{side}.{run}.floor").read())
        per_case = {}
        for b in json.load(open(f"{out}/{side}.{run}.json"))["benchmarks"]:
            us = figures(b)
            if us is not None:
                per_case.setdefault(b["run_name"], []).append(us)
        for name, values in per_case.items():
            us = statistics.mean(values)
            cases.setdefault(name, {}).setdefault(side, []).append((us, us / floor))

def spread(values):
    return f"{statistics.median(values):8.2f} ({min(values):.2f}-{max(values):.2f})"

print(f"median (range) over {runs} runs; base = {base}, this = the working tree")
for name, sides in cases.items():
    print(name)
    for side in ("base", "this"):
        if side in sides:
            us = [v[0] for v in sides[side]]
            x = [v[1] for v in sides[side]]
            print(f"  {side:4}: {spread(us)} us an append = {spread(x)} x the floor")
    if "base" in sides and "this" in sides:
        b = statistics.median(v[0] for v in sides["base"])
        t = statistics.median(v[0] for v in sides["this"])
        print(f"  this / base at the median: {t / b:.3f}")
PY
