// The /proc parsing, against the fixture tree tests/data/proc. Its numbers name no processes,
// so a stand-in for the pidfds pins them.
#include <gtest/gtest.h>
#include <unistd.h>
#include <array>
#include <climits>
#include <set>

#include "monitor/Scan.h"
#include "platform/LinuxProcessTable.h"
#include "tests/support/TempDir.h"

namespace {

// Compiled in: the fixture's place is known when the test is built.
std::string FixtureRoot() {
    return RVX_PROC_FIXTURE;
}

// Hands out handles 1000 + id and records what is done with them.
class FakePins final : public ProcessPins {
public:
    // Each pin counts as outstanding until release, so an outstanding count of 0 after a test
    // means every pin was released.
    int pin(ProcessId id) override {
        ++outstanding;
        return 1000 + static_cast<int>(id);
    }
    // Maps the handle back to the identifier and reports exited only for identifiers placed in
    // exited.
    bool hasExited(int handle) override { return exited.count(handle - 1000) != 0; }
    // Records each handle it is asked to signal and always reports success.
    bool kill(int handle) override {
        killed.push_back(handle);
        return true;
    }
    void release(int) override { --outstanding; }

    std::set<int> exited;
    std::vector<int> killed;
    int outstanding = 0;
};

struct Fixture {
    // The pins are shared with the table, so a test can inspect what the table did with them.
    std::shared_ptr<FakePins> pins = std::make_shared<FakePins>();
    LinuxProcessTable table{FixtureRoot(), pins};
};

constexpr std::uint64_t kNoLimit = 18446744073709551615ull;

struct ReadCase {
    const char* name;
    ProcessId pid;
    std::string modulePath;
    std::string imageFileName;
    std::uint32_t mainModule;
    std::uint32_t imageSize;
    std::uint64_t startTicks;
    IoCounters io;
    // PageFaultCount, WorkingSetSize, PagefileUsage (pages of 4 KiB)
    std::array<std::uint32_t, 3> memory;
    std::uint32_t workingSetMaximum;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadsFixtureProcess : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadsFixtureProcess, AsItsFilesSay) {
    // The expected memory values are page counts times 4096, so they only hold with 4 KiB pages.
    ASSERT_EQ(sysconf(_SC_PAGESIZE), 4096);
    const ReadCase& c = GetParam();
    Fixture f;
    const auto record = ReadProcessRecord(f.table, c.pid, 9);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->processId, c.pid);
    EXPECT_EQ(record->modulePath, c.modulePath);
    EXPECT_EQ(record->imageFileName, c.imageFileName);
    EXPECT_EQ(record->mainModule, c.mainModule);
    // Every case expects a module list of 4 bytes.
    EXPECT_EQ(record->moduleListBytes, 4u);
    EXPECT_EQ(record->moduleInfo, (ModuleInfo{c.mainModule, c.imageSize, 0}));
    EXPECT_EQ(record->startTicks, c.startTicks);
    EXPECT_EQ(record->ioCounters, c.io);
    const MemoryCounters& m = record->memoryCounters;
    // cb is 40 in every case. Only three counters are filled in; the six peak and quota counters
    // stay zero.
    EXPECT_EQ(m.cb, 40u);
    EXPECT_EQ((std::array{m.PageFaultCount, m.WorkingSetSize, m.PagefileUsage}), c.memory);
    EXPECT_EQ((std::array{m.PeakWorkingSetSize, m.PeakPagefileUsage, m.QuotaPagedPoolUsage,
                          m.QuotaNonPagedPoolUsage, m.QuotaPeakPagedPoolUsage,
                          m.QuotaPeakNonPagedPoolUsage}),
              (std::array<std::uint32_t, 6>{}));
    EXPECT_EQ(record->workingSetMinimum, 0u);
    EXPECT_EQ(record->workingSetMaximum, c.workingSetMaximum);
    // The handle is the one the fake pin handed out: 1000 + pid.
    EXPECT_EQ(record->processHandle, static_cast<std::int32_t>(1000 + c.pid));
    EXPECT_EQ(record->shutdownLevel, 0x280u);
    EXPECT_EQ(record->shutdownFlags, 0u);

