// The whole monitor at work: the real view (offscreen, in a main window), the real /proc process
// table and real processes, inside a private PID namespace that bench/watch-bench.sh makes.
//
//   bench_watch run --idle N --floor PATH [--seconds S] [--children C] [--churn P]
//                   [--startups K] [--phases startup,cpu,detect,enforce,memory] [--raw]
//       Inside the namespace: starts N idle processes, runs each phase in a process of its
//       own and prints the report.
//   bench_watch view startup|idle|latency|memory ...
//       One phase; started by run, prints key=value lines.
//
// Every process this program signals is one it started itself, and it ticks "Check Whitelist"
// only inside a PID namespace that the script made for it (RVX_BENCH_OUTER_PIDNS names the
// namespace outside).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QListWidget>
#include <QMainWindow>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/IdleChildren.h"
#include "bench/TickLog.h"
#include "monitor/RVXView.h"
#include "platform/LinuxProcessTable.h"

// posix_spawn is handed this environment, so every spawned child inherits the variables Run sets,
// such as XDG_RUNTIME_DIR and QT_QPA_PLATFORM.
extern char** environ;

namespace {

using bench::Emit;
using bench::MonotonicNs;
using bench::TickLog;
using Results = std::map<std::string, std::string>;
namespace fs = std::filesystem;

// The environment variable that holds the link text of the PID namespace outside the private one.
// InsidePrivatePidNamespace compares /proc/self/ns/pid against its value.
constexpr const char* kOuterNamespace = "RVX_BENCH_OUTER_PIDNS";
// The file name of the copy of /bin/sleep that Run puts in the temporary folder. The latency and
// memory phases recognise a newcomer's row by this name in column 0, which the idle /bin/sleep
// children do not share.
constexpr const char* kNewcomerName = "rvx-bench-newcomer";
// A 1 ms timer fires about this often here; only used to space the children's starts.
constexpr double kExpectedTicksPerSecond = 885;

// Read first thing in main. ViewStartup splits start-up into exec-to-main and QApplication
// construction at this reading.
std::int64_t g_mainStart = 0;

// --- small helpers -------------------------------------------------------------------------

struct Arguments {
    // The command line without the program name. words[0] is the mode, "run" or "view", and for
    // view words[1] is the phase.
    std::vector<std::string> words;

    // Returns the word after the first occurrence of name, e.g. {"--seconds", "5"} gives "5". A
    // name that is the last word has no value and gives the fallback.
    std::string text(const char* name, std::string fallback = {}) const {
        for (std::size_t i = 0; i + 1 < words.size(); ++i) {
            if (words[i] == name) {
                return words[i + 1];
            }
        }
        return fallback;
    }
    // An absent option or an empty value gives the fallback. Any other text goes through atof, so
    // a non-numeric value reads as 0.
    double number(const char* name, double fallback) const {
        const std::string value = text(name);
        return value.empty() ? fallback : std::atof(value.c_str());
    }
    // True if name appears anywhere in the words, including as the value of another option.
    bool flag(const char* name) const {
        return std::find(words.begin(), words.end(), name) != words.end();
    }
};

// True only when the outer namespace variable is set, this process is not PID 1, and its own PID
// namespace link differs from the outer one.
bool InsidePrivatePidNamespace() {
    const char* outer = std::getenv(kOuterNamespace);
    // A missing variable, or being the namespace's first process, counts as not inside.
    if (!outer || getpid() == 1) {
        return false;
    }
    std::error_code error;
    // A failed read leaves the text empty, which also counts as not inside.
    const std::string own = fs::read_symlink("/proc/self/ns/pid", error).string();
    return !own.empty() && own != outer;
}

// Resolves symbolic links, so whitelist entries and the copied program are the real targets rather
// than /proc or /bin links. On any error the path is returned unchanged.
std::string Canonical(const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? path : resolved.string();
}

// Linear interpolation between neighbours in sorted order; empty input gives NAN, which printf
// shows as nan. Example: {10, 20, 30, 40} at q = 0.5 gives position 1.5, low 1, high 2, so 20 + 10
// × 0.5 = 25. At q = 1 the position is 3 and high is clamped to 3, giving 40.
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) {
        return NAN;
    }
    std::sort(values.begin(), values.end());
    const double position = q * static_cast<double>(values.size() - 1);
    const std::size_t low = static_cast<std::size_t>(position);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (position - static_cast<double>(low));
}

// Starts program with args; the child's stdout goes into the returned descriptor.
struct Started {
    // -1 until posix_spawn fills it in.
    pid_t pid = -1;
    // The read end of the pipe that carries the child's stdout. Collect reads it and closes it.
    int output = -1;
};

// Both pipe ends are close-on-exec. The dup2 copy on descriptor 1 carries no such flag, so the
// child keeps its stdout across exec while the original pipe descriptors close. argv[0] is used as
// the path itself, with no PATH search, and a failed pipe or spawn ends the whole driver.
Started Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe2");
        std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    Started started;
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    // Without this close the parent would hold a write end itself, and Collect's read would never
    // see end of file.
    close(fds[1]);
    started.output = fds[0];
    return started;
}

