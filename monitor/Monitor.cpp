#include "monitor/Monitor.h"

#include <algorithm>

#include "monitor/RecordText.h"

namespace {

constexpr const char* kNewProcessPrefix = " - New Process found: ";

}  // namespace

CMonitor::CMonitor(ProcessTable& table, MonitorHost& host) : m_table(table), m_host(host) {}

void CMonitor::BuildFullSnapshot() {
    UpdateSnapshot(m_scan, m_table, &m_processList, m_knownProcesses, true);
}

std::unique_ptr<OpenedProcess> CMonitor::OpenSameProcess(const ProcessRecord& record) {
    std::unique_ptr<OpenedProcess> process = m_table.open(record.processId);
    // Identifiers are reused quickly: only the process the record was read from may be hit.
    if (!process || process->startTicks() != record.startTicks ||
        process->moduleFileName(record.mainModule) != record.modulePath) {
        return nullptr;
    }
    return process;
}

bool CMonitor::OnWhitelist(const std::string& modulePath) {
    if (!m_whitelistPathsReady) {
        m_whitelistPaths.clear();
        for (const ProcessRecord& entry : m_whitelist) {
            m_whitelistPaths.insert(entry.modulePath);
        }
        m_whitelistPathsReady = true;
    }
    return m_whitelistPaths.contains(modulePath);
}

void CMonitor::DetectNewProcesses() {
    if (UpdateSnapshot(m_scan, m_table, nullptr, m_liveSnapshot, false) != 0) {
        return;
    }
    if (m_liveSnapshot.empty()) {
        return;
    }
    m_whitelistPathsReady = false;

    // A live record the last walk examined, unchanged since, was found among the known records
    // then (or added to them); while no known record has gone since, it needs no new lookup,
    // and with "Check Whitelist" ticked only the check that its process still runs. Live
    // records of ended processes pile up, so this keeps the walk short.
    const std::uint64_t examinedBefore =
        m_liveSnapshot.rewrites() == m_lastWalk.liveRewrites ? m_lastWalk.liveEnd : 0;
    const std::uint64_t knownDepartures = m_knownProcesses.departures();

    int i = 0;
    while (i < m_liveSnapshot.size()) {
        if (m_liveSnapshot.orderAt(i) < examinedBefore &&
            m_knownProcesses.departures() == m_lastWalk.knownDepartures) {
            if (!m_host.whitelistChecked() || m_liveSnapshot.endedAt(i)) {
                ++i;
                continue;
            }
            if (!InEnumeration(m_liveSnapshot.idAt(i))) {
                m_liveSnapshot.setEndedAt(i);
                ++i;
                continue;
            }
            // Still running: examined in full below.
        }
        // Nothing below changes the live snapshot before Enforce, which gets a copy.
        const ProcessRecord& record = m_liveSnapshot.at(i);
        const ProcessRecord* known =
            m_knownProcesses.firstSame(record.processId, record.modulePath);
        if (!known) {
            m_knownProcesses.append(record);
            known = &m_knownProcesses.at(m_knownProcesses.size() - 1);
            InsertProcessRow(m_processList, record);
            m_alertText += kNewProcessPrefix;
            m_alertText += SplitModulePath(record.modulePath).fileName;
        }
        if (!m_host.whitelistChecked()) {
            ++i;
            continue;
        }
        // A process missing from the enumeration just taken has ended and could not be opened:
        // that check comes first, and is made once per record.
        if (!InEnumeration(record.processId)) {
            m_liveSnapshot.setEndedAt(i);
            ++i;
            continue;
        }
        if (OnWhitelist(record.modulePath) || known->processHandle == kTerminatedMark) {
            ++i;
            continue;
        }
        Enforce(i, record, m_knownProcesses.findFirstSame(record.processId, record.modulePath));
    }
    m_lastWalk = {m_liveSnapshot.nextOrder(), m_liveSnapshot.rewrites(), knownDepartures};
}

bool CMonitor::InEnumeration(ProcessId id) const {
    const auto begin = m_scan.s_processIds.begin();
    const auto end = begin + m_scan.s_processIdCount;
    return std::binary_search(begin, end, id);
}

// Ends one unlisted process; on success the live record at liveIndex is gone and the walk goes
// on with the record that moved into its place.
void CMonitor::Enforce(int& liveIndex, ProcessRecord record, int knownIndex) {
    std::unique_ptr<OpenedProcess> process = OpenSameProcess(record);
    if (!process) {
        ++liveIndex;
        return;
    }
    m_host.insertLogLine(FormatUtcTime(record.creationTime, "%X %x ") + "Process " +
                         record.modulePath + " not found in whitelist and removed");
    if (record.processId == m_table.currentProcessId()) {
        m_host.beforeOwnTermination();
    }
    process->terminate();

    record.processHandle = kTerminatedMark;
    m_knownProcesses.replaceAt(knownIndex, record);
    m_liveSnapshot.removeAt(liveIndex);
    for (int k = m_knownProcesses.size() - 1; k > knownIndex; --k) {
        if (m_knownProcesses.at(k).modulePath == record.modulePath) {
            m_knownProcesses.removeAt(k);
        }
    }
}

void CMonitor::RefreshProcessList() {
    if (!m_host.listShown() || m_processList.rowCount() == 0) {
        return;
    }
    ++s_refreshPosition;
    if (s_refreshPosition >= m_knownProcesses.size()) {
        s_refreshPosition = 0;
    }
    if (m_knownProcesses.empty()) {
        return;
    }
    const ProcessId id = m_knownProcesses.at(s_refreshPosition).processId;
    std::optional<ProcessRecord> renewed =
        ReadProcessRecord(m_table, m_knownProcesses.at(s_refreshPosition));
    if (renewed) {
        const int row = m_processList.firstRowWithItemData(id);
        if (row >= 0) {
            for (int column : {2, 3, 5}) {
                m_processList.setText(row, column, RowText(*renewed, column));
            }
        }
        m_knownProcesses.replaceAt(s_refreshPosition, std::move(*renewed));
        return;
    }
    if (m_host.clearListChecked()) {
        const int row = m_processList.firstRowWithItemData(id);
        if (row >= 0) {
            m_processList.deleteRow(row);
        }
        m_liveSnapshot.removeFirstById(id);
    }
}

void CMonitor::OnKillProcess(const ListSelection& selection) {
    const int count = selection.selectedCount();
    if (count == 0) {
        return;
    }
    const ProcessId own = m_table.currentProcessId();
    int row = selection.nextSelected(-1);
    for (int k = 0; k < count; ++k) {
        const int next = selection.nextSelected(row);
        const ProcessId id = row < 0 ? 0 : selection.itemData(row);
        row = next;
        if (id == own || m_knownProcesses.findFirstById(id) < 0) {
            continue;
        }
        std::unique_ptr<OpenedProcess> process = m_table.open(id);
        if (!process) {
            continue;
        }
        // The row may be minutes old: end the process only if it is one the monitor knows
        // under this identifier (two rows can carry one identifier).
        const std::uint64_t startTicks = process->startTicks();
        for (int index : m_knownProcesses.findAllById(id)) {
            const ProcessRecord& known = m_knownProcesses.at(index);
            if (known.startTicks == startTicks &&
                process->moduleFileName(known.mainModule) == known.modulePath) {
                process->terminate();
                break;
            }
        }
    }
}
