// The process table on the real /proc, with child processes this test starts itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include "monitor/RecordText.h"
#include "monitor/Scan.h"
#include "platform/LinuxProcessTable.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

// A program that stays alive for the test, used for the long-running children.
const std::string kSleep = "/bin/sleep";

std::string ProcPath(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// Turns the year-to-second fields of a SystemTime into UTC seconds with timegm. tm_year counts
// from 1900 and tm_mon from 0; any finer fields are dropped.
std::time_t UtcSeconds(const SystemTime& t) {
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    return timegm(&tm);
}

TEST(LiveProcessTable, EnumeratesAscendingWithTheChildAndItself) {
    ChildProcess child({kSleep, "60"});
    LinuxProcessTable table;
    std::vector<ProcessId> ids;
    table.enumerate(ids);
    // greater_equal finds the first pair that is not strictly rising, so end() means ascending
    // with no duplicates.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<>()), ids.end());
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), static_cast<ProcessId>(child.pid())));
    // The table's own identifier is this test process, and it appears in its own enumeration.
    EXPECT_EQ(table.currentProcessId(), static_cast<ProcessId>(getpid()));
    EXPECT_TRUE(std::binary_search(ids.begin(), ids.end(), table.currentProcessId()));
}

TEST(LiveProcessTable, ReadsAChildAsProcShowsIt) {
    const std::time_t beforeStart = std::time(nullptr);
    ChildProcess child({kSleep, "60"});
    const pid_t pid = child.pid();
    LinuxProcessTable table;

    // The exe link and the I/O counters are read before the record, so each record value can be
    // bounded from below.
    const std::string exe = ReadLink(ProcPath(pid, "exe"));
    const char* const ioKeys[] = {"syscr", "syscw", "rchar", "wchar"};
    std::vector<unsigned long long> ioBefore;
    for (const char* key : ioKeys) {
        ioBefore.push_back(IoField(pid, key));
    }
    // 123 passes straight through to enumeratedProcessCount.
    const auto record = ReadProcessRecord(table, static_cast<ProcessId>(pid), 123);
    const std::time_t afterRead = std::time(nullptr);
    ASSERT_TRUE(record);

    EXPECT_EQ(record->processId, static_cast<ProcessId>(pid));
    EXPECT_EQ(record->enumeratedProcessCount, 123u);
    EXPECT_EQ(record->modulePath, exe);
    EXPECT_EQ(record->imageFileName, exe);
    // startTicks is taken from field 22 of the process's stat line.
    EXPECT_EQ(record->startTicks, std::stoull(StatField(pid, 22)));
    // mainModule is the start of the first mapping, cut to 32 bits; the module info reports the
    // same base.
    EXPECT_EQ(record->mainModule, static_cast<std::uint32_t>(FirstMappingStart(pid)));
    EXPECT_EQ(record->moduleInfo.lpBaseOfDll, record->mainModule);
    EXPECT_GT(record->moduleInfo.SizeOfImage, 0u);

    const std::uint64_t read[] = {
        record->ioCounters.ReadOperationCount, record->ioCounters.WriteOperationCount,
        record->ioCounters.ReadTransferCount, record->ioCounters.WriteTransferCount};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_GE(read[i], ioBefore[i]) << ioKeys[i];
        // The counters only grow, so each value read must lie between the value before the read
        // and the value after it.
        EXPECT_LE(read[i], IoField(pid, ioKeys[i])) << ioKeys[i];
    }

    // Boot time has whole seconds only, so allow for one either side.
    const std::time_t created = UtcSeconds(record->creationTime);
    EXPECT_GE(created, beforeStart - 2);
    EXPECT_LE(created, afterRead + 1);

    struct stat file {};
    ASSERT_EQ(stat(exe.c_str(), &file), 0);
    EXPECT_EQ(record->fileSize, static_cast<std::uint64_t>(file.st_size));
    // The modification time is the file's st_mtime broken down in local time.
    EXPECT_EQ(record->fileModificationTime, BreakDownLocalTime(file.st_mtime));
}

TEST(LiveProcessTable, HandleIsAPidfdOfTheProcessClosedWithIt) {
    ChildProcess child({kSleep, "60"});
    LinuxProcessTable table;
    auto process = table.open(static_cast<ProcessId>(child.pid()));
    ASSERT_TRUE(process);
    const int fd = process->handleValue();
    const std::string info = ReadWholeFile("/proc/self/fdinfo/" + std::to_string(fd));
    // A pidfd's fdinfo names the process it refers to in its Pid: line.
    EXPECT_NE(info.find("Pid:\t" + std::to_string(child.pid()) + "\n"), std::string::npos) << info;
    process.reset();
    // Destroying the process object closes the descriptor, so fcntl on it fails.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
}

TEST(LiveProcessTable, ProgramDeletedSinceItStartedKeepsItsPath) {
    TempDir dir;
    // A name with a parenthesis and a space; comm shows it unchanged, and it is deleted before the
    // read.
    const std::string program = dir.file("a) b");
    std::filesystem::copy_file(kSleep, program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ChildProcess child({program, "60"});
    const pid_t pid = child.pid();
    ASSERT_EQ(ReadWholeFile(ProcPath(pid, "comm")), "a) b\n");
    ASSERT_EQ(unlink(program.c_str()), 0);

    LinuxProcessTable table;
    const auto record = ReadProcessRecord(table, static_cast<ProcessId>(pid), 1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->modulePath, program);
    // Only imageFileName keeps the " (deleted)" suffix; modulePath stays the plain path, and with
    // the file gone the size is 0.
    EXPECT_EQ(record->imageFileName, program + " (deleted)");
    EXPECT_EQ(record->startTicks, std::stoull(StatField(pid, 22)));
    EXPECT_EQ(record->fileSize, 0u);

    const auto renewed = ReadProcessRecord(table, *record);
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->modulePath, program);
    // The refresh still finds the deleted program through the same main module.
    EXPECT_EQ(renewed->mainModule, record->mainModule);
}

