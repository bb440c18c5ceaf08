// The scan over the process table: positions across passes and what each step reads.
#include <gtest/gtest.h>

#include "monitor/ProcessRows.h"
#include "monitor/Scan.h"
#include "tests/monitor/FakeProcessTable.h"

namespace {

// Collects the process identifiers in index order, so a whole snapshot's order is checked with one
// vector comparison.
std::vector<ProcessId> Ids(const ProcessSnapshot& snapshot) {
    std::vector<ProcessId> ids;
    for (int i = 0; i < snapshot.size(); ++i) {
        ids.push_back(snapshot.at(i).processId);
    }
    return ids;
}

// Reads each row's item data from row 0 down, so the result lists the top row first.
std::vector<ProcessId> RowIds(const ProcessRows& rows) {
    std::vector<ProcessId> ids;
    for (int r = 0; r < rows.rowCount(); ++r) {
        ids.push_back(rows.itemData(r));
    }
    return ids;
}

class ScanTest : public ::testing::Test {
protected:
    // Four processes, 10 to 40. Every expected list below leaves out 20, because it is made
    // unopenable and so no read of it gives a record.
    void SetUp() override {
        for (ProcessId id : {10u, 20u, 30u, 40u}) {
            table.put(id, {"/usr/bin/p" + std::to_string(id)});
        }
        table.process(20).openable = false;  // like a kernel thread
    }
    // One incremental step into live, with no rows and the false flag. It returns the enumeration
    // position it used, or -1 when it ran past the end, as the tests below trace.
    int Step() { return UpdateSnapshot(scan, table, nullptr, live, false); }

