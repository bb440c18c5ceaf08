// The /proc process table on the running system: one scan step, one refresh read, one
// process read and one full build, with a few hundred and a few thousand processes. The extra
// processes are idle `sleep` children started by this program and killed when it ends.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/IdleChildren.h"
#include "monitor/Monitor.h"
#include "monitor/ProcessRows.h"
#include "monitor/Scan.h"
#include "platform/LinuxProcessTable.h"

namespace {

struct NoHost : MonitorHost {
    bool whitelistChecked() const override { return false; }
    bool clearListChecked() const override { return false; }
    bool listShown() const override { return true; }
    void insertLogLine(const std::string&) override {}
    void beforeOwnTermination() override {}
};

IdleChildren& Children() {
    static IdleChildren children;
    return children;
}

void BM_ScanStep(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    ScanState scan;
    ProcessSnapshot snapshot;
    ProcessRows rows;
    UpdateSnapshot(scan, table, &rows, snapshot, true);
    for (auto _ : state) {
        benchmark::DoNotOptimize(UpdateSnapshot(scan, table, nullptr, snapshot, false));
    }
    state.counters["processes"] = scan.s_processIdCount;
}

void BM_RefreshRead(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    const auto old = ReadProcessRecord(table, static_cast<ProcessId>(Children().pids().front()), 1);
    if (!old) {
        state.SkipWithError("cannot read the child");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadProcessRecord(table, *old));
    }
}

// The scan variant, one idle child after the other: the figure to hold against what ps pays
// per process.
void BM_ReadProcess(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    const std::vector<pid_t>& pids = Children().pids();
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadProcessRecord(table, static_cast<ProcessId>(pids[next]), 1));
        next = next + 1 == pids.size() ? 0 : next + 1;
    }
}

void BM_FullBuild(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    ScanState scan;
    ProcessSnapshot snapshot;
    ProcessRows rows;
    for (auto _ : state) {
        UpdateSnapshot(scan, table, &rows, snapshot, true);
    }
    state.counters["processes"] = scan.s_processIdCount;
    state.counters["records"] = snapshot.size();
}

// What bench_floor does per tick, for the same children: openat + pread of stat, io, statm and
// the first block of maps (the argument: 4096 or 1024 bytes), readlinkat of exe, statx of it.
void BM_CheapestRead(benchmark::State& state) {
    Children().resize(300);
    const std::vector<pid_t>& pids = Children().pids();
    const int root = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto block = static_cast<std::size_t>(state.range(0));
    char buffer[4096];
    char link[PATH_MAX + 1];
    char path[32];
    std::size_t next = 0;
    for (auto _ : state) {
        char* name = path + std::snprintf(path, sizeof path, "%d/", pids[next]);
        for (const char* file : {"stat", "io", "statm", "maps"}) {
            std::strcpy(name, file);
            const int fd = openat(root, path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool maps = file[0] == 'm';
                benchmark::DoNotOptimize(pread(fd, buffer, maps ? block : sizeof buffer, 0));
                close(fd);
            }
        }
        std::strcpy(name, "exe");
        const ssize_t n = readlinkat(root, path, link, sizeof link - 1);
        if (n > 0) {
            link[n] = '\0';
            struct statx status;
            statx(AT_FDCWD, link, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &status);
        }
        next = next + 1 == pids.size() ? 0 : next + 1;
    }
    close(root);
}

// The enumeration alone (warm: right after the previous one).: one getdents64 pass over the kept
// directory handle.
void BM_Enumerate(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    std::vector<ProcessId> ids;
    for (auto _ : state) {
        table.enumerate(ids);
    }
    state.counters["processes"] = static_cast<double>(ids.size());
}

// The tick that begins a pass: enumeration, the read of position 0 and the walk of every live
// record against the known ones.
void BM_WalkTick(benchmark::State& state) {
    Children().resize(static_cast<std::size_t>(state.range(0)));
    LinuxProcessTable table;
    NoHost host;
    CMonitor monitor(table, host);
    monitor.BuildFullSnapshot();
    while (monitor.m_scan.s_scanPosition != 0) {
        monitor.DetectNewProcesses();
    }
    for (auto _ : state) {
        state.PauseTiming();
        // A pass's worth of re-reads leaves the live snapshot as the walk finds it.
        do {
            monitor.DetectNewProcesses();
        } while (monitor.m_scan.s_scanPosition != 0);
        state.ResumeTiming();
        monitor.DetectNewProcesses();
    }
    state.counters["live"] = monitor.m_liveSnapshot.size();
}

}  // namespace

// Arguments: the number of extra idle processes.
BENCHMARK(BM_ScanStep)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefreshRead)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadProcess)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheapestRead)->Arg(4096)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Enumerate)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkTick)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_FullBuild)->Arg(300)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