// Reads the child's output to end of file, then reaps the child. This order keeps a child from
// blocking on a full pipe while the driver is waiting for it.
Results Collect(Started started) {
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(started.output, chunk, sizeof chunk);
        // An interrupted read is retried. Any other error, or end of file, ends the loop.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(n));
    }
    close(started.output);
    int status = 0;
    // Retries until the child is reaped, even when a signal interrupts the wait.
    while (waitpid(started.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Results results;
    std::istringstream lines(text);
    // Each key=value line becomes an entry, and lines without '=' are dropped. The value is
    // everything after the first '=', and a repeated key keeps its last value.
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            std::string key(line, 0, equals);
            results[key].assign(line, equals + 1);
        }
    }
    // A signal death or a non-zero exit adds failed=1 next to whatever figures the phase did
    // print.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        results["failed"] = "1";
    }
    return results;
}

// A missing key gives NAN, so a phase that failed shows nan in the report rather than 0.
double Get(const Results& results, const char* key) {
    auto it = results.find(key);
    return it == results.end() ? NAN : std::atof(it->second.c_str());
}

// Spawns the newcomer program; returns once it has exec'd (posix_spawn waits for that).
pid_t SpawnNewcomer(const std::string& program) {
    // The copy of sleep is told to sleep 600 s, far longer than a phase waits for a row, so
    // newcomers normally end only when this program or the monitor ends them.
    const char* argv[] = {program.c_str(), "600", nullptr};
    pid_t pid = -1;
    // With no file actions, the child inherits this process's descriptors, including its stdout.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) !=
        0) {
        return -1;
    }
    return pid;
}

// --- the view under measurement ------------------------------------------------------------

struct SilentPrompter : Prompter {
    // Warnings are discarded, so the benchmark runs unattended.
    void warning(const std::string&) override {}
};
// Quit requests are ignored, so only the phase itself ends the event loops.
struct NoQuit : QuitRequester {
    void requestQuit() override {}
};

using App = bench::TimedApplication<QApplication>;

// The monitor as the application shows it: the view in a main window, the /proc table.
class Harness {
public:
    // Only the process table, prompter, quit requester and data folder are set in the services.
    // The three view timers are mapped to the tick series by id - 1: timer 1 to Scan, timer 2 to
    // Refresh, timer 3 to Alert.
    Harness(App& app, const std::string& dataFolder) : m_app(app) {
        ViewServices services;
        services.processTable = &m_table;
        services.prompter = &m_prompter;
        services.quit = &m_quit;
        services.dataFolder = dataFolder;
        m_window = std::make_unique<QMainWindow>();
        // The main window takes ownership of its central widget, so the view is deleted together
        // with m_window.
        m_view = new CRVXView(services);
        m_window->setCentralWidget(m_view);
        m_window->setWindowTitle(QString::fromLatin1(kMainTitle));
        for (int id : {1, 2, 3}) {
            m_app.ticks.watch(&m_view->timer(id), static_cast<TickLog::Series>(id - 1));
        }
        // The step that reads position 0 walks and leaves the scan at 1.
        m_app.ticks.walked = [this] {
            // TickLog::record calls this after every scan tick. A scan position of 1 marks the
            // tick that read position 0, so that tick is counted as a walk.
            if (monitor().m_scan.s_scanPosition != 1) {
                return false;
            }
            // Adds up the identifiers enumerated at each walk, so meanEnumerated averages the
            // process count over the window instead of taking one reading at its end.
            m_enumeratedSum += monitor().m_scan.s_processIdCount;
            ++m_walks;
            return true;
        };
    }

    // The first update runs before the window is shown, in the same order ViewStartup times.
    void start() {
        m_view->OnInitialUpdate();
        m_window->show();
    }

    CRVXView& view() { return *m_view; }
    CMonitor& monitor() { return m_view->monitor(); }
    const ProcessRows& rows() { return monitor().m_processList; }
    // Appends a record with only the module path set straight into the monitor's list, without
    // going through the view.
    void whitelist(const std::string& path) {
        ProcessRecord entry;
        entry.modulePath = path;
        monitor().m_whitelist.push_back(entry);
    }
    // Mean size of the enumerations walked since the last call.
    double meanEnumerated() {
        // Example: walks that enumerated 310 and 312 give 311. With no walk since the last call,
        // the current count is used. The call resets the sum, so calling it before a window opens
        // discards the warm-up walks.
        const double mean = m_walks ? static_cast<double>(m_enumeratedSum) / m_walks
                                    : monitor().m_scan.s_processIdCount;
        m_enumeratedSum = 0;
        m_walks = 0;
        return mean;
    }

private:
    App& m_app;
    LinuxProcessTable m_table;
    SilentPrompter m_prompter;
    NoQuit m_quit;
    std::unique_ptr<QMainWindow> m_window;
    CRVXView* m_view = nullptr;
    std::int64_t m_enumeratedSum = 0;
    std::int64_t m_walks = 0;
};

// Runs an event loop until done() says so, asking every 20 ms. A loop of its own: quitting
// the application's would close the window.
void RunUntil(const std::function<bool()>& done) {
    // A nested loop that returns here when done() holds. done() is asked only on poll ticks, so
    // the return can lag by up to 20 ms. The poll timer is not watched, so its wake-ups count as
    // processor time but not as ticks.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) {
            loop.quit();
        }
    });
    poll.start(20);
    loop.exec();
}

