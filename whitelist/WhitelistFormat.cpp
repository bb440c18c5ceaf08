/*
 * Encodes and decodes the whitelist file and computes its two check words. EncodeWhitelist lays
 * out the count, then for each entry a 300-byte fixed part followed by two length-prefixed texts,
 * then the check over everything before the trailer. ReadWhitelistFile walks the same layout
 * through an OpenedFile. It then rereads the covered bytes from position 0 to recompute the check
 * and compares that with the trailer. The Put helpers and FieldReader must list the fields in the
 * same order and widths, or every file decodes into the wrong fields.
 */
#include "whitelist/WhitelistFormat.h"

#include <algorithm>
#include <array>
#include <bit>

namespace {

// Low byte first, the same little-endian order that Put32, Put64 and FieldReader use.
void Put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

void Put64(std::string& out, std::uint64_t v) {
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

void PutTime(std::string& out, const SystemTime& t) {
    for (std::uint16_t v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond,
                            t.wMilliseconds}) {
        Put16(out, v);
    }
}

// The length goes out as four bytes and the text follows with no terminator, so an empty text is
// just four zero bytes.
void PutText(std::string& out, const std::string& text) {
    // Paths come from the kernel and are far below 2 GiB; the field is signed 32-bit.
    Put32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The order here is the file layout and must match DecodeFixedPart field for field. Everything
// before the two texts adds up to kWhitelistEntryFixedBytes: 9 words of 4 bytes (36), 6 counters
// of 8 (48), 10 words of 4 (40), 7 times of 16 (112), 8 for fileSize, 3 times of 16 (48) and 8 for
// spareFileSize, 300 in all.
void PutEntry(std::string& out, const ProcessRecord& r) {
    Put32(out, r.enumeratedProcessCount);
    Put32(out, r.shutdownLevel);
    Put32(out, r.shutdownFlags);
    Put32(out, r.reservedZero);
    Put32(out, r.workingSetMinimum);
    Put32(out, r.workingSetMaximum);
    Put32(out, r.moduleInfo.lpBaseOfDll);
    Put32(out, r.moduleInfo.SizeOfImage);
    Put32(out, r.moduleInfo.EntryPoint);
    const IoCounters& io = r.ioCounters;
    for (std::uint64_t v : {io.ReadOperationCount, io.WriteOperationCount, io.OtherOperationCount,
                            io.ReadTransferCount, io.WriteTransferCount, io.OtherTransferCount}) {
        Put64(out, v);
    }
    const MemoryCounters& m = r.memoryCounters;
    for (std::uint32_t v :
         {m.cb, m.PageFaultCount, m.PeakWorkingSetSize, m.WorkingSetSize, m.QuotaPeakPagedPoolUsage,
          m.QuotaPagedPoolUsage, m.QuotaPeakNonPagedPoolUsage, m.QuotaNonPagedPoolUsage,
          m.PagefileUsage, m.PeakPagefileUsage}) {
        Put32(out, v);
    }
    for (const SystemTime* t : {&r.creationTime, &r.exitTime, &r.kernelTime, &r.userTime,
                                &r.fileCreationTime, &r.fileModificationTime, &r.fileAccessTime}) {
        PutTime(out, *t);
    }
    Put64(out, r.fileSize);
    for (const SystemTime* t :
         {&r.spareCreationTime, &r.spareModificationTime, &r.spareAccessTime}) {
        PutTime(out, *t);
    }
    Put64(out, r.spareFileSize);
    PutText(out, r.imageFileName);
    PutText(out, r.modulePath);
}

// Takes fields one after another out of an entry's fixed part.
class FieldReader {
public:
    // Keeps no bounds of its own: the caller hands it a full kWhitelistEntryFixedBytes buffer, and
    // DecodeFixedPart takes exactly that many bytes.
    explicit FieldReader(const unsigned char* bytes) : m_bytes(bytes) {}

    std::uint16_t u16() {
        std::uint16_t v = static_cast<std::uint16_t>(m_bytes[m_at] | (m_bytes[m_at + 1] << 8));
        m_at += 2;
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        // Builds the word from the highest byte down, so bytes 01 02 03 04 give 0x04030201.
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | m_bytes[m_at + i];
        }
        m_at += 4;
        return v;
    }
    std::uint64_t u64() {
        // Read in a statement of its own because the operands of | have no fixed order of
        // evaluation, and the low word must come first.
        std::uint64_t low = u32();
        return low | (static_cast<std::uint64_t>(u32()) << 32);
    }
    void time(SystemTime& t) {
        for (std::uint16_t* v : {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute,
                                 &t.wSecond, &t.wMilliseconds}) {
            *v = u16();
        }
    }

private:
    const unsigned char* m_bytes;
    std::size_t m_at = 0;
};

void DecodeFixedPart(const unsigned char* bytes, ProcessRecord& r) {
    FieldReader in(bytes);
    r.enumeratedProcessCount = in.u32();
    r.shutdownLevel = in.u32();
    r.shutdownFlags = in.u32();
    r.reservedZero = in.u32();
    r.workingSetMinimum = in.u32();
    r.workingSetMaximum = in.u32();
    r.moduleInfo.lpBaseOfDll = in.u32();
    r.moduleInfo.SizeOfImage = in.u32();
    r.moduleInfo.EntryPoint = in.u32();
    IoCounters& io = r.ioCounters;
    for (std::uint64_t* v :
         {&io.ReadOperationCount, &io.WriteOperationCount, &io.OtherOperationCount,
          &io.ReadTransferCount, &io.WriteTransferCount, &io.OtherTransferCount}) {
        *v = in.u64();
    }
    MemoryCounters& m = r.memoryCounters;
    for (std::uint32_t* v :
         {&m.cb, &m.PageFaultCount, &m.PeakWorkingSetSize, &m.WorkingSetSize,
          &m.QuotaPeakPagedPoolUsage, &m.QuotaPagedPoolUsage, &m.QuotaPeakNonPagedPoolUsage,
          &m.QuotaNonPagedPoolUsage, &m.PagefileUsage, &m.PeakPagefileUsage}) {
        *v = in.u32();
    }
    for (SystemTime* t : {&r.creationTime, &r.exitTime, &r.kernelTime, &r.userTime,
                          &r.fileCreationTime, &r.fileModificationTime, &r.fileAccessTime}) {
        in.time(*t);
    }
    r.fileSize = in.u64();
    for (SystemTime* t : {&r.spareCreationTime, &r.spareModificationTime, &r.spareAccessTime}) {
        in.time(*t);
    }
    r.spareFileSize = in.u64();
}

// Assembles the bits unsigned and then reinterprets them as signed: FF FF FF FF gives -1, and 00
// 00 00 80 gives the most negative value.
std::int32_t LittleInt32(const unsigned char* b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b[0]) | (b[1] << 8) | (b[2] << 16) |
                                     (static_cast<std::uint32_t>(b[3]) << 24));
}

