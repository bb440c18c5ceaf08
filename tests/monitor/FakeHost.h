/*
 * Test doubles for the monitor. FakeHost answers MonitorHost's checkbox and visibility queries
 * from public flags, and records log lines and own-termination calls. FakeSelection answers
 * ListSelection from a list of selected row numbers and reads ids and texts through the
 * ProcessRows it references.
 */
#pragma once

#include <string>
#include <vector>

#include "monitor/ListSelection.h"
#include "monitor/Monitor.h"

struct FakeHost : MonitorHost {
    bool checked = false;
    bool clear = false;
    bool shown = true;
    std::vector<std::string> log;  // top line first
    int ownTerminations = 0;

    bool whitelistChecked() const override { return checked; }
    bool clearListChecked() const override { return clear; }
    bool listShown() const override { return shown; }
    // New lines go to the front, so log[0] is always the newest line.
    void insertLogLine(const std::string& line) override { log.insert(log.begin(), line); }
    // Counts the calls, so a test can check the host was told before the monitor ended its own
    // process.
    void beforeOwnTermination() override { ++ownTerminations; }
};

// A selection over the monitor's rows: the selected row numbers, ascending.
struct FakeSelection : ListSelection {
    // Held by reference, so the rows must outlive the selection.
    const ProcessRows& rows;
    std::vector<int> selected;
    int mark = -1;

    FakeSelection(const ProcessRows& r, std::vector<int> s) : rows(r), selected(std::move(s)) {}
    int selectedCount() const override { return static_cast<int>(selected.size()); }
    // Returns the first selected row above `after`, or -1 when there is none; this relies on
    // `selected` being ascending.
    int nextSelected(int after) const override {
        for (int row : selected) {
            if (row > after)
                return row;
        }
        return -1;
    }
    ProcessId itemData(int row) const override { return rows.itemData(row); }
    int selectionMark() const override { return mark; }
    std::string text(int row, int column) const override { return rows.text(row, column); }
};
