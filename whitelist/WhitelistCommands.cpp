#include "whitelist/WhitelistCommands.h"

#include <algorithm>
#include <string>

namespace {

// Walks the selected rows top to bottom. The count is taken once and the next row is asked for
// before a row is handled, because handling may open a modal box while the list changes.
template <typename Handle>
void ForEachSelectedRow(const ListSelection& selection, Handle handle) {
    const int count = selection.selectedCount();
    if (count <= 0) {
        return;
    }
    int row = selection.nextSelected(-1);
    for (int i = 0; i < count; ++i) {
        // The selection shrank meanwhile; asking on from -1 would start over at the top.
        if (row < 0) {
            return;
        }
        const int next = selection.nextSelected(row);
        // Rows moved while a message box was open: the remembered row may be gone or one the
        // user never selected. Only a row still selected is handled.
        if (selection.nextSelected(row - 1) == row) {
            handle(selection.itemData(row));
        }
        row = next;
    }
}

const ProcessRecord* FindKnown(const ProcessSnapshot& known, ProcessId id) {
    const int index = known.findFirstById(id);
    return index < 0 ? nullptr : &known.at(index);
}

std::vector<ProcessRecord>::iterator FindEntry(std::vector<ProcessRecord>& whitelist,
                                               const ProcessRecord& record) {
    return std::find_if(whitelist.begin(), whitelist.end(), [&](const ProcessRecord& entry) {
        return SameWhitelistEntry(entry, record);
    });
}

}  // namespace

bool SameWhitelistEntry(const ProcessRecord& a, const ProcessRecord& b) {
    return a.modulePath == b.modulePath && a.imageFileName == b.imageFileName;
}

void OnAddToWhitelist(const ListSelection& selection, const ProcessSnapshot& known,
                      std::vector<ProcessRecord>& whitelist, Prompter& prompter) {
    ForEachSelectedRow(selection, [&](ProcessId id) {
        const ProcessRecord* record = FindKnown(known, id);
        if (!record) {
            prompter.warning(std::string(kProcessNotFoundMessage));
            return;
        }
        if (FindEntry(whitelist, *record) == whitelist.end()) {
            whitelist.push_back(*record);
        }
    });
}

void OnRemoveFromWhitelist(const ListSelection& selection, const ProcessSnapshot& known,
                           std::vector<ProcessRecord>& whitelist) {
    ForEachSelectedRow(selection, [&](ProcessId id) {
        const ProcessRecord* record = FindKnown(known, id);
        if (!record) {
            return;
        }
        if (auto entry = FindEntry(whitelist, *record); entry != whitelist.end()) {
            whitelist.erase(entry);
        }
    });
}
