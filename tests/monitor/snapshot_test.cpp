// The snapshot container: every search answers as a linear search from index 0 would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "monitor/ProcessRows.h"
#include "monitor/ProcessSnapshot.h"

namespace {

// Only the identifier and the path are set; all other fields keep their defaults, so two such
// records are equal exactly when these two fields match.
ProcessRecord Rec(ProcessId id, std::string path) {
    ProcessRecord r;
    r.processId = id;
    r.modulePath = std::move(path);
    return r;
}

// The plain model: a vector searched linearly.
struct Model {
    std::vector<ProcessRecord> v;
    // The index of the first record with this identifier, or -1. This is the answer findFirstById
    // must give and the record removeFirstById must take.
    int first(ProcessId id) const {
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i].processId == id)
                return i;
        }
        return -1;
    }
    // Every matching index in ascending order, as findAllById must return them.
    std::vector<int> all(ProcessId id) const {
        std::vector<int> indexes;
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i].processId == id)
                indexes.push_back(i);
        }
        return indexes;
    }
    // The first index where both the identifier and the path match, or -1, mirroring
    // findFirstSame.
    int same(ProcessId id, const std::string& path) const {
        for (int i = 0; i < static_cast<int>(v.size()); ++i) {
            if (v[i].processId == id && v[i].modulePath == path)
                return i;
        }
        return -1;
    }
};

TEST(ProcessSnapshot, RandomOperationsMatchALinearModel) {
    // A fixed seed makes the 20000 operations the same on every run, so a failure can be replayed.
    std::mt19937 rng(12345);
    ProcessSnapshot s;
    Model m;
    for (int step = 0; step < 20000; ++step) {
        // Only 40 identifiers and 3 paths, so duplicate identifiers and exact duplicates occur
        // often and searches must pick the first of several.
        const ProcessId id = rng() % 40;
        const std::string path = "/p" + std::to_string(rng() % 3);
        // Of seven outcomes, 0 and 1 both append, so appends come twice as often as each other
        // operation and the array keeps growing over the run.
        switch (rng() % 7) {
            case 0:
            case 1:
                s.append(Rec(id, path));
                m.v.push_back(Rec(id, path));
                break;
            case 2: {
                const int at = m.first(id);
                // removeFirstById reports whether it found a record; when it did, only the first
                // match goes, as in the model.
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
                    // A replacement can change the identifier at a position, so the by-identifier
                    // searches must follow rewrites, not just appends and removals.
                    s.replaceAt(at, Rec(id, path));
                    m.v[at] = Rec(id, path);
                }
                break;
            case 5:
                ASSERT_EQ(s.findFirstSame(id, path), m.same(id, path));
                ASSERT_EQ(s.findAllById(id), m.all(id));
                if (!m.v.empty()) {
                    const int at = static_cast<int>(rng() % m.v.size());
                    ASSERT_EQ(s.at(at), m.v[at]);
                }
                break;
            case 6: {  // the scan's re-read: the old record goes, the new one goes to the end
                const int at = m.first(id);
                s.removeFirstById(id);
                if (at >= 0)
                    m.v.erase(m.v.begin() + at);
                s.append(Rec(id, path));
                m.v.push_back(Rec(id, path));
                break;
            }
        }
        // The size is checked after every operation, whatever its kind.
        ASSERT_EQ(s.size(), static_cast<int>(m.v.size()));
        // Not every step: removals by identifier pile up between two searches, as in a pass.
        if (step % 5 == 0) {
            ASSERT_EQ(s.findFirstById(id), m.first(id));
        }
    }
    for (int i = 0; i < s.size(); ++i) {
        ASSERT_EQ(s.at(i), m.v[i]);
    }
    // A copy answers the same and stays apart from the original.
    ProcessSnapshot copy = s;
    // Clearing the original after the copy was made shows the copy keeps its own records; the loop
    // below still finds every identifier as the model does.
    s.clear();
    ASSERT_EQ(copy.size(), static_cast<int>(m.v.size()));
    for (ProcessId id = 0; id < 40; ++id) {
        ASSERT_EQ(copy.findAllById(id), m.all(id));
    }
}

