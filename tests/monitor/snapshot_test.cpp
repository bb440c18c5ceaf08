// The snapshot container: every search answers as a linear search from index 0 would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "monitor/ProcessRows.h"
#include "monitor/ProcessSnapshot.h"

namespace {

ProcessRecord Rec(ProcessId id, std::string path) {
    ProcessRecord r;
    r.processId = id;
    r.modulePath = std::move(path);
    return r;
}

// The plain model: a vector searched linearly.
struct Model {
    std::vector<ProcessRecord> v;
    int first(ProcessId id) const {
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i].processId == id)
                return i;
        }
        return -1;
    }
    int same(ProcessId id, const std::string& path) const {
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i].processId == id && v[i].modulePath == path)
                return i;
        }
        return -1;
    }
};

TEST(ProcessSnapshot, RandomOperationsMatchALinearModel) {
    std::mt19937 rng(12345);
    ProcessSnapshot s;
    Model m;
    for (int step = 0; step < 20000; ++step) {
        const ProcessId id = rng() % 40;
        const std::string path = "/p" + std::to_string(rng() % 3);
        switch (rng() % 6) {
            case 0:
            case 1:
                s.append(Rec(id, path));
                m.v.push_back(Rec(id, path));
                break;
            case 2: {
                const int at = m.first(id);
                ASSERT_EQ(s.removeFirstById(id), at >= 0);
                if (at >= 0)
                    m.v.erase(m.v.begin() + at);
                break;
            }
            case 3:
                if (!m.v.empty()) {
                    const int at = static_cast<int>(rng() % m.v.size());
                    s.removeAt(at);
                    m.v.erase(m.v.begin() + at);
                }
                break;
            case 4:
                if (!m.v.empty()) {
                    const int at = static_cast<int>(rng() % m.v.size());
                    s.replaceAt(at, Rec(id, path));
                    m.v[at] = Rec(id, path);
                }
                break;
            case 5:
                ASSERT_EQ(s.findFirstSame(id, path), m.same(id, path));
                break;
        }
        ASSERT_EQ(s.size(), static_cast<int>(m.v.size()));
        ASSERT_EQ(s.findFirstById(id), m.first(id));
    }
    for (int i = 0; i < s.size(); ++i) {
        ASSERT_EQ(s.at(i), m.v[i]);
    }
}

TEST(ProcessSnapshot, IndexOutsideTheArrayThrows) {
    ProcessSnapshot s;
    s.append(Rec(1, "/a"));
    EXPECT_THROW(s.at(1), std::out_of_range);
    EXPECT_THROW(s.at(-1), std::out_of_range);
    EXPECT_THROW(s.removeAt(1), std::out_of_range);
}

TEST(ProcessRows, FirstRowFromTheTopWithAnIdentifier) {
    ProcessRows rows;
    rows.insertTopRow({"a"}, 1);
    rows.insertTopRow({"b"}, 2);
    rows.insertTopRow({"c"}, 1);  // rows: c(1) b(2) a(1)
    EXPECT_EQ(rows.firstRowWithItemData(1), 0);
    EXPECT_EQ(rows.firstRowWithItemData(2), 1);
    EXPECT_EQ(rows.firstRowWithItemData(3), -1);
    rows.deleteRow(0);  // b(2) a(1)
    EXPECT_EQ(rows.firstRowWithItemData(1), 1);
    EXPECT_EQ(rows.text(1, 0), "a");
    rows.deleteRow(1);
    EXPECT_EQ(rows.firstRowWithItemData(1), -1);
    rows.deleteAllRows();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(rows.firstRowWithItemData(2), -1);
}

}  // namespace
