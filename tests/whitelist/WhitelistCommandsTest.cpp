#include <gtest/gtest.h>

#include <set>

#include "tests/support/TempDir.h"
#include "tests/whitelist/WhitelistTestSupport.h"
#include "whitelist/WhitelistCommands.h"

namespace {

// The process list as the commands see it: rows of process identifiers and a selection.
class FakeList : public ListSelection {
public:
    int selectedCount() const override { return static_cast<int>(selected.size()); }
    int nextSelected(int after) const override {
        auto it = selected.upper_bound(after);
        return it == selected.end() ? -1 : *it;
    }
    ProcessId itemData(int row) const override { return rows.at(row); }
    int selectionMark() const override { return -1; }
    std::string text(int, int) const override { return {}; }

    // A new row at the top, as the view inserts one; the selection moves down with its rows.
    void insertTop(ProcessId id) {
        rows.insert(rows.begin(), id);
        std::set<int> moved;
        for (int row : selected) {
            moved.insert(row + 1);
        }
        selected = moved;
    }

    std::vector<ProcessId> rows;
    std::set<int> selected;
};

ProcessRecord Running(ProcessId id, std::string path, std::string image) {
    ProcessRecord r = SampleRecord(static_cast<int>(id), std::move(path), std::move(image));
    r.processId = id;
    return r;
}

std::vector<std::string> Paths(const std::vector<ProcessRecord>& whitelist) {
    std::vector<std::string> paths;
    for (const ProcessRecord& r : whitelist) {
        paths.push_back(r.modulePath + "|" + r.imageFileName);
    }
    return paths;
}

class WhitelistCommandsTest : public ::testing::Test {
protected:
    // A row and a known record for each process, in list order.
    void show(std::initializer_list<ProcessRecord> records) {
        for (const ProcessRecord& r : records) {
            m_known.append(r);
            m_list.rows.push_back(r.processId);
        }
    }
    void select(std::initializer_list<int> rows) { m_list.selected = rows; }
    void add() { OnAddToWhitelist(m_list, m_known, m_whitelist, m_prompter); }
    void remove() { OnRemoveFromWhitelist(m_list, m_known, m_whitelist); }

