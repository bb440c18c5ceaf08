#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "monitor/ProcessRecord.h"
#include "monitor/ProcessTable.h"

// An ordered array of records held by value. Searches answer exactly as a linear search from
// index 0 would (the first match in index order), but through an index by identifier, so the
// scan's remove-then-append and the walk's lookups cost no walk over the array.
class ProcessSnapshot {
public:
    ProcessSnapshot() = default;
    ProcessSnapshot(const ProcessSnapshot& other);
    ProcessSnapshot& operator=(const ProcessSnapshot& other);
    ProcessSnapshot(ProcessSnapshot&& other) noexcept;
    ProcessSnapshot& operator=(ProcessSnapshot&& other) noexcept;
    ~ProcessSnapshot() = default;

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
    // The record findFirstSame finds, or null; cheaper when the index is not needed.
    const ProcessRecord* firstSame(ProcessId id, std::string_view modulePath) const;
    // Indexes of every record with this identifier, ascending.
    std::vector<int> findAllById(ProcessId id) const;
    // Removes the first record with this identifier; the later records keep their order.
    bool removeFirstById(ProcessId id);

    // Bookkeeping for a walk over the records that touches none of them.
    // Order numbers grow with every append: a smaller one was appended earlier.
    std::uint64_t orderAt(int index) const;
    std::uint64_t nextOrder() const { return m_nextOrder; }
    ProcessId idAt(int index) const;
    // Whether the record's process was found to have ended; a record starts without the flag.
    bool endedAt(int index) const;
    void setEndedAt(int index);
    // Counts what may have taken an identifier with its module path out of the snapshot:
    // removals, clearing, a replacement by a record with another identifier or path.
    std::uint64_t departures() const { return m_departures; }
    // Counts replacements in place (the record changes, its order number stays) and clearing.
    std::uint64_t rewrites() const { return m_rewrites; }

private:
    // Records live in nodes of their own, so that closing a gap in the array moves pointers,
    // not records. Each node carries a number that only grows with the order of the array; the
    // records of one identifier are chained in that order.
    struct Node {
        ProcessRecord record;
        std::uint64_t order = 0;
        Node* nextSameId = nullptr;
    };
    struct Slot {
        std::uint64_t order = 0;
        std::unique_ptr<Node> node;  // null: a hole left by removeFirstById
        ProcessId id = 0;
        bool ended = false;
    };
    struct Chain {
        Node* first = nullptr;
        Node* last = nullptr;
    };

    void checkIndex(int index) const;
    // The slot of a record, holes closed first; an index outside the array throws.
    Slot& slotAt(int index) const;
    void compact() const;
    // Index of the slot holding this order number (holes count).
    std::size_t slotOf(std::uint64_t order) const;
    // Index in the array, without holes.
    int indexOf(const Node* node) const;
    const Node* firstSameNode(ProcessId id, std::string_view modulePath) const;
    void link(Node* node);
    void unlink(Node* node);

    // Removing by identifier leaves a hole that compact() closes before the next access by
    // position; holes keep the scan step free of work that grows with the snapshot.
    mutable std::vector<Slot> m_slots;
    mutable int m_holes = 0;
    std::unordered_map<ProcessId, Chain> m_byId;
    std::uint64_t m_nextOrder = 0;
    std::uint64_t m_departures = 0;
    std::uint64_t m_rewrites = 0;
};