// No polling here: the idle figures get no wake-ups of the benchmark's own.
void RunFor(double seconds) {
    // The single shot has the loop as its context, so it quits exactly this loop after the given
    // seconds.
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

// A window of measurement over the ticks and the processor.
struct Window {
    // Clears the kept durations, so quantiles cover only this window, and snapshots the counts,
    // processor time and clock. keepDurations stays on after the window ends, until the caller
    // turns it off.
    explicit Window(App& app) : m_app(app) {
        m_app.ticks.clearDurations();
        m_app.ticks.keepDurations = true;
        for (int s = 0; s < TickLog::SeriesCount; ++s) {
            m_counts[s] = m_app.ticks.series(static_cast<TickLog::Series>(s)).count;
        }
        m_cpu = bench::ProcessCpuNs();
        m_wall = MonotonicNs();
    }
    std::uint64_t ticks(TickLog::Series s) const {
        return m_app.ticks.series(s).count - m_counts[s];
    }
    // Read afresh on each call, which is why emit reads it once and uses that value for every
    // figure.
    double seconds() const { return static_cast<double>(MonotonicNs() - m_wall) / 1e9; }
    double cpuSeconds() const { return static_cast<double>(bench::ProcessCpuNs() - m_cpu) / 1e9; }
    // Walk ticks are scan ticks that the log moved into the Walk series, so both are counted.
    double scanRate() const {
        return static_cast<double>(ticks(TickLog::Scan) + ticks(TickLog::Walk)) / seconds();
    }
    void emit(const char* prefix = "") const {
        const double wall = seconds();
        const double cpu = cpuSeconds();
        const std::uint64_t scans = ticks(TickLog::Scan) + ticks(TickLog::Walk);
        const std::uint64_t refreshes = ticks(TickLog::Refresh);
        const std::string p = prefix;
        Emit((p + "seconds").c_str(), wall);
        Emit((p + "cpu_share").c_str(), cpu / wall);
        // Processor time over scan and refresh ticks. Alert ticks and all other work count in the
        // numerator only. Example: 0.5 s over 10,000 scans and 10,000 refreshes gives 25 µs.
        Emit((p + "cpu_per_tick_us").c_str(), cpu * 1e6 / static_cast<double>(scans + refreshes));
        for (auto [name, series] :
             {std::pair{"scan", TickLog::Scan}, std::pair{"walk", TickLog::Walk},
              std::pair{"refresh", TickLog::Refresh}}) {
            // Counts are taken since the window opened. The durations are the ones kept since the
            // constructor cleared them.
            bench::EmitSeries((p + name).c_str(), m_app.ticks.series(series), ticks(series), wall);
        }
        // Includes walks. The driver prefers this key and falls back to scan_per_s for the floor
        // programs, which do not print it.
        Emit((p + "scan_all_per_s").c_str(), static_cast<double>(scans) / wall);
    }

private:
    App& m_app;
    std::uint64_t m_counts[TickLog::SeriesCount] = {};
    std::int64_t m_cpu = 0;
    std::int64_t m_wall = 0;
};

// The before_, after_ and cleared_ prefixes match the keys the driver subtracts and divides in the
// memory report.
void EmitMemory(Harness& harness, const char* prefix) {
    const std::string p = prefix;
    Emit((p + "rss").c_str(), static_cast<double>(bench::ResidentBytes()));
    Emit((p + "heap").c_str(), static_cast<double>(bench::HeapInUseBytes()));
    Emit((p + "known").c_str(), harness.monitor().m_knownProcesses.size());
    Emit((p + "live").c_str(), harness.monitor().m_liveSnapshot.size());
    Emit((p + "rows").c_str(), harness.rows().rowCount());
}

// Start-up: from the process's start (the driver's clock reading just before it spawned us) to
// the end of the first update.
int ViewStartup(App& app, const Arguments& args) {
    // The driver's CLOCK_MONOTONIC reading, passed as text and parsed as a double. Both processes
    // read the same clock, so the differences below are valid. The parse is exact while the
    // reading stays under 2^53 ns, about 104 days of uptime.
    const std::int64_t t0 = static_cast<std::int64_t>(args.number("--t0", 0));
    const std::int64_t appReady = MonotonicNs();
    Harness harness(app, args.text("--data"));
    const std::int64_t viewReady = MonotonicNs();
    harness.view().OnInitialUpdate();
    const std::int64_t updated = MonotonicNs();
    // Processor time of the whole process since it started, QApplication construction included.
    const double cpu = static_cast<double>(bench::ProcessCpuNs());
    // Shown after the last clock reading, so showing the window is not part of startup_ms.
    harness.view().window()->show();
    Emit("startup_ms", (updated - t0) / 1e6);
    Emit("startup_cpu_ms", cpu / 1e6);
    Emit("exec_to_main_ms", (g_mainStart - t0) / 1e6);
    Emit("application_ms", (appReady - g_mainStart) / 1e6);
    Emit("view_ms", (viewReady - appReady) / 1e6);
    Emit("first_update_ms", (updated - viewReady) / 1e6);
    Emit("rows", harness.rows().rowCount());
    Emit("processes", harness.monitor().m_scan.s_processIdCount);
    return 0;
}

// Idle watching: nothing starts or ends while the window is measured.
int ViewIdle(App& app, const Arguments& args) {
    Harness harness(app, args.text("--data"));
    harness.start();
    // Warm-up, then a meanEnumerated call that drops the walks made during warm-up.
    RunFor(args.number("--warmup", 3));
    harness.meanEnumerated();
    Window window(app);
    RunFor(args.number("--seconds", 20));
    window.emit();
    Emit("processes", harness.meanEnumerated());
    Emit("rows", harness.rows().rowCount());
    return 0;
}

// Children of this process started at random moments; the time of their exec, of their row
// and of their end.
class Newcomers {
public:
    // Times are CLOCK_MONOTONIC nanoseconds, and 0 means that event has not been seen. pidfd is -1
    // when pidfd_open failed.
    struct Child {
        pid_t pid = -1;
        int pidfd = -1;
        std::int64_t exec = 0;
        std::int64_t row = 0;
        std::int64_t end = 0;
        bool reaped = false;
    };

    explicit Newcomers(std::string program) : m_program(std::move(program)) {}

    // On the GUI thread, from the list's rowsInserted: a row for one of our children.
    void onRow(pid_t pid, bool killIt) {
        // The time is read before taking the lock, so waiting for the starter thread does not
        // delay the reading.
        const std::int64_t now = MonotonicNs();
        std::lock_guard lock(m_mutex);
        auto it = m_children.find(pid);
        // Only the first row of each of our children counts. Rows for other identifiers, such as
        // the idle children, are ignored.
        if (it == m_children.end() || it->second.row != 0) {
            return;
        }
        it->second.row = now;
        ++m_rows;
        // killIt is false in enforcement mode, where the monitor is left to end the child and reap
        // records the end. In detection mode this program ends the child once its row shows.
        if (killIt && !it->second.reaped) {
            kill(pid, SIGKILL);  // our own child, not reaped yet: its identifier is still ours
        }
    }

    // Starts `count` children, one at a time, each after a pause drawn from [low, high)
    // seconds, and waits for every one to end (or gives up at `deadline`).
    void run(int count, double low, double high, std::int64_t deadline) {
        // Seeded from the clock, so the start moments differ from run to run.
        std::mt19937_64 random(static_cast<std::uint64_t>(MonotonicNs()));
        std::uniform_real_distribution<double> pause(low, high);
        std::int64_t nextStart = MonotonicNs() + static_cast<std::int64_t>(pause(random) * 1e9);
        int started = 0;
        for (;;) {
            const std::int64_t now = MonotonicNs();
            if (now >= deadline) {
                break;
            }
            // The list is rebuilt under the lock each round, and poll runs without the lock so
            // onRow on the GUI thread is never blocked by it.
            std::vector<pollfd> watched;
            std::vector<pid_t> owners;
            {
                std::lock_guard lock(m_mutex);
                for (auto& [pid, child] : m_children) {
                    if (!child.reaped) {
                        watched.push_back({child.pidfd, POLLIN, 0});
                        owners.push_back(pid);
                    }
                }
            }
            // Done once every child is started and every started child is reaped.
            if (started == count && watched.empty()) {
                break;
            }
            // Sleeps until the next start is due. Once all are started, it wakes every 50 ms to
            // check the deadline. A pidfd becomes readable when its process ends.
            const std::int64_t wait =
                started < count ? std::max<std::int64_t>(0, nextStart - now) : 50'000'000;
            // poll ignores a pidfd of -1. A child without a pidfd therefore gets no end time and
            // is only ended in the loop below.
            poll(watched.data(), watched.size(), static_cast<int>(wait / 1'000'000));
            const std::int64_t woke = MonotonicNs();
            for (std::size_t i = 0; i < watched.size(); ++i) {
                if (watched[i].revents) {
                    // Every pidfd reported in one wake-up gets the same end time.
                    reap(owners[i], woke);
                }
            }
            if (started < count && MonotonicNs() >= nextStart) {
                const pid_t pid = SpawnNewcomer(m_program);
                // A failed spawn is still counted as started, so the count is reached even when
                // spawns fail.
                const std::int64_t exec = MonotonicNs();
                if (pid > 0) {
                    Child child;
                    child.pid = pid;
                    child.exec = exec;
                    child.pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0u));
                    std::lock_guard lock(m_mutex);
                    m_children[pid] = child;
                }
                ++started;
                // The next pause is measured from after this spawn, so the spawn's own time does
                // not shorten it.
                nextStart = MonotonicNs() + static_cast<std::int64_t>(pause(random) * 1e9);
            }
        }
        // Whatever still runs is ours: end it.
        std::lock_guard lock(m_mutex);
        // Children ended here keep end = 0, so they add nothing to the enforcement latencies.
        for (auto& [pid, child] : m_children) {
            if (!child.reaped) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
                close(child.pidfd);
                child.reaped = true;
            }
        }
    }

    // Copies the records under the lock. ViewLatency calls it after joining the starter thread.
    std::vector<Child> children() {
        std::lock_guard lock(m_mutex);
        std::vector<Child> all;
        for (auto& [pid, child] : m_children) {
            all.push_back(child);
        }
        return all;
    }

