#pragma once

// Counts and times the ticks of a program's timers where the event loop delivers them, so the
// program under measurement needs no hook of its own. The monitor and the floor program pay the
// same for it: two reads of the monotonic clock per tick.

#include <malloc.h>
#include <sys/resource.h>
#include <time.h>
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline std::int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// User + system time of every thread of this process.
inline std::int64_t ProcessCpuNs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ns = [](const timeval& t) { return t.tv_sec * 1'000'000'000LL + t.tv_usec * 1000LL; };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// Resident set size in bytes.
inline std::int64_t ResidentBytes() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * 4096;
}

// Bytes the allocator has handed out and not got back.
inline std::int64_t HeapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// One result line for the driver: key=value.
inline void Emit(const char* key, double value) {
    std::printf("%s=%.6g\n", key, value);
}
inline void Emit(const char* key, const std::string& value) {
    std::printf("%s=%s\n", key, value.c_str());
}

struct TickSeries {
    std::uint64_t count = 0;
    std::vector<std::uint32_t> durations;  // ns, while the log keeps them
};

// Quantile q (0..1) of ns durations, in microseconds; 0 when there are none.
inline double QuantileUs(std::vector<std::uint32_t> values, double q) {
    if (values.empty()) {
        return 0;
    }
    const std::size_t k = std::min(
        values.size() - 1, static_cast<std::size_t>(q * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    return values[k] / 1000.0;
}

inline double MeanUs(const std::vector<std::uint32_t>& values) {
    if (values.empty()) {
        return 0;
    }
    double sum = 0;
    for (std::uint32_t v : values) {
        sum += v;
    }
    return sum / static_cast<double>(values.size()) / 1000.0;
}

class TickLog {
public:
    enum Series { Scan, Refresh, Alert, Walk, SeriesCount };

    void watch(const QObject* timer, Series series) { m_timers[series] = timer; }
    // Called after each scan tick: true moves the tick into the Walk series.
    std::function<bool()> walked;
    bool keepDurations = false;

    int seriesOf(const QObject* receiver) const {
        for (int s = 0; s < Walk; ++s) {
            if (m_timers[s] == receiver) {
                return s;
            }
        }
        return -1;
    }
    void record(int series, std::int64_t ns) {
        if (series == Scan && walked && walked()) {
            series = Walk;
        }
        TickSeries& s = m_series[series];
        ++s.count;
        if (keepDurations) {
            s.durations.push_back(
                static_cast<std::uint32_t>(std::min<std::int64_t>(ns, UINT32_MAX)));
        }
    }
    const TickSeries& series(Series s) const { return m_series[s]; }
    // Scan ticks, walks included.
    std::uint64_t scanTicks() const { return m_series[Scan].count + m_series[Walk].count; }
    void clearDurations() {
        for (TickSeries& s : m_series) {
            s.durations.clear();
            s.durations.shrink_to_fit();
        }
    }

private:
    std::array<const QObject*, SeriesCount> m_timers{};
    std::array<TickSeries, SeriesCount> m_series{};
};

// The application class of the program under measurement, timing the ticks of watched timers.
template <typename Base>
class TimedApplication : public Base {
public:
    TimedApplication(int& argc, char** argv) : Base(argc, argv) {}

    TickLog ticks;

    bool notify(QObject* receiver, QEvent* event) override {
        const int series = event->type() == QEvent::Timer ? ticks.seriesOf(receiver) : -1;
        if (series < 0) {
            return Base::notify(receiver, event);
        }
        const std::int64_t start = MonotonicNs();
        const bool result = Base::notify(receiver, event);
        ticks.record(series, MonotonicNs() - start);
        return result;
    }
};

// Tick figures of one series over a window: rate per second and wall time per tick.
inline void EmitSeries(const char* name, const TickSeries& s, std::uint64_t countInWindow,
                       double seconds) {
    const std::string prefix = name;
    Emit((prefix + "_ticks").c_str(), static_cast<double>(countInWindow));
    Emit((prefix + "_per_s").c_str(), seconds > 0 ? countInWindow / seconds : 0);
    Emit((prefix + "_mean_us").c_str(), MeanUs(s.durations));
    Emit((prefix + "_p50_us").c_str(), QuantileUs(s.durations, 0.5));
    Emit((prefix + "_p99_us").c_str(), QuantileUs(s.durations, 0.99));
    Emit((prefix + "_max_us").c_str(), QuantileUs(s.durations, 1.0));
}

}  // namespace bench
