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
constexpr std::size_t kMapsStep = 1024;
constexpr std::string_view kDeletedMarker = " (deleted)";

std::uint32_t Clamp32(std::uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(value);
}

std::uint32_t Low32(std::uint64_t value) {
    return static_cast<std::uint32_t>(value);
}

std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

std::uint64_t TicksToFileTime(std::uint64_t ticks, std::uint64_t ticksPerSecond) {
    return SaturatingMultiply(ticks / ticksPerSecond, kFileTimePerSecond) +
           ticks % ticksPerSecond * kFileTimePerSecond / ticksPerSecond;
}

// btime sits after the per-interrupt counts, which can run to many KiB: read the whole file.
std::optional<std::uint64_t> ReadBootTime(int rootFd) {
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

class LinuxOpenedProcess final : public OpenedProcess {
public:
    LinuxOpenedProcess(std::shared_ptr<ProcessPins> pins, int handle, int dirFd, std::string exe,
                       const IoCounters& io, const procfs::StatFields& stat,
                       const LinuxProcessTable::Clock& clock)
        : m_pins(std::move(pins)),
          m_handle(handle),
          m_dirFd(dirFd),
          m_exe(std::move(exe)),
          m_io(io),
          m_stat(stat),
          m_clock(clock) {}

    ~LinuxOpenedProcess() override {
        close(m_dirFd);
        m_pins->release(m_handle);
    }

    std::int32_t handleValue() const override { return m_handle; }

    bool enumerateModules(std::uint32_t& mainModule, std::uint32_t& moduleListBytes) override {
        if (!readMaps()) {
            return false;
        }
        mainModule = Low32(m_mapping.start);
        moduleListBytes = 4;
        return true;
    }

    std::string moduleFileName(std::uint32_t mainModule) override {
        if (!readMaps() || Low32(m_mapping.start) != mainModule) {
            return {};
        }
        std::string_view path = m_exe;
        if (path.ends_with(kDeletedMarker)) {
            path.remove_suffix(kDeletedMarker.size());
        }
        return std::string(path);
    }

    ModuleInfo moduleInformation(std::uint32_t mainModule) override {
        if (!readMaps() || Low32(m_mapping.start) != mainModule) {
            return {};
        }
        return {Low32(m_mapping.start), Clamp32(m_mapping.end - m_mapping.start), 0};
    }

    ProcessTimes times() override {
        ProcessTimes times;
        times.creation =
            m_clock.bootTime + TicksToFileTime(m_stat.startTicks, m_clock.ticksPerSecond);
        times.kernel = TicksToFileTime(m_stat.systemTicks, m_clock.ticksPerSecond);
        times.user = TicksToFileTime(m_stat.userTicks, m_clock.ticksPerSecond);
        return times;
    }

    std::string imageFileName(std::size_t bufferSize) override {
        if (bufferSize == 0) {
            return {};
        }
        return m_exe.substr(0, bufferSize - 1);
    }

    IoCounters ioCounters() override { return m_io; }

    MemoryCounters memoryCounters() override {
        MemoryCounters counters;
        counters.PageFaultCount = Clamp32(m_stat.minorFaults + m_stat.majorFaults);
        char buffer[procfs::kFileBuffer];
        const std::ptrdiff_t n = procfs::ReadSmallFile(m_dirFd, "status", buffer, sizeof buffer);
        if (n > 0) {
            procfs::StatusFields status;
            procfs::ParseStatus({buffer, static_cast<std::size_t>(n)}, status);
            counters.PeakWorkingSetSize = Clamp32(SaturatingMultiply(status.vmHwm, 1024));
            counters.WorkingSetSize = Clamp32(SaturatingMultiply(status.vmRss, 1024));
            counters.PagefileUsage = Clamp32(SaturatingMultiply(status.vmData, 1024));
            counters.PeakPagefileUsage = Clamp32(SaturatingMultiply(status.vmPeak, 1024));
        }
        return counters;
    }

    void workingSetSize(std::uint32_t& minimum, std::uint32_t& maximum) override {
        minimum = 0;
        maximum = Clamp32(m_stat.residentLimit);
    }

    std::uint64_t startTicks() override { return m_stat.startTicks; }

    bool terminate() override { return m_pins->kill(m_handle); }

private:
    // Reads the first lines of maps once; false when there are none (the process has no
    // memory left, or its directory no longer belongs to a live process).
    bool readMaps() {
        if (m_mapsRead) {
            return m_mapping.any;
        }
        m_mapsRead = true;
        int fd;
        do {
            fd = openat(m_dirFd, "maps", O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            return false;
        }
        char block[kMapsBlock];
        std::size_t total = 0;
        while (total < sizeof block) {
            const ssize_t n = read(fd, block + total, std::min(kMapsStep, sizeof block - total));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            total += static_cast<std::size_t>(n);
            m_mapping = procfs::FindExecutableMapping({block, total}, m_exe);
            if (m_mapping.found && m_mapping.runEnded) {
                break;
            }
        }
        close(fd);
        return m_mapping.any;
    }

    std::shared_ptr<ProcessPins> m_pins;
    int m_handle;
    int m_dirFd;
    std::string m_exe;  // the exe link's target as the kernel gives it
    IoCounters m_io;
    procfs::StatFields m_stat;
    LinuxProcessTable::Clock m_clock;
    bool m_mapsRead = false;
    procfs::ExecutableMapping m_mapping;
};

}  // namespace

int PidfdPins::pin(ProcessId id) {
    if (id == 0 || id > static_cast<ProcessId>(INT_MAX)) {
        return -1;
    }
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(id), 0u));
}

