// Reading Infolinks.txt: a table of file contents and the lists they give.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "links/InfoLinks.h"
#include "tests/support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// One case: the file content, the phrase and template lists LoadInfoLinks must give for it, and
// `what`, which labels the case in a failure trace.
struct FileCase {
    const char* what;
    std::string content;
    Strings phrases;
    Strings templates;
};

// Twelve characters of prefix plus 100000 'Q's make a 100012-character template line. Its expected
// form goes through LowerAscii because templates come back lower-cased.
const std::string kLongLine = "http://long/" + std::string(100000, 'Q');

// Together the cases fix the format. The first line gives the phrases: split on '|', lower-cased,
// empty pieces dropped, and none at all when the line starts with a bar. Every later line that is
// not empty is one lower-cased template, even a line of blanks. "\r\n" ends a line, but any other
// CR is kept as text.
const FileCase kFileCases[] = {
    {"empty file", "", {}, {}},
    {"only one line gives no templates", "Alpha|Beta", {"alpha", "beta"}, {}},
    {"leading bar switches the phrases off", "|alpha|beta\nhttp://a\n", {}, {"http://a"}},
    {"doubled and trailing bars drop empty pieces", "a||b|\nhttp://a\n", {"a", "b"}, {"http://a"}},
    {"spaces are kept, not trimmed",
     " No Hits |x y \nhttp://a\n",
     {" no hits ", "x y "},
     {"http://a"}},
    {"empty first line: templates still start at line 2", "\nhttp://a\n", {}, {"http://a"}},
    {"empty template lines are skipped, last line needs no feed",
     "p\n\nhttp://a\n\n\nhttp://b",
     {"p"},
     {"http://a", "http://b"}},
    {"a line of blanks is a template", "p\n   \nhttp://a\n", {"p"}, {"   ", "http://a"}},
    {"CRLF line ends", "A|B\r\nhttp://a\r\n\r\nhttp://b\r\n", {"a", "b"}, {"http://a", "http://b"}},
    {"a CR not before a feed stays",
     "a\rb\nhttp://a\rx\nhttp://b\r",
     {"a\rb"},
     {"http://a\rx", "http://b\r"}},
    {"placeholders in any case",
     "p\nHTTP://Host/?Q=%ProcessName%&B=%PROCESS%\n",
     {"p"},
     {"http://host/?q=%processname%&b=%process%"}},
    {"only ASCII letters are lower-cased",
     "\xC3\x84"
     "Ber|\xC3\x9C\nhttp://\xC3\x84/\n",
     {"\xC3\x84"
      "ber",
      "\xC3\x9C"},
     {"http://\xC3\x84/"}},
    {"lines of any length", "p\n" + kLongLine + "\n", {"p"}, {LowerAscii(kLongLine)}},
};

TEST(InfoLinksFile, ContentGivesPhrasesAndTemplates) {
    for (const FileCase& c : kFileCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteWholeFile(dir.file("Infolinks.txt"), c.content);
        // Both lists start non-empty, so the checks show that LoadInfoLinks replaces their
        // contents rather than appending to them.
        Strings phrases{"stale"};
        Strings templates{"stale"};
        // The folder here is given with a trailing slash; FolderWithoutTrailingSlash checks the
        // form without one.
        EXPECT_TRUE(LoadInfoLinks(dir.path() + "/", phrases, templates));
        EXPECT_EQ(phrases, c.phrases);
        EXPECT_EQ(templates, c.templates);
    }
}

TEST(InfoLinksFile, FolderWithoutTrailingSlash) {
    TempDir dir;
    WriteWholeFile(dir.file("Infolinks.txt"), "x\nhttp://a\n");
    Strings phrases;
    Strings templates;
    EXPECT_TRUE(LoadInfoLinks(dir.path(), phrases, templates));
    EXPECT_EQ(phrases, Strings{"x"});
    EXPECT_EQ(templates, Strings{"http://a"});
}

// A missing file and a directory under the file's name must both empty lists that held entries.
// The return value is not checked here.
TEST(InfoLinksFile, UnreadableFileLeavesBothListsEmpty) {
    TempDir missing;
    TempDir directoryInstead;
    // This leaves a path named Infolinks.txt that exists but is no regular file to read lines
    // from.
    mkdir(directoryInstead.file("Infolinks.txt").c_str(), 0700);
    for (const TempDir* dir : {&missing, &directoryInstead}) {
        Strings phrases{"stale"};
        Strings templates{"stale"};
        LoadInfoLinks(dir->path(), phrases, templates);
        EXPECT_TRUE(phrases.empty());
        EXPECT_TRUE(templates.empty());
    }
}

}  // namespace