private:
    // Only called with identifiers taken from m_children, so at() finds each one. waitpid collects
    // the ended child, so its identifier is free only after this point.
    void reap(pid_t pid, std::int64_t when) {
        std::lock_guard lock(m_mutex);
        Child& child = m_children.at(pid);
        child.end = when;
        waitpid(pid, nullptr, 0);
        close(child.pidfd);
        child.reaped = true;
    }

    std::string m_program;
    std::mutex m_mutex;
    std::map<pid_t, Child> m_children;
    int m_rows = 0;
};

// Emits the count, then p50, p90 and max both in ms and in passes. Example: a p50 of 450 ms with a
// 300 ms pass gives 1.5 passes.
void EmitLatencies(const char* prefix, const std::vector<double>& ms, double passMs) {
    const std::string p = prefix;
    Emit((p + "_count").c_str(), static_cast<double>(ms.size()));
    for (auto [name, q] : {std::pair{"p50", 0.5}, std::pair{"p90", 0.9}, std::pair{"max", 1.0}}) {
        const double value = Quantile(ms, q);
        Emit((p + "_" + name + "_ms").c_str(), value);
        Emit((p + "_" + name + "_passes").c_str(), value / passMs);
    }
}

// Detection (a new child's exec -> its row) and, with --enforce, enforcement (an unlisted
// child's exec -> its end) with "Check Whitelist" ticked.
int ViewLatency(App& app, const Arguments& args) {
    // Enforcement has the monitor end processes. It is refused with exit code 2 unless this
    // process is in a private PID namespace.
    const bool enforce = args.flag("--enforce");
    if (enforce && !InsidePrivatePidNamespace()) {
        std::fprintf(stderr, "refusing to tick Check Whitelist outside a private PID namespace\n");
        return 2;
    }
    const std::string program = args.text("--program");
    const int count = static_cast<int>(args.number("--children", 60));
    Harness harness(app, args.text("--data"));
    harness.start();
    // This program, the namespace's first process and the idle children may run.
    harness.whitelist(Canonical("/proc/self/exe"));
    harness.whitelist(Canonical("/proc/1/exe"));
    harness.whitelist(Canonical("/bin/sleep"));
    // Check Whitelist is ticked only for the enforcement run.
    harness.view().checkWhitelist()->setChecked(enforce);

    Newcomers newcomers(program);
    const std::string name = fs::path(program).filename().string();
    // Only an insertion at row 0 whose first column matches the newcomer's file name counts. The
    // row's item data is taken as its process identifier.
    QObject::connect(harness.view().processList()->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) {
                         if (first == 0 && harness.rows().text(0, 0) == name) {
                             newcomers.onRow(static_cast<pid_t>(harness.rows().itemData(0)),
                                             !enforce);
                         }
                     });
    // Two seconds in which the first passes settle before the window opens.
    RunFor(2);
    // Example: 300 processes give 301 / 885 ≈ 0.34 s. Pauses are then drawn from 0.2 to 1.2
    // passes, about 0.07 to 0.41 s.
    const double estimatedPass =
        (harness.monitor().m_scan.s_processIdCount + 1) / kExpectedTicksPerSecond;
    harness.meanEnumerated();
    Window window(app);
    std::atomic<bool> done = false;
    // The starts run on their own thread, so the GUI loop keeps ticking meanwhile. onRow runs on
    // the GUI thread, which is why Newcomers locks.
    std::thread starter([&] {
        // Example: 60 children with a 0.34 s pass give (72 + 10) × 0.34 ≈ 28 s, plus 30 s, about
        // 58 s in all.
        const std::int64_t deadline =
            MonotonicNs() + static_cast<std::int64_t>((count * 1.2 + 10) * estimatedPass * 1e9) +
            30'000'000'000LL;
        newcomers.run(count, 0.2 * estimatedPass, 1.2 * estimatedPass, deadline);
        done = true;
    });
    RunUntil([&] { return done.load(); });
    starter.join();

    const double processes = harness.meanEnumerated();
    const double rate = window.scanRate();
    // A pass takes processes + 1 scan ticks. Example: 310 processes at 880 scan ticks/s give 311 /
    // 880 ≈ 353 ms.
    const double passMs = (processes + 1) / rate * 1000;
    std::vector<double> detection;
    std::vector<double> enforcement;
    for (const Newcomers::Child& child : newcomers.children()) {
        // A child whose row never showed has row = 0 and is left out of the detection count.
        if (child.row) {
            detection.push_back((child.row - child.exec) / 1e6);
        }
        if (enforce && child.end) {
            enforcement.push_back((child.end - child.exec) / 1e6);
        }
    }
    Emit("children", count);
    Emit("processes", processes);
    Emit("scan_all_per_s", rate);
    Emit("pass_ms", passMs);
    EmitLatencies("detect", detection, passMs);
    if (enforce) {
        EmitLatencies("enforce", enforcement, passMs);
        // With enforcement on, the number of lines the view's log list holds at the end.
        Emit("log_lines", harness.view().logList()->count());
    }
    // The run_ figures cover the whole time the children were being started and watched.
    window.emit("run_");
    return 0;
}