bool PidfdPins::hasExited(int handle) {
    pollfd request{handle, POLLIN, 0};
    int ready;
    do {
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

LinuxProcessTable::LinuxProcessTable(std::string procRoot, std::shared_ptr<ProcessPins> pins)
    : m_pins(pins ? std::move(pins) : std::make_shared<PidfdPins>()),
      m_direntBuffer(new char[kDirentBuffer]) {
    m_rootFd = ::open(procRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (const long hz = sysconf(_SC_CLK_TCK); hz > 0) {
        m_clock.ticksPerSecond = static_cast<std::uint64_t>(hz);
    }
    // Without btime, start times count from 1970.
    m_clock.bootTime = kUnixEpochAsFileTime;
    if (m_rootFd >= 0) {
        if (const auto seconds = ReadBootTime(m_rootFd)) {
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
    if (m_rootFd < 0 || lseek(m_rootFd, 0, SEEK_SET) < 0) {
        return;
    }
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
            offset += entry->d_reclen;
            if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) {
                continue;
            }
            const std::string_view name = entry->d_name;
            ProcessId id = 0;
            const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), id);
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
    char name[16];
    *std::to_chars(name, name + sizeof name - 1, id).ptr = '\0';

    // Pin first: the directory opened after it belongs to the pinned process as long as that
    // one is found alive after the reads below.
    const int handle = m_pins->pin(id);
    if (handle < 0) {
        return nullptr;
    }
    int dirFd = -1;
    const auto fail = [&]() -> std::unique_ptr<OpenedProcess> {
        if (dirFd >= 0) {
            close(dirFd);
        }
        m_pins->release(handle);
        return nullptr;
    };
    do {
        dirFd = openat(m_rootFd, name, O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (dirFd < 0 && errno == EINTR);
    if (dirFd < 0) {
        return fail();
    }

    char link[PATH_MAX + 1];
    const ssize_t linkLength = readlinkat(dirFd, "exe", link, sizeof link);
    if (linkLength <= 0 || static_cast<std::size_t>(linkLength) >= sizeof link) {
        return fail();  // kernel threads and zombies have no executable
    }

    char buffer[procfs::kFileBuffer];
    IoCounters io;
    std::ptrdiff_t n = procfs::ReadSmallFile(dirFd, "io", buffer, sizeof buffer);
    if (n <= 0 || !procfs::ParseIo({buffer, static_cast<std::size_t>(n)}, io)) {
        return fail();
    }
    procfs::StatFields stat;
    n = procfs::ReadSmallFile(dirFd, "stat", buffer, sizeof buffer);
    if (n <= 0 || !procfs::ParseStat({buffer, static_cast<std::size_t>(n)}, stat)) {
        return fail();
    }
    if (m_pins->hasExited(handle)) {
        return fail();
    }
    return std::make_unique<LinuxOpenedProcess>(
        m_pins, handle, dirFd, std::string(link, static_cast<std::size_t>(linkLength)), io, stat,
        m_clock);
}

void LinuxProcessTable::shutdownParameters(std::uint32_t& level, std::uint32_t& flags) {
    level = kShutdownLevel;
    flags = kShutdownFlags;
}

std::optional<FileStatus> LinuxProcessTable::fileStatus(const std::string& path) {
    struct statx status {};
    if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
              &status) != 0) {
        return std::nullopt;
    }
    FileStatus result;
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
