#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "monitor/ProcessRecord.h"
#include "monitor/ProcessRows.h"

// Times in lists and the log: hours:minutes:seconds month/day/two-digit-year.
inline constexpr const char* kRecordTimeFormat = "%X %x";

struct SplitPath {
    std::string fileName;
    std::string folder;
};
// The file name is what follows the last '/', the folder what precedes it (no trailing '/');
// a path without '/' is all file name.
SplitPath SplitModulePath(std::string_view path);

// 100-nanosecond units since 1 January 1601 UTC into calendar fields. False (and all fields
// zero) for values the calendar fields cannot hold.
bool FileTimeToSystemTime(std::uint64_t fileTime, SystemTime& out);
// Seconds since 1970 broken down in local time, milliseconds 0; all zero when that fails.
SystemTime BreakDownLocalTime(std::int64_t seconds);

// The fields read as local time, shown in UTC with a strftime format in the C locale. A year
// below 1900, or fields that give no valid time, count as the time value 0.
std::string FormatRecordTime(const SystemTime& time, const char* format);
// UTC calendar fields (a process's creation time) shown in UTC: the same time base as
// FormatRecordTime, so the two can be compared. A year below 1900 counts as the time value 0.
std::string FormatUtcTime(const SystemTime& time, const char* format);

// The six texts a record shows: Process, Path, Writetime, Readtime, Creationtime,
// Filemodificationtime.
std::string RowText(const ProcessRecord& record, int column);
RowTexts MakeRowTexts(const ProcessRecord& record);

// A new row at the top with the record's texts and its identifier as item data.
void InsertProcessRow(ProcessRows& list, const ProcessRecord& record);