// Memory after many short-lived processes: each is started, kept until its row shows, then
// ended; up to --pool of them run at once.
int ViewMemory(App& app, const Arguments& args) {
    const std::string program = args.text("--program");
    const std::string name = fs::path(program).filename().string();
    const int total = static_cast<int>(args.number("--processes", 20000));
    const int pool = static_cast<int>(args.number("--pool", 2000));
    Harness harness(app, args.text("--data"));
    harness.start();
    RunFor(3);
    // Printed so the driver can compare the per-record memory with the size of one record alone.
    Emit("record_sizeof", sizeof(ProcessRecord));
    EmitMemory(harness, "before_");

    std::mutex mutex;
    // Shared between the GUI-thread slot and the churn thread, always under mutex.
    std::set<pid_t> running;  // started, not reaped
    std::set<pid_t> seen;
    QObject::connect(harness.view().processList()->model(), &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int) {
                         if (first != 0 || harness.rows().text(0, 0) != name) {
                             return;
                         }
                         const pid_t pid = static_cast<pid_t>(harness.rows().itemData(0));
                         std::lock_guard lock(mutex);
                         // Each identifier is ended at most once, and only while it is still
                         // running and unreaped, so its identifier cannot belong to another
                         // process.
                         if (running.count(pid) && seen.insert(pid).second) {
                             kill(pid, SIGKILL);  // our own child, not reaped yet
                         }
                     });
    std::atomic<bool> done = false;
    std::atomic<int> finished = 0;
    const std::int64_t churnStart = MonotonicNs();
    // Keeps up to pool newcomers alive until total have been started and all have ended, or until
    // 900 s pass.
    std::thread churn([&] {
        int started = 0;
        const std::int64_t deadline = MonotonicNs() + 900'000'000'000LL;
        while ((started < total || !running.empty()) && MonotonicNs() < deadline) {
            int status = 0;
            pid_t pid;
            // Collects every ended child without blocking, freeing its slot in the pool.
            while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
                std::lock_guard lock(mutex);
                running.erase(pid);
                ++finished;
            }
            bool idle = true;
            // At most 64 starts per round, and starting stops early once the pool is full.
            for (int batch = 0; batch < 64 && started < total; ++batch) {
                {
                    std::lock_guard lock(mutex);
                    if (static_cast<int>(running.size()) >= pool) {
                        break;
                    }
                }
                const pid_t child = SpawnNewcomer(program);
                ++started;
                if (child > 0) {
                    std::lock_guard lock(mutex);
                    running.insert(child);
                }
                idle = false;
            }
            if (idle) {
                // Nothing was started this round, because the pool is full or all are started, so
                // the thread sleeps 2 ms before it reaps again.
                usleep(2000);
            }
        }
        // Children still running at the deadline are ended and reaped, so none outlive the phase.
        std::lock_guard lock(mutex);
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        running.clear();
        done = true;
    });
    RunUntil([&] { return done.load(); });
    churn.join();
    Emit("churn_seconds", (MonotonicNs() - churnStart) / 1e9);
    Emit("processes_gone", finished.load());
    Emit("processes_seen", static_cast<double>(seen.size()));

    // Two more passes at this size: the walk and the ticks against every record.
    harness.meanEnumerated();
    {
        Window window(app);
        // Three more walks from now enclose two whole passes after the current one.
        const std::uint64_t walks = app.ticks.series(TickLog::Walk).count;
        RunUntil([&] { return app.ticks.series(TickLog::Walk).count >= walks + 3; });
        window.emit("after_");
    }
    // Stops keeping durations and frees them, so the vectors do not add to the after_ heap figure.
    app.ticks.keepDurations = false;
    app.ticks.clearDurations();
    EmitMemory(harness, "after_");

    // "Clear List" then deletes the rows of the ended processes, one per refresh tick.
    harness.view().clearList()->setChecked(true);
    {
        Window window(app);
        // The rows expected once every seen newcomer's row is gone. Example: 20,310 known and
        // 20,000 seen give 310.
        const int target =
            harness.monitor().m_knownProcesses.size() - static_cast<int>(seen.size());
        // At most 300 s of waiting for Clear List to finish.
        const std::int64_t deadline = MonotonicNs() + 300'000'000'000LL;
        RunUntil([&] { return harness.rows().rowCount() <= target || MonotonicNs() > deadline; });
        window.emit("clear_");
    }
    // Frees the durations again, so the cleared_ heap figure does not include them.
    app.ticks.keepDurations = false;
    app.ticks.clearDurations();
    EmitMemory(harness, "cleared_");
    return 0;
}

