#pragma once

#include <optional>
#include <vector>

#include "monitor/ProcessRows.h"
#include "monitor/ProcessSnapshot.h"
#include "monitor/ProcessTable.h"

// The scan's position in the latest enumeration of the process table. One per monitor, shared
// by the full build and the scan step whatever snapshot they write.
struct ScanState {
    std::vector<ProcessId> s_processIds;
    int s_processIdCount = 0;
    int s_scanPosition = 0;
};

// Reads one process into a new record (the scan's variant); nothing when it cannot be opened,
// its modules cannot be listed or its module path cannot be read.
std::optional<ProcessRecord> ReadProcessRecord(ProcessTable& table, ProcessId id,
                                               std::uint32_t enumeratedProcessCount);
// Renews a record (the refresh's variant): reads through the old record's main module and
// keeps its mainModule, moduleListBytes and enumeratedProcessCount.
std::optional<ProcessRecord> ReadProcessRecord(ProcessTable& table, const ProcessRecord& old);

// Full build (list given, fullBuild true): empties the snapshot and the list, reads every
// process of a fresh enumeration, appends its record and inserts its row; returns 0 and leaves
// the scan at position 1.
// Scan step (fullBuild false): reads the process at the scan position into the snapshot (its
// old record goes, the new one is appended) and returns that position; returns -1 on the
// step past the end of the enumeration. Position 0 enumerates afresh.
int UpdateSnapshot(ScanState& scan, ProcessTable& table, ProcessRows* list,
                   ProcessSnapshot& snapshot, bool fullBuild);
