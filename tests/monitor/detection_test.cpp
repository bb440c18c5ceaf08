// Detection of new processes and the whitelist enforcement, against an in-memory table for
// exact scan orders and identifier reuse.
#include <gtest/gtest.h>

#include "monitor/Monitor.h"
#include "monitor/RecordText.h"
#include "tests/monitor/FakeHost.h"
#include "tests/monitor/FakeProcessTable.h"

namespace {

// 2010-05-14 08:15:02 UTC in 100 ns units since 1601.
constexpr std::uint64_t kCreation = (1273824902ull + 11644473600ull) * 10'000'000ull;

class DetectionTest : public ::testing::Test {
protected:
    void Add(ProcessId id, const std::string& path, std::uint64_t ticks = 1) {
        table.put(id, {path, 0x400000, ticks, 0, 0, kCreation});
    }
    void Start() { monitor.BuildFullSnapshot(); }
    // Ticks up to and including the step that enumerates afresh and walks.
    void RunPass() {
        const int before = table.enumerations;
        for (int guard = 0; guard < 10000 && table.enumerations == before; ++guard) {
            monitor.DetectNewProcesses();
        }
        ASSERT_GT(table.enumerations, before);
    }
    void Whitelist(const std::string& path) {
        ProcessRecord entry;
        entry.modulePath = path;
        entry.processId = 4711;
        entry.imageFileName = "other";
        monitor.m_whitelist.push_back(entry);
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (int r = 0; r < monitor.m_processList.rowCount(); ++r) {
            names.push_back(monitor.m_processList.text(r, 0));
        }
        return names;
    }
    std::vector<ProcessId> KnownIds() const {
        std::vector<ProcessId> ids;
        for (int i = 0; i < monitor.m_knownProcesses.size(); ++i) {
            ids.push_back(monitor.m_knownProcesses.at(i).processId);
        }
        return ids;
    }

    FakeProcessTable table;
    FakeHost host;
    CMonitor monitor{table, host};
};

TEST_F(DetectionTest, StepsThatDoNotStartAPassChangeNothing) {
    Add(1, "/bin/a");
    Add(2, "/bin/b");
    Start();
    host.checked = true;
    Add(3, "/bin/new");
    monitor.DetectNewProcesses();  // reads position 1
    monitor.DetectNewProcesses();  // past the end: -1
    EXPECT_EQ(monitor.m_processList.rowCount(), 2);
    EXPECT_EQ(monitor.m_knownProcesses.size(), 2);
    EXPECT_TRUE(monitor.m_alertText.empty());
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(table.terminated.empty());
}

TEST_F(DetectionTest, NewProcessesGetRowsAndAlertPiecesInWalkOrder) {
    Add(1, "/bin/a");
    Start();
    Add(5, "/usr/bin/first");
    Add(6, "second");  // no folder: the piece names the whole path
    Add(7, "/bin/a");  // a second instance of a known program
    RunPass();
    RunPass();  // the first walk after start-up
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"a", "second", "first", "a"}));
    EXPECT_EQ(monitor.m_alertText,
              " - New Process found: first - New Process found: second"
              " - New Process found: a");
    EXPECT_EQ(KnownIds(), (std::vector<ProcessId>{1, 5, 6, 7}));
    EXPECT_EQ(monitor.m_processList.itemData(0), 7u);

    RunPass();  // nothing new any more
    EXPECT_EQ(monitor.m_processList.rowCount(), 4);
}

TEST_F(DetectionTest, SameIdentifierWithAnotherLetterCaseIsNew) {
    Add(1, "/bin/Tool");
    Start();
    table.put(1, {"/bin/tool", 0x400000, 2});
    RunPass();
    RunPass();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"tool", "Tool"}));
}

TEST_F(DetectionTest, UncheckedBoxTerminatesNothing) {
    Add(1, "/bin/a");
    Start();
    RunPass();
    RunPass();
    EXPECT_TRUE(table.terminated.empty());
    EXPECT_TRUE(host.log.empty());
}

TEST_F(DetectionTest, EnforcementEndsUnlistedProcessesOnceAndLogsThem) {
    Add(1, "/bin/listed");
    Add(2, "/opt/x/unlisted");
    Start();
    Whitelist("/bin/listed");  // another id and image name: the path alone counts
    host.checked = true;
    RunPass();
    RunPass();
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{2}));
    EXPECT_EQ(host.log, (std::vector<std::string>{
                            "08:15:02 05/14/10 Process /opt/x/unlisted not found in whitelist "
                            "and removed"}));
    const int known = monitor.m_knownProcesses.findFirstById(2);
    EXPECT_EQ(monitor.m_knownProcesses.at(known).processHandle, kTerminatedMark);
    EXPECT_EQ(monitor.m_liveSnapshot.findFirstById(2), -1);
    // The row stays: only the refresh removes rows.
    EXPECT_EQ(monitor.m_processList.rowCount(), 2);
}

