// The floor of a monitor that reads one process per timer tick: the monitor's three timers with
// its re-arming (1 ms and 2 ms single shots re-armed at 1 ms, 300 ms periodic), and on each tick
// of the first two the cheapest read of one process that ps and top also pay, nothing else:
// one /proc directory handle, openat + pread of stat, io, statm and the first block of maps
// into one reused buffer, readlinkat of exe, statx of the executable. The identifiers are listed
// once at start; each of the two timers walks them in turn, the second one half the list
// ahead: the monitor's scan and refresh positions drift apart by one process every pass, so
// its second read of a tick pair never finds the first one's process in the caches either.
//
//   bench_floor [--seconds S] [--warmup W] [--maps-block BYTES] [--timers-only]
//
// Prints key=value lines: processor share of one core over S seconds after W seconds of
// warm-up, ticks per second and wall time per tick.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/TickLog.h"

namespace {

std::vector<unsigned> ListProcesses(int rootFd) {
    std::vector<unsigned> ids;
    DIR* dir = fdopendir(dup(rootFd));
    if (!dir) {
        return ids;
    }
    while (const dirent* entry = readdir(dir)) {
        unsigned id = 0;
        const char* name = entry->d_name;
        const char* end = name + std::strlen(name);
        const auto [ptr, ec] = std::from_chars(name, end, id);
        if (ec == std::errc() && ptr == end) {
            ids.push_back(id);
        }
    }
    closedir(dir);
    return ids;
}

class CheapestReader {
public:
    CheapestReader(int rootFd, const std::vector<unsigned>& ids, std::size_t mapsBlock,
                   std::size_t start)
        : m_rootFd(rootFd),
          m_ids(ids),
          m_mapsBlock(std::min(mapsBlock, sizeof m_buffer)),
          m_next(start) {}

    void readNext() {
        if (m_ids.empty()) {
            return;
        }
        m_next = m_next + 1 >= m_ids.size() ? 0 : m_next + 1;
        char* name = std::to_chars(m_path, m_path + 12, m_ids[m_next]).ptr;
        *name++ = '/';
        for (const char* file : {"stat", "io", "statm", "maps"}) {
            std::strcpy(name, file);
            const int fd = openat(m_rootFd, m_path, O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                const bool maps = name[0] == 'm';
                m_bytes += pread(fd, m_buffer, maps ? m_mapsBlock : sizeof m_buffer, 0);
                close(fd);
            }
        }
        std::strcpy(name, "exe");
        const ssize_t n = readlinkat(m_rootFd, m_path, m_link, sizeof m_link - 1);
        if (n > 0) {
            m_link[n] = '\0';
            struct statx status;
            statx(AT_FDCWD, m_link, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME,
                  &status);
        }
    }

private:
    int m_rootFd;
    const std::vector<unsigned>& m_ids;
    std::size_t m_mapsBlock;
    std::size_t m_next = 0;
    char m_path[32] = {};
    char m_buffer[4096];
    char m_link[PATH_MAX + 1];
    long m_bytes = 0;
};

double Argument(int argc, char** argv, const char* name, double fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return std::atof(argv[i + 1]);
        }
    }
    return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = Argument(argc, argv, "--seconds", 20);
    const double warmup = Argument(argc, argv, "--warmup", 3);
    const bool reads = !Flag(argc, argv, "--timers-only");
    const auto mapsBlock = static_cast<std::size_t>(Argument(argc, argv, "--maps-block", 4096));

    bench::TimedApplication<QCoreApplication> app(argc, argv);
    const int rootFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::vector<unsigned> ids = ListProcesses(rootFd);
    CheapestReader scanReader(rootFd, ids, mapsBlock, 0);
    CheapestReader refreshReader(rootFd, ids, mapsBlock, ids.size() / 2);
    std::string alertText;

    QTimer scan;
    QTimer refresh;
    QTimer alert;
    for (QTimer* timer : {&scan, &refresh}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&scan, &QTimer::timeout, [&] {
        if (reads) {
            scanReader.readNext();
        }
        scan.start(1);
    });
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (reads) {
            refreshReader.readNext();
        }
        refresh.start(1);
    });
    QObject::connect(&alert, &QTimer::timeout, [&] {
        if (!alertText.empty()) {
            alertText.erase(0, 1);
        }
    });
    app.ticks.watch(&scan, bench::TickLog::Scan);
    app.ticks.watch(&refresh, bench::TickLog::Refresh);
    app.ticks.watch(&alert, bench::TickLog::Alert);
    scan.start(1);
    refresh.start(2);
    alert.start(300);

    std::int64_t wall0 = 0;
    std::int64_t cpu0 = 0;
    std::uint64_t scan0 = 0;
    std::uint64_t refresh0 = 0;
    QTimer::singleShot(static_cast<int>(warmup * 1000), [&] {
        app.ticks.keepDurations = true;
        scan0 = app.ticks.scanTicks();
        refresh0 = app.ticks.series(bench::TickLog::Refresh).count;
        cpu0 = bench::ProcessCpuNs();
        wall0 = bench::MonotonicNs();
    });
    QTimer::singleShot(static_cast<int>((warmup + seconds) * 1000), [&] {
        const double cpu = static_cast<double>(bench::ProcessCpuNs() - cpu0);
        const double wall = static_cast<double>(bench::MonotonicNs() - wall0);
        const std::uint64_t scans = app.ticks.scanTicks() - scan0;
        const std::uint64_t refreshes = app.ticks.series(bench::TickLog::Refresh).count - refresh0;
        bench::Emit("processes", static_cast<double>(ids.size()));
        bench::Emit("seconds", wall / 1e9);
        bench::Emit("cpu_share", cpu / wall);
        bench::Emit("cpu_per_tick_us", cpu / 1000 / static_cast<double>(scans + refreshes));
        bench::EmitSeries("scan", app.ticks.series(bench::TickLog::Scan), scans, wall / 1e9);
        bench::EmitSeries("refresh", app.ticks.series(bench::TickLog::Refresh), refreshes,
                          wall / 1e9);
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return app.exec();
}
