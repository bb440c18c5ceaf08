/*
 * Reads processes from the ProcessTable into ProcessRecords and keeps a ProcessSnapshot current.
 * The snapshot is filled either in one full build or one process per UpdateSnapshot call.
 * ScanState carries the enumerated ids and the position between calls: a full build enumerates,
 * reads every id and leaves the position at 1. Later steps walk the same id list, return -1 once
 * past its end, and enumerate again at position 0. Both ReadProcessRecord variants open the
 * process, settle the main module and then share ReadOpened for the remaining fields.
 */
#include "monitor/Scan.h"

#include <memory>

#include "monitor/RecordText.h"

namespace {

// The executable's path holds at most this many bytes, less its terminator.
constexpr std::size_t kImageNameBuffer = 260;

// The count is stored as an int for the position comparisons in UpdateSnapshot.
void Enumerate(ScanState& scan, ProcessTable& table) {
    table.enumerate(scan.s_processIds);
    scan.s_processIdCount = static_cast<int>(scan.s_processIds.size());
}

// Steps shared by both variants once the main module is known.
std::optional<ProcessRecord> ReadOpened(ProcessTable& table, OpenedProcess& process,
                                        ProcessRecord record, std::size_t imageNameSize) {
    // A process whose module path cannot be read yields no record at all.
    record.modulePath = process.moduleFileName(record.mainModule);
    if (record.modulePath.empty()) {
        return std::nullopt;
    }
    record.moduleInfo = process.moduleInformation(record.mainModule);

    const ProcessTimes times = process.times();
    // A time the fields cannot hold stays all zero, since the conversion zeroes its output first.
    FileTimeToSystemTime(times.creation, record.creationTime);
    FileTimeToSystemTime(times.exit, record.exitTime);
    FileTimeToSystemTime(times.kernel, record.kernelTime);
    FileTimeToSystemTime(times.user, record.userTime);

    record.imageFileName = process.imageFileName(imageNameSize);
    record.ioCounters = process.ioCounters();
    record.memoryCounters = process.memoryCounters();
    table.shutdownParameters(record.shutdownLevel, record.shutdownFlags);
    process.workingSetSize(record.workingSetMinimum, record.workingSetMaximum);

    // The time value 0 in local fields: an empty file status.
    const SystemTime zero = BreakDownLocalTime(0);
    // Without a file status, every file time is the local breakdown of time 0 and the size is 0,
    // the same values the spare fields always get.
    if (auto status = table.fileStatus(record.modulePath)) {
        record.fileCreationTime = BreakDownLocalTime(status->creationTime);
        record.fileModificationTime = BreakDownLocalTime(status->modificationTime);
        record.fileAccessTime = BreakDownLocalTime(status->accessTime);
        record.fileSize = status->size;
    } else {
        record.fileCreationTime = zero;
        record.fileModificationTime = zero;
        record.fileAccessTime = zero;
        record.fileSize = 0;
    }
    record.spareCreationTime = zero;
    record.spareModificationTime = zero;
    record.spareAccessTime = zero;
    record.spareFileSize = 0;

    record.startTicks = process.startTicks();
    record.processHandle = process.handleValue();
    record.reservedZero = 0;
    return record;
}

}  // namespace

std::optional<ProcessRecord> ReadProcessRecord(ProcessTable& table, ProcessId id,
                                               std::uint32_t enumeratedProcessCount) {
    std::unique_ptr<OpenedProcess> process = table.open(id);
    if (!process) {
        return std::nullopt;
    }
    ProcessRecord record;
    if (!process->enumerateModules(record.mainModule, record.moduleListBytes)) {
        return std::nullopt;
    }
    record.processId = id;
    record.enumeratedProcessCount = enumeratedProcessCount;
    // The scan's variant asks for kImageNameBuffer - 1 = 259 bytes of image name; the refresh's
    // variant asks for 260.
    return ReadOpened(table, *process, std::move(record), kImageNameBuffer - 1);
}

std::optional<ProcessRecord> ReadProcessRecord(ProcessTable& table, const ProcessRecord& old) {
    std::unique_ptr<OpenedProcess> process = table.open(old.processId);
    if (!process) {
        return std::nullopt;
    }
    ProcessRecord record;
    record.processId = old.processId;
    record.mainModule = old.mainModule;
    record.moduleListBytes = old.moduleListBytes;
    record.enumeratedProcessCount = old.enumeratedProcessCount;
    return ReadOpened(table, *process, std::move(record), kImageNameBuffer);
}

int UpdateSnapshot(ScanState& scan, ProcessTable& table, ProcessRows* list,
                   ProcessSnapshot& snapshot, bool fullBuild) {
    if (fullBuild) {
        snapshot.clear();
        if (list) {
            list->deleteAllRows();
        }
        scan.s_scanPosition = 0;
        Enumerate(scan, table);
        for (int p = 0; p < scan.s_processIdCount; ++p) {
            auto record = ReadProcessRecord(table, scan.s_processIds[p],
                                            static_cast<std::uint32_t>(scan.s_processIdCount));
            if (!record) {
                continue;
            }
            // Dropping an older record with the same id keeps at most one record per process even
            // if the enumeration repeats an id.
            snapshot.removeFirstById(record->processId);
            snapshot.append(*record);
            if (list) {
                InsertProcessRow(*list, *record);
            }
        }
        // The next step reads index 1 of this same enumeration instead of enumerating again.
        scan.s_scanPosition = 1;
        return 0;
    }

    if (scan.s_scanPosition == 0) {
        Enumerate(scan, table);
    }
    // Example with 3 ids: steps return 1 and 2; the next finds position 3, resets to 0 and returns
    // -1; the call after that enumerates afresh and reads index 0.
    if (scan.s_scanPosition >= scan.s_processIdCount) {
        scan.s_scanPosition = 0;
        return -1;
    }
    const int p = scan.s_scanPosition;
    // A process that cannot be read keeps its old record in the snapshot, and the position
    // advances anyway.
    if (auto record = ReadProcessRecord(table, scan.s_processIds[p],
                                        static_cast<std::uint32_t>(scan.s_processIdCount))) {
        snapshot.removeFirstById(record->processId);
        snapshot.append(std::move(*record));
    }
    scan.s_scanPosition = p + 1;
    return p;
}
