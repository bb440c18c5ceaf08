#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/ProcessRecord.h"
#include "monitor/ProcessTable.h"

// An ordered array of records held by value. Searches answer exactly as a linear search from
// index 0 would (the first match in index order), but through an index by identifier, so the
// scan's remove-then-append costs no walk over the array.
class ProcessSnapshot {
public:
    int size() const { return static_cast<int>(m_slots.size()) - m_holes; }
    bool empty() const { return size() == 0; }

    // An index outside the array throws std::out_of_range.
    const ProcessRecord& at(int index) const;
    void append(ProcessRecord record);
    void removeAt(int index);
    void replaceAt(int index, ProcessRecord record);
    void clear();

    // Index of the first record with this identifier, or -1.
    int findFirstById(ProcessId id) const;
    // Index of the first record with this identifier and exactly this module path, or -1.
    int findFirstSame(ProcessId id, std::string_view modulePath) const;
    // Indexes of every record with this identifier, ascending.
    std::vector<int> findAllById(ProcessId id) const;
    // Removes the first record with this identifier; the later records keep their order.
    bool removeFirstById(ProcessId id);

private:
    struct Slot {
        ProcessRecord record;
        bool live = true;
    };
    void compact() const;
    void rebuildIndex() const;
    void checkIndex(int index) const;

    // Removing by identifier leaves a hole that compact() closes before the next access by
    // position; holes keep the scan step free of work that grows with the snapshot.
    mutable std::vector<Slot> m_slots;
    mutable int m_holes = 0;
    // Slot numbers of each identifier, ascending; rebuilt when a removal by position shifts them.
    mutable std::unordered_map<ProcessId, std::vector<int>> m_byId;
    mutable bool m_indexStale = false;
};
