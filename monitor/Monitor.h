#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "monitor/ListSelection.h"
#include "monitor/ProcessRows.h"
#include "monitor/ProcessSnapshot.h"
#include "monitor/ProcessTable.h"
#include "monitor/Scan.h"

// What the monitor needs of the window around it.
class MonitorHost {
public:
    virtual ~MonitorHost() = default;
    virtual bool whitelistChecked() const = 0;  // "Check Whitelist"
    virtual bool clearListChecked() const = 0;  // "Clear List"
    // False while the window is minimised or hidden: the refresh then rests.
    virtual bool listShown() const = 0;
    // A line at the top of the log list.
    virtual void insertLogLine(const std::string& line) = 0;
    // The enforcement is about to end the monitor's own process: keep what must survive it.
    virtual void beforeOwnTermination() = 0;
};

// All monitoring state of the view and the operations on it, free of widgets: the two
// snapshots, the whitelist, the link lists, the pending alert text and the process list's rows.
class CMonitor {
public:
    CMonitor(ProcessTable& table, MonitorHost& host);

    // Empties the known processes and the list, reads every process, one row each.
    void BuildFullSnapshot();
    // One tick of the scan; on the step that begins a new pass, detection and enforcement.
    void DetectNewProcesses();
    // One tick of the list refresh.
    void RefreshProcessList();
    // Ends the processes of the selected rows, never the monitor's own.
    void OnKillProcess(const ListSelection& selection);

    ProcessTable& processTable() { return m_table; }

    ProcessSnapshot m_knownProcesses;
    ProcessSnapshot m_liveSnapshot;
    std::vector<std::string> m_skipPhrases;
    std::vector<std::string> m_linkTemplates;
    std::string m_alertText;
    std::vector<ProcessRecord> m_whitelist;
    ProcessRows m_processList;

    ScanState m_scan;
    int s_refreshPosition = 0;

private:
    // Opens the process behind a record and checks it is still that process.
    std::unique_ptr<OpenedProcess> OpenSameProcess(const ProcessRecord& record);
    bool OnWhitelist(const std::string& modulePath);
    // Whether the latest enumeration (ascending) lists the identifier.
    bool InEnumeration(ProcessId id) const;
    void Enforce(int& liveIndex, ProcessRecord record, int knownIndex);

    ProcessTable& m_table;
    MonitorHost& m_host;
    // Where the last walk left the snapshots: the live records it examined (order numbers
    // below liveEnd, unless a record was rewritten since) and the known records' departures
    // when it began.
    struct WalkMark {
        std::uint64_t liveEnd = 0;
        std::uint64_t liveRewrites = 0;
        std::uint64_t knownDepartures = 0;
    };
    WalkMark m_lastWalk;
    // Whitelisted paths for one walk; built at the walk's first enforcement check.
    std::unordered_set<std::string_view> m_whitelistPaths;
    bool m_whitelistPathsReady = false;
};
