// The texts a record shows in the process list and the time conversions behind them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "monitor/RecordText.h"

namespace {

// 2010-05-14 08:15:02.123 UTC, a Friday.
constexpr std::int64_t kUnixSeconds = 1273824902;
// The offset converts the Unix seconds to 100 ns units counted from 1601, and the extra 1,230,000
// units are 0.123 s, which shows up as 123 in the millisecond field.
constexpr std::uint64_t kFileTime = (kUnixSeconds + 11644473600ull) * 10'000'000ull + 1'230'000;

// Sets TZ and calls tzset so the C time functions pick up the new zone. On destruction it goes
// back to UTC, not to the zone that was set before, so every case here starts from and returns to
// UTC.
class InTimeZone {
public:
    explicit InTimeZone(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    ~InTimeZone() {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// A path without a slash is all file name. A slash at the front leaves an empty folder rather than
// "/". A trailing slash leaves an empty file name.
TEST(SplitModulePath, CutsAtTheLastSlash) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* folder;
    };
    for (const Case& c : {Case{"/usr/bin/ls", "ls", "/usr/bin"}, Case{"tool", "tool", ""},
                          Case{"/init", "init", ""}, Case{"/opt/dir/", "", "/opt/dir"},
                          Case{"/opt/\xc3\xa4pp/\xe2\x82\xac", "\xe2\x82\xac", "/opt/\xc3\xa4pp"},
                          Case{"", "", ""}}) {
        SCOPED_TRACE(c.path);
        const SplitPath split = SplitModulePath(c.path);
        EXPECT_EQ(split.fileName, c.fileName);
        EXPECT_EQ(split.folder, c.folder);
    }
}

// The fields run year, month, day of week, day, hour, minute, second, millisecond. For example, 5
// is the weekday of the first case and 1 that of the 1601 start.
TEST(FileTimeToSystemTime, GivesUtcFieldsWithMilliseconds) {
    SystemTime t;
    ASSERT_TRUE(FileTimeToSystemTime(kFileTime, t));
    EXPECT_EQ(t, (SystemTime{2010, 5, 5, 14, 8, 15, 2, 123}));

    ASSERT_TRUE(FileTimeToSystemTime(0, t));
    EXPECT_EQ(t, (SystemTime{1601, 1, 1, 1, 0, 0, 0, 0}));

    // A duration of 90 minutes, converted as if it were a point in time.
    ASSERT_TRUE(FileTimeToSystemTime(90ull * 60 * 10'000'000, t));
    EXPECT_EQ(t, (SystemTime{1601, 1, 1, 1, 1, 30, 0, 0}));

    // A value with the top bit set is refused, and the output is left all zero.
    EXPECT_FALSE(FileTimeToSystemTime(0x8000000000000000ull, t));
    EXPECT_EQ(t, SystemTime{});
}

// The columns are file name, folder, write count, read count, creation time and file modification
// time.
TEST(RowText, ColumnsOfARecord) {
    InTimeZone berlin("Europe/Berlin");
    ProcessRecord r;
    r.modulePath = "/usr/lib/firefox/firefox-bin";
    r.ioCounters.WriteOperationCount = 2147483648ull;  // 2^31 stays positive
    r.ioCounters.ReadOperationCount = 1ull << 40;
    ASSERT_TRUE(FileTimeToSystemTime(kFileTime, r.creationTime));
    r.fileModificationTime = BreakDownLocalTime(kUnixSeconds);
    // The modification time is broken down in local time, here UTC+2. Column 5 must still show
    // 08:15:02, so MakeRowTexts converts local fields back to UTC before formatting.
    ASSERT_EQ(r.fileModificationTime.wHour, 10);  // local summer time

    const RowTexts texts = MakeRowTexts(r);
    EXPECT_EQ(texts[0], "firefox-bin");
    EXPECT_EQ(texts[1], "/usr/lib/firefox");
    EXPECT_EQ(texts[2], "2147483648");
    EXPECT_EQ(texts[3], "1099511627776");
    // Both times in UTC, whatever the zone: the columns can be compared.
    EXPECT_EQ(texts[4], "08:15:02 05/14/10");
    EXPECT_EQ(texts[5], "08:15:02 05/14/10");
    for (int column = 0; column < kColumnCount; ++column) {
        EXPECT_EQ(RowText(r, column), texts[column]);
    }
}

// Fields that cannot be turned into a time, such as all zero or a year before 1970, print as time
// value zero. Local fields are read back as local time: the epoch broken down in New York, the
// evening before, prints at 00:00:00 again.
TEST(FormatRecordTime, InvalidTimesShowTheTimeValueZero) {
    InTimeZone newYork("America/New_York");
    struct Case {
        SystemTime time;
        const char* text;
    };
    for (const Case& c : {
             Case{SystemTime{}, "00:00:00 01/01/70"},
             Case{SystemTime{1899, 12, 0, 31, 23, 0, 0, 0}, "00:00:00 01/01/70"},
             Case{BreakDownLocalTime(0), "00:00:00 01/01/70"},
             Case{BreakDownLocalTime(kUnixSeconds), "08:15:02 05/14/10"},
         }) {
        EXPECT_EQ(FormatRecordTime(c.time, kRecordTimeFormat), c.text);
    }
    EXPECT_EQ(FormatUtcTime(SystemTime{}, kRecordTimeFormat), "00:00:00 01/01/70");
    // "%X %x " is 8 + 1 + 8 characters plus the trailing space.
    EXPECT_EQ(FormatUtcTime(SystemTime{}, "%X %x ").size(), 18u);
}

// Conversions are kept for a moment (the refresh converts a file time at every tick), but never
// across a change of TZ.
TEST(FormatRecordTime, FollowsEveryChangeOfTheZoneAtOnce) {
    // These are local fields at 10:15:02. Berlin in summer is UTC+2 and gives 08:15, New York is
    // UTC−4 and gives 14:15, and UTC keeps 10:15. Each zone is formatted twice, so a kept
    // conversion has to give the same text.
    const SystemTime fields{2010, 5, 5, 14, 10, 15, 2, 0};
    struct Case {
        const char* zone;
        const char* text;
    };
    for (const Case& c :
         {Case{"Europe/Berlin", "08:15:02 05/14/10"}, Case{"America/New_York", "14:15:02 05/14/10"},
          Case{"Europe/Berlin", "08:15:02 05/14/10"}, Case{"UTC", "10:15:02 05/14/10"}}) {
        SCOPED_TRACE(c.zone);
        InTimeZone zone(c.zone);
        EXPECT_EQ(FormatRecordTime(fields, kRecordTimeFormat), c.text);
        EXPECT_EQ(FormatRecordTime(fields, kRecordTimeFormat), c.text);
    }
    // With TZ unset the system zone applies, whatever it is. Its text is captured so it can be
    // compared after a detour through New York.
    unsetenv("TZ");
    tzset();
    const std::string system = FormatRecordTime(fields, kRecordTimeFormat);
    {
        InTimeZone newYork("America/New_York");
        EXPECT_EQ(FormatRecordTime(fields, kRecordTimeFormat), "14:15:02 05/14/10");
    }
    unsetenv("TZ");
    tzset();
    EXPECT_EQ(FormatRecordTime(fields, kRecordTimeFormat), system);
    // Puts back the UTC baseline the other cases expect.
    setenv("TZ", "UTC", 1);
    tzset();
}

// Each insert goes to row 0 with the process identifier as item data. "b" has no folder, so column
// 1 is empty.
TEST(InsertProcessRow, NewRowsEnterAtTheTop) {
    ProcessRows rows;
    ProcessRecord a;
    a.processId = 1;
    a.modulePath = "/bin/a";
    ProcessRecord b = a;
    b.processId = 2;
    b.modulePath = "b";
    InsertProcessRow(rows, a);
    InsertProcessRow(rows, b);
    ASSERT_EQ(rows.rowCount(), 2);
    EXPECT_EQ(rows.itemData(0), 2u);
    EXPECT_EQ(rows.text(0, 0), "b");
    EXPECT_EQ(rows.text(0, 1), "");
    EXPECT_EQ(rows.itemData(1), 1u);
}

}  // namespace