TEST_F(DetectionTest, MarkedRecordIsNotTerminatedAgain) {
    Add(2, "/opt/stubborn");
    Start();
    host.checked = true;
    RunPass();
    RunPass();
    ASSERT_EQ(host.log.size(), 1u);
    Add(2, "/opt/stubborn");  // it survived the request
    RunPass();
    RunPass();
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(DetectionTest, RecordMovingIntoPlaceIsExaminedInTheSameWalk) {
    Add(1, "/opt/one");
    Add(2, "/opt/two");
    Add(3, "/opt/three");
    Start();
    host.checked = true;
    RunPass();
    RunPass();
    EXPECT_EQ(table.terminated.size(), 3u);
    EXPECT_EQ(host.log.size(), 3u);
    EXPECT_TRUE(monitor.m_liveSnapshot.empty());
}

TEST_F(DetectionTest, LaterKnownRecordsWithTheSamePathGo) {
    Add(1, "/opt/dup");
    Add(2, "/opt/dup");
    Add(3, "/opt/dup");
    Start();
    table.process(1).openable = false;  // cannot be ended: stays
    host.checked = true;
    RunPass();  // 1 cannot be read any more, so the walk sees 2 and 3
    // Ending 2 removes the later known record 3; 3's live record is then new again and ended.
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{2, 3}));
    EXPECT_EQ(KnownIds(), (std::vector<ProcessId>{1, 2, 3}));
    EXPECT_EQ(RowNames().size(), 4u);  // 3 got a second row when found new again
}

// The walk skips the lookups of live records it examined before, while no known record has gone;
// once one has gone, the next walk looks every record up again.
TEST_F(DetectionTest, KnownRecordGoneAfterAnEarlierWalkMakesItsLiveRecordNewAtTheNext) {
    Add(1, "/bin/keep");
    Add(2, "/opt/dup");
    Add(3, "/opt/dup");
    Whitelist("/bin/keep");
    Start();
    RunPass();        // every live record examined and found
    table.remove(3);  // ends; its live record stays, ahead of 2's next one
    host.checked = true;
    RunPass();  // ending 2 removes the later known record of 3
    ASSERT_EQ(table.terminated, (std::vector<ProcessId>{2}));
    ASSERT_EQ(KnownIds(), (std::vector<ProcessId>{1, 2}));
    RunPass();
    EXPECT_EQ(KnownIds(), (std::vector<ProcessId>{1, 2, 3}));
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"dup", "dup", "dup", "keep"}));
    EXPECT_EQ(monitor.m_alertText, " - New Process found: dup");
    RunPass();  // nothing more happens to the ended process's record
    EXPECT_EQ(RowNames().size(), 4u);
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{2}));
    EXPECT_EQ(host.log.size(), 1u);
}

TEST_F(DetectionTest, BoxTickedLaterEndsProcessesSeenBefore) {
    Add(1, "/opt/early");
    Add(2, "/bin/keep");
    Whitelist("/bin/keep");
    Start();
    RunPass();
    RunPass();
    ASSERT_TRUE(table.terminated.empty());
    host.checked = true;
    RunPass();
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{1}));
}

TEST_F(DetectionTest, OwnProcessIsTreatedLikeAnyOther) {
    Add(table.self, "/usr/bin/rvx");
    Add(8, "/usr/bin/other");
    Start();
    host.checked = true;
    Whitelist("/usr/bin/other");
    RunPass();
    RunPass();
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{table.self}));
    EXPECT_EQ(host.ownTerminations, 1);  // the whitelist was kept first
}

TEST_F(DetectionTest, StaleLiveRecordNeverHitsTheNewcomer) {
    Add(1, "/opt/a", 100);
    Add(2, "/opt/old", 100);
    Start();
    host.checked = true;
    monitor.DetectNewProcesses();  // reads 2 at position 1
    monitor.DetectNewProcesses();  // past the end
    // 2 ends and another instance of the same program takes its identifier before the walk.
    table.put(2, {"/opt/old", 0x400000, 200});
    monitor.DetectNewProcesses();  // enumerates, reads 1, walks
    EXPECT_EQ(table.terminated, (std::vector<ProcessId>{1}));
    EXPECT_TRUE(table.exists(2));
    EXPECT_EQ(host.log.size(), 1u);
}

}  // namespace