TEST(ProcessSnapshot, IndexOutsideTheArrayThrows) {
    ProcessSnapshot s;
    s.append(Rec(1, "/a"));
    // With one record, index 1 (equal to size) and index -1 are both out of range.
    EXPECT_THROW(s.at(1), std::out_of_range);
    EXPECT_THROW(s.at(-1), std::out_of_range);
    EXPECT_THROW(s.removeAt(1), std::out_of_range);
}

// What the walk keeps per record without touching it, and the two change counters.
TEST(ProcessSnapshot, BookkeepingFollowsEveryChange) {
    // departs and rewrites say whether the change must move departures() and rewrites()
    // respectively.
    struct Case {
        const char* what;
        void (*change)(ProcessSnapshot&);
        bool departs;
        bool rewrites;
    };
    // Each change starts from (1,/a), (2,/b), (1,/c). An identical replacement still counts as a
    // rewrite but not a departure; removing identifier 7 matches nothing, so neither counter
    // moves.
    const Case cases[] = {
        {"append", [](ProcessSnapshot& s) { s.append(Rec(9, "/c")); }, false, false},
        {"same record again", [](ProcessSnapshot& s) { s.replaceAt(1, Rec(2, "/b")); }, false,
         true},
        {"another path", [](ProcessSnapshot& s) { s.replaceAt(1, Rec(2, "/B")); }, true, true},
        {"another identifier", [](ProcessSnapshot& s) { s.replaceAt(1, Rec(3, "/b")); }, true,
         true},
        {"remove at", [](ProcessSnapshot& s) { s.removeAt(0); }, true, false},
        {"remove by identifier", [](ProcessSnapshot& s) { s.removeFirstById(1); }, true, false},
        {"remove nothing", [](ProcessSnapshot& s) { s.removeFirstById(7); }, false, false},
        {"clear", [](ProcessSnapshot& s) { s.clear(); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProcessSnapshot s;
        s.append(Rec(1, "/a"));
        s.append(Rec(2, "/b"));
        s.append(Rec(1, "/c"));
        // Marks index 1. Its order value is kept so the mark can be found after the record moves,
        // for example to index 0 once removeAt(0) runs.
        s.setEndedAt(1);
        const auto departures = s.departures();
        const auto rewrites = s.rewrites();
        const auto order = s.empty() ? 0 : s.orderAt(1);
        c.change(s);
        EXPECT_EQ(s.departures() != departures, c.departs);
        EXPECT_EQ(s.rewrites() != rewrites, c.rewrites);
        // Whatever the change, order values stay strictly increasing from index 0 upwards.
        for (int i = 1; i < s.size(); ++i) {
            EXPECT_LT(s.orderAt(i - 1), s.orderAt(i));
        }
        for (int i = 0; i < s.size(); ++i) {
            // idAt must agree with each record's own identifier after every change.
            EXPECT_EQ(s.idAt(i), s.at(i).processId);
            // Only the record that was marked keeps the mark, and only while it stays itself.
            EXPECT_EQ(s.endedAt(i), s.orderAt(i) == order && !c.rewrites);
        }
    }
}

TEST(ProcessRows, FirstRowFromTheTopWithAnIdentifier) {
    ProcessRows rows;
    rows.insertTopRow({"a"}, 1);
    rows.insertTopRow({"b"}, 2);
    // Each insert goes on top, so searching from the top finds the latest row with an identifier
    // first: row 0 for 1, not row 2.
    rows.insertTopRow({"c"}, 1);  // rows: c(1) b(2) a(1)
    EXPECT_EQ(rows.firstRowWithItemData(1), 0);
    EXPECT_EQ(rows.firstRowWithItemData(2), 1);
    EXPECT_EQ(rows.firstRowWithItemData(3), -1);
    rows.deleteRow(0);  // b(2) a(1)
    // Deleting row 0 shifts the rows below it up, so "a" is now row 1.
    EXPECT_EQ(rows.firstRowWithItemData(1), 1);
    EXPECT_EQ(rows.text(1, 0), "a");
    rows.deleteRow(1);
    EXPECT_EQ(rows.firstRowWithItemData(1), -1);
    rows.deleteAllRows();
    EXPECT_EQ(rows.rowCount(), 0);
    // After deleteAllRows no identifier is found.
    EXPECT_EQ(rows.firstRowWithItemData(2), -1);
}

}  // namespace
