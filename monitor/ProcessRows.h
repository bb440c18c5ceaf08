#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "monitor/ProcessTable.h"

inline constexpr int kColumnCount = 6;
using RowTexts = std::array<std::string, kColumnCount>;

// Told of every change to the rows, so a view can mirror them.
class RowObserver {
public:
    virtual ~RowObserver() = default;
    virtual void beforeReset() = 0;
    virtual void afterReset() = 0;
    virtual void beforeInsertTop() = 0;
    virtual void afterInsertTop() = 0;
    virtual void beforeRemove(int row) = 0;
    virtual void afterRemove() = 0;
    virtual void cellChanged(int row, int column) = 0;
};

// The rows of the process list: six texts and a process identifier as item data each. New
// rows always enter at the top (row 0). Finding the first row from the top with a given
// identifier does not walk the rows.
class ProcessRows {
public:
    ProcessRows() = default;
    ~ProcessRows();
    ProcessRows(const ProcessRows&) = delete;
    ProcessRows& operator=(const ProcessRows&) = delete;

    int rowCount() const { return static_cast<int>(m_rows.size()); }
    ProcessId itemData(int row) const { return at(row).itemData; }
    const std::string& text(int row, int column) const { return at(row).texts.at(column); }

    void insertTopRow(RowTexts texts, ProcessId itemData);
    void setText(int row, int column, std::string text);
    void deleteRow(int row);
    void deleteAllRows();
    // The first row from the top whose item data is id, or -1.
    int firstRowWithItemData(ProcessId id) const;

    void setObserver(RowObserver* observer) { m_observer = observer; }

private:
    struct Row {
        RowTexts texts;
        ProcessId itemData = 0;
        std::uint64_t sequence = 0;  // insertion order; larger is higher in the list
    };
    // Stored oldest first, so that inserting at the top is an append; each row on its own and
    // owned here, so that deleting one moves plain pointers, not texts.
    int internalIndex(int row) const { return rowCount() - 1 - row; }
    const Row& at(int row) const;
    Row& at(int row) { return const_cast<Row&>(std::as_const(*this).at(row)); }

    std::vector<Row*> m_rows;
    std::unordered_map<ProcessId, std::vector<std::uint64_t>> m_sequencesById;  // ascending
    std::uint64_t m_nextSequence = 0;
    RowObserver* m_observer = nullptr;
};
