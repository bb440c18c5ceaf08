#pragma once

#include <string>

#include "monitor/ProcessTable.h"

// The process list as the commands see it: its selection and the rows' item data. Asked
// afresh at every step, since a modal message box lets the timers change the list meanwhile.
class ListSelection {
public:
    virtual ~ListSelection() = default;
    virtual int selectedCount() const = 0;
    // The next selected row below `after` (-1 asks for the first); -1 when there is none.
    virtual int nextSelected(int after) const = 0;
    virtual ProcessId itemData(int row) const = 0;
    // The row where the current selection began, when it is selected; -1 otherwise.
    virtual int selectionMark() const = 0;
    // A cell's text; empty for a row that does not exist.
    virtual std::string text(int row, int column) const = 0;
};