std::uint32_t LittleUint32(const unsigned char* b) {
    return static_cast<std::uint32_t>(LittleInt32(b));
}

// What stopped the reading of one piece of the file.
enum class Piece { Read, Short, Failed };

// A read that reports an error is Failed. A read that succeeds but returns fewer bytes means the
// data ended, which is Short.
Piece ReadExactly(OpenedFile& file, char* buffer, std::size_t size) {
    std::size_t got = 0;
    if (file.read(buffer, size, got) != FileError::None) {
        return Piece::Failed;
    }
    return got == size ? Piece::Read : Piece::Short;
}

// A text: its signed length, then that many bytes. The length is checked against what the file
// still holds before anything is allocated for it.
Piece ReadText(OpenedFile& file, std::uint64_t fileLength, std::string& text) {
    unsigned char lengthBytes[4];
    if (Piece p = ReadExactly(file, reinterpret_cast<char*>(lengthBytes), 4); p != Piece::Read) {
        return p;
    }
    const std::int32_t length = LittleInt32(lengthBytes);
    const std::uint64_t at = file.position();
    // at > fileLength is tested first so that fileLength - at can't wrap. In a 100-byte file with
    // the position at 90, a length of 20 exceeds the 10 bytes left and is Short, with nothing
    // allocated.
    if (length < 0 || at > fileLength || static_cast<std::uint64_t>(length) > fileLength - at) {
        return Piece::Short;
    }
    text.resize(static_cast<std::size_t>(length));
    return ReadExactly(file, text.data(), text.size());
}

// Short becomes Malformed: a file that is cut off or gives an impossible length fails its check,
// and is not treated as a disk failure.
WhitelistReadResult Stopped(Piece p) {
    return p == Piece::Failed ? WhitelistReadResult::ReadFailed : WhitelistReadResult::Malformed;
}

}  // namespace

// Loads the accumulators and stores them back at the end, so feeding bytes over several calls
// gives the same words as one call over all of them. The chunked file overload relies on this.
void WhitelistChecker::add(std::string_view bytes) {
    std::uint32_t a = m_check.a;
    std::uint32_t b = m_check.b;
    for (char byte : bytes) {
        // The byte as signed 8-bit, widened with its sign: 0x80 to 0xFF give negative words.
        const std::uint32_t v =
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(byte)));
        a ^= v;
        b += v;
        a = std::rotr(a, kWhitelistCheckRotateA);
        b = std::rotl(b, kWhitelistCheckRotateB);
        // b is shifted as a signed value, so a set top bit fills with ones before the result is
        // subtracted from a.
        a -= static_cast<std::uint32_t>(static_cast<std::int32_t>(b) >> kWhitelistCheckShift);
        b ^= a;
    }
    m_check = {a, b};
}

