#pragma once

#include <unistd.h>

#include "monitor/ProcessTable.h"

// Until the /proc table is wired in: a table that lists no process.
class StandInProcessTable final : public ProcessTable {
public:
    void enumerate(std::vector<ProcessId>& ids) override { ids.clear(); }
    std::unique_ptr<OpenedProcess> open(ProcessId) override { return nullptr; }
    void shutdownParameters(std::uint32_t& level, std::uint32_t& flags) override {
        level = 0x280;
        flags = 0;
    }
    std::optional<FileStatus> fileStatus(const std::string&) override { return std::nullopt; }
    ProcessId currentProcessId() override { return static_cast<ProcessId>(getpid()); }
};
