/*
 * Tests the whitelist file's binary layout, its check words and how the reader handles damaged
 * input. As the tests lay it out, a file is a 4-byte little-endian count, then entries of 308
 * fixed bytes plus two texts, then an 8-byte trailer of two 32-bit check words covering every byte
 * before it. A replaced global operator new records the largest single allocation, so a test can
 * show the reader does not size buffers from counts it has not checked. Read wraps the bytes in a
 * MemoryFile, so most cases need no real file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "platform/LinuxFileAccess.h"
#include "tests/support/TempDir.h"
#include "tests/whitelist/WhitelistTestSupport.h"
#include "whitelist/MemoryFile.h"
#include "whitelist/WhitelistFormat.h"

#if defined(__GNUC__) && !defined(__clang__)
// The replacement pair below is matched; GCC can't see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// The largest single allocation since the last reset: shows whether the reader sizes anything
// from a count or length it has not checked against the file.
static std::atomic<std::size_t> g_largestAllocation{0};

// The compare-exchange loop raises the maximum only when size is larger, retrying when another
// thread changed it first; a zero size allocates one byte so that malloc(0) never yields a null
// result.
void* operator new(std::size_t size) {
    std::size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
// Both delete forms free with std::free to match the malloc in operator new.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

// Least significant byte first, and bits above width bytes are dropped: LittleEndian(0x0102, 4)
// gives 02 01 00 00.
std::string LittleEndian(std::uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<char>(value >> (8 * i)));
    }
    return bytes;
}

WhitelistReadResult Read(const std::string& bytes, std::vector<ProcessRecord>& whitelist) {
    MemoryFile file(bytes);
    return ReadWhitelistFile(file, whitelist);
}

WhitelistReadResult Read(const std::string& bytes) {
    std::vector<ProcessRecord> whitelist;
    return Read(bytes, whitelist);
}

std::string Trailer(const WhitelistCheck& check) {
    // Word a comes first, then b, each as 4 little-endian bytes.
    return LittleEndian(check.a, 4) + LittleEndian(check.b, 4);
}

// Three entries, texts with bytes of 128 and more: the real file the exhaustive tests change.
std::vector<ProcessRecord> ThreeEntries() {
    // The third entry's empty texts exercise lengths of zero.
    return {SampleRecord(1, "/usr/bin/vi", "/usr/bin/vi"),
            SampleRecord(2, "/opt/\xC3\xA4x", "/opt/\xC3\xA4x (deleted)"), SampleRecord(3, "", "")};
}

// The accumulators as they come out when bytes are widened without their sign: the mistake the
// sign-extension rule exists to catch.
WhitelistCheck CheckWithoutSign(std::string_view bytes) {
    std::uint32_t a = kWhitelistCheckSeedA;
    std::uint32_t b = kWhitelistCheckSeedB;
    for (char c : bytes) {
        // Widens the byte as 0..255; sign extension would turn 0xFF into 0xFFFFFFFF instead of
        // 0x000000FF.
        const std::uint32_t v = static_cast<unsigned char>(c);
        a = std::rotr(a ^ v, kWhitelistCheckRotateA);
        b = std::rotl(b + v, kWhitelistCheckRotateB);
        a -= static_cast<std::uint32_t>(static_cast<std::int32_t>(b) >> kWhitelistCheckShift);
        b ^= a;
    }
    return {a, b};
}

TEST(WhitelistFormat, EntryFieldsLieAtTheirOffsets) {
    const ProcessRecord r = SampleRecord(7, "/usr/bin/top", "/usr/bin/top (deleted)");
    const std::string file = EncodeWhitelist({r});
    const std::size_t l1 = r.imageFileName.size();
    const std::size_t l2 = r.modulePath.size();
    // 4 bytes of count, 308 fixed bytes that include both length words, the two texts, and the
    // 8-byte trailer.
    ASSERT_EQ(file.size(), 4 + 308 + l1 + l2 + 8);
    EXPECT_EQ(file.substr(0, 4), LittleEndian(1, 4));

    // Offsets are relative to the entry's start; the table samples the layout and leaves the bytes
    // between these fields unchecked.
    struct Field {
        const char* name;
        std::size_t offset;
        int width;
        std::uint64_t value;
    } const fields[] = {
        {"enumeratedProcessCount", 0, 4, r.enumeratedProcessCount},
        {"shutdownLevel", 4, 4, r.shutdownLevel},
        {"shutdownFlags", 8, 4, r.shutdownFlags},
        {"reservedZero", 12, 4, r.reservedZero},
        {"workingSetMinimum", 16, 4, r.workingSetMinimum},
        {"workingSetMaximum", 20, 4, r.workingSetMaximum},
        {"moduleInfo.lpBaseOfDll", 24, 4, r.moduleInfo.lpBaseOfDll},
        {"moduleInfo.EntryPoint", 32, 4, r.moduleInfo.EntryPoint},
        {"ioCounters.ReadOperationCount", 36, 8, r.ioCounters.ReadOperationCount},
        {"ioCounters.WriteOperationCount", 44, 8, r.ioCounters.WriteOperationCount},
        {"ioCounters.ReadTransferCount", 60, 8, r.ioCounters.ReadTransferCount},
        {"ioCounters.WriteTransferCount", 68, 8, r.ioCounters.WriteTransferCount},
        {"memoryCounters.cb", 84, 4, r.memoryCounters.cb},
        {"memoryCounters.PageFaultCount", 88, 4, r.memoryCounters.PageFaultCount},
        {"memoryCounters.PeakPagefileUsage", 120, 4, r.memoryCounters.PeakPagefileUsage},
        {"creationTime.wYear", 124, 2, r.creationTime.wYear},
        {"creationTime.wMilliseconds", 138, 2, r.creationTime.wMilliseconds},
        {"exitTime.wYear", 140, 2, r.exitTime.wYear},
        {"kernelTime.wDay", 162, 2, r.kernelTime.wDay},
        {"userTime.wYear", 172, 2, r.userTime.wYear},
        {"fileCreationTime.wYear", 188, 2, r.fileCreationTime.wYear},
        {"fileModificationTime.wYear", 204, 2, r.fileModificationTime.wYear},
        {"fileAccessTime.wMilliseconds", 234, 2, r.fileAccessTime.wMilliseconds},
        {"fileSize", 236, 8, r.fileSize},
        {"spareCreationTime.wYear", 244, 2, r.spareCreationTime.wYear},
        {"spareModificationTime.wYear", 260, 2, r.spareModificationTime.wYear},
        {"spareAccessTime.wMilliseconds", 290, 2, r.spareAccessTime.wMilliseconds},
        {"spareFileSize", 292, 8, r.spareFileSize},
        {"L1", 300, 4, l1},
        {"L2", 304 + l1, 4, l2},
    };
    // Dropping the count makes the offsets entry-relative.
    const std::string entry = file.substr(4);
    for (const Field& f : fields) {
        EXPECT_EQ(entry.substr(f.offset, f.width), LittleEndian(f.value, f.width)) << f.name;
    }
    // The image name follows its length word at 304, and the module path follows the second length
    // word at 308 + l1.
    EXPECT_EQ(entry.substr(304, l1), r.imageFileName);
    EXPECT_EQ(entry.substr(308 + l1, l2), r.modulePath);
    // The trailer covers the count and the whole entry.
    EXPECT_EQ(file.substr(file.size() - 8),
              Trailer(ComputeWhitelistCheck(file.substr(0, 4 + 308 + l1 + l2))));
}

// Known answers; docs/whitelist-format.md gives the same, so a reader in another language can
// be checked against them.
TEST(WhitelistFormat, CheckGivesTheDocumentedWords) {
    EXPECT_EQ(ComputeWhitelistCheck(""), (WhitelistCheck{0x52565821u, 0x6D2B79F5u}));
    EXPECT_EQ(ComputeWhitelistCheck(std::string(4, '\0')),
              (WhitelistCheck{0xAE4EEC8Cu, 0x2B30B5B5u}));
    // Mixes bytes below and above 128, so the known answer also pins down how the sign is handled.
    EXPECT_EQ(ComputeWhitelistCheck("\x80\xFF\x01\x7F"),
              (WhitelistCheck{0xCFEA9856u, 0x729199CEu}));
}

TEST(WhitelistFormat, EmptyWhitelistIsTwelveBytes) {
    const std::string file = EncodeWhitelist({});
    // 4 zero count bytes plus the 8-byte trailer over them.
    EXPECT_EQ(file, std::string(4, '\0') + Trailer(ComputeWhitelistCheck(std::string(4, '\0'))));
    // Prefilled so the test shows that a valid read replaces the list's contents.
    std::vector<ProcessRecord> whitelist = {SampleRecord(1, "/x", "/x")};
    EXPECT_EQ(Read(file, whitelist), WhitelistReadResult::Valid);
    EXPECT_TRUE(whitelist.empty());
}

TEST(WhitelistFormat, RoundTripThroughRealFiles) {
    TempDir dir;
    LinuxFileAccess files;
    // The 4096-byte texts exercise long lengths, one of them made wholly of bytes of 128 and more.
    const std::vector<std::vector<ProcessRecord>> lists = {
        {},
        {SampleRecord(1, "", "")},
        ThreeEntries(),
        {SampleRecord(4, std::string(4096, '\xE9'), "/usr/bin/long"),
         SampleRecord(5, "/usr/bin/long", std::string(4096, 'a'))},
    };
    for (const std::vector<ProcessRecord>& list : lists) {
        const std::string path = dir.file("whitelist.txt");
        {
            OpenResult out = files.create(path);
            ASSERT_TRUE(out.file);
            ASSERT_EQ(WriteWhitelistFile(*out.file, list), FileError::None);
            ASSERT_EQ(out.file->close(), FileError::None);
        }
        OpenResult in = files.openExisting(path);
        ASSERT_TRUE(in.file);
        std::vector<ProcessRecord> back;
        EXPECT_EQ(ReadWhitelistFile(*in.file, back), WhitelistReadResult::Valid);
        // The read-back is compared with StoredPart(list), and the file's bytes with the encoder's
        // output, so the writer and EncodeWhitelist must agree byte for byte.
        EXPECT_EQ(back, StoredPart(list));
        EXPECT_EQ(ReadWholeFile(path), EncodeWhitelist(list));
    }
}

TEST(WhitelistFormat, LengthZeroIsAnEmptyWhitelistWithoutCheck) {
    std::vector<ProcessRecord> whitelist = {SampleRecord(1, "/x", "/x")};
    // A zero-length file clears the list without any trailer and reports EmptyFile, not Valid.
    EXPECT_EQ(Read("", whitelist), WhitelistReadResult::EmptyFile);
    EXPECT_TRUE(whitelist.empty());
}

TEST(WhitelistFormat, BytesAfterTheTrailerAreIgnored) {
    const std::vector<ProcessRecord> list = ThreeEntries();
    std::vector<ProcessRecord> back;
    // Extra bytes after the trailer change neither the result nor the entries.
    EXPECT_EQ(Read(EncodeWhitelist(list) + "\x01\xFFmore", back), WhitelistReadResult::Valid);
    EXPECT_EQ(back, StoredPart(list));
}

TEST(WhitelistFormat, NegativeCountIsEmptyButStillChecked) {
    // A negative count reads no entries, yet the trailer must still match the count bytes.
    for (std::int32_t count : {-1, -2, INT32_MIN}) {
        const std::string countBytes = LittleEndian(static_cast<std::uint32_t>(count), 4);
        const WhitelistCheck check = ComputeWhitelistCheck(countBytes);
        std::vector<ProcessRecord> whitelist;
        EXPECT_EQ(Read(countBytes + Trailer(check), whitelist), WhitelistReadResult::Valid);
        EXPECT_TRUE(whitelist.empty());
        // The same trailer under count 0 no longer matches, and neither does a changed word.
        EXPECT_EQ(Read(std::string(4, '\0') + Trailer(check)), WhitelistReadResult::Mismatch);
        EXPECT_EQ(Read(countBytes + Trailer({check.a, check.b ^ 1})),
                  WhitelistReadResult::Mismatch);
    }
}

TEST(WhitelistFormat, EverySingleByteChangeFailsTheCheck) {
    const std::string file = EncodeWhitelist(ThreeEntries());
    // Tries each of the other 255 values at every offset, on a fresh copy of the file for each
    // offset.
    for (std::size_t offset = 0; offset < file.size(); ++offset) {
        std::string changed = file;
        for (int value = 0; value < 256; ++value) {
            if (static_cast<char>(value) == file[offset]) {
                continue;
            }
            changed[offset] = static_cast<char>(value);
            const WhitelistReadResult result = Read(changed);
            // FailsCheck accepts whichever failing result the changed byte causes.
            ASSERT_TRUE(FailsCheck(result)) << "offset " << offset << " value " << value
                                            << " result " << static_cast<int>(result);
        }
    }
}

TEST(WhitelistFormat, EveryCutBeforeTheTrailersEndFailsTheCheck) {
    const std::string file = EncodeWhitelist(ThreeEntries());
    // Length 0 is left out because an empty file reads as EmptyFile; every other cut runs out of
    // bytes and so reads as Malformed rather than Mismatch.
    for (std::size_t length = 1; length < file.size(); ++length) {
        ASSERT_EQ(Read(file.substr(0, length)), WhitelistReadResult::Malformed)
            << "cut at " << length;
    }
}

TEST(WhitelistFormat, BytesFrom128EnterTheCheckWithTheirSign) {
    const std::string file = EncodeWhitelist(ThreeEntries());
    const std::string covered = file.substr(0, file.size() - 8);
    // Guards that the covered bytes hold 0xFF, where the two widenings differ.
    ASSERT_NE(covered.find('\xFF'), std::string::npos);
    ASSERT_EQ(Read(file), WhitelistReadResult::Valid);
    // A trailer computed with unsigned widening has to be rejected.
    EXPECT_EQ(Read(covered + Trailer(CheckWithoutSign(covered))), WhitelistReadResult::Mismatch);
    // Each byte on its own already tells the two widenings apart.
    for (int value = 128; value < 256; ++value) {
        const std::string one(1, static_cast<char>(value));
        EXPECT_NE(ComputeWhitelistCheck(one), CheckWithoutSign(one)) << value;
    }
}

// Counts and lengths that promise more than the file holds end the reading; the reader
// allocates nothing near what they promise.
TEST(WhitelistFormat, ImpossibleCountsAndLengthsStopTheReading) {
    const ProcessRecord r = SampleRecord(1, "/usr/bin/sh", "/usr/bin/sh");
    const std::string one = EncodeWhitelist({r});
    // The first length word sits after the 4-byte count and the 300 fixed bytes that precede it.
    const std::size_t l1At = 4 + 300;
    // The second length word follows the first word and the image text.
    const std::size_t l2At = l1At + 4 + r.imageFileName.size();
    const std::string body = one.substr(0, one.size() - 8);
    // Patches one 32-bit word and recomputes the trailer, so the reader fails on the size it reads
    // rather than on the check.
    auto withWord = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = body;
        bytes.replace(at, 4, LittleEndian(value, 4));
        return bytes + Trailer(ComputeWhitelistCheck(bytes));
    };
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t entriesRead;
    } const cases[] = {
        {"count far beyond the entries", withWord(0, INT32_MAX), 1},
        {"count one beyond the entries", withWord(0, 2), 1},
        {"negative first text length", withWord(l1At, 0xFFFFFFFFu), 0},
        {"first text length at the maximum", withWord(l1At, INT32_MAX), 0},
        {"second text length past the end", withWord(l2At, r.modulePath.size() + 9), 0},
        {"second text length most negative", withWord(l2At, 0x80000000u), 0},
        {"fewer bytes than the count", std::string("\x01\0", 2), 0},
    };
    for (const Case& c : cases) {
        std::vector<ProcessRecord> whitelist;
        // Reset before each read so the limit applies to this case only; 64 KiB is far below what
        // the patched words promise.
        g_largestAllocation = 0;
        EXPECT_EQ(Read(c.bytes, whitelist), WhitelistReadResult::Malformed) << c.name;
        EXPECT_LT(g_largestAllocation.load(), 64u * 1024) << c.name;
        // Entries read in full before the end stay, as with any failed check.
        EXPECT_EQ(whitelist.size(), c.entriesRead) << c.name;
    }
}

// The committed seed corpus is what the writer writes today: a change of layout or constant
// that would make existing whitelists fail shows here.
TEST(WhitelistFormat, CommittedCorpusStillReads) {
    // The macro is a string literal, joined to "/" at compile time.
    const std::string folder = RVX_WHITELIST_CORPUS_DIR "/";
    for (const CorpusFile& expected : WhitelistCorpus()) {
        SCOPED_TRACE(expected.name);
        ASSERT_TRUE(std::filesystem::is_regular_file(folder + expected.name));
        const std::string bytes = ReadWholeFile(folder + expected.name);
        // Byte equality ties the committed files to what WhitelistCorpus produces today.
        EXPECT_EQ(bytes, expected.bytes);
        const WhitelistReadResult result = Read(bytes);
        EXPECT_TRUE(result == WhitelistReadResult::Valid ||
                    result == WhitelistReadResult::EmptyFile);
    }
}

}  // namespace
