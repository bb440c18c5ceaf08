#pragma once

#include <string>
#include <vector>

#include "links/PageFetcher.h"
#include "links/UrlOpener.h"
#include "monitor/ListSelection.h"
#include "monitor/Prompts.h"
#include "tests/support/Recorders.h"

// Stands in for the browser: keeps the addresses it was asked to open.
class RecordingOpener : public UrlOpener {
public:
    explicit RecordingOpener(bool result = true) : m_result(result) {}
    bool open(const std::string& address) override {
        opened.push_back(address);
        return m_result;
    }
    std::vector<std::string> opened;

private:
    bool m_result;
};

// Passes every call on to the real fetcher and keeps what it answered.
class RecordingFetcher : public PageFetcher {
public:
    explicit RecordingFetcher(PageFetcher& inner) : m_inner(inner) {}
    FetchResult fetchFirstBlock(const std::string& address) override {
        addresses.push_back(address);
        results.push_back(m_inner.fetchFirstBlock(address));
        return results.back();
    }
    std::vector<std::string> addresses;
    std::vector<FetchResult> results;

private:
    PageFetcher& m_inner;
};

// A process list: the names in column 0, the selected rows in ascending order, and the
// selection mark's row (-1 for none).
class FixedSelection : public ListSelection {
public:
    FixedSelection(std::vector<std::string> names, std::vector<int> selected, int mark)
        : m_names(std::move(names)), m_selected(std::move(selected)), m_mark(mark) {}
    int selectedCount() const override { return static_cast<int>(m_selected.size()); }
    int nextSelected(int after) const override {
        for (const int row : m_selected) {
            if (row > after) {
                return row;
            }
        }
        return -1;
    }
    ProcessId itemData(int row) const override { return static_cast<ProcessId>(row + 100); }
    int selectionMark() const override { return m_mark; }
    std::string text(int row, int column) const override {
        if (column != 0 || row < 0 || row >= static_cast<int>(m_names.size())) {
            return {};
        }
        return m_names[static_cast<std::size_t>(row)];
    }

private:
    std::vector<std::string> m_names;
    std::vector<int> m_selected;
    int m_mark;
};
