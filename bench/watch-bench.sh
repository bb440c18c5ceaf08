#!/usr/bin/env bash
# The cost of watching, measured on the whole monitor: the real view (offscreen), the real /proc
# process table and real processes, each run inside a private PID namespace of its own with n
# extra idle processes. Reports the processor share over idle watching beside the floor program
# (same timers, cheapest reads) in the same run, detection and enforcement latency, start-up and
# memory after many short-lived processes. Then, when bench_process_table is built, one read of a
# process beside what ps pays per process (ps-per-process.sh).
#
#   bench/watch-bench.sh [build folder] [bench_watch run options...]
#   e.g. bench/watch-bench.sh build --phases cpu --seconds 30
#
# IDLE="300 1000" chooses the numbers of idle processes; MEMORY_AT=300 the one the memory phase
# runs at. Needs root (PID namespaces) and takes about ten minutes. Options after the build
# folder go to every `bench_watch run` (e.g. --raw prints every figure of every phase).
set -euo pipefail

build=${1:-build}
shift || true
bin=$build/bin
for program in bench_watch bench_floor; do
    if [ ! -x "$bin/$program" ]; then
        echo "no $bin/$program: build it first (ninja -C $build $program)" >&2
        exit 1
    fi
done
watch=$(realpath "$bin/bench_watch")
floor=$(realpath "$bin/bench_floor")

# The namespace's first process is this shell, which stays (it does not exec the benchmark):
# the monitor is never its PID 1, and everything in it ends with it.
RVX_BENCH_OUTER_PIDNS=$(readlink /proc/self/ns/pid)
export RVX_BENCH_OUTER_PIDNS

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')," \
    "$(. /etc/os-release && echo "$PRETTY_NAME"), kernel $(uname -r)"
for n in ${IDLE:-300 1000}; do
    phases=startup,cpu,detect,enforce
    if [ "$n" = "${MEMORY_AT:-300}" ]; then
        phases=$phases,memory
    fi
    echo
    unshare --pid --fork --mount-proc /bin/sh -c '"$0" "$@"; status=$?; exit $status' \
        "$watch" run "$@" --idle "$n" --floor "$floor" --phases "$phases"
done

if [ -x "$bin/bench_process_table" ] && [ -z "${NO_PS:-}" ]; then
    echo
    echo "one process read beside ps -e -o pid,comm,lstart (per process: its time with 1000 idle" \
        "processes less its time with 300, / 700):"
    "$(dirname "$0")/ps-per-process.sh" "$bin/bench_process_table"
fi
