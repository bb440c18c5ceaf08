/*
 * Turns process record fields into the texts of the process list. It splits module paths, converts
 * 100-nanosecond file times and Unix seconds into SystemTime fields, and formats times with
 * strftime in the C locale. The creation time is taken as UTC fields through timegm. The file
 * modification time is taken as local fields through a per-thread cached mktime, then both are
 * shown in UTC, so the two columns share one time base. MakeRowTexts builds the six column texts
 * and InsertProcessRow puts them in a new top row.
 */
#include "monitor/RecordText.h"

#include <locale.h>
#include <time.h>
#include <array>
#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

// Days since 1970-01-01 into a proleptic Gregorian date.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    // Moves the epoch to 0000-03-01 so a leap day ends its year; eras are 400-year cycles of
    // 146097 days, floored for negative days. Example: days=0 gives era 4, doe 135080, yoe 369,
    // doy 306, mp 10, so 1970-01-01.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

// strftime in the C locale whatever the process locale is.
std::string FormatC(const std::tm& tm, const char* format) {
    // Created once, on the first call, and reused for every format.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    char buffer[128];
    // strftime_l returns 0 when the text does not fit in 128 bytes, which gives an empty string.
    const std::size_t n = strftime_l(buffer, sizeof buffer, format, &tm, cLocale);
    return std::string(buffer, n);
}

std::tm FieldsToTm(const SystemTime& t) {
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    // -1 lets mktime decide whether daylight saving time applies.
    tm.tm_isdst = -1;
    return tm;
}

// glibc's mktime reads the status of the time zone file on every call while TZ is unset, and
// the refresh converts a file time at every tick. Conversions are kept per calendar fields for
// at most a second and while TZ stays the same: a change of the time zone shows within a second.
class LocalTimeCache {
public:
    // Every entry is dropped when the coarse monotonic second changes or TZ appears, goes or
    // changes value. Colliding fields simply replace the entry in their slot.
    std::time_t toTime(const SystemTime& fields) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
        const char* zone = std::getenv("TZ");
        if (now.tv_sec != m_second || (zone != nullptr) != m_zoneSet || (zone && m_zone != zone)) {
            m_entries = {};
            m_second = now.tv_sec;
            m_zoneSet = zone != nullptr;
            m_zone = zone ? zone : "";
        }
        Entry& entry = m_entries[Slot(fields)];
        if (!entry.used || !SameMoment(entry.fields, fields)) {
            std::tm tm = FieldsToTm(fields);
            entry = {fields, mktime(&tm), true};
        }
        return entry.value;
    }

private:
    struct Entry {
        SystemTime fields;
        std::time_t value = 0;
        bool used = false;
    };
    // mktime reads these fields only.
    static bool SameMoment(const SystemTime& a, const SystemTime& b) {
        return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay &&
               a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond;
    }
    static std::size_t Slot(const SystemTime& t) {
        const std::uint64_t key = (std::uint64_t{t.wYear} << 40) ^ (std::uint64_t{t.wMonth} << 32) ^
                                  (std::uint64_t{t.wDay} << 24) ^ (std::uint64_t{t.wHour} << 16) ^
                                  (std::uint64_t{t.wMinute} << 8) ^ t.wSecond;
        // The multiplicative hash keeps the top 6 bits of the product, giving slots 0 to 63.
        return (key * 0x9E3779B97F4A7C15ull) >> 58;  // 64 slots
    }

    std::array<Entry, 64> m_entries{};
    std::time_t m_second = -1;
    bool m_zoneSet = false;
    std::string m_zone;
};

std::time_t LocalFieldsToTime(const SystemTime& fields) {
    // One cache per thread, so no locking is needed.
    thread_local LocalTimeCache cache;
    return cache.toTime(fields);
}

// If gmtime_r fails the text is empty.
std::string FormatAsUtc(std::time_t value, const char* format) {
    std::tm tm{};
    if (!gmtime_r(&value, &tm)) {
        return {};
    }
    return FormatC(tm, format);
}

}  // namespace

// Example: "/usr/bin/ls" gives "ls" and "/usr/bin"; "/ls" gives "ls" and an empty folder.
SplitPath SplitModulePath(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) {
        return {std::string(path), {}};
    }
    return {std::string(path.substr(slash + 1)), std::string(path.substr(0, slash))};
}

