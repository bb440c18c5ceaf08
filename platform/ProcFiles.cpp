/*
 * Small parsers for /proc text, plus a single-read file loader. Each parser works on a string_view
 * of what was read and ignores a trailing line without '\n'. ParseStat and ParseIo fill a local
 * copy and write their output only on success. FindExecutableMapping walks maps lines for the run
 * of consecutive lines whose path equals the executable's.
 */
#include "platform/ProcFiles.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>

namespace procfs {

namespace {

// The whole text must be digits of the base: empty text, a sign or a value past 64 bits fails.
bool ParseUnsigned(std::string_view text, std::uint64_t& out, int base = 10) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out, base);
    return result.ec == std::errc() && result.ptr == end;
}

// Calls f(line) for each line that ends with '\n', without the '\n'; stops when f says false.
template <typename F>
void ForEachWholeLine(std::string_view text, F f) {
    // "a\nb" passes only "a".
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string_view::npos) {
            return;
        }
        if (!f(text.substr(pos, newline - pos))) {
            return;
        }
        pos = newline + 1;
    }
}

std::string_view SkipBlanks(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    return text.substr(i);
}

// maps escapes a newline in a path as "\012"; every other byte is written as it is.
bool MapsPathEquals(std::string_view mapsPath, std::string_view path) {
    // The path "a\nb" matches the maps text a\012b, six bytes long.
    std::size_t i = 0;
    for (const char c : path) {
        if (c == '\n') {
            if (mapsPath.substr(i, 4) != "\\012") {
                return false;
            }
            i += 4;
        } else {
            if (i >= mapsPath.size() || mapsPath[i] != c) {
                return false;
            }
            ++i;
        }
    }
    return i == mapsPath.size();
}

struct MapsLine {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::string_view path;
};

// "start-end perms offset dev inode   path"; the path may be missing.
bool ParseMapsLine(std::string_view line, MapsLine& out) {
    const std::size_t dash = line.find('-');
    const std::size_t space = line.find(' ');
    // The dash must come before the first space, inside the address range.
    if (dash == std::string_view::npos || space == std::string_view::npos || dash > space) {
        return false;
    }
    if (!ParseUnsigned(line.substr(0, dash), out.start, 16) ||
        !ParseUnsigned(line.substr(dash + 1, space - dash - 1), out.end, 16)) {
        return false;
    }
    std::size_t pos = space;
    // Each of the four fields must be present, or the line is rejected. Afterwards pos sits after
    // the inode, so a line without a path gives an empty path.
    for (int field = 0; field < 4; ++field) {  // perms, offset, dev, inode
        while (pos < line.size() && line[pos] == ' ') {
            ++pos;
        }
        const std::size_t next = line.find(' ', pos);
        if (pos >= line.size()) {
            return false;
        }
        pos = next == std::string_view::npos ? line.size() : next;
    }
    out.path = SkipBlanks(line.substr(pos));
    return true;
}

}  // namespace

// One read only: a file longer than size is cut to size. Returns the byte count, 0 for an empty
// file or -1, and adds no terminator.
std::ptrdiff_t ReadSmallFile(int dirFd, const char* path, char* buffer, std::size_t size) {
    int fd;
    do {
        fd = openat(dirFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return -1;
    }
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    close(fd);
    return n;
}

bool ParseStat(std::string_view text, StatFields& out) {
    // The last ')' is used because the command name inside the parentheses may itself hold ')' or
    // spaces.
    const std::size_t paren = text.rfind(')');
    if (paren == std::string_view::npos) {
        return false;
    }
    StatFields fields;
    std::string_view rest = text.substr(paren + 1);
    // Field 3 (the state) is the first after the name; 25 (rsslim) is the last we use.
    int field = 2;
    // Each step consumes one space and one token; "...) S 1" makes field 3 "S" and field 4 "1".
    while (field < 25) {
        if (rest.empty() || rest.front() != ' ') {
            return false;
        }
        rest.remove_prefix(1);
        ++field;
        // find_first_of gives npos on the last token; min turns that into the end.
        const std::size_t end = std::min(rest.find_first_of(" \n"), rest.size());
        const std::string_view token = rest.substr(0, end);
        rest.remove_prefix(end);
        std::uint64_t* target = nullptr;
        switch (field) {
            case 10:
                target = &fields.minorFaults;
                break;
            case 12:
                target = &fields.majorFaults;
                break;
            case 14:
                target = &fields.userTicks;
                break;
            case 15:
                target = &fields.systemTicks;
                break;
            case 22:
                target = &fields.startTicks;
                break;
            case 23:
                target = &fields.virtualBytes;
                break;
            case 24:
                target = &fields.residentPages;
                break;
            case 25:
                target = &fields.residentLimit;
                break;
            default:
                // Skipped fields only need to be non-empty; wanted ones go through ParseUnsigned,
                // which rejects empty text.
                if (token.empty()) {
                    return false;
                }
                continue;
        }
        if (!ParseUnsigned(token, *target)) {
            return false;
        }
    }
    out = fields;
    return true;
}

bool ParseIo(std::string_view text, IoCounters& out) {
    IoCounters counters;
    int seen = 0;
    ForEachWholeLine(text, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return true;
        }
        const std::string_view key = line.substr(0, colon);
        // Other keys and lines without a colon are ignored.
        std::uint64_t* target = key == "syscr"   ? &counters.ReadOperationCount
                                : key == "syscw" ? &counters.WriteOperationCount
                                : key == "rchar" ? &counters.ReadTransferCount
                                : key == "wchar" ? &counters.WriteTransferCount
                                                 : nullptr;
        if (target && ParseUnsigned(SkipBlanks(line.substr(colon + 1)), *target)) {
            ++seen;
        }
        return true;
    });
    if (seen != 4) {
        return false;
    }
    out = counters;
    return true;
}

ExecutableMapping FindExecutableMapping(std::string_view block, std::string_view exePath) {
    ExecutableMapping result;
    bool inRun = false;
    // The first parsed line sets any and a fallback range. The first executable line replaces that
    // range and starts a run, and later executable lines extend end. The first other line sets
    // runEnded and stops. With exe 0x1000-0x2000, exe 0x2000-0x5000 and then libc, the result is
    // 0x1000 to 0x5000, found and ended. A block that ends mid-run leaves runEnded false.
    ForEachWholeLine(block, [&](std::string_view text) {
        MapsLine line;
        if (!ParseMapsLine(text, line)) {
            return true;
        }
        // An empty exePath matches nothing, so only any can be set.
        const bool isExecutable = !exePath.empty() && MapsPathEquals(line.path, exePath);
        if (inRun) {
            if (isExecutable) {
                result.end = line.end;
                return true;
            }
            result.runEnded = true;
            return false;
        }
        if (!result.any) {
            result.any = true;
            result.start = line.start;
            result.end = line.end;
        }
        if (isExecutable) {
            result.found = true;
            result.start = line.start;
            result.end = line.end;
            inRun = true;
        }
        return true;
    });
    return result;
}

bool ParseBootTime(std::string_view text, std::uint64_t& seconds) {
    bool found = false;
    ForEachWholeLine(text, [&](std::string_view line) {
        // Only the first btime line is read; found reports whether its value parsed.
        if (line.starts_with("btime ")) {
            found = ParseUnsigned(SkipBlanks(line.substr(6)), seconds);
            return false;
        }
        return true;
    });
    return found;
}

}  // namespace procfs
