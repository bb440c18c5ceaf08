#!/usr/bin/env bash
# What `ps -e -o pid,comm,lstart` pays per process: its run time with 300 and with 1000 extra
# idle processes (sleep children of this script, killed at the end), the difference / 700.
# With the path of bench_process_table as argument, the full build is measured the same way
# in the same run, and one read of a process on its own, so the figures can be compared.
#   bench/ps-per-process.sh [build/bin/bench_process_table]
set -euo pipefail

runs=${RUNS:-20}
bench=${1:-}
children=()

stop_children() {
    if ((${#children[@]})); then
        kill -KILL "${children[@]}" 2>/dev/null || true
        wait "${children[@]}" 2>/dev/null || true
    fi
    children=()
}
trap stop_children EXIT

# Wall and processor time (user + system) of one ps run, in microseconds: "wall cpu".
time_ps() {
    local TIMEFORMAT='%3R %3U %3S' times
    ps -e -o pid,comm,lstart >/dev/null  # warm up
    times=$({ time for ((i = 0; i < runs; i++)); do
        ps -e -o pid,comm,lstart >/dev/null
    done; } 2>&1)
    read -r real user sys <<<"$times"
    python3 -c "print(round($real * 1e6 / $runs), round(($user + $sys) * 1e6 / $runs))"
}

with_children() {
    local n=$1
    stop_children
    for ((i = 0; i < n; i++)); do
        sleep 100000 &
        children+=($!)
    done
    sleep 1
}

with_children 300
read -r wall300 cpu300 <<<"$(time_ps)"
procs300=$(ls /proc | grep -c '^[0-9]')
with_children 1000
read -r wall1000 cpu1000 <<<"$(time_ps)"
procs1000=$(ls /proc | grep -c '^[0-9]')
stop_children

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "ps -e -o pid,comm,lstart, one run: ${wall300} us (processor ${cpu300} us) with ${procs300} processes," \
    "${wall1000} us (processor ${cpu1000} us) with ${procs1000}"
echo "ps per process: $(((wall1000 - wall300) * 1000 / 700)) ns, processor $(((cpu1000 - cpu300) * 1000 / 700)) ns"

if [ -n "$bench" ]; then
    "$bench" --benchmark_filter='BM_FullBuild/(300|1000)$|BM_ReadProcess/300$' \
        --benchmark_format=json 2>/dev/null |
        python3 -c '
import json, sys
runs = {b["name"]: b for b in json.load(sys.stdin)["benchmarks"]}
def us(name, kind):
    b = runs[name]
    scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[b["time_unit"]]
    return b[kind] * scale
wa, wb = us("BM_FullBuild/300", "real_time"), us("BM_FullBuild/1000", "real_time")
ca, cb = us("BM_FullBuild/300", "cpu_time"), us("BM_FullBuild/1000", "cpu_time")
print(f"full build: {wa:.0f} us (processor {ca:.0f} us) with 300 extra, "
      f"{wb:.0f} us (processor {cb:.0f} us) with 1000 extra")
print(f"full build per process: {(wb - wa) * 1000 / 700:.0f} ns, "
      f"processor {(cb - ca) * 1000 / 700:.0f} ns")
ra, rc = us("BM_ReadProcess/300", "real_time"), us("BM_ReadProcess/300", "cpu_time")
print(f"one read (scan variant, 300 extra): {ra * 1000:.0f} ns, processor {rc * 1000:.0f} ns")
'
fi
