#!/usr/bin/env bash
# Builds the benchmarks in Release (folder build-bench) and runs each of them on a private
# session bus without a display. Arguments go to every benchmark program, e.g.
# --benchmark_filter=RoundTrip.
#
# Before bench/cdx_bench runs, the system-call floor of one shared append (three lock/unlock
# pairs and five page writes; sysfloor.c, from BMV_SYSFLOOR_SOURCE, by default
# ../shared/bench/sysfloor.c beside the project) is measured; afterwards the single writer's
# time per shared append is printed as a ratio to it, for each table size, and so is its time
# per change of a record inside one page and of one across a page boundary, and so are the
# two writers' figures of BM_TwoWritersTakeTurns (each one's appends in 2 s and time per
# append, beside a lone writer's) and of BM_TwoWritersFixedCount (each one's time per append
# of 5,000, beside a lone writer's) and the appends of BM_WriterBeside (a writer beside another
# program's lock, a stopped waiter of ours and a writer that waits as the other engine does),
# and of BM_LockCallsBeside an unrelated program's lock calls (a lock taken and let go on a
# file of its own) a second beside one, four and eight writers of ours, each on a table of its
# own, and beside two on one table, as a ratio to its calls alone (and, for the share the
# processors' load takes, beside as many programs that only spin).
# BUILD_JOBS sets how many compile jobs run at once (default: one per processor).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/build-jobs.sh"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$top/build-bench" --parallel "$jobs"
export QT_QPA_PLATFORM=offscreen
floor_source=${BMV_SYSFLOOR_SOURCE:-$top/../shared/bench/sysfloor.c}
floor=""
for bench in "$top"/build-bench/bench/*_bench; do
  echo "== $(basename "$bench")"
  extra=()
  if [ "$(basename "$bench")" = cdx_bench ]; then
    if [ -f "$floor_source" ]; then
      gcc -O2 -o "$top/build-bench/sysfloor" "$floor_source"
      floor=$("$top/build-bench/sysfloor" "$top/build-bench/sysfloor.scratch")
      echo "system-call floor of a shared append: $floor us"
    else
      echo "no $floor_source: no ratios to the system-call floor"
    fi
    extra=(--benchmark_out="$top/build-bench/cdx_bench.json" --benchmark_out_format=json)
  fi
  dbus-run-session -- "$bench" "${extra[@]}" "$@"
done
if [ -n "$floor" ] && [ -f "$top/build-bench/cdx_bench.json" ]; then
  python3 - "$top/build-bench/cdx_bench.json" "$floor" <<'PY'
import json, re, sys
results, floor = json.load(open(sys.argv[1]))["benchmarks"], float(sys.argv[2])
for b in results:
    m = re.match(r"BM_SharedAppendWithCommit/records:(\d+)/writers2:0", b["name"])
    if m and b.get("run_type") != "aggregate" and b.get("items_per_second"):
        us = 1e6 / b["items_per_second"]
        print(f"one writer, {int(m.group(1)):,} records: {us:.1f} us an append = {us / floor:.2f} x the floor ({floor} us)")
    m = re.match(r"BM_SharedChangeWithCommit/across_pages:(\d)", b["name"])
    if m and b.get("run_type") != "aggregate" and b.get("items_per_second"):
        us = 1e6 / b["items_per_second"]
        where = "across a page boundary" if m.group(1) == "1" else "inside one page"
        print(f"one writer, a change of a record {where}: {us:.1f} us = {us / floor:.2f} x the floor")
    m = re.match(r"BM_TwoWritersTakeTurns/records:(\d+)", b["name"])
    if m and b.get("run_type") != "aggregate" and "w1_us" in b:
        lone = b["lone_us"]
        writers = ", ".join(f"{int(b[f'w{i}_appends']):,} appends at {b[f'w{i}_us']:.1f} us = {b[f'w{i}_us'] / floor:.2f} x the floor"
                            for i in (1, 2))
        print(f"two writers for 2 s, {int(m.group(1)):,} records: {writers}; one alone {lone:.1f} us = {lone / floor:.2f} x the floor;"
              f" the slower made {b['slower_share']:.2f} of the faster one's appends at {b['slower_x_lone']:.2f} x the lone writer's time")
    m = re.match(r"BM_TwoWritersFixedCount/records:(\d+)", b["name"])
    if m and b.get("run_type") != "aggregate" and "w1_us" in b:
        lone = b["lone_us"]
        print(f"two writers, 5,000 appends each, {int(m.group(1)):,} records: {b['w1_us']:.1f} and {b['w2_us']:.1f} us an append"
              f" = {b['w1_us'] / floor:.2f} and {b['w2_us'] / floor:.2f} x the floor; the slower {b['slower_x_faster']:.2f} x the faster,"
              f" {b['slower_x_lone']:.2f} x one alone ({lone:.1f} us = {lone / floor:.2f} x the floor)")
    m = re.match(r"BM_WriterBeside/neighbour:(\d)", b["name"])
    if m and b.get("run_type") != "aggregate" and "share" in b:
        beside = ["a program of the family holding 0x7FFFFFFF (its open mode without flock)",
                  "another program holding the waiting range", "a waiter of ours stopped (SIGSTOP)",
                  "a writer waiting as the other engine does"][int(m.group(1))]
        line = (f"one writer for 3 s beside {beside}: {int(b['appends']):,} appends against {int(b['lone_appends']):,} alone"
                f" = {b['share']:.2f}")
        if "family_appends" in b:
            line += (f"; the other writer {int(b['family_appends']):,} appends = {b['family_share']:.2f} of ours"
                     f" ({b['family_alone_us']:.1f} us an append alone)")
        print(line)
    m = re.match(r"BM_LockCallsBeside/programs:(\d+)/one_table:(\d)", b["name"])
    if m and b.get("run_type") != "aggregate" and "ratio" in b:
        n, one = int(m.group(1)), m.group(2) == "1"
        beside = (f"{n} writers of ours on one table" if one
                  else f"{n} lone writer{'s' if n > 1 else ''} of ours, {'each ' if n > 1 else ''}on a table of its own")
        line = (f"an unrelated program's lock pairs beside {beside}: {b['pairs_beside']:,.0f} a second against"
                f" {b['pairs_alone']:,.0f} alone = {b['ratio']:.2f} (beside as many programs that only spin: {b['ratio_spinning']:.2f});"
                f" its longest pair {b['longest_beside_us']:,.0f} us against {b['longest_alone_us']:,.0f} us alone"
                f" ({b['longest_spinning_us']:,.0f} us beside the spinning ones); {b['appends']:,.0f} appends of ours a second")
        if "slowest_share" in b:
            line += f"; the slower writer made {b['slowest_share']:.2f} of the faster one's"
        print(line)
PY
fi
