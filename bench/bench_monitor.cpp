// The walk at the start of a pass against a growing list of known processes, and one refresh
// tick with thousands of rows. The process table is in memory, so only the monitor's own work
// is measured.
#include <benchmark/benchmark.h>

#include "monitor/Monitor.h"
#include "tests/monitor/FakeHost.h"
#include "tests/monitor/FakeProcessTable.h"

namespace {

constexpr int kLiveProcesses = 300;

// A monitor that has seen `gone` processes come and go and now watches `live` processes. The
// records of the ended processes stay in both snapshots, as they do when nothing clears them.
struct Busy {
    FakeProcessTable table;
    FakeHost host;
    CMonitor monitor{table, host};

    Busy(int gone, int live) {
        for (int i = 0; i < gone; ++i) {
            table.put(100000 + static_cast<ProcessId>(i),
                      {"/usr/lib/some/folder/gone" + std::to_string(i % 50)});
        }
        for (int i = 0; i < live; ++i) {
            table.put(1000 + static_cast<ProcessId>(i), {"/usr/bin/live" + std::to_string(i % 40)});
        }
        monitor.BuildFullSnapshot();
        while (monitor.m_scan.s_scanPosition != 0) {
            monitor.DetectNewProcesses();
        }
        for (int i = 0; i < gone; ++i) {
            table.remove(100000 + static_cast<ProcessId>(i));
        }
        // Finish the start-up pass and one more, so every live process is read and known.
        const int start = table.enumerations;
        while (table.enumerations < start + 2) {
            monitor.DetectNewProcesses();
        }
    }
};

void BM_Walk(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), kLiveProcesses);
    busy.host.checked = true;
    for (int i = 0; i < kLiveProcesses; ++i) {
        ProcessRecord entry;
        entry.modulePath = "/usr/bin/live" + std::to_string(i % 40);
        busy.monitor.m_whitelist.push_back(entry);
    }
    for (auto _ : state) {
        busy.monitor.m_scan.s_scanPosition = 0;  // the step that enumerates, reads and walks
        busy.monitor.DetectNewProcesses();
    }
    state.counters["known"] = busy.monitor.m_knownProcesses.size();
    state.counters["live"] = busy.monitor.m_liveSnapshot.size();
}
BENCHMARK(BM_Walk)->Arg(100)->Arg(1000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMicrosecond);

void BM_RefreshTick(benchmark::State& state) {
    Busy busy(0, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        busy.monitor.RefreshProcessList();
    }
    state.counters["rows"] = busy.monitor.m_processList.rowCount();
}
BENCHMARK(BM_RefreshTick)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_ScanStep(benchmark::State& state) {
    Busy busy(static_cast<int>(state.range(0)), kLiveProcesses);
    for (auto _ : state) {
        if (busy.monitor.m_scan.s_scanPosition == 0) {
            busy.monitor.m_scan.s_scanPosition = 1;  // keep the walk out of this figure
        }
        busy.monitor.DetectNewProcesses();
    }
}
BENCHMARK(BM_ScanStep)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