    FakeProcessTable table;
    ScanState scan;
    ProcessRows rows;
    ProcessSnapshot known;
    ProcessSnapshot live;
};

TEST_F(ScanTest, FullBuildReadsInEnumerationOrderAndListsInReverse) {
    rows.insertTopRow({"stale"}, 7);
    known.append(ProcessRecord{});

    // The full build returns 0 and replaces what was there: the stale row and the empty record are
    // both gone afterwards.
    EXPECT_EQ(UpdateSnapshot(scan, table, &rows, known, true), 0);

    EXPECT_EQ(Ids(known), (std::vector<ProcessId>{10, 30, 40}));
    // The rows come out in the reverse of the records' enumeration order, with the last read
    // process, 40, in row 0.
    EXPECT_EQ(RowIds(rows), (std::vector<ProcessId>{40, 30, 10}));
    EXPECT_EQ(rows.text(0, 0), "p40");
    EXPECT_EQ(rows.text(0, 1), "/usr/bin");
    // The count is of identifiers enumerated, unreadable 20 included, so it is 4 and not the 3
    // records kept.
    EXPECT_EQ(known.at(0).enumeratedProcessCount, 4u);
    // After a full build the next step starts at position 1 of the same enumeration; the next
    // test's first Step returns exactly that.
    EXPECT_EQ(scan.s_scanPosition, 1);
}

TEST_F(ScanTest, StepsWalkThePassThenReEnumerate) {
    UpdateSnapshot(scan, table, &rows, known, true);
    ASSERT_EQ(table.enumerations, 1);

    // Positions 1..3 of the start-up enumeration, then the step past its end.
    EXPECT_EQ(Step(), 1);  // 20 cannot be read: nothing enters
    // Positions 2 and 3 read 30 and 40 into live.
    EXPECT_EQ(Step(), 2);
    EXPECT_EQ(Step(), 3);
    EXPECT_EQ(Ids(live), (std::vector<ProcessId>{30, 40}));
    table.put(50, {"/usr/bin/p50"});
    // Running past the end does not enumerate again: enumerations stays 1, so 50 stays unseen
    // until the step at position 0.
    EXPECT_EQ(Step(), -1);
    EXPECT_EQ(table.enumerations, 1);

    // A fresh enumeration at position 0 sees the newcomer; n + 1 steps a pass.
    EXPECT_EQ(Step(), 0);
    EXPECT_EQ(table.enumerations, 2);
    // Live holds 30 and 40 from positions 2 and 3 of the old pass, then 10 from position 0 of the
    // new enumeration.
    EXPECT_EQ(Ids(live), (std::vector<ProcessId>{30, 40, 10}));
    // The new enumeration has five identifiers (10 to 50), so positions 1 to 4, then -1, then 0
    // make six steps.
    for (int expected : {1, 2, 3, 4, -1, 0}) {
        EXPECT_EQ(Step(), expected);
    }
    EXPECT_EQ(table.enumerations, 3);
    // Re-read records move to the end; 10 was read last.
    EXPECT_EQ(Ids(live), (std::vector<ProcessId>{30, 40, 50, 10}));
}

TEST_F(ScanTest, ExitedProcessKeepsItsRecord) {
    // From a fresh state these four steps read 10, fail on 20, then read 30 and 40, as the
    // assertion below confirms.
    for (int i = 0; i < 4; ++i) {
        Step();
    }
    ASSERT_EQ(Ids(live), (std::vector<ProcessId>{10, 30, 40}));
    table.remove(30);
    EXPECT_EQ(Step(), -1);
    // The loop walks the new enumeration 10, 20, 40 until the next -1. Re-reading moves 10 and
    // then 40 to the end, while 30, no longer enumerated, stays at the front.
    while (Step() != -1) {
    }
    EXPECT_EQ(Ids(live), (std::vector<ProcessId>{30, 10, 40}));
}

TEST_F(ScanTest, FirstStepAfterFullBuildOfOneProcessEndsThePass) {
    FakeProcessTable single;
    single.put(5, {"/bin/one"});
    UpdateSnapshot(scan, single, &rows, known, true);
    // With one process, position 1 is already past the end, so the first step returns -1 and the
    // next one re-enumerates at 0.
    EXPECT_EQ(UpdateSnapshot(scan, single, nullptr, live, false), -1);
    EXPECT_EQ(UpdateSnapshot(scan, single, nullptr, live, false), 0);
}

TEST_F(ScanTest, EmptyTableMakesEveryStepEndThePass) {
    FakeProcessTable empty;
    for (int i = 0; i < 3; ++i) {
        // An empty enumeration puts even position 0 past the end, so each step returns -1 and
        // nothing is appended.
        EXPECT_EQ(UpdateSnapshot(scan, empty, nullptr, live, false), -1);
    }
    EXPECT_TRUE(live.empty());
}

TEST(ReadProcessRecord, RefreshReadsThroughTheOldMainModule) {
    FakeProcessTable table;
    table.put(7, {"/opt/a", 0x1000, 5});
    // The last argument becomes the record's enumeratedProcessCount, which the refresh below keeps
    // as 1.
    auto old = ReadProcessRecord(table, 7, 1);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->processId, 7u);
    EXPECT_EQ(old->modulePath, "/opt/a");
    EXPECT_EQ(old->mainModule, 0x1000u);

    table.process(7).writes = 12;
    // The refresh starts from the old record: it picks up the new write count 12 and keeps the old
    // enumeratedProcessCount.
    auto renewed = ReadProcessRecord(table, *old);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->ioCounters.WriteOperationCount, 12u);
    EXPECT_EQ(renewed->enumeratedProcessCount, 1u);

    // The identifier now names another program mapped elsewhere: it cannot be read.
    table.put(7, {"/opt/b", 0x2000, 9});
    // The refresh reads through the old main module 0x1000. Now that the program is mapped at
    // 0x2000, that read fails and no record comes back.
    EXPECT_FALSE(ReadProcessRecord(table, *old));
}

TEST(ReadProcessRecord, UnreadableFileGivesTimeZeroAndSizeZero) {
    FakeProcessTable table;
    table.put(7, {"/opt/a"});
    // With no file status at all, a record is still produced: its size is 0 and its modification
    // time equals spareCreationTime.
    table.status.reset();
    auto record = ReadProcessRecord(table, 7, 1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->fileSize, 0u);
    EXPECT_EQ(record->fileModificationTime, record->spareCreationTime);
}

}  // namespace