int View(int argc, char** argv, const Arguments& args) {
    // Offscreen is the default; a platform the caller set is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    App app(argc, argv);
    // A missing or unknown phase leaves the result at 2.
    const std::string mode = args.words.size() > 1 ? args.words[1] : "";
    int result = 2;
    if (mode == "startup") {
        result = ViewStartup(app, args);
    } else if (mode == "idle") {
        result = ViewIdle(app, args);
    } else if (mode == "latency") {
        result = ViewLatency(app, args);
    } else if (mode == "memory") {
        result = ViewMemory(app, args);
    } else {
        std::fprintf(stderr, "unknown view mode '%s'\n", mode.c_str());
    }
    // stdout is a pipe here, so it is flushed before returning to make sure the driver gets every
    // line.
    std::fflush(stdout);
    return result;
}

// --- the driver, inside the namespace --------------------------------------------------------

std::string LoadAverage() {
    // The first three fields: the 1, 5 and 15 minute load averages.
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return a + " " + b + " " + c;
}

// Set from --raw in Run. Dump prints nothing while it is false.
bool g_raw = false;

// With --raw, every figure a phase reported.
void Dump(const char* phase, const Results& results) {
    if (!g_raw) {
        return;
    }
    std::printf("  [%s]", phase);
    for (const auto& [key, value] : results) {
        std::printf(" %s=%s", key.c_str(), value.c_str());
    }
    std::printf("\n");
}

// An empty set, which is what no --phases gives, means every phase runs.
struct Phases {
    std::set<std::string> names;
    bool has(const char* name) const { return names.empty() || names.count(name); }
};

// Reads the keys under the prefix. A missing one prints as nan.
void PrintLatency(const char* title, const Results& r, const char* prefix, int children) {
    const std::string p = prefix;
    auto g = [&](const std::string& key) { return Get(r, (p + key).c_str()); };
    std::printf("%-34s %3.0f of %d   %7.0f ms %5.2f   %7.0f ms %5.2f   %7.0f ms %5.2f\n", title,
                g("_count"), children, g("_p50_ms"), g("_p50_passes"), g("_p90_ms"),
                g("_p90_passes"), g("_max_ms"), g("_max_passes"));
}

