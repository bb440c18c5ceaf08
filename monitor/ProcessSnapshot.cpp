/*
 * Keeps records in an array of slots sorted by a growing order number, each slot owning a heap
 * node. A map from identifier to a chain of that identifier's nodes, in order, answers lookups
 * without a scan. removeFirstById only empties a slot and counts a hole; any access by position
 * first runs compact(), so positions count live records only. replaceAt keeps a node's order
 * number, so the node may be relinked into the middle of a chain. The departures and rewrites
 * counters advance on removals, replacements and clearing, so a caller can tell that the snapshot
 * changed since it last looked.
 */
#include "monitor/ProcessSnapshot.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

// Appending each record in order gives fresh nodes with order numbers from zero; ended flags and
// counters are not carried over.
ProcessSnapshot::ProcessSnapshot(const ProcessSnapshot& other) {
    for (int i = 0; i < other.size(); ++i) {
        append(other.at(i));
    }
}

ProcessSnapshot& ProcessSnapshot::operator=(const ProcessSnapshot& other) {
    // Builds a copy in a temporary and move-assigns it, so the counters also advance as the move
    // assignment does.
    if (this != &other) {
        *this = ProcessSnapshot(other);
    }
    return *this;
}

// Nodes stay where they are, so the chains move along with the map.
ProcessSnapshot::ProcessSnapshot(ProcessSnapshot&& other) noexcept
    : m_slots(std::move(other.m_slots)),
      m_holes(std::exchange(other.m_holes, 0)),
      m_byId(std::move(other.m_byId)),
      m_nextOrder(other.m_nextOrder),
      m_departures(other.m_departures),
      m_rewrites(other.m_rewrites) {
    // Clearing the source leaves it empty with its counters raised, so a watcher of the moved-from
    // object also sees a change.
    other.clear();
}

ProcessSnapshot& ProcessSnapshot::operator=(ProcessSnapshot&& other) noexcept {
    if (this != &other) {
        m_slots = std::move(other.m_slots);
        m_holes = std::exchange(other.m_holes, 0);
        m_byId = std::move(other.m_byId);
        // Counters only grow, so that whoever watched this snapshot sees a change.
        m_nextOrder = std::max(m_nextOrder, other.m_nextOrder);
        // Example: departures of 5 here and 9 in other become 10, above what a watcher of either
        // snapshot holds.
        m_departures = std::max(m_departures, other.m_departures) + 1;
        m_rewrites = std::max(m_rewrites, other.m_rewrites) + 1;
        other.clear();
    }
    return *this;
}

void ProcessSnapshot::checkIndex(int index) const {
    if (index < 0 || index >= size()) {
        throw std::out_of_range("ProcessSnapshot index out of range");
    }
}

void ProcessSnapshot::compact() const {
    if (m_holes == 0) {
        return;
    }
    // Erasing empty slots keeps the rest in order, so order numbers stay ascending and slot index
    // equals array index afterwards.
    std::erase_if(m_slots, [](const Slot& slot) { return !slot.node; });
    m_holes = 0;
}

std::size_t ProcessSnapshot::slotOf(std::uint64_t order) const {
    // Binary search works with or without holes, because an emptied slot keeps its order number in
    // place.
    auto it = std::lower_bound(m_slots.begin(), m_slots.end(), order,
                               [](const Slot& slot, std::uint64_t o) { return slot.order < o; });
    return static_cast<std::size_t>(it - m_slots.begin());
}

int ProcessSnapshot::indexOf(const Node* node) const {
    compact();
    return static_cast<int>(slotOf(node->order));
}

void ProcessSnapshot::link(Node* node) {
    auto [it, inserted] = m_byId.try_emplace(node->record.processId, Chain{node, node});
    if (inserted) {
        return;
    }
    Chain& chain = it->second;
    // The common case: an appended node has the largest order number and joins the chain's end.
    if (chain.last->order < node->order) {
        chain.last->nextSameId = node;
        chain.last = node;
        return;
    }
    // A node relinked by replaceAt keeps an older order number and goes before the first chained
    // node with a larger one. The chain stays ascending, so its first node is the first match in
    // index order. The walk stops because chain.last is known to be larger.
    Node* previous = nullptr;
    Node* next = chain.first;
    while (next->order < node->order) {
        previous = next;
        next = next->nextSameId;
    }
    node->nextSameId = next;
    (previous ? previous->nextSameId : chain.first) = node;
}

void ProcessSnapshot::unlink(Node* node) {
    auto it = m_byId.find(node->record.processId);
    Chain& chain = it->second;
    Node* previous = nullptr;
    for (Node* n = chain.first; n != node; n = n->nextSameId) {
        previous = n;
    }
    (previous ? previous->nextSameId : chain.first) = node->nextSameId;
    if (chain.last == node) {
        chain.last = previous;
    }
    // An empty chain is erased, so a missing map entry means no record has the identifier.
    if (!chain.first) {
        m_byId.erase(it);
    }
    node->nextSameId = nullptr;
}

