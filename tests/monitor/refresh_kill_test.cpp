// The list refresh and Kill Process against an in-memory table.
#include <gtest/gtest.h>

#include "monitor/Monitor.h"
#include "tests/monitor/FakeHost.h"
#include "tests/monitor/FakeProcessTable.h"

namespace {

// Every fake process shares main module 0x400000, so only the start ticks tell an old process from
// a newcomer under the same identifier.
class MonitorTest : public ::testing::Test {
protected:
    void Add(ProcessId id, const std::string& path, std::uint64_t ticks = 1) {
        table.put(id, {path, 0x400000, ticks});
    }
    int RowOf(ProcessId id) const { return monitor.m_processList.firstRowWithItemData(id); }

    FakeProcessTable table;
    FakeHost host;
    CMonitor monitor{table, host};
};

// Each refresh moves one position forward and wraps at the record count. With three records the
// first call reads position 1. While the host is not shown, the position does not move.
TEST_F(MonitorTest, RefreshVisitsPositionsInTurnAndRestsWhenHidden) {
    for (ProcessId id : {1u, 2u, 3u}) {
        Add(id, "/bin/p");
    }
    monitor.BuildFullSnapshot();
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) {
        monitor.RefreshProcessList();
        seen.push_back(monitor.s_refreshPosition);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1, 2}));

    host.shown = false;  // minimised or hidden
    monitor.RefreshProcessList();
    EXPECT_EQ(monitor.s_refreshPosition, 2);
}

// With one record, moving forward wraps straight back to 0.
TEST_F(MonitorTest, RefreshOfASingleRecordReadsPositionZero) {
    Add(1, "/bin/p");
    monitor.BuildFullSnapshot();
    monitor.RefreshProcessList();
    EXPECT_EQ(monitor.s_refreshPosition, 0);
}

// Only the counters and the file's modification time are reread. Name, folder and creation time
// keep what was shown when the row was first made, even though path and creation changed here.
TEST_F(MonitorTest, RefreshWritesOnlyTheChangingCells) {
    Add(1, "/bin/p");
    monitor.BuildFullSnapshot();
    const RowTexts before = {monitor.m_processList.text(0, 0), monitor.m_processList.text(0, 1),
                             monitor.m_processList.text(0, 2), monitor.m_processList.text(0, 3),
                             monitor.m_processList.text(0, 4), monitor.m_processList.text(0, 5)};
    table.process(1).writes = 77;
    table.process(1).reads = 88;
    table.process(1).path = "/bin/renamed";  // never shown: "Process" and "Path" stay
    table.process(1).creation = 5'000'000'000'000'000ull;
    table.status = FileStatus{0, 1800000000, 0, 1};
    monitor.RefreshProcessList();
    EXPECT_EQ(monitor.m_processList.text(0, 0), before[0]);
    EXPECT_EQ(monitor.m_processList.text(0, 1), before[1]);
    EXPECT_EQ(monitor.m_processList.text(0, 2), "77");
    EXPECT_EQ(monitor.m_processList.text(0, 3), "88");
    EXPECT_EQ(monitor.m_processList.text(0, 4), before[4]);
    EXPECT_EQ(monitor.m_processList.text(0, 5), "08:00:00 01/15/27");
}

TEST_F(MonitorTest, GoneProcessRowStaysUnlessClearListIsTicked) {
    Add(1, "/bin/p");
    Add(2, "/bin/q");
    monitor.BuildFullSnapshot();
    // The second known record is put back into the live snapshot so the test can watch it leave
    // that snapshot when its row goes.
    monitor.m_liveSnapshot.append(monitor.m_knownProcesses.at(1));
    table.remove(2);

    // Without Clear List a gone process keeps its row.
    monitor.RefreshProcessList();  // position 1: process 2
    EXPECT_EQ(monitor.m_processList.rowCount(), 2);

    host.clear = true;
    monitor.RefreshProcessList();  // position 0: process 1, still there
    monitor.RefreshProcessList();  // position 1 again
    EXPECT_EQ(RowOf(2), -1);
    EXPECT_EQ(monitor.m_processList.rowCount(), 1);
    EXPECT_EQ(monitor.m_liveSnapshot.findFirstById(2), -1);
    // Clear List drops the row and the live record, but the known record stays.
    EXPECT_EQ(monitor.m_knownProcesses.size(), 2);  // the record stays known

    // Once every row is gone the refresh rests, although records remain.
    table.remove(1);
    // Once no rows remain, the position stops moving even though records are left.
    monitor.RefreshProcessList();
    const int position = monitor.s_refreshPosition;
    monitor.RefreshProcessList();
    EXPECT_EQ(monitor.m_processList.rowCount(), 0);
    EXPECT_EQ(monitor.s_refreshPosition, position);
}

