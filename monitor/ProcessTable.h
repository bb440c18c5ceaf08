#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "monitor/ProcessRecord.h"

using ProcessId = std::uint32_t;

// Raw process times as the monitor keeps them: 100-nanosecond units counted from
// 1 January 1601 UTC. Kernel and user time are durations held in the same unit.
struct ProcessTimes {
    std::uint64_t creation = 0;
    std::uint64_t exit = 0;
    std::uint64_t kernel = 0;
    std::uint64_t user = 0;
};

// Status of an executable file. Times are seconds since 1970 UTC.
struct FileStatus {
    std::int64_t creationTime = 0;
    std::int64_t modificationTime = 0;
    std::int64_t accessTime = 0;
    std::uint64_t size = 0;
};

// One process opened with the right to inspect and end it. Destroying the object closes it.
// Every query answers about the process that was opened, never about a later process that
// reuses its identifier.
class OpenedProcess {
public:
    virtual ~OpenedProcess() = default;

    // The handle's value; records keep it only as a marker.
    virtual std::int32_t handleValue() const = 0;
    // The executable's first mapping (low 32 bits) and a cheap figure for the module list.
    // False when the process has no executable mapping to report.
    virtual bool enumerateModules(std::uint32_t& mainModule, std::uint32_t& moduleListBytes) = 0;
    // The executable's path read through mainModule; empty when it cannot be read, also when
    // the process's executable mapping now starts elsewhere (the identifier was reused).
    virtual std::string moduleFileName(std::uint32_t mainModule) = 0;
    virtual ModuleInfo moduleInformation(std::uint32_t mainModule) = 0;
    virtual ProcessTimes times() = 0;
    // The executable's path in the kernel's own form, truncated to bufferSize - 1 bytes.
    virtual std::string imageFileName(std::size_t bufferSize) = 0;
    virtual IoCounters ioCounters() = 0;
    virtual MemoryCounters memoryCounters() = 0;
    virtual void workingSetSize(std::uint32_t& minimum, std::uint32_t& maximum) = 0;
    // Start time in clock ticks since boot: with the executable's path, the identity of the
    // process behind an identifier.
    virtual std::uint64_t startTicks() = 0;
    // Asks the system to end the process at once. Result: whether the request was accepted.
    virtual bool terminate() = 0;
};

// The system's process table as the monitor sees it.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Every process identifier, ascending. When the table cannot be read, ids stay as they were.
    virtual void enumerate(std::vector<ProcessId>& ids) = 0;
    // Null when the process cannot be opened for inspection.
    virtual std::unique_ptr<OpenedProcess> open(ProcessId id) = 0;
    // The monitor's own shutdown level and flags (every record holds the monitor's own).
    virtual void shutdownParameters(std::uint32_t& level, std::uint32_t& flags) = 0;
    virtual std::optional<FileStatus> fileStatus(const std::string& path) = 0;
    virtual ProcessId currentProcessId() = 0;
};
