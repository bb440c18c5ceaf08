#pragma once

#include <cstdint>
#include <string>

// Calendar fields of one moment, eight 16-bit values in this order (the whitelist file stores
// them as they stand).
struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;

    friend bool operator==(const SystemTime&, const SystemTime&) = default;
};

// Base, size and entry point of the executable's image: three 32-bit words.
struct ModuleInfo {
    std::uint32_t lpBaseOfDll = 0;
    std::uint32_t SizeOfImage = 0;
    std::uint32_t EntryPoint = 0;

    friend bool operator==(const ModuleInfo&, const ModuleInfo&) = default;
};

struct IoCounters {
    std::uint64_t ReadOperationCount = 0;
    std::uint64_t WriteOperationCount = 0;
    std::uint64_t OtherOperationCount = 0;
    std::uint64_t ReadTransferCount = 0;
    std::uint64_t WriteTransferCount = 0;
    std::uint64_t OtherTransferCount = 0;

    friend bool operator==(const IoCounters&, const IoCounters&) = default;
};

// Ten 32-bit words; only stored, never interpreted.
struct MemoryCounters {
    std::uint32_t cb = 40;
    std::uint32_t PageFaultCount = 0;
    std::uint32_t PeakWorkingSetSize = 0;
    std::uint32_t WorkingSetSize = 0;
    std::uint32_t QuotaPeakPagedPoolUsage = 0;
    std::uint32_t QuotaPagedPoolUsage = 0;
    std::uint32_t QuotaPeakNonPagedPoolUsage = 0;
    std::uint32_t QuotaNonPagedPoolUsage = 0;
    std::uint32_t PagefileUsage = 0;
    std::uint32_t PeakPagefileUsage = 0;

    friend bool operator==(const MemoryCounters&, const MemoryCounters&) = default;
};

// The record's handle field only ever serves as a marker: the handle is closed before the
// operation that opened it returns.
inline constexpr std::int32_t kTerminatedMark = -1;

// Everything read about one process at one moment. Copied by value.
struct ProcessRecord {
    std::uint32_t moduleListBytes = 0;
    std::uint32_t enumeratedProcessCount = 0;
    std::uint32_t processId = 0;
    std::uint32_t shutdownLevel = 0;
    std::uint32_t shutdownFlags = 0;
    std::uint32_t reservedZero = 0;
    std::int32_t processHandle = 0;
    std::uint32_t workingSetMinimum = 0;
    std::uint32_t workingSetMaximum = 0;
    std::uint32_t mainModule = 0;
    ModuleInfo moduleInfo;
    IoCounters ioCounters;
    MemoryCounters memoryCounters;
    std::string imageFileName;
    std::string modulePath;
    SystemTime creationTime;
    SystemTime exitTime;
    SystemTime kernelTime;
    SystemTime userTime;
    SystemTime fileCreationTime;
    SystemTime fileModificationTime;
    SystemTime fileAccessTime;
    SystemTime spareCreationTime;
    SystemTime spareModificationTime;
    SystemTime spareAccessTime;
    std::uint64_t fileSize = 0;
    std::uint64_t spareFileSize = 0;
    // Linux: the start time in clock ticks since boot. With modulePath it tells whether a
    // process identifier still names the process the record was read from. Never stored.
    std::uint64_t startTicks = 0;

    friend bool operator==(const ProcessRecord&, const ProcessRecord&) = default;
};
