/*
 * An in-memory ProcessTable for tests. Processes live in a map by id; enumerate lists them in
 * ascending id order and counts its calls, and open copies one record into a FakeOpened.
 * FakeOpened answers its queries from that copy, so later changes through put or process() do not
 * show in it. Only terminate looks back at the table: it removes the entry and records the id when
 * the start ticks still match. fileStatus returns the same settable value for every path.
 */
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "monitor/ProcessTable.h"

// An in-memory process table for what real processes can't produce on demand: exact scan
// orders, unreadable processes, identifiers reused between two reads.
class FakeProcessTable : public ProcessTable {
public:
    struct Process {
        std::string path;
        // moduleFileName gives the path only when asked for this value.
        std::uint32_t mainModule = 0x400000;
        // Tells apart two processes that share an id: terminate compares it against the copy taken
        // at open.
        std::uint64_t startTicks = 1;
        std::uint64_t reads = 0;
        std::uint64_t writes = 0;
        std::uint64_t creation = 0;  // 100 ns since 1601
        // When false, open returns nullptr for this id.
        bool openable = true;
    };

    // Adds or replaces the process behind an identifier.
    void put(ProcessId id, Process process) { m_processes[id] = std::move(process); }
    void remove(ProcessId id) { m_processes.erase(id); }
    // at throws for an id that is not in the table.
    Process& process(ProcessId id) { return m_processes.at(id); }
    bool exists(ProcessId id) const { return m_processes.count(id) != 0; }

    // Not in the map unless a test puts it there.
    ProcessId self = 99999;
    std::vector<ProcessId> terminated;
    int enumerations = 0;
    // Returned for every path; set it to std::nullopt to make every file lookup fail.
    std::optional<FileStatus> status = FileStatus{0, 1700000000, 0, 1234};

    void enumerate(std::vector<ProcessId>& ids) override {
        ++enumerations;
        // Cleared first, so the caller's vector holds only the current ids.
        ids.clear();
        for (const auto& [id, process] : m_processes) {
            ids.push_back(id);
        }
    }
    std::unique_ptr<OpenedProcess> open(ProcessId id) override;
    void shutdownParameters(std::uint32_t& level, std::uint32_t& flags) override {
        level = 0x280;
        flags = 0;
    }
    std::optional<FileStatus> fileStatus(const std::string&) override { return status; }
    ProcessId currentProcessId() override { return self; }

private:
    friend class FakeOpened;
    std::map<ProcessId, Process> m_processes;
};

// A snapshot of the process as it was when opened, like a handle to it.
class FakeOpened : public OpenedProcess {
public:
    FakeOpened(FakeProcessTable& table, ProcessId id, FakeProcessTable::Process process)
        : m_table(table), m_id(id), m_process(std::move(process)) {}

    // Derived from the id, so two opened processes give different values; for example, id 7 gives
    // 107.
    std::int32_t handleValue() const override { return 100 + static_cast<std::int32_t>(m_id); }
    bool enumerateModules(std::uint32_t& mainModule, std::uint32_t& listBytes) override {
        mainModule = m_process.mainModule;
        listBytes = 4;
        return true;
    }
    std::string moduleFileName(std::uint32_t mainModule) override {
        // Any other module value gives an empty name.
        return mainModule == m_process.mainModule ? m_process.path : std::string();
    }
    ModuleInfo moduleInformation(std::uint32_t mainModule) override {
        return {mainModule, 4096, 0};
    }
    ProcessTimes times() override { return {m_process.creation, 0, 0, 0}; }
    // The size argument is ignored; the whole path is returned.
    std::string imageFileName(std::size_t) override { return m_process.path; }
    IoCounters ioCounters() override {
        IoCounters c;
        c.ReadOperationCount = m_process.reads;
        c.WriteOperationCount = m_process.writes;
        return c;
    }
    MemoryCounters memoryCounters() override { return {}; }
    void workingSetSize(std::uint32_t& minimum, std::uint32_t& maximum) override {
        minimum = maximum = 0;
    }
    std::uint64_t startTicks() override { return m_process.startTicks; }
    bool terminate() override {
        // Only the process that was opened can be hit: if the identifier now names another
        // process, the request goes nowhere.
        auto it = m_table.m_processes.find(m_id);
        // If a test replaced the process with put under a new startTicks, this returns false and
        // leaves the table untouched.
        if (it == m_table.m_processes.end() || it->second.startTicks != m_process.startTicks) {
            return false;
        }
        m_table.terminated.push_back(m_id);
        m_table.m_processes.erase(it);
        return true;
    }

private:
    FakeProcessTable& m_table;
    ProcessId m_id;
    FakeProcessTable::Process m_process;
};

// Returns nullptr for an unknown or unopenable id. The result holds a reference to the table, so
// the table must outlive it.
inline std::unique_ptr<OpenedProcess> FakeProcessTable::open(ProcessId id) {
    auto it = m_processes.find(id);
    if (it == m_processes.end() || !it->second.openable) {
        return nullptr;
    }
    return std::make_unique<FakeOpened>(*this, id, it->second);
}