WhitelistCheck ComputeWhitelistCheck(std::string_view bytes) {
    WhitelistChecker checker;
    checker.add(bytes);
    return checker.value();
}

// Seeks to 0 first, so the caller's position does not matter. A failed seek, or a short or failed
// read of any 4096-byte chunk, gives nothing.
std::optional<WhitelistCheck> ComputeWhitelistCheck(OpenedFile& file, std::uint64_t byteCount) {
    if (file.seek(0) != FileError::None) {
        return std::nullopt;
    }
    WhitelistChecker checker;
    std::array<char, 4096> chunk;
    while (byteCount > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(byteCount, chunk.size()));
        if (ReadExactly(file, chunk.data(), want) != Piece::Read) {
            return std::nullopt;
        }
        checker.add(std::string_view(chunk.data(), want));
        byteCount -= want;
    }
    return checker.value();
}

WhitelistReadResult ReadWhitelistFile(OpenedFile& file, std::vector<ProcessRecord>& whitelist) {
    whitelist.clear();
    std::uint64_t fileLength = 0;
    if (file.length(fileLength) != FileError::None || file.seek(0) != FileError::None) {
        return WhitelistReadResult::ReadFailed;
    }
    // An empty file passes with no entries and no trailer to compare, unlike a file that holds
    // only a count.
    if (fileLength == 0) {
        return WhitelistReadResult::EmptyFile;
    }

    unsigned char countBytes[kWhitelistCountBytes];
    if (Piece p = ReadExactly(file, reinterpret_cast<char*>(countBytes), sizeof countBytes);
        p != Piece::Read) {
        return Stopped(p);
    }
    // A negative count gives no entries; a count larger than the file holds ends at its data.
    for (std::int32_t count = LittleInt32(countBytes); count > 0; --count) {
        unsigned char fixed[kWhitelistEntryFixedBytes];
        if (Piece p = ReadExactly(file, reinterpret_cast<char*>(fixed), sizeof fixed);
            p != Piece::Read) {
            return Stopped(p);
        }
        ProcessRecord entry;
        DecodeFixedPart(fixed, entry);
        if (Piece p = ReadText(file, fileLength, entry.imageFileName); p != Piece::Read) {
            return Stopped(p);
        }
        if (Piece p = ReadText(file, fileLength, entry.modulePath); p != Piece::Read) {
            return Stopped(p);
        }
        whitelist.push_back(std::move(entry));
    }

    // covered is the end of the last entry, where the trailer starts. ComputeWhitelistCheck
    // rereads from 0 and leaves the position at covered, so the trailer read follows directly.
    const std::uint64_t covered = file.position();
    const std::optional<WhitelistCheck> expected = ComputeWhitelistCheck(file, covered);
    if (!expected) {
        return WhitelistReadResult::ReadFailed;
    }
    unsigned char trailer[kWhitelistTrailerBytes];
    if (Piece p = ReadExactly(file, reinterpret_cast<char*>(trailer), sizeof trailer);
        p != Piece::Read) {
        return Stopped(p);
    }
    // Both stored words must equal the recomputed ones for Valid; any difference is Mismatch.
    const WhitelistCheck stored{LittleUint32(trailer), LittleUint32(trailer + 4)};
    return stored == *expected ? WhitelistReadResult::Valid : WhitelistReadResult::Mismatch;
}

std::string EncodeWhitelist(const std::vector<ProcessRecord>& whitelist) {
    std::string out;
    // The count is the low 32 bits of the size, which ReadWhitelistFile later reads as signed.
    Put32(out, static_cast<std::uint32_t>(whitelist.size()));
    for (const ProcessRecord& entry : whitelist) {
        PutEntry(out, entry);
    }
    // The check covers the count and the entries only; the trailer appended after it is not part
    // of its own check.
    const WhitelistCheck check = ComputeWhitelistCheck(out);
    Put32(out, check.a);
    Put32(out, check.b);
    return out;
}

// The whole encoded file goes out in one write. If that write fails, part of it may already be in
// the file, which is why SaveWhitelist writes into a separate file and renames it.
FileError WriteWhitelistFile(OpenedFile& file, const std::vector<ProcessRecord>& whitelist) {
    const std::string bytes = EncodeWhitelist(whitelist);
    return file.write(bytes.data(), bytes.size());
}
