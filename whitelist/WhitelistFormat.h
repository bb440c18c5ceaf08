#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/ProcessRecord.h"
#include "whitelist/FileAccess.h"

// The whitelist file: a signed 32-bit entry count, the entries, then two check words computed
// over everything before them. All integers little-endian. docs/whitelist-format.md has it all.

// Constants of the check. Changing any of them makes every existing whitelist fail its check.
inline constexpr std::uint32_t kWhitelistCheckSeedA = 0x52565821u;
inline constexpr std::uint32_t kWhitelistCheckSeedB = 0x6D2B79F5u;
inline constexpr int kWhitelistCheckRotateA = 7;   // A rotates right
inline constexpr int kWhitelistCheckRotateB = 13;  // B rotates left
inline constexpr int kWhitelistCheckShift = 5;     // B shifted right arithmetically

// Fixed part of an entry, up to its first text length.
inline constexpr std::size_t kWhitelistEntryFixedBytes = 300;
inline constexpr std::size_t kWhitelistCountBytes = 4;
inline constexpr std::size_t kWhitelistTrailerBytes = 8;

struct WhitelistCheck {
    std::uint32_t a = kWhitelistCheckSeedA;
    std::uint32_t b = kWhitelistCheckSeedB;

    friend bool operator==(const WhitelistCheck&, const WhitelistCheck&) = default;
};

// The two accumulators, fed byte by byte in file order.
class WhitelistChecker {
public:
    void add(std::string_view bytes);
    const WhitelistCheck& value() const { return m_check; }

private:
    WhitelistCheck m_check;
};

WhitelistCheck ComputeWhitelistCheck(std::string_view bytes);
// Runs the check over the first byteCount bytes of the file; nothing when they can't all be
// read. Leaves the position after them.
std::optional<WhitelistCheck> ComputeWhitelistCheck(OpenedFile& file, std::uint64_t byteCount);

enum class WhitelistReadResult {
    Valid,       // entries and trailer read, check words match
    EmptyFile,   // length 0: an empty whitelist, no check
    Mismatch,    // a check word differs from its accumulator
    Malformed,   // the data ended (or a text length was impossible) before the trailer's end
    ReadFailed,  // the system failed to read the file
};

// Mismatch and Malformed are both a file that fails its check.
inline bool FailsCheck(WhitelistReadResult result) {
    return result == WhitelistReadResult::Mismatch || result == WhitelistReadResult::Malformed;
}

// Reads the whole file from position 0 into `whitelist` (emptied first). Entries read before a
// failure stay. Nothing is allocated beyond what the file holds.
WhitelistReadResult ReadWhitelistFile(OpenedFile& file, std::vector<ProcessRecord>& whitelist);

// The complete file for this list, trailer included.
std::string EncodeWhitelist(const std::vector<ProcessRecord>& whitelist);
// Writes EncodeWhitelist(whitelist) at the file's position.
FileError WriteWhitelistFile(OpenedFile& file, const std::vector<ProcessRecord>& whitelist);