// Output is zeroed first, so it is all zero on every failure. Example: 116444736000000000 is
// 134774 days, which is 1970-01-01 with day of week (134774+1)%7 = 4 (Sunday = 0).
bool FileTimeToSystemTime(std::uint64_t fileTime, SystemTime& out) {
    out = SystemTime{};
    if (fileTime > 0x7FFFFFFFFFFFFFFFull) {
        return false;
    }
    constexpr std::uint64_t kPerSecond = 10'000'000;
    constexpr std::int64_t kDaysFrom1601To1970 = 134774;
    const std::uint64_t seconds = fileTime / kPerSecond;
    const std::int64_t days = static_cast<std::int64_t>(seconds / 86400);
    const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400);
    std::int64_t year = 0;
    unsigned month = 0;
    unsigned day = 0;
    CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
    if (year > 30827) {
        return false;
    }
    out.wYear = static_cast<std::uint16_t>(year);
    out.wMonth = static_cast<std::uint16_t>(month);
    out.wDay = static_cast<std::uint16_t>(day);
    out.wDayOfWeek = static_cast<std::uint16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    out.wHour = static_cast<std::uint16_t>(secondOfDay / 3600);
    out.wMinute = static_cast<std::uint16_t>(secondOfDay / 60 % 60);
    out.wSecond = static_cast<std::uint16_t>(secondOfDay % 60);
    out.wMilliseconds = static_cast<std::uint16_t>(fileTime / 10'000 % 1000);
    return true;
}

SystemTime BreakDownLocalTime(std::int64_t seconds) {
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Years outside 0..65535 cannot fit the 16-bit field and give all zero.
    if (!localtime_r(&value, &tm) || tm.tm_year + 1900 < 0 || tm.tm_year + 1900 > 65535) {
        return {};
    }
    SystemTime t;
    t.wYear = static_cast<std::uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<std::uint16_t>(tm.tm_mon + 1);
    t.wDayOfWeek = static_cast<std::uint16_t>(tm.tm_wday);
    t.wDay = static_cast<std::uint16_t>(tm.tm_mday);
    t.wHour = static_cast<std::uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<std::uint16_t>(tm.tm_min);
    t.wSecond = static_cast<std::uint16_t>(tm.tm_sec);
    return t;
}

// A year below 1900, or a mktime failure, becomes 0, which shows as 1970-01-01 00:00:00 UTC.
std::string FormatRecordTime(const SystemTime& time, const char* format) {
    std::time_t value = 0;
    if (time.wYear >= 1900) {
        value = LocalFieldsToTime(time);
        if (value == static_cast<std::time_t>(-1)) {
            value = 0;
        }
    }
    return FormatAsUtc(value, format);
}

std::string FormatUtcTime(const SystemTime& time, const char* format) {
    std::time_t value = 0;
    if (time.wYear >= 1900) {
        std::tm tm = FieldsToTm(time);
        tm.tm_isdst = 0;
        value = timegm(&tm);
        if (value == static_cast<std::time_t>(-1)) {
            value = 0;
        }
    }
    return FormatAsUtc(value, format);
}

// Columns outside 0..5 give an empty text.
std::string RowText(const ProcessRecord& record, int column) {
    switch (column) {
        case 0:
            return SplitModulePath(record.modulePath).fileName;
        case 1:
            return SplitModulePath(record.modulePath).folder;
        case 2:
            return std::to_string(record.ioCounters.WriteOperationCount);
        case 3:
            return std::to_string(record.ioCounters.ReadOperationCount);
        case 4:
            return FormatUtcTime(record.creationTime, kRecordTimeFormat);
        case 5:
            return FormatRecordTime(record.fileModificationTime, kRecordTimeFormat);
        default:
            return {};
    }
}

// The path is split once for both the Process and Path columns.
RowTexts MakeRowTexts(const ProcessRecord& record) {
    SplitPath split = SplitModulePath(record.modulePath);
    return {std::move(split.fileName), std::move(split.folder), RowText(record, 2),
            RowText(record, 3),        RowText(record, 4),      RowText(record, 5)};
}

void InsertProcessRow(ProcessRows& list, const ProcessRecord& record) {
    list.insertTopRow(MakeRowTexts(record), record.processId);
}