    // The refresh reads through the main module it was given.
    const auto renewed = ReadProcessRecord(f.table, *record);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->modulePath, c.modulePath);
    ProcessRecord moved = *record;
    // Moving the main module by 0x1000 makes the refresh fail.
    moved.mainModule += 0x1000;
    EXPECT_FALSE(ReadProcessRecord(f.table, moved));
    // No pin stays outstanding after the reads, the refresh, or the failed refresh.
    EXPECT_EQ(f.pins->outstanding, 0);
}

// The third and sixth fields are zero in this and every other case.
const IoCounters kIo1{321, 123, 0, 123456, 65432, 0};

// CountersPast32Bits keeps 64-bit values whole, for example start ticks of 2^32 + 100 (4294967396)
// and I/O counts past 2^32, while its three 32-bit memory counters read UINT32_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadsFixtureProcess,
    ::testing::Values(ReadCase{"Ordinary",
                               1,
                               "/usr/lib/systemd/systemd",
                               "/usr/lib/systemd/systemd",
                               0xc8a4e000,
                               0x15f000,
                               12345,
                               kIo1,
                               {51321, 3000 * 4096, 171622400},
                               UINT32_MAX},
                      // comm "a) b", executable deleted since it started.
                      ReadCase{"ParenInNameAndDeletedFile",
                               7,
                               "/opt/tool/a) b",
                               "/opt/tool/a) b (deleted)",
                               0xaa000000,
                               0x6000,
                               777,
                               IoCounters{30, 40, 0, 10, 20, 0},
                               {10, 10 * 4096, 1000},
                               1073741824},
                      // The loader is the executable; the program it loaded is mapped first.
                      ReadCase{"StartedThroughLoader",
                               100,
                               "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2",
                               "/usr/lib/x86_64-linux-gnu/ld-linux-x86-64.so.2",
                               0xb0200000,
                               0x35000,
                               9000,
                               IoCounters{30, 40, 0, 1000, 2000, 0},
                               {201, 200 * 4096, 5000000},
                               UINT32_MAX},
                      ReadCase{"CountersPast32Bits",
                               1000,
                               "/usr/bin/big",
                               "/usr/bin/big",
                               0xf0001000,
                               0x8000,
                               4294967396ull,
                               IoCounters{5000000000ull, 4294967296ull, 0, 1099511627776ull,
                                          8589934592ull, 0},
                               {UINT32_MAX, UINT32_MAX, UINT32_MAX},
                               UINT32_MAX},
                      // Only the first 4 KiB of maps are read; the executable's lines come later.
                      ReadCase{"ExecutableBeyondFirstBlock",
                               4096,
                               "/usr/bin/late",
                               "/usr/bin/late",
                               0x10000,
                               0x1000,
                               900,
                               IoCounters{7, 8, 0, 5, 6, 0},
                               {1, 10 * 4096, 1000},
                               UINT32_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnreadableCase {
    const char* name;
    ProcessId pid;
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

class FixtureProcessUnreadable : public ::testing::TestWithParam<UnreadableCase> {};

// An unreadable process gives no record and still releases any pin it took.
TEST_P(FixtureProcessUnreadable, GivesNoRecordAndReleasesItsPin) {
    Fixture f;
    EXPECT_FALSE(ReadProcessRecord(f.table, GetParam().pid, 9));
    EXPECT_EQ(f.pins->outstanding, 0);
}

// Identifier 3 has no folder in the fixture; it is missing from the enumeration checked below.
INSTANTIATE_TEST_SUITE_P(Cases, FixtureProcessUnreadable,
                         ::testing::Values(UnreadableCase{"KernelThread", 2},
                                           UnreadableCase{"IoUnreadable", 31},
                                           UnreadableCase{"StatWithoutParenthesis", 77},
                                           UnreadableCase{"NoMappings", 555},
                                           UnreadableCase{"NoSuchProcess", 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcFixture, EnumeratesTheNumericFoldersAscending) {
    Fixture f;
    // The vector starts with 42; enumerate replaces its contents rather than appending to them.
    std::vector<ProcessId> ids{42};
    f.table.enumerate(ids);
    EXPECT_EQ(ids, (std::vector<ProcessId>{1, 2, 7, 31, 77, 100, 555, 1000, 4096}));
    f.table.enumerate(ids);  // the kept directory handle starts over
    // A second enumeration gives the same 9 identifiers, not 18.
    EXPECT_EQ(ids.size(), 9u);
}

TEST(ProcFixture, MissingRootKeepsTheLastIdentifiersAndOpensNothing) {
    TempDir dir;
    LinuxProcessTable table(dir.file("absent"), std::make_shared<FakePins>());
    std::vector<ProcessId> ids{5, 6};
    table.enumerate(ids);
    // With no root, enumerate leaves the vector exactly as it was, and open fails.
    EXPECT_EQ(ids, (std::vector<ProcessId>{5, 6}));
    EXPECT_FALSE(table.open(1));
}

TEST(ProcFixture, TimesCountFromBootTimeInHundredNanoseconds) {
    ASSERT_EQ(sysconf(_SC_CLK_TCK), 100) << "fixture's ticks are 10 ms";
    Fixture f;
    const auto record = ReadProcessRecord(f.table, 1, 1);
    // 12345 ticks of 10 ms are 123.45 s, so 22:13:20 becomes 22:15:23 plus 450 ms in the
    // expectation below.
    ASSERT_TRUE(record);
    // btime 1700000000 (2023-11-14 22:13:20 UTC, a Tuesday) + 12345 ticks of 10 ms.
    EXPECT_EQ(record->creationTime, (SystemTime{2023, 11, 2, 14, 22, 15, 23, 450}));
    // A running process has no exit, so every clock field of its exit time is zero.
    EXPECT_EQ(record->exitTime, (SystemTime{1601, 1, 1, 1, 0, 0, 0, 0}));
    // stime 130 and utime 250 ticks, as points counted from 1601-01-01 (a Monday).
    EXPECT_EQ(record->kernelTime, (SystemTime{1601, 1, 1, 1, 0, 0, 1, 300}));
    // 250 ticks of 10 ms are 2.5 s: 2 seconds and 500 ms. Likewise stime's 130 ticks give 1 second
    // and 300 ms above.
    EXPECT_EQ(record->userTime, (SystemTime{1601, 1, 1, 1, 0, 0, 2, 500}));
}

TEST(ProcFixture, ImageNameIsCutToTheBufferLessItsTerminator) {
    Fixture f;
    auto process = f.table.open(7);
    ASSERT_TRUE(process);
    // A buffer of 10 leaves room for 9 characters, "/opt/tool". Sizes 1 and 0 leave none, and 260
    // fits the whole name.
    EXPECT_EQ(process->imageFileName(10), "/opt/tool");
    EXPECT_EQ(process->imageFileName(1), "");
    EXPECT_EQ(process->imageFileName(0), "");
    EXPECT_EQ(process->imageFileName(260), "/opt/tool/a) b (deleted)");
}

TEST(ProcFixture, ProcessEndedDuringTheReadsIsUnreadable) {
    Fixture f;
    f.pins->exited = {1};
    // The pin for 1 reports an exit, so the open fails and that pin is released.
    EXPECT_FALSE(f.table.open(1));
    EXPECT_TRUE(f.table.open(7));
    // The open of 7 succeeds. Its result is destroyed straight away, so no pin remains
    // outstanding.
    EXPECT_EQ(f.pins->outstanding, 0);
}

TEST(ProcFixture, TerminateSignalsThroughThePin) {
    Fixture f;
    auto process = f.table.open(7);
    ASSERT_TRUE(process);
    EXPECT_TRUE(process->terminate());
    // The kill goes to handle 1007, which is 1000 + 7.
    EXPECT_EQ(f.pins->killed, (std::vector<int>{1007}));
}

}  // namespace