TEST(LiveProcessTable, TerminateEndsOnlyTheOpenedChild) {
    ChildProcess target({kSleep, "60"});
    ChildProcess bystander({kSleep, "60"});
    LinuxProcessTable table;
    auto process = table.open(static_cast<ProcessId>(target.pid()));
    ASSERT_TRUE(process);
    EXPECT_TRUE(process->terminate());
    const int status = target.reap();
    EXPECT_TRUE(WIFSIGNALED(status));
    // The target ends by SIGKILL while the second child keeps running.
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(bystander.running());

    // Reaped: the pidfd names a process that no longer exists, whoever gets its identifier.
    EXPECT_FALSE(process->terminate());
    EXPECT_TRUE(bystander.running());
}

TEST(LiveProcessTable, OpenedProcessNeverAnswersForTheIdentifiersNextHolder) {
    auto first = std::make_unique<ChildProcess>(std::vector<std::string>{kSleep, "60"});
    const pid_t pid = first->pid();
    const std::string firstPath = ReadLink(ProcPath(pid, "exe"));
    LinuxProcessTable table;
    auto process = table.open(static_cast<ProcessId>(pid));
    ASSERT_TRUE(process);
    std::uint32_t mainModule = 0;
    std::uint32_t moduleListBytes = 0;
    const std::uint64_t firstStart = process->startTicks();
    first.reset();  // killed and reaped: the identifier is free
    // The wait puts the new process's start on a later clock tick, so its startTicks must be
    // greater.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a later clock tick

    // Another program under the same identifier.
    TempDir dir;
    const std::string nextPath = dir.file("next");
    std::filesystem::copy_file(kSleep, nextPath);
    std::filesystem::permissions(nextPath, std::filesystem::perms::owner_all);
    // The child is started under the freed identifier; where the system refuses this, the test is
    // skipped.
    ChildProcess next(pid, {nextPath, "60"});
    if (!next.started()) {
        GTEST_SKIP() << "cannot start a process with a chosen identifier: " << std::strerror(errno);
    }
    ASSERT_EQ(next.pid(), pid);

    ASSERT_TRUE(process->enumerateModules(mainModule, moduleListBytes));
    // The handle opened earlier still answers for the first program: its path, its start ticks,
    // and a failing terminate that leaves the new holder running.
    EXPECT_EQ(process->moduleFileName(mainModule), firstPath);
    EXPECT_EQ(process->startTicks(), firstStart);
    EXPECT_FALSE(process->terminate());
    EXPECT_TRUE(next.running());

    const auto reopened = ReadProcessRecord(table, static_cast<ProcessId>(pid), 1);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->modulePath, nextPath);
    // A fresh read by identifier sees the new program.
    EXPECT_GT(reopened->startTicks, firstStart);
}

TEST(LiveProcessTable, ExitedChildCannotBeOpened) {
    ChildProcess child({"/bin/true"});
    // Once the child has exited, open gives nothing.
    child.waitUntilExited();
    LinuxProcessTable table;
    EXPECT_FALSE(table.open(static_cast<ProcessId>(child.pid())));
}

TEST(LiveProcessTable, KernelThreadsCannotBeOpened) {
    constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
    LinuxProcessTable table;
    std::vector<ProcessId> ids;
    table.enumerate(ids);
    for (const ProcessId id : ids) {
        const std::string flags = StatField(static_cast<pid_t>(id), 9);
        // Field 9 of stat holds the flags. Only the first kernel thread found is checked, and the
        // test is skipped if there is none.
        if (!flags.empty() && (std::stoul(flags) & kKernelThreadFlag)) {
            EXPECT_FALSE(table.open(id)) << id;
            return;
        }
    }
    GTEST_SKIP() << "no kernel thread visible";
}

TEST(LiveProcessTable, FileStatusGivesTimesAndSize) {
    TempDir dir;
    const std::string path = dir.file("program");
    const std::time_t before = std::time(nullptr);
    WriteWholeFile(path, "12345");
    // Access time is set to 1100000000 and modification time to 1000000000 seconds.
    const timespec times[2] = {{1100000000, 0}, {1000000000, 0}};  // access, modification
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const std::time_t after = std::time(nullptr);

    LinuxProcessTable table;
    const auto status = table.fileStatus(path);
    ASSERT_TRUE(status);
    // The file holds "12345", so its size is 5; a missing file gives no status.
    EXPECT_EQ(status->size, 5u);
    EXPECT_EQ(status->modificationTime, 1000000000);
    EXPECT_EQ(status->accessTime, 1100000000);
    // The birth time where the file system keeps one, else the modification time.
    EXPECT_TRUE(status->creationTime == 1000000000 ||
                (status->creationTime >= before && status->creationTime <= after))
        << status->creationTime;
    EXPECT_FALSE(table.fileStatus(dir.file("missing")));
}

}  // namespace
