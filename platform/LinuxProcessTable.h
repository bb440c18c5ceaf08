#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ProcessTable.h"

// The kernel's hold on one process: a handle that keeps naming the process that had the
// identifier when it was taken, even after the identifier is reused. On Linux a pidfd; a
// fixture tree has no processes behind its numbers, so its tests pass their own.
class ProcessPins {
public:
    virtual ~ProcessPins() = default;
    // A handle (>= 0) on the process that holds id now; -1 when there is none.
    virtual int pin(ProcessId id) = 0;
    // Whether the pinned process has ended, so its identifier may have passed to another.
    virtual bool hasExited(int handle) = 0;
    // SIGKILL to the pinned process, never to whoever holds its identifier now.
    virtual bool kill(int handle) = 0;
    virtual void release(int handle) = 0;
};

// pidfd_open, poll for its exit, pidfd_send_signal, close.
class PidfdPins final : public ProcessPins {
public:
    int pin(ProcessId id) override;
    bool hasExited(int handle) override;
    bool kill(int handle) override;
    void release(int handle) override;
};

// The process table read from /proc.
//
// - enumerate: the numeric entries of the root, ascending, all of them; one directory handle
//   kept open and rewound.
// - open: pins the process, then reads its exe link, io, stat and the first lines of maps, and
//   checks that the pinned process is still alive: an identifier passes to another process only
//   after its process has ended, so everything read belongs to the pinned one. A process whose
//   exe link, io or stat can't be read can't be opened (kernel threads, zombies and, for an
//   ordinary user, other users' processes). The queries answer from what was read then.
// - handleValue is the pin (the pidfd); destroying the opened process releases it.
// - mainModule is the low 32 bits of the executable's first mapping (the block's first line
//   when the executable isn't among the lines of the first 4 KiB); moduleListBytes is 4: only
//   the executable is listed. moduleInformation: that base, the length of the executable's run
//   of mappings and no entry point (0).
// - memory counters, all from stat, clamped to 32 bits: page faults (minor + major), the
//   resident size as working set, the virtual size as page-file usage; the peaks and pool
//   quotas are 0 (Linux keeps the peaks only in status, which costs as much again to read).
//   Working-set size: minimum 0, maximum the RSS limit (unlimited clamps to 0xFFFFFFFF).
// - shutdownParameters: level 0x280, flags 0. Linux ends the processes of a session all at
//   once, with no order among applications; 0x280 is the ordinary application's level.
// - fileStatus: statx; birth time as creation time, else the modification time, which also
//   stands in for a missing access time.
// One thread at a time: the table keeps its buffers between calls.
class LinuxProcessTable final : public ProcessTable {
public:
    static constexpr std::uint32_t kShutdownLevel = 0x280;
    static constexpr std::uint32_t kShutdownFlags = 0;

    // procRoot: /proc, or a tree of the same shape for tests. pins: null for pidfds.
    explicit LinuxProcessTable(std::string procRoot = "/proc",
                               std::shared_ptr<ProcessPins> pins = nullptr);
    ~LinuxProcessTable() override;
    LinuxProcessTable(const LinuxProcessTable&) = delete;
    LinuxProcessTable& operator=(const LinuxProcessTable&) = delete;

    void enumerate(std::vector<ProcessId>& ids) override;
    std::unique_ptr<OpenedProcess> open(ProcessId id) override;
    void shutdownParameters(std::uint32_t& level, std::uint32_t& flags) override;
    std::optional<FileStatus> fileStatus(const std::string& path) override;
    ProcessId currentProcessId() override;

    // What a process's figures are measured in; btime is read once from the root's stat.
    struct Clock {
        std::uint64_t bootTime = 0;  // 100 ns units since 1601 UTC
        std::uint64_t ticksPerSecond = 100;
        std::uint64_t pageSize = 4096;
    };

private:
    int m_rootFd = -1;
    std::shared_ptr<ProcessPins> m_pins;
    Clock m_clock;
    std::vector<ProcessId> m_spareIds;  // the next enumeration is built here, then swapped in
    std::unique_ptr<char[]> m_direntBuffer;
};
