#include "monitor/Monitor.h"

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

    int i = 0;
    while (i < m_liveSnapshot.size()) {
        ProcessRecord record = m_liveSnapshot.at(i);
        int j = m_knownProcesses.findFirstSame(record.processId, record.modulePath);
        if (j < 0) {
            j = m_knownProcesses.size();
            m_knownProcesses.append(record);
            InsertProcessRow(m_processList, record);
            m_alertText += kNewProcessPrefix;
            m_alertText += SplitModulePath(record.modulePath).fileName;
        }
        if (!m_host.whitelistChecked() || OnWhitelist(record.modulePath) ||
            m_knownProcesses.at(j).processHandle == kTerminatedMark) {
            ++i;
            continue;
        }
        Enforce(i, std::move(record), j);
    }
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