// The extra top row shares identifier 1. Updates and the later removal both touch only the first
// matching row, so the original row with the name "p" survives with its old count "0".
TEST_F(MonitorTest, OnlyTheUpperOfTwoRowsWithOneIdentifierChanges) {
    Add(1, "/bin/p");
    monitor.BuildFullSnapshot();
    monitor.m_processList.insertTopRow({"dup", "", "x", "x", "", ""}, 1);
    table.process(1).writes = 5;
    monitor.RefreshProcessList();
    EXPECT_EQ(monitor.m_processList.text(0, 2), "5");
    EXPECT_EQ(monitor.m_processList.text(1, 2), "0");

    host.clear = true;
    table.remove(1);
    monitor.RefreshProcessList();
    ASSERT_EQ(monitor.m_processList.rowCount(), 1);
    EXPECT_EQ(monitor.m_processList.text(0, 0), "p");
}

// After a refresh the record no longer carries kTerminatedMark.
TEST_F(MonitorTest, RefreshReplacesTheTerminationMark) {
    Add(1, "/bin/p");
    monitor.BuildFullSnapshot();
    ProcessRecord marked = monitor.m_knownProcesses.at(0);
    marked.processHandle = kTerminatedMark;
    monitor.m_knownProcesses.replaceAt(0, marked);
    monitor.RefreshProcessList();
    EXPECT_NE(monitor.m_knownProcesses.at(0).processHandle, kTerminatedMark);
}

// An empty selection ends nothing. In the second call row 0 is the monitor's own process and is
// skipped. The others end in row order, 5 then 3, and nothing is logged for them.
TEST_F(MonitorTest, KillEndsTheSelectedProcessesButNeverItsOwn) {
    Add(3, "/bin/c");
    Add(table.self, "/usr/bin/rvx");
    Add(5, "/bin/e");
    Add(6, "/bin/f");
    monitor.BuildFullSnapshot();  // rows: rvx, 6, 5, 3
    monitor.OnKillProcess(FakeSelection(monitor.m_processList, {}));
    EXPECT_TRUE(table.terminated.empty());

    monitor.OnKillProcess(FakeSelection(monitor.m_processList, {0, 2, 3}));
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{5, 3}));
    EXPECT_TRUE(table.exists(table.self));
    EXPECT_EQ(monitor.m_processList.rowCount(), 4);  // rows go only through the refresh
    EXPECT_EQ(monitor.m_knownProcesses.size(), 4);
    EXPECT_TRUE(host.log.empty());
}

// Rows are now ghost, 2 and 1. The ghost row has no record. Identifier 1 now runs with start ticks
// 99 against the recorded 10, so it is taken as stale. Only 2 is ended.
TEST_F(MonitorTest, KillSkipsRowsWithoutARecordAndStaleIdentifiers) {
    Add(1, "/bin/a", 10);
    Add(2, "/bin/b", 10);
    monitor.BuildFullSnapshot();                         // rows: 2, 1
    monitor.m_processList.insertTopRow({"ghost"}, 777);  // no record behind it
    // 1 ended long ago; the same program runs again under its identifier.
    table.put(1, {"/bin/a", 0x400000, 99});
    monitor.OnKillProcess(FakeSelection(monitor.m_processList, {0, 1, 2}));
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{2}));
    EXPECT_TRUE(table.exists(1));
}

// The old row's record no longer matches the live process, but the newcomer's record under the
// same identifier does (ticks 20). That match is enough to end identifier 1.
TEST_F(MonitorTest, KillAcceptsAnyRecordOfTheIdentifier) {
    Add(1, "/bin/old", 10);
    monitor.BuildFullSnapshot();
    // The identifier was reused and the newcomer was detected: two rows, two records.
    table.put(1, {"/bin/new", 0x500000, 20});
    ProcessRecord newcomer = monitor.m_knownProcesses.at(0);
    newcomer.modulePath = "/bin/new";
    newcomer.mainModule = 0x500000;
    newcomer.startTicks = 20;
    monitor.m_knownProcesses.append(newcomer);
    monitor.m_processList.insertTopRow({"new"}, 1);
    monitor.OnKillProcess(FakeSelection(monitor.m_processList, {1}));  // the old row
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{1}));
}

}  // namespace