    IsolatedEnvironment m_env;
    FakeList m_list;
    ProcessSnapshot m_known;
    std::vector<ProcessRecord> m_whitelist;
    RecordingPrompter m_prompter;
};

TEST(SameWhitelistEntry, ComparesPathAndImageNameExactlyAndNothingElse) {
    const ProcessRecord base = Running(1, "/usr/bin/Foo", "/usr/bin/Foo");
    const struct {
        const char* name;
        ProcessRecord other;
        bool same;
    } cases[] = {
        {"other process, other fields", Running(2, "/usr/bin/Foo", "/usr/bin/Foo"), true},
        {"path in other letter case", Running(1, "/usr/bin/foo", "/usr/bin/Foo"), false},
        {"image name differs", Running(1, "/usr/bin/Foo", "/usr/bin/Foo (deleted)"), false},
        {"path longer", Running(1, "/usr/bin/Foo2", "/usr/bin/Foo"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SameWhitelistEntry(base, c.other), c.same) << c.name;
        EXPECT_EQ(SameWhitelistEntry(c.other, base), c.same) << c.name;
    }
}

TEST_F(WhitelistCommandsTest, AddCopiesTheSelectedRecordsTopToBottom) {
    show({Running(10, "/a", "/a"), Running(11, "/b", "/b"), Running(12, "/c", "/c")});
    select({2, 0});
    add();
    ASSERT_EQ(Paths(m_whitelist), (std::vector<std::string>{"/a|/a", "/c|/c"}));
    EXPECT_EQ(m_whitelist[1], m_known.at(2));

    // The entry keeps the values of the moment it was added.
    ProcessRecord refreshed = m_known.at(2);
    refreshed.fileSize += 1;
    m_known.replaceAt(2, refreshed);
    EXPECT_NE(m_whitelist[1].fileSize, refreshed.fileSize);
    EXPECT_TRUE(m_prompter.warnings.empty());
}

TEST_F(WhitelistCommandsTest, ProgramAlreadyListedOrSelectedTwiceIsAddedOnce) {
    show({Running(10, "/a", "/a"), Running(11, "/b", "/b"), Running(12, "/a", "/a")});
    m_whitelist.push_back(Running(99, "/b", "/b"));
    select({0, 1, 2});  // row 2 is a second instance of /a
    add();
    add();
    EXPECT_EQ(Paths(m_whitelist), (std::vector<std::string>{"/b|/b", "/a|/a"}));
    EXPECT_EQ(m_whitelist[0].processId, 99u);  // the entry already there was left alone
}

TEST_F(WhitelistCommandsTest, SamePathWithOtherImageNameIsAnotherProgram) {
    show({Running(10, "/usr/bin/x", "/usr/bin/x"),
          Running(11, "/usr/bin/x", "/usr/bin/x (deleted)")});
    select({0, 1});
    add();
    EXPECT_EQ(m_whitelist.size(), 2u);

    select({1});
    remove();
    EXPECT_EQ(Paths(m_whitelist), (std::vector<std::string>{"/usr/bin/x|/usr/bin/x"}));
}

TEST_F(WhitelistCommandsTest, LetterCaseMakesAnotherProgram) {
    show({Running(10, "/opt/Tool", "/opt/Tool"), Running(11, "/opt/tool", "/opt/tool"),
          Running(12, "/opt/TOOL", "/opt/TOOL")});
    select({0, 1});
    add();
    EXPECT_EQ(m_whitelist.size(), 2u);

    select({2});
    remove();
    EXPECT_EQ(Paths(m_whitelist),
              (std::vector<std::string>{"/opt/Tool|/opt/Tool", "/opt/tool|/opt/tool"}));
    EXPECT_TRUE(m_prompter.warnings.empty());
}

TEST_F(WhitelistCommandsTest, MissingMiddleRowGetsOneMessageAndTheOthersAreAdded) {
    show({Running(10, "/a", "/a")});
    m_list.rows.push_back(77);  // a row whose process has no record
    show({Running(12, "/c", "/c")});
    select({0, 1, 2});
    add();
    EXPECT_EQ(Paths(m_whitelist), (std::vector<std::string>{"/a|/a", "/c|/c"}));
    EXPECT_EQ(m_prompter.warnings, std::vector<std::string>{"Process not found!"});

    // Remove passes over the same row without a word.
    remove();
    EXPECT_TRUE(m_whitelist.empty());
    EXPECT_EQ(m_prompter.warnings.size(), 1u);
}

TEST_F(WhitelistCommandsTest, RemoveTakesOnlyTheFirstMatchingEntry) {
    show({Running(10, "/a", "/a"), Running(11, "/z", "/z")});
    // A file may hold a program twice; one Remove takes out one of them.
    m_whitelist = {Running(1, "/a", "/a"), Running(2, "/b", "/b"), Running(3, "/a", "/a")};
    select({0, 1});  // /z is not on the whitelist
    remove();
    ASSERT_EQ(Paths(m_whitelist), (std::vector<std::string>{"/b|/b", "/a|/a"}));
    EXPECT_EQ(m_whitelist[1].processId, 3u);
}

TEST_F(WhitelistCommandsTest, NoSelectionDoesNothing) {
    show({Running(10, "/a", "/a")});
    m_whitelist = {Running(1, "/a", "/a")};
    add();
    remove();
    EXPECT_EQ(m_whitelist.size(), 1u);
    EXPECT_TRUE(m_prompter.warnings.empty());
}

// The count is taken once and the next row is remembered before a row is handled. A row put
// at the top while the message box is open shifts the list under the walk: it goes on with the
// row number it remembered, and handles that row only if it is still selected.
TEST_F(WhitelistCommandsTest, WalkGoesOnWithTheRowItRememberedBeforeTheMessage) {
    const struct {
        const char* name;
        std::set<int> selected;
        std::vector<std::string> added;
        std::size_t messages;
    } cases[] = {
        // Rows after the insertion: /new, /a, 77, /b, /c. Remembered row 2 is 77 again, then
        // /b; the count of four ends the walk before /c.
        {"all selected", {0, 1, 2, 3}, {"/a|/a", "/b|/b"}, 2},
        // Remembered row 3 is now /b, which the user did not select: passed over, and the
        // count ends the walk before /c.
        {"/b not selected", {0, 1, 3}, {"/a|/a"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeList list;
        ProcessSnapshot known;
        for (const ProcessRecord& r :
             {Running(10, "/a", "/a"), Running(12, "/b", "/b"), Running(13, "/c", "/c")}) {
            known.append(r);
        }
        list.rows = {10, 77, 12, 13};
        list.selected = c.selected;
        RecordingPrompter prompter;
        prompter.onWarning = [&] {
            if (prompter.warnings.size() == 1) {
                known.append(Running(14, "/new", "/new"));
                list.insertTop(14);
            }
        };
        std::vector<ProcessRecord> whitelist;
        OnAddToWhitelist(list, known, whitelist, prompter);
        EXPECT_EQ(Paths(whitelist), c.added);
        EXPECT_EQ(prompter.warnings.size(), c.messages);
    }
}

}  // namespace
