/*
 * Reads processes from a /proc-shaped tree through one directory descriptor opened at
 * construction. enumerate lists the numeric entries with getdents64 into a reused buffer. open
 * pins the process, reads its exe link, io, stat and the first block of maps into an OpenedData
 * snapshot, then checks that the pin has not exited. LinuxOpenedProcess answers each query from
 * that snapshot, converting with the Clock captured at construction. Only terminate and the
 * destructor reach the process again, both through the pin shared by shared_ptr.
 */
#include "platform/LinuxProcessTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>

#include "platform/ProcFiles.h"

namespace {

constexpr std::uint64_t kFileTimePerSecond = 10'000'000;
// 1970-01-01 in 100 ns units since 1601-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116'444'736'000'000'000ull;
constexpr std::size_t kDirentBuffer = 32 * 1024;
// maps is read in steps until the executable's lines are complete, never past the first block.
constexpr std::size_t kMapsBlock = 4096;
// maps is read 1024 bytes at a time, so a short run of executable lines stops after the first
// step.
constexpr std::size_t kMapsStep = 1024;
constexpr std::string_view kDeletedMarker = " (deleted)";

std::uint32_t Clamp32(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

// Truncates, unlike Clamp32: addresses keep their low bits rather than saturating.
std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Whole seconds and the remainder are converted apart, so ticks times 10^7 never overflows. At 100
// ticks per second, 250 ticks give 2 × 10^7 + 50 × 10^7 / 100 = 25,000,000 (2.5 s).
std::uint64_t TicksToFileTime(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    return SaturatingMultiply(ticks / ticksPerSecond, kFileTimePerSecond) +
           ticks % ticksPerSecond * kFileTimePerSecond / ticksPerSecond;
}

// btime sits after the per-interrupt counts, which can run to many KiB: read the whole file.
std::optional<std::uint64_t> ReadBootTime(int rootFd) {
    // No file or no btime line gives nullopt. A read error other than EINTR ends the loop, and
    // whatever arrived before it is still parsed.
    const int fd = openat(rootFd, "stat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char chunk[16384];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(fd);
    std::uint64_t seconds = 0;
    if (!procfs::ParseBootTime(text, seconds)) {
        return std::nullopt;
    }
    return seconds;
}

// The path of one of a process's files relative to the root: "<pid>/<name>".
class ProcessPath {
public:
    // The digits and '/' stay at the start of m_path, and m_name marks where each file name is
    // written.
    explicit ProcessPath(ProcessId id) {
        char* end = std::to_chars(m_path, m_path + 10, id).ptr;
        *end++ = '/';
        m_name = end;
    }
    // The returned pointer aims into this object and holds only until the next call. Copying is
    // deleted because a copy's m_name would still point into the original's buffer.
    const char* operator()(std::string_view name) {
        *std::copy(name.begin(), name.end(), m_name) = '\0';
        return m_path;
    }

    ProcessPath(const ProcessPath&) = delete;
    ProcessPath& operator=(const ProcessPath&) = delete;

private:
    char m_path[32];
    char* m_name;
};

// The first lines of maps, read in steps until the executable's lines are complete and never
// past the first block: a large maps file costs no more than a small one.
procfs::ExecutableMapping ReadExecutableMapping(int rootFd, const char* path,
                                                std::string_view exe) {
    procfs::ExecutableMapping mapping;
    int fd;
    do {
        fd = openat(rootFd, path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // An unopenable maps file gives a mapping with neither any nor found.
    if (fd < 0) {
        return mapping;
    }
    char block[kMapsBlock];
    std::size_t total = 0;
    // The whole block so far is reparsed after each step, since FindExecutableMapping uses
    // complete lines only. Reading stops when the run has ended, when the block is full or at end
    // of file.
    while (total < sizeof block) {
        const ssize_t n = read(fd, block + total, std::min(kMapsStep, sizeof block - total));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
        mapping = procfs::FindExecutableMapping({block, total}, exe);
        if (mapping.found && mapping.runEnded) {
            break;
        }
    }
    close(fd);
    return mapping;
}

// Everything the queries answer was read when the process was opened, and checked then to
// belong to the pinned process; only terminate() reaches the process again, through the pin.
struct OpenedData {
    std::string exe;  // the exe link's target as the kernel gives it
    IoCounters io;
    procfs::StatFields stat;
    procfs::ExecutableMapping mapping;
};

class LinuxOpenedProcess final : public OpenedProcess {
public:
    LinuxOpenedProcess(std::shared_ptr<ProcessPins> pins, int handle, OpenedData read,
                       const LinuxProcessTable::Clock& clock)
        : m_pins(std::move(pins)), m_handle(handle), m_read(std::move(read)), m_clock(clock) {}

    // The pins object is shared, so it outlives the table if this process object is kept longer.
    ~LinuxOpenedProcess() override { m_pins->release(m_handle); }

    std::int32_t handleValue() const override { return m_handle; }

    bool enumerateModules(std::uint32_t& mainModule, std::uint32_t& moduleListBytes) override {
        if (!m_read.mapping.any) {
            return false;
        }
        mainModule = Low32(m_read.mapping.start);
        // One 32-bit entry: only the executable is listed.
        moduleListBytes = 4;
        return true;
    }

    std::string moduleFileName(std::uint32_t mainModule) override {
        if (!isMainModule(mainModule)) {
            return {};
        }
        std::string_view path = m_read.exe;
        // The kernel appends this marker to the exe link when the executable has been unlinked.
        if (path.ends_with(kDeletedMarker)) {
            path.remove_suffix(kDeletedMarker.size());
        }
        return std::string(path);
    }

    ModuleInfo moduleInformation(std::uint32_t mainModule) override {
        if (!isMainModule(mainModule)) {
            return {};
        }
        const procfs::ExecutableMapping& m = m_read.mapping;
        // A mapping from 0x400000 to 0x452000 gives base 0x400000 and size 0x52000.
        return {Low32(m.start), Clamp32(m.end - m.start), 0};
    }

    ProcessTimes times() override {
        const procfs::StatFields& stat = m_read.stat;
        ProcessTimes times;
        // At 100 ticks per second, a start of 12345 ticks is 123.45 s, which adds 1,234,500,000
        // units to bootTime.
        times.creation =
            m_clock.bootTime + TicksToFileTime(stat.startTicks, m_clock.ticksPerSecond);
        times.kernel = TicksToFileTime(stat.systemTicks, m_clock.ticksPerSecond);
        times.user = TicksToFileTime(stat.userTicks, m_clock.ticksPerSecond);
        return times;
    }

    std::string imageFileName(std::size_t bufferSize) override {
        if (bufferSize == 0) {
            return {};
        }
        // bufferSize leaves room for a terminator. Size 5 with exe "/usr/bin/x" gives "/usr".
        return m_read.exe.substr(0, bufferSize - 1);
    }

    IoCounters ioCounters() override { return m_read.io; }

    MemoryCounters memoryCounters() override {
        const procfs::StatFields& stat = m_read.stat;
        MemoryCounters counters;
        counters.PageFaultCount = Clamp32(stat.minorFaults + stat.majorFaults);
        // Pages times page size saturates at 64 bits before the 32-bit clamp; virtualBytes is
        // already in bytes.
        counters.WorkingSetSize = Clamp32(SaturatingMultiply(stat.residentPages, m_clock.pageSize));
        counters.PagefileUsage = Clamp32(stat.virtualBytes);
        return counters;
    }

    void workingSetSize(std::uint32_t& minimum, std::uint32_t& maximum) override {
        minimum = 0;
        maximum = Clamp32(m_read.stat.residentLimit);
    }

    std::uint64_t startTicks() override { return m_read.stat.startTicks; }

    bool terminate() override { return m_pins->kill(m_handle); }

private:
    bool isMainModule(std::uint32_t mainModule) const {
        // Only the exact value enumerateModules gave is accepted.
        return m_read.mapping.any && Low32(m_read.mapping.start) == mainModule;
    }

    std::shared_ptr<ProcessPins> m_pins;
    int m_handle;
    OpenedData m_read;
    LinuxProcessTable::Clock m_clock;
};

}  // namespace

int PidfdPins::pin(ProcessId id) {
    // 0 and anything above INT_MAX can't be a pid_t; the syscall itself returns -1 on failure.
    if (id == 0 || id > static_cast<ProcessId>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0u));
}

bool PidfdPins::hasExited(int handle) {
    pollfd request{handle, POLLIN, 0};
    int ready;
    do {
        // A zero timeout makes poll answer without waiting.
        ready = poll(&request, 1, 0);
    } while (ready < 0 && errno == EINTR);
    // Readable once the process has ended; an answer we can't get counts as ended.
    return ready != 0;
}

bool PidfdPins::kill(int handle) {
    return syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0u) == 0;
}

void PidfdPins::release(int handle) {
    close(handle);
}

// Null pins means real pidfds. If procRoot can't be opened, m_rootFd stays -1, enumerate leaves
// ids as they are and open gives null.
LinuxProcessTable::LinuxProcessTable(std::string procRoot, std::shared_ptr<ProcessPins> pins)
    : m_pins(pins ? std::move(pins) : std::make_shared<PidfdPins>()),
      m_direntBuffer(new char[kDirentBuffer]) {
    m_rootFd = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The Clock defaults of 100 and 4096 stay when sysconf fails.
    if (const long hz = sysconf(_SC_CLK_TCK); hz > 0) {
        m_clock.ticksPerSecond = static_cast<std::uint64_t>(hz);
    }
    if (const long page = sysconf(_SC_PAGESIZE); page > 0) {
        m_clock.pageSize = static_cast<std::uint64_t>(page);
    }
    // Without btime, start times count from 1970.
    m_clock.bootTime = kUnixEpochAsFileTime;
    if (m_rootFd >= 0) {
        if (const auto seconds = ReadBootTime(m_rootFd)) {
            // A btime of 1000 s adds 1000 × 10^7 = 10^10 units to the 1970 base.
            m_clock.bootTime += SaturatingMultiply(*seconds, kFileTimePerSecond);
        }
    }
}

LinuxProcessTable::~LinuxProcessTable() {
    if (m_rootFd >= 0) {
        close(m_rootFd);
    }
}

void LinuxProcessTable::enumerate(std::vector<ProcessId>& ids) {
    // Rewinding lets the one descriptor be listed again on each call.
    if (m_rootFd < 0 || lseek(m_rootFd, 0, SEEK_SET) < 0) {
        return;
    }
    // The list is built apart and swapped in, so a getdents failure midway leaves ids untouched;
    // the old ids storage is reused next time.
    m_spareIds.clear();
    char* const buffer = m_direntBuffer.get();
    for (;;) {
        const ssize_t n = getdents64(m_rootFd, buffer, kDirentBuffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return;
        }
        if (n == 0) {
            break;
        }
        for (ssize_t offset = 0; offset < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            // Records vary in length; d_reclen steps to the next one.
            offset += entry->d_reclen;
            // DT_UNKNOWN is kept because some filesystems don't report entry types.
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
                continue;
            }
            const std::string_view name = entry->d_name;
            ProcessId id = 0;
            const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
            // Only names that are wholly digits pass: "self" and "12a" are skipped, and a number
            // past ProcessId's range fails in from_chars.
            if (ec == std::errc() && end == name.data() + name.size()) {
                m_spareIds.push_back(id);
            }
        }
    }
    // /proc lists processes in ascending order already; another tree may not.
    if (!std::is_sorted(m_spareIds.begin(), m_spareIds.end())) {
        std::sort(m_spareIds.begin(), m_spareIds.end());
    }
    ids.swap(m_spareIds);
}

std::unique_ptr<OpenedProcess> LinuxProcessTable::open(ProcessId id) {
    if (m_rootFd < 0) {
        return nullptr;
    }
    // Pin first: every read below that is done while the pinned process is still alive was
    // done on that process, as its identifier can't pass to another before it ends.
    const int handle = m_pins->pin(id);
    if (handle < 0) {
        return nullptr;
    }
    ProcessPath path(id);
    OpenedData read;

    char link[PATH_MAX + 1];
    // The buffer is one byte over PATH_MAX; a link that fills it may be cut short and is treated
    // as unreadable.
    const ssize_t linkLength = readlinkat(m_rootFd, path("exe"), link, sizeof link);
    // Kernel threads and ended processes have no executable.
    bool readable = linkLength > 0 && static_cast<std::size_t>(linkLength) < sizeof link;
    if (readable) {
        read.exe.assign(link, static_cast<std::size_t>(linkLength));
        // The same buffer serves io and then stat, and each read failure or empty read makes the
        // process unreadable.
        char buffer[procfs::kFileBuffer];
        std::ptrdiff_t n = procfs::ReadSmallFile(m_rootFd, path("io"), buffer, sizeof buffer);
        readable = n > 0 && procfs::ParseIo({buffer, static_cast<std::size_t>(n)}, read.io);
        if (readable) {
            n = procfs::ReadSmallFile(m_rootFd, path("stat"), buffer, sizeof buffer);
            readable = n > 0 && procfs::ParseStat({buffer, static_cast<std::size_t>(n)}, read.stat);
        }
    }
    if (readable) {
        // maps is optional: a mapping that wasn't found still lets open succeed.
        read.mapping = ReadExecutableMapping(m_rootFd, path("maps"), read.exe);
        // Checked after every read: a pin still alive means the identifier wasn't reused while
        // they ran.
        readable = !m_pins->hasExited(handle);
    }
    if (!readable) {
        // Released here so a failed open leaks no pidfd.
        m_pins->release(handle);
        return nullptr;
    }
    return std::make_unique<LinuxOpenedProcess>(m_pins, handle, std::move(read), m_clock);
}

void LinuxProcessTable::shutdownParameters(std::uint32_t& level, std::uint32_t& flags) {
    level = kShutdownLevel;
    flags = kShutdownFlags;
}

std::optional<FileStatus> LinuxProcessTable::fileStatus(const std::string& path) {
    struct statx status {};
    // The kernel may not supply a requested birth time, so stx_mask is checked below.
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &status) != 0) {
        return std::nullopt;
    }
    FileStatus result;
    // Whole seconds only; nanoseconds are dropped.
    result.modificationTime = status.stx_mtime.tv_sec;
    result.creationTime =
        (status.stx_mask & STATX_BTIME) ? status.stx_btime.tv_sec : result.modificationTime;
    result.accessTime =
        (status.stx_mask & STATX_ATIME) ? status.stx_atime.tv_sec : result.modificationTime;
    result.size = status.stx_size;
    return result;
}

ProcessId LinuxProcessTable::currentProcessId() {
    return static_cast<ProcessId>(getpid());
}