int Run(const Arguments& args) {
    // Refused with exit code 2 outside a private namespace, since the phases kill processes and
    // tick Check Whitelist.
    if (!InsidePrivatePidNamespace()) {
        std::fprintf(stderr,
                     "bench_watch run: start it through bench/watch-bench.sh, which makes a "
                     "private PID namespace for it\n");
        return 2;
    }
    const int idle = static_cast<int>(args.number("--idle", 300));
    const std::string seconds = args.text("--seconds", "20");
    const int children = static_cast<int>(args.number("--children", 80));
    const std::string churn = args.text("--churn", "20000");
    const int startups = static_cast<int>(args.number("--startups", 5));
    const std::string floor = args.text("--floor");
    g_raw = args.flag("--raw");
    Phases phases;
    std::istringstream list(args.text("--phases"));
    for (std::string name; std::getline(list, name, ',');) {
        phases.names.insert(name);
    }

    // mkdtemp replaces the X's with a unique name and creates the folder.
    char folderTemplate[] = "/tmp/rvx-bench-XXXXXX";
    const fs::path temp = mkdtemp(folderTemplate);
    const std::string data = (temp / "data").string();
    const std::string runtime = (temp / "runtime").string();
    const std::string newcomer = (temp / kNewcomerName).string();
    fs::create_directory(data);
    fs::create_directory(runtime);
    // The runtime folder is made readable and writable only by its owner.
    fs::permissions(runtime, fs::perms::owner_all);
    // A copy of sleep under its own name, so newcomer rows can be told apart from the idle
    // /bin/sleep children's and stay off the whitelist.
    fs::copy_file(Canonical("/bin/sleep"), newcomer);
    fs::permissions(newcomer,
                    fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The resolved path of this program, used to spawn each view phase.
    const std::string self = Canonical("/proc/self/exe");

    std::printf("RVX whole-program benchmark: %d extra idle processes; load average %s\n", idle,
                LoadAverage().c_str());
    std::fflush(stdout);
    // The idle children live through every phase and are killed when idleChildren is destroyed at
    // the end of Run.
    IdleChildren idleChildren;
    idleChildren.resize(static_cast<std::size_t>(idle));

    if (phases.has("startup")) {
        std::vector<double> wall, cpu, update, exec, application;
        double rows = 0;
        for (int k = 0; k < startups; ++k) {
            // Read just before the spawn and passed as --t0, so startup_ms includes the spawn and
            // the exec.
            const std::int64_t t0 = MonotonicNs();
            const Results r = Collect(
                Spawn({self, "view", "startup", "--t0", std::to_string(t0), "--data", data}));
            wall.push_back(Get(r, "startup_ms"));
            cpu.push_back(Get(r, "startup_cpu_ms"));
            update.push_back(Get(r, "first_update_ms"));
            exec.push_back(Get(r, "exec_to_main_ms"));
            application.push_back(Get(r, "application_ms"));
            rows = Get(r, "rows");
            Dump("startup", r);
        }
        std::printf(
            "start-up, process start -> end of the first update (%d runs, %.0f rows):\n"
            "  median %.0f ms (min %.0f), processor %.0f ms; of it: exec to main %.0f ms, "
            "QApplication %.0f ms, first update %.0f ms (min %.0f)\n",
            startups, rows, Quantile(wall, 0.5), Quantile(wall, 0), Quantile(cpu, 0.5),
            Quantile(exec, 0.5), Quantile(application, 0.5), Quantile(update, 0.5),
            Quantile(update, 0));
        std::fflush(stdout);
    }

    if (phases.has("cpu")) {
        // The three run side by side, so that they share whatever else the machine does.
        const Started floorRun = Spawn({floor, "--seconds", seconds});
        const Started smallRun = Spawn({floor, "--seconds", seconds, "--maps-block", "1024"});
        const Started timersRun = Spawn({floor, "--seconds", seconds, "--timers-only"});
        usleep(300'000);
        const Started rvxRun = Spawn({self, "view", "idle", "--seconds", seconds, "--data", data});
        // Results are collected one after another. The other programs' few lines wait in their
        // pipes meanwhile.
        const Results rvx = Collect(rvxRun);
        const Results cheapest = Collect(floorRun);
        const Results small = Collect(smallRun);
        const Results timers = Collect(timersRun);
        Dump("rvx idle", rvx);
        Dump("floor 4 KiB", cheapest);
        Dump("floor 1 KiB", small);
        Dump("timers alone", timers);
        std::printf(
            "idle watching, %s s side by side (%.0f processes):\n"
            "  %-30s %9s %11s %11s %12s %12s\n",
            seconds.c_str(), Get(rvx, "processes"), "", "processor", "scan/s", "refresh/s",
            "proc. us/tick", "wall us/tick");
        // The floor programs print scan_per_s but not scan_all_per_s, so for them Get gives NAN
        // and the lambda falls back to scan_per_s.
        auto row = [](const char* title, const Results& r) {
            std::printf("  %-30s %9s %10.1f%% %11.0f %11.0f %12.1f %12.1f\n", title, "",
                        100 * Get(r, "cpu_share"),
                        std::isnan(Get(r, "scan_all_per_s")) ? Get(r, "scan_per_s")
                                                             : Get(r, "scan_all_per_s"),
                        Get(r, "refresh_per_s"), Get(r, "cpu_per_tick_us"), Get(r, "scan_mean_us"));
        };
        row("RVX", rvx);
        row("floor: cheapest reads", cheapest);
        row("floor: same, maps 1 KiB", small);
        row("floor: timers alone", timers);
        // Ratios of processor share: RVX against the floor reading 4 KiB of maps, and against the
        // floor reading 1 KiB.
        std::printf(
            "  RVX / floor: %.2f (maps 1 KiB: %.2f); ticks of RVX: scan p99 %.0f us, max %.0f; "
            "walk mean %.0f us, "
            "max %.0f; refresh p99 %.0f us, max %.0f\n",
            Get(rvx, "cpu_share") / Get(cheapest, "cpu_share"),
            Get(rvx, "cpu_share") / Get(small, "cpu_share"), Get(rvx, "scan_p99_us"),
            Get(rvx, "scan_max_us"), Get(rvx, "walk_mean_us"), Get(rvx, "walk_max_us"),
            Get(rvx, "refresh_p99_us"), Get(rvx, "refresh_max_us"));
        std::fflush(stdout);
    }

    // The same child count is passed to the detection run and to the enforcement run.
    const std::string childCount = std::to_string(children);
    if (phases.has("detect") || phases.has("enforce")) {
        std::printf("latency over children started at random moments:\n");
        std::printf("  %-32s %10s   %16s   %16s   %16s\n", "", "children", "median ms passes",
                    "p90 ms passes", "max ms passes");
    }
    Results detect;
    if (phases.has("detect")) {
        detect = Collect(Spawn({self, "view", "latency", "--children", childCount, "--program",
                                newcomer, "--data", data}));
        Dump("detect", detect);
        PrintLatency("  detection: exec -> row", detect, "detect", children);
        std::printf("  %-32s pass = %.0f processes + 1 at %.0f scan ticks/s = %.0f ms\n", "",
                    Get(detect, "processes"), Get(detect, "scan_all_per_s"),
                    Get(detect, "pass_ms"));
        std::fflush(stdout);
    }
    if (phases.has("enforce")) {
        const Results enforce = Collect(Spawn({self, "view", "latency", "--enforce", "--children",
                                               childCount, "--program", newcomer, "--data", data}));
        Dump("enforce", enforce);
        PrintLatency("  detection, Check Whitelist on", enforce, "detect", children);
        PrintLatency("  enforcement: exec -> end", enforce, "enforce", children);
        std::printf(
            "  %-32s pass = %.0f processes + 1 at %.0f scan ticks/s = %.0f ms; "
            "log lines %.0f\n",
            "", Get(enforce, "processes"), Get(enforce, "scan_all_per_s"), Get(enforce, "pass_ms"),
            Get(enforce, "log_lines"));
        std::fflush(stdout);
    }

    if (phases.has("memory")) {
        const Results r = Collect(Spawn(
            {self, "view", "memory", "--processes", churn, "--program", newcomer, "--data", data}));
        Dump("memory", r);
        // The growth in known records is the divisor for the per-record heap and RSS figures.
        const double known = Get(r, "after_known") - Get(r, "before_known");
        std::printf(
            "memory, %.0f short-lived processes came and went in %.0f s (%.0f seen):\n"
            "  RSS %.1f MB -> %.1f MB; heap %.1f MB -> %.1f MB; known records %.0f -> %.0f, "
            "live records %.0f, rows %.0f\n"
            "  per known record (with its live record and its row): heap %.0f bytes, RSS %.0f "
            "bytes (a record alone is %.0f bytes)\n"
            "  at that size: walk mean %.2f ms, max %.2f ms; scan tick p99 %.0f us, max %.0f; "
            "refresh tick p99 %.0f us, max %.0f\n"
            "  Clear List then deleted %.0f rows in %.0f s: refresh tick p50 %.0f us, p99 %.0f, "
            "max %.0f; walk mean %.2f ms; RSS %.1f MB, heap %.1f MB\n",
            Get(r, "processes_gone"), Get(r, "churn_seconds"), Get(r, "processes_seen"),
            Get(r, "before_rss") / 1e6, Get(r, "after_rss") / 1e6, Get(r, "before_heap") / 1e6,
            Get(r, "after_heap") / 1e6, Get(r, "before_known"), Get(r, "after_known"),
            Get(r, "after_live"), Get(r, "after_rows"),
            (Get(r, "after_heap") - Get(r, "before_heap")) / known,
            (Get(r, "after_rss") - Get(r, "before_rss")) / known, Get(r, "record_sizeof"),
            Get(r, "after_walk_mean_us") / 1000, Get(r, "after_walk_max_us") / 1000,
            Get(r, "after_scan_p99_us"), Get(r, "after_scan_max_us"),
            Get(r, "after_refresh_p99_us"), Get(r, "after_refresh_max_us"),
            Get(r, "after_rows") - Get(r, "cleared_rows"), Get(r, "clear_seconds"),
            Get(r, "clear_refresh_p50_us"), Get(r, "clear_refresh_p99_us"),
            Get(r, "clear_refresh_max_us"), Get(r, "clear_walk_mean_us") / 1000,
            Get(r, "cleared_rss") / 1e6, Get(r, "cleared_heap") / 1e6);
    }
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    std::error_code error;
    // The temporary folder is removed, and errors are ignored.
    fs::remove_all(temp, error);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Read before anything else, so exec_to_main_ms ends as close to main's start as possible.
    g_mainStart = MonotonicNs();
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        args.words.emplace_back(argv[i]);
    }
    // "run" drives all the phases, and "view" is one phase in a process of its own. Anything else
    // prints usage and exits with 2.
    if (!args.words.empty() && args.words[0] == "run") {
        return Run(args);
    }
    if (!args.words.empty() && args.words[0] == "view") {
        return View(argc, argv, args);
    }
    std::fprintf(stderr, "usage: bench_watch run --idle N --floor PATH ... (see the source)\n");
    return 2;
}
