/*
 * Gives the whitelist tests fixed sample records, StoredPart to zero the fields a load does not
 * restore, a corpus of encoded files, and FaultyFileAccess. FaultyFileAccess wraps another file
 * access and wraps each file it opens in a FaultyFile sharing the same Plan. Every operation on
 * either wrapper first asks Fails, which counts the call in the plan and fails it when its index
 * is failAt or its name is failFirst. Only the first chosen call fails. A failure is reported as
 * Io, or as NoSpace for create and write, and its name is kept in failedOperation.
 */
#include "tests/whitelist/WhitelistTestSupport.h"

#include <algorithm>

namespace {

// Builds eight 16-bit fields from base, each with its own offset. Some offsets set high bits, and
// the sums wrap modulo 65536. For example, base 17 gives a first field of 0x8092.
SystemTime Time(std::uint16_t base) {
    return {static_cast<std::uint16_t>(base + 0x8081), static_cast<std::uint16_t>(base + 2),
            static_cast<std::uint16_t>(base + 3),      static_cast<std::uint16_t>(base + 0xF004),
            static_cast<std::uint16_t>(base + 5),      static_cast<std::uint16_t>(base + 6),
            static_cast<std::uint16_t>(base + 0x7F07), static_cast<std::uint16_t>(base + 0xFF08)};
}

// calls is counted whether or not this call fails, so failAt 2 fails the third operation. Once
// failedOperation is set, no later call fails, even one whose name matches failFirst.
bool Fails(FaultyFileAccess::Plan& plan, const char* operation) {
    const bool chosen =
        plan.failedOperation.empty() && (plan.calls == plan.failAt || plan.failFirst == operation);
    ++plan.calls;
    if (!chosen) {
        return false;
    }
    plan.failedOperation = operation;
    return true;
}

// position() is the one call that is passed straight through, so it is never counted and never
// fails.
class FaultyFile : public OpenedFile {
public:
    FaultyFile(std::unique_ptr<OpenedFile> inner, std::shared_ptr<FaultyFileAccess::Plan> plan)
        : m_inner(std::move(inner)), m_plan(std::move(plan)) {}

    FileError read(char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        return Fails(*m_plan, "read") ? FileError::Io : m_inner->read(buffer, size, got);
    }
    // On the chosen failure, writes min(size, bytesBeforeFailure) bytes to the real file and then
    // reports NoSpace whatever the inner write returned. With bytesBeforeFailure 100 and 60 bytes
    // of data, all 60 land and the call still fails.
    FileError write(const char* data, std::size_t size) override {
        if (Fails(*m_plan, "write")) {
            m_inner->write(data, std::min(size, m_plan->bytesBeforeFailure));
            return FileError::NoSpace;
        }
        return m_inner->write(data, size);
    }
    FileError seek(std::uint64_t position) override {
        return Fails(*m_plan, "seek") ? FileError::Io : m_inner->seek(position);
    }
    std::uint64_t position() const override { return m_inner->position(); }
    FileError length(std::uint64_t& bytes) override {
        return Fails(*m_plan, "length") ? FileError::Io : m_inner->length(bytes);
    }
    FileError sync() override { return Fails(*m_plan, "sync") ? FileError::Io : m_inner->sync(); }
    FileError close() override {
        // A failing close still closes, as close(2) does.
        const FileError error = m_inner->close();
        return Fails(*m_plan, "close") ? FileError::Io : error;
    }

private:
    std::unique_ptr<OpenedFile> m_inner;
    std::shared_ptr<FaultyFileAccess::Plan> m_plan;
};

}  // namespace

