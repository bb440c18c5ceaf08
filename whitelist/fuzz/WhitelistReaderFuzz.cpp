// libFuzzer target for the whitelist reader. Besides crashes and sanitizer reports it checks
// that whatever the reader accepts is exactly what the writer writes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "whitelist/MemoryFile.h"
#include "whitelist/WhitelistFormat.h"

namespace {

WhitelistReadResult Read(const std::string& bytes, std::vector<ProcessRecord>& whitelist) {
    MemoryFile file(bytes);
    return ReadWhitelistFile(file, whitelist);
}

std::int32_t Count(const std::string& bytes) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return static_cast<std::int32_t>(v);
}

// Bytes covered by the check for what was read: the count and every entry.
std::size_t CoveredBytes(const std::vector<ProcessRecord>& whitelist) {
    std::size_t bytes = kWhitelistCountBytes;
    for (const ProcessRecord& r : whitelist) {
        bytes += 308 + r.imageFileName.size() + r.modulePath.size();
    }
    return bytes;
}

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// An accepted file with a count of 0 or more is the writer's output plus ignored bytes.
void RequireWriterAgrees(const std::string& bytes, const std::vector<ProcessRecord>& whitelist) {
    if (Count(bytes) >= 0) {
        const std::string written = EncodeWhitelist(whitelist);
        Require(bytes.compare(0, written.size(), written) == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ProcessRecord> whitelist;
    const WhitelistReadResult result = Read(bytes, whitelist);
    Require(whitelist.empty() || CoveredBytes(whitelist) <= size);

    if (result == WhitelistReadResult::Valid) {
        RequireWriterAgrees(bytes, whitelist);
    } else if (result == WhitelistReadResult::Mismatch) {
        // Random input almost never carries matching check words: put the right ones in, and
        // the same entries must now pass.
        const std::size_t covered = CoveredBytes(whitelist);
        const WhitelistCheck check = ComputeWhitelistCheck(bytes.substr(0, covered));
        std::string fixed = bytes;
        for (int i = 0; i < 4; ++i) {
            fixed[covered + i] = static_cast<char>(check.a >> (8 * i));
            fixed[covered + 4 + i] = static_cast<char>(check.b >> (8 * i));
        }
        std::vector<ProcessRecord> again;
        Require(Read(fixed, again) == WhitelistReadResult::Valid);
        Require(again == whitelist);
        RequireWriterAgrees(fixed, again);
    }
    return 0;
}