ProcessSnapshot::Slot& ProcessSnapshot::slotAt(int index) const {
    checkIndex(index);
    // checkIndex can run before compacting because size() already leaves holes out.
    compact();
    return m_slots[static_cast<std::size_t>(index)];
}

const ProcessRecord& ProcessSnapshot::at(int index) const {
    return slotAt(index).node->record;
}

std::uint64_t ProcessSnapshot::orderAt(int index) const {
    return slotAt(index).order;
}

ProcessId ProcessSnapshot::idAt(int index) const {
    return slotAt(index).id;
}

bool ProcessSnapshot::endedAt(int index) const {
    return slotAt(index).ended;
}

void ProcessSnapshot::setEndedAt(int index) {
    slotAt(index).ended = true;
}

void ProcessSnapshot::append(ProcessRecord record) {
    auto node = std::make_unique<Node>(Node{std::move(record), m_nextOrder++, nullptr});
    link(node.get());
    const std::uint64_t order = node->order;
    const ProcessId id = node->record.processId;
    m_slots.push_back(Slot{order, std::move(node), id, false});
}

void ProcessSnapshot::removeAt(int index) {
    Slot& slot = slotAt(index);
    unlink(slot.node.get());
    // slotAt compacted the array, so index addresses the slot directly.
    m_slots.erase(m_slots.begin() + index);
    ++m_departures;
}

void ProcessSnapshot::replaceAt(int index, ProcessRecord record) {
    Slot& slot = slotAt(index);
    Node* node = slot.node.get();
    // The replacement starts without the ended flag, whichever branch follows.
    slot.ended = false;
    ++m_rewrites;
    // Same identifier: the chain position stays, and only a changed module path counts as a
    // departure, as when a reused identifier now runs another executable.
    if (node->record.processId == record.processId) {
        if (node->record.modulePath != record.modulePath) {
            ++m_departures;
        }
        node->record = std::move(record);
        return;
    }
    // Another identifier: the node moves from the old chain to the new one with its order number
    // unchanged.
    ++m_departures;
    unlink(node);
    node->record = std::move(record);
    slot.id = node->record.processId;
    link(node);
}

void ProcessSnapshot::clear() {
    m_slots.clear();
    m_byId.clear();
    m_holes = 0;
    // m_nextOrder is kept, so order numbers after clearing stay above any handed out before.
    ++m_departures;
    ++m_rewrites;
}

int ProcessSnapshot::findFirstById(ProcessId id) const {
    auto it = m_byId.find(id);
    return it == m_byId.end() ? -1 : indexOf(it->second.first);
}

const ProcessSnapshot::Node* ProcessSnapshot::firstSameNode(ProcessId id,
                                                            std::string_view modulePath) const {
    auto it = m_byId.find(id);
    if (it == m_byId.end()) {
        return nullptr;
    }
    // Walking the chain in order returns the first match in index order, as a linear search would.
    for (const Node* node = it->second.first; node; node = node->nextSameId) {
        if (node->record.modulePath == modulePath) {
            return node;
        }
    }
    return nullptr;
}

int ProcessSnapshot::findFirstSame(ProcessId id, std::string_view modulePath) const {
    const Node* node = firstSameNode(id, modulePath);
    return node ? indexOf(node) : -1;
}

const ProcessRecord* ProcessSnapshot::firstSame(ProcessId id, std::string_view modulePath) const {
    const Node* node = firstSameNode(id, modulePath);
    return node ? &node->record : nullptr;
}

std::vector<int> ProcessSnapshot::findAllById(ProcessId id) const {
    std::vector<int> indexes;
    auto it = m_byId.find(id);
    if (it != m_byId.end()) {
        for (const Node* node = it->second.first; node; node = node->nextSameId) {
            indexes.push_back(indexOf(node));
        }
    }
    return indexes;
}

bool ProcessSnapshot::removeFirstById(ProcessId id) {
    auto it = m_byId.find(id);
    if (it == m_byId.end()) {
        return false;
    }
    Node* node = it->second.first;
    // slotOf rather than slotAt: the array may hold holes and is not compacted here, which keeps
    // the removal free of a pass over the array.
    Slot& slot = m_slots[slotOf(node->order)];
    unlink(node);
    slot.node.reset();
    ++m_holes;
    ++m_departures;
    // The walk at the start of every pass closes the holes; this bound only keeps memory in
    // check when nothing reads by position (amortised constant cost per removal).
    if (m_holes > 2 * size() + 64) {
        // Example: with 10 live records, compaction runs once the 85th hole appears.
        compact();
    }
    return true;
}