// Every field is derived from seed by adding, subtracting or XOR, so records with different seeds
// differ field by field. base is seed times 16, and the ten times use base+1 through base+10. Seed
// 2 therefore gives base 32 and a creationTime of Time(33).
ProcessRecord SampleRecord(int seed, std::string modulePath, std::string imageFileName) {
    const auto s = static_cast<std::uint32_t>(seed);
    ProcessRecord r;
    r.moduleListBytes = 0x100 + s;
    r.enumeratedProcessCount = 0x81000001u + s;
    r.processId = 4000 + s;
    r.shutdownLevel = 0x280u + s;
    r.shutdownFlags = 0xC0000003u ^ s;
    r.reservedZero = 0;
    r.processHandle = -1;
    r.workingSetMinimum = 0x00A0B0C0u + s;
    r.workingSetMaximum = 0xFFEEDDCCu - s;
    r.mainModule = 0x55550000u + s;
    r.moduleInfo = {0x7F000000u + s, 0x00012345u + s, 0x8BADF00Du ^ s};
    r.ioCounters = {0x0102030405060708ull + s, 0xF1F2F3F4F5F6F7F8ull - s, 0,
                    0x8000000000000001ull + s, 0x00FF00FF00FF00FFull ^ s, 0};
    r.memoryCounters = {40,        0x11u + s, 0x2222u + s, 0x3333u + s, 0x44u + s,
                        0x55u + s, 0x66u + s, 0x77u + s,   0x8888u + s, 0x9999u + s};
    r.imageFileName = std::move(imageFileName);
    r.modulePath = std::move(modulePath);
    const auto base = static_cast<std::uint16_t>(seed * 16);
    r.creationTime = Time(base + 1);
    r.exitTime = Time(base + 2);
    r.kernelTime = Time(base + 3);
    r.userTime = Time(base + 4);
    r.fileCreationTime = Time(base + 5);
    r.fileModificationTime = Time(base + 6);
    r.fileAccessTime = Time(base + 7);
    r.spareCreationTime = Time(base + 8);
    r.spareModificationTime = Time(base + 9);
    r.spareAccessTime = Time(base + 10);
    r.fileSize = 0x00000001DEADBEEFull + s;
    r.spareFileSize = 0xCAFEBABE00000000ull + s;
    r.startTicks = 123456 + s;
    return r;
}

// Zeroes the process id, handle, module-list size, main module and start ticks, the fields the
// tests expect a load to leave at zero.
ProcessRecord StoredPart(ProcessRecord record) {
    record.processId = 0;
    record.processHandle = 0;
    record.moduleListBytes = 0;
    record.mainModule = 0;
    record.startTicks = 0;
    return record;
}

std::vector<ProcessRecord> StoredPart(const std::vector<ProcessRecord>& records) {
    std::vector<ProcessRecord> stored;
    for (const ProcessRecord& r : records) {
        stored.push_back(StoredPart(r));
    }
    return stored;
}

// Files opened successfully are wrapped so that their reads, writes, syncs and closes count in
// this same plan.
OpenResult FaultyFileAccess::openExisting(const std::string& path) {
    if (Fails(*m_plan, "openExisting")) {
        return {nullptr, FileError::Io};
    }
    OpenResult result = m_inner.openExisting(path);
    if (result.file) {
        result.file = std::make_unique<FaultyFile>(std::move(result.file), m_plan);
    }
    return result;
}

OpenResult FaultyFileAccess::create(const std::string& path) {
    if (Fails(*m_plan, "create")) {
        return {nullptr, FileError::NoSpace};
    }
    OpenResult result = m_inner.create(path);
    if (result.file) {
        result.file = std::make_unique<FaultyFile>(std::move(result.file), m_plan);
    }
    return result;
}

FileError FaultyFileAccess::rename(const std::string& from, const std::string& to) {
    return Fails(*m_plan, "rename") ? FileError::Io : m_inner.rename(from, to);
}

FileError FaultyFileAccess::remove(const std::string& path) {
    return Fails(*m_plan, "remove") ? FileError::Io : m_inner.remove(path);
}

FileError FaultyFileAccess::syncFolder(const std::string& folder) {
    return Fails(*m_plan, "syncFolder") ? FileError::Io : m_inner.syncFolder(folder);
}

// negative-count.bin is built by hand: four 0xFF bytes, then check.a and check.b computed over
// them, each written low byte first. Its check words are therefore valid. trailing-bytes.bin is a
// valid encoding followed by extra text.
std::vector<CorpusFile> WhitelistCorpus() {
    const std::vector<ProcessRecord> one = {SampleRecord(1, "/usr/bin/bash", "/usr/bin/bash")};
    const std::vector<ProcessRecord> three = {
        SampleRecord(2, "/usr/lib/firefox/firefox", "/usr/lib/firefox/firefox"),
        SampleRecord(3, "/opt/Prüfung/tool", "/opt/Prüfung/tool (deleted)"),
        SampleRecord(4, "", ""),
    };
    std::string negative = "\xFF\xFF\xFF\xFF";
    const WhitelistCheck check = ComputeWhitelistCheck(negative);
    for (std::uint32_t word : {check.a, check.b}) {
        for (int shift = 0; shift < 32; shift += 8) {
            negative.push_back(static_cast<char>(word >> shift));
        }
    }
    return {
        {"empty.bin", EncodeWhitelist({})},
        {"one-entry.bin", EncodeWhitelist(one)},
        {"three-entries.bin", EncodeWhitelist(three)},
        {"negative-count.bin", negative},
        {"trailing-bytes.bin", EncodeWhitelist(one) + "after the trailer"},
        {"zero-length.bin", ""},
    };
}
