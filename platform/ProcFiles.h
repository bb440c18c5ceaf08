#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "monitor/ProcessRecord.h"

// Reading and parsing the text files of /proc. Each parser takes the bytes of one file as the
// kernel wrote them and answers false when they don't have the expected shape.
namespace procfs {

// Big enough for the files read whole (stat, io).
inline constexpr std::size_t kFileBuffer = 4096;

// Reads the file at path (relative to dirFd) into buffer. The per-process files are generated
// whole when read, so one read that returns less than asked is all of it. Result: the byte
// count, or -1 when the file can't be opened or read.
std::ptrdiff_t ReadSmallFile(int dirFd, const char* path, char* buffer, std::size_t size);

struct StatFields {
    std::uint64_t minorFaults = 0;
    std::uint64_t majorFaults = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t residentPages = 0;
    std::uint64_t residentLimit = 0;
};
// /proc/<pid>/stat. The command name in parentheses may hold anything, ") " included, so the
// fields are counted from the last ')'.
bool ParseStat(std::string_view text, StatFields& out);

// /proc/<pid>/io: syscr, syscw, rchar and wchar; the two "other" counts stay 0.
bool ParseIo(std::string_view text, IoCounters& out);

// Where the executable is mapped, found in the first lines of /proc/<pid>/maps.
struct ExecutableMapping {
    bool any = false;       // the block holds at least one whole line
    bool found = false;     // one of them maps the executable
    bool runEnded = false;  // a line after the executable's run of lines was seen
    // The executable's first line; without one, the block's first line.
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // end of the run of lines that map the same file
};
// Only whole lines count: block may end inside a line. exePath is the exe link's target; maps
// writes a newline inside a path as "\012".
ExecutableMapping FindExecutableMapping(std::string_view block, std::string_view exePath);

// The btime line of /proc/stat: seconds since 1970 at boot.
bool ParseBootTime(std::string_view text, std::uint64_t& seconds);

}  // namespace procfs
