#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "monitor/ProcessRecord.h"
#include "monitor/Prompts.h"
#include "tests/support/Recorders.h"
#include "whitelist/FileAccess.h"
#include "whitelist/WhitelistFormat.h"

// A record with every stored field set to a value of its own, many with bytes of 128 and more,
// so that a field written to the wrong place or widened without its sign shows.
ProcessRecord SampleRecord(int seed, std::string modulePath, std::string imageFileName);

// The fields the file keeps; the others read back as 0.
ProcessRecord StoredPart(ProcessRecord record);
std::vector<ProcessRecord> StoredPart(const std::vector<ProcessRecord>& records);

// Wraps another FileAccess and fails exactly one operation: the one numbered `failAt` (counting
// every call on the access and on the files it opened, from 0), or else the first call of the
// operation named `failFirst`. A failing write first passes `bytesBeforeFailure` bytes on, as a
// disk that fills up midway would.
class FaultyFileAccess : public FileAccess {
public:
    explicit FaultyFileAccess(FileAccess& inner) : m_inner(inner) {}

    struct Plan {
        long failAt = -1;
        std::string failFirst;
        std::size_t bytesBeforeFailure = 0;
        long calls = 0;
        std::string failedOperation;  // empty while nothing failed
    };
    Plan& plan() { return *m_plan; }

    OpenResult openExisting(const std::string& path) override;
    OpenResult create(const std::string& path) override;
    FileError rename(const std::string& from, const std::string& to) override;
    FileError remove(const std::string& path) override;
    FileError syncFolder(const std::string& folder) override;

private:
    FileAccess& m_inner;
    std::shared_ptr<Plan> m_plan = std::make_shared<Plan>();
};

// The files of tests/data/whitelist-corpus: written by the writer (MakeWhitelistCorpus), read
// back by the tests and fed to the fuzzer as its seeds.
struct CorpusFile {
    std::string name;
    std::string bytes;
};
std::vector<CorpusFile> WhitelistCorpus();
