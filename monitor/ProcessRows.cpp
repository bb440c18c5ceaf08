/*
 * Holds the rows oldest first in a vector of owned pointers and maps each process identifier to
 * the ascending insertion sequences of its rows. Every mutation notifies the observer before and
 * after the change, matching the begin/end pairs a view model needs. setText reports only cells
 * whose text actually changed. Public row numbers count from the top and are turned into vector
 * positions by internalIndex.
 */
#include "monitor/ProcessRows.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

ProcessRows::~ProcessRows() {
    for (Row* row : m_rows) {
        delete row;
    }
}

const ProcessRows::Row& ProcessRows::at(int row) const {
    if (row < 0 || row >= rowCount()) {
        throw std::out_of_range("process list row out of range");
    }
    return *m_rows[internalIndex(row)];
}

void ProcessRows::insertTopRow(RowTexts texts, ProcessId itemData) {
    if (m_observer) {
        m_observer->beforeInsertTop();
    }
    const std::uint64_t sequence = m_nextSequence++;
    // The unique_ptr frees the row if push_back throws; ownership passes to the vector only once
    // it holds the pointer.
    auto owned = std::make_unique<Row>(Row{std::move(texts), itemData, sequence});
    m_rows.push_back(owned.get());
    owned.release();
    // Sequences only grow, so appending keeps each identifier's list ascending and its last entry
    // the topmost row.
    m_sequencesById[itemData].push_back(sequence);
    if (m_observer) {
        m_observer->afterInsertTop();
    }
}

void ProcessRows::setText(int row, int column, std::string text) {
    std::string& cell = at(row).texts.at(column);
    // An unchanged text returns early, so the observer hears only of real changes.
    if (cell == text) {
        return;
    }
    cell = std::move(text);
    if (m_observer) {
        m_observer->cellChanged(row, column);
    }
}

void ProcessRows::deleteRow(int row) {
    // An out-of-range row throws here, before the observer has been told anything.
    const Row& doomed = at(row);
    if (m_observer) {
        m_observer->beforeRemove(row);
    }
    auto found = m_sequencesById.find(doomed.itemData);
    auto& sequences = found->second;
    sequences.erase(std::find(sequences.begin(), sequences.end(), doomed.sequence));
    // Dropping an emptied list lets firstRowWithItemData answer -1 for that identifier.
    if (sequences.empty()) {
        m_sequencesById.erase(found);
    }
    const auto position = m_rows.begin() + internalIndex(row);
    delete *position;
    m_rows.erase(position);
    if (m_observer) {
        m_observer->afterRemove();
    }
}

void ProcessRows::deleteAllRows() {
    if (m_observer) {
        m_observer->beforeReset();
    }
    // Each row is owned here through a raw pointer, so it is deleted before the vector is cleared.
    for (Row* doomed : m_rows) {
        delete doomed;
    }
    m_rows.clear();
    m_sequencesById.clear();
    if (m_observer) {
        m_observer->afterReset();
    }
}

int ProcessRows::firstRowWithItemData(ProcessId id) const {
    auto found = m_sequencesById.find(id);
    if (found == m_sequencesById.end()) {
        return -1;
    }
    // Example: rows inserted for A, B, A get sequences 0, 1, 2, and A maps to [0, 2]. The search
    // finds vector position 2, and internalIndex turns it into row 0, the top.
    const std::uint64_t top = found->second.back();
    auto it = std::lower_bound(m_rows.begin(), m_rows.end(), top,
                               [](const auto& r, std::uint64_t s) { return r->sequence < s; });
    return internalIndex(static_cast<int>(it - m_rows.begin()));
}
