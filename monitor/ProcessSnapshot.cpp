#include "monitor/ProcessSnapshot.h"

#include <algorithm>
#include <stdexcept>

void ProcessSnapshot::checkIndex(int index) const {
    if (index < 0 || index >= size()) {
        throw std::out_of_range("ProcessSnapshot index out of range");
    }
}

void ProcessSnapshot::compact() const {
    if (m_holes == 0) {
        return;
    }
    std::erase_if(m_slots, [](const Slot& slot) { return !slot.live; });
    m_holes = 0;
    m_indexStale = true;
    rebuildIndex();
}

void ProcessSnapshot::rebuildIndex() const {
    if (m_holes != 0) {
        compact();  // rebuilds the index itself
        return;
    }
    if (!m_indexStale) {
        return;
    }
    m_byId.clear();
    for (int i = 0; i < static_cast<int>(m_slots.size()); ++i) {
        m_byId[m_slots[i].record.processId].push_back(i);
    }
    m_indexStale = false;
}

const ProcessRecord& ProcessSnapshot::at(int index) const {
    checkIndex(index);
    compact();
    return m_slots[index].record;
}

void ProcessSnapshot::append(ProcessRecord record) {
    const ProcessId id = record.processId;
    m_slots.push_back(Slot{std::move(record)});
    if (!m_indexStale) {
        m_byId[id].push_back(static_cast<int>(m_slots.size()) - 1);
    }
}

void ProcessSnapshot::removeAt(int index) {
    checkIndex(index);
    compact();
    m_slots.erase(m_slots.begin() + index);
    m_indexStale = true;
}

void ProcessSnapshot::replaceAt(int index, ProcessRecord record) {
    checkIndex(index);
    compact();
    ProcessRecord& target = m_slots[index].record;
    if (target.processId != record.processId) {
        m_indexStale = true;
    }
    target = std::move(record);
}

void ProcessSnapshot::clear() {
    m_slots.clear();
    m_byId.clear();
    m_holes = 0;
    m_indexStale = false;
}

int ProcessSnapshot::findFirstById(ProcessId id) const {
    rebuildIndex();
    auto it = m_byId.find(id);
    return it == m_byId.end() || it->second.empty() ? -1 : it->second.front();
}

int ProcessSnapshot::findFirstSame(ProcessId id, std::string_view modulePath) const {
    rebuildIndex();
    auto it = m_byId.find(id);
    if (it == m_byId.end()) {
        return -1;
    }
    for (int slot : it->second) {
        if (m_slots[slot].record.modulePath == modulePath) {
            return slot;
        }
    }
    return -1;
}

std::vector<int> ProcessSnapshot::findAllById(ProcessId id) const {
    rebuildIndex();
    auto it = m_byId.find(id);
    return it == m_byId.end() ? std::vector<int>{} : it->second;
}

bool ProcessSnapshot::removeFirstById(ProcessId id) {
    if (m_indexStale) {
        rebuildIndex();
    }
    auto it = m_byId.find(id);
    if (it == m_byId.end() || it->second.empty()) {
        return false;
    }
    // Slot numbers stay valid while holes are open, so the index needs no rebuild here.
    m_slots[it->second.front()].live = false;
    it->second.erase(it->second.begin());
    if (it->second.empty()) {
        m_byId.erase(it);
    }
    ++m_holes;
    // The walk at the start of every pass closes the holes; this bound only keeps memory in
    // check when nothing walks (amortised constant cost per removal).
    if (m_holes > 2 * size() + 64) {
        compact();
    }
    return true;
}
