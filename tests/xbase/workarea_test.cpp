/*
 * Tests WorkArea, a table API over dBASE-style files: creating tables from field lists, opening
 * them shared, exclusive or read-only, appending, writing and reading typed values, moving through
 * records, deleting, packing and copying, with memo text kept in a separate file. Most tests build
 * a table, change it through one or more work areas, then check values after reopening or check
 * raw bytes read with readBytes. The helper numbers builds a table whose COUNT field holds 1..n,
 * and visit walks the current order from goTop to eof collecting those counts. Which records visit
 * sees depends on the process-wide deleted-hidden switch, which DeletedHidden sets for a scope and
 * restores. The log sink and file-write observer are also process-wide and are reset by the tests
 * that set them. The last tests fork child processes to check what survives a killed program and
 * two programs creating one table at once.
 */
#include "tempdir.h"

#include "xbase/errors.h"
#include "xbase/log.h"
#include "xbase/numbertext.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <ctime>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace xbase;
using xbasetest::readBytes;
using xbasetest::TempDir;

// One field of each written type, given as name, type, length and decimals; the memo field makes
// create write a memo file beside the table, which the header test checks.
const std::vector<Field> kProjectLike = {
    {"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"RATIO", 'F', 8, 3}, {"SINCE", 'D', 8, 0},
    {"ACTIVE", 'L', 1, 0}, {"INFO", 'M', 10, 0}, {"COUNT", 'N', 4, 0},
};

// Pack and zap refuse shared use, so every test that packs or zaps opens through these options.
OpenOptions exclusive() { return {Sharing::Exclusive, Access::ReadWrite, Driver::Dbfcdx}; }

// Hides deleted records for one test and restores the switch afterwards.
class DeletedHidden
{
public:
    // The previous value is read before the new one is set, so guards nested in one test restore
    // the switches in reverse order.
    explicit DeletedHidden(bool hidden) : m_previous(deletedHidden()) { setDeletedHidden(hidden); }
    ~DeletedHidden() { setDeletedHidden(m_previous); }

private:
    bool m_previous;
};

// A table NUMBERS.DBF of records whose COUNT is 1..n; the records listed in `deleted` are deleted.
std::filesystem::path numbers(const TempDir &dir, int n, std::initializer_list<int> deleted = {})
{
    // The name is fixed, so a second call in the same directory replaces the table, as the loop in
    // the empty-table test relies on.
    const auto path = dir / "NUMBERS.DBF";
    // Each record also gets a memo, so pack, copyTo and the shared-block test move memo text as
    // well as records.
    WorkArea::create(path, {{"COUNT", 'N', 4, 0}, {"TEXT", 'M', 10, 0}});
    WorkArea area(path, exclusive());
    for (int i = 1; i <= n; ++i) {
        area.appendBlank();
        area.put("COUNT", double(i));
        area.put("TEXT", "memo " + std::to_string(i));
    }
    // Deletions come after all appends and use 1-based record numbers; goTo reaches a record
    // whether or not deleted records are hidden.
    for (int r : deleted) {
        area.goTo(std::uint32_t(r));
        area.deleteRecord();
    }
    area.close();
    return path;
}

// Reads COUNT as a double, because numeric fields come back as doubles, and leaves the area at
// eof.
std::vector<int> visit(WorkArea &area)
{
    std::vector<int> seen;
    for (area.goTop(); !area.eof(); area.skip())
        seen.push_back(int(std::get<double>(area.get("COUNT"))));
    return seen;
}

TEST(WorkArea, ValuesOfEveryWrittenTypeSurviveReopening)
{
    TempDir dir;
    const auto path = dir / "PROJEKTE.DBF";
    WorkArea::create(path, kProjectLike);
    // 5000 bytes span many memo blocks, so reading it back checks that a memo longer than one
    // block is joined whole.
    const std::string longMemo(5000, 'x');
    struct Row
    {
        std::string name;
        double amount, ratio;
        Date since;
        bool active;
        std::string info;
    };
    // The second row holds only empty values, including a default Date, and the others carry
    // umlauts, the euro sign and CRLF to check the text survives the file's single-byte encoding.
    const std::vector<Row> rows = {
        {"Grünfläche Süd", 1234567.89, -1.125, {2002, 1, 1}, true, "Öffentliche Grünfläche\r\nmit Spielplatz €"},
        {"", 0, 0, {}, false, ""},
        {"Straße", -99999.99, 9999.999, {1999, 12, 31}, true, longMemo},
    };
    {
        WorkArea area(path);
        for (const Row &r : rows) {
            area.appendBlank();
            // Lower case on purpose: field names are found regardless of case.
            area.put("name", r.name);
            area.put("AMOUNT", r.amount);
            area.put("RATIO", r.ratio);
            area.put("SINCE", r.since);
            area.put("ACTIVE", r.active);
            area.put("INFO", r.info);
        }
        area.close();
    }
    // A freshly opened area stands on record 1, so the loop can start reading without goTop.
    WorkArea area(path);
    ASSERT_EQ(area.recordCount(), rows.size());
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        // Character fields come back padded with blanks to their length of 20, so only the prefix
        // is compared.
        EXPECT_EQ(std::get<std::string>(area.get("NAME")).substr(0, r.name.size()), r.name);
        // Exact comparison works because every value has no more decimals than its field stores,
        // so the text written reads back as the same double.
        EXPECT_EQ(std::get<double>(area.get("AMOUNT")), r.amount);
        EXPECT_EQ(std::get<double>(area.get("RATIO")), r.ratio);
        EXPECT_EQ(std::get<Date>(area.get("SINCE")), r.since);
        EXPECT_EQ(std::get<bool>(area.get("ACTIVE")), r.active);
        EXPECT_EQ(std::get<std::string>(area.get("INFO")), r.info);
        area.skip();
    }
    EXPECT_TRUE(area.eof());
}

TEST(WorkArea, StoresFieldsAsXbaseTextInWindows1252)
{
    TempDir dir;
    const auto path = dir / "T.DBF";
    WorkArea::create(path, {{"NAME", 'C', 6, 0}, {"AMOUNT", 'N', 8, 2}, {"SINCE", 'D', 8, 0}, {"OK", 'L', 1, 0}});
    WorkArea area(path);
    area.appendBlank();
    // Fields can also be addressed by 1-based position; 1 is NAME here.
    area.put(1, std::string("Maß"));
    area.put(2, 12.5);
    area.put(3, Date{2002, 1, 31});
    area.put(4, true);
    area.commit();
    // Layout: a blank deletion flag, NAME left-aligned in 6 with ß as one byte 0xDF, AMOUNT
    // right-aligned in 8 with two decimals, SINCE as YYYYMMDD, and T for true.
    EXPECT_EQ(area.recordBytes(), std::string(" Ma\xDF   ") + "   12.50" + "20020131" + "T");
    area.put(1, std::string("zu langer Name"));
    area.put(2, -0.001);
    area.put(3, Date{});
    area.commit();
    // Too-long text is cut to 6 characters, -0.001 rounds to 0.00 with no minus sign left, and an
    // empty date is stored as eight blanks.
    EXPECT_EQ(area.recordBytes(), std::string(" zu lan") + "    0.00" + "        " + "T");
    // Halves round away from zero: 0.125 becomes 0.13 and -0.125 becomes -0.13.
    for (const auto &[value, text] : std::vector<std::pair<double, std::string>>{
             {0.125, "    0.13"}, {-0.125, "   -0.13"}, {2.5, "    2.50"}, {1234.5678, " 1234.57"}}) {
        area.put(2, value);
        // AMOUNT starts at byte 7, after the flag and the six NAME bytes; recordBytes already
        // shows the uncommitted put.
        EXPECT_EQ(area.recordBytes().substr(7, 8), text);
    }
}

TEST(WorkArea, HeaderKeepsCountDateLanguageAndEndMarker)
{
    TempDir dir;
    const auto withMemo = dir / "A.DBF";
    const auto plain = dir / "B.DBF";
    WorkArea::create(withMemo, kProjectLike);
    WorkArea::create(plain, {{"X", 'C', 3, 0}});
    {
        // The area is destroyed at the end of this block, before the file's bytes are read.
        WorkArea area(plain);
        area.appendBlank();
        area.appendBlank();
    }
    const std::string a = readBytes(withMemo), b = readBytes(plain);
    // The first byte marks the file kind: 0xF5 for the table with a memo field, 0x03 for the one
    // without.
    EXPECT_EQ(std::uint8_t(a[0]), 0xF5);
    EXPECT_EQ(std::uint8_t(b[0]), 0x03);
    EXPECT_EQ(std::uint8_t(a[29]), 0x03);
    EXPECT_TRUE(std::filesystem::exists(dir / "A.FPT"));
    EXPECT_FALSE(std::filesystem::exists(dir / "B.FPT"));
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Bytes 1 to 3 hold the last update date in local time: years since 1900, month, day.
    EXPECT_EQ(std::uint8_t(b[1]), local.tm_year);
    EXPECT_EQ(std::uint8_t(b[2]), local.tm_mon + 1);
    EXPECT_EQ(std::uint8_t(b[3]), local.tm_mday);
    // The record count starts at byte 4; only its low byte is checked, which is 2 here.
    EXPECT_EQ(std::uint8_t(b[4]), 2);
    // 32 header bytes, 32 per field descriptor, 1 terminator, then 2 records of 4 bytes (flag plus
    // 3 characters) and the end marker: 74 bytes.
    EXPECT_EQ(b.size(), 32 + 32 + 1 + 2 * 4 + 1u);
    EXPECT_EQ(b.back(), '\x1A');
    EXPECT_EQ(a.back(), '\x1A');
}

// Numbers whose decimals print exactly (quarters with two or more decimals, whole numbers
// without), at every width around the one they need: the text is printf's, right-aligned,
// and a number one character too wide is refused.
TEST(FixedPointText, MatchesPrintfAtEveryWidth)
{
    // Every value is exact in binary at these decimals, so printf's text is the right answer and
    // no rounding tie can differ.
    for (const double value : {0.0, 0.25, -0.25, 1.0, -1.0, 9.75, -9.75, 10.0, 99.5, -100.0, 1234.5, 123456789.0,
                               -987654321.25, 4503599627370495.0}) {
        for (const int decimals : {0, 2, 3, 4}) {
            // Without decimals printf would round a fraction, so only whole numbers are tried at 0
            // decimals.
            if (decimals == 0 && value != std::floor(value))
                continue;
            char printed[64];
            // size counts sign and point: -9.75 at 2 decimals prints "-9.75", size 5, so width 4
            // must be refused and width 6 must give " -9.75".
            const int size = std::snprintf(printed, sizeof printed, "%.*f", decimals, value);
            for (int length = 1; length <= 20; ++length) {
                SCOPED_TRACE(std::string(printed) + " in " + std::to_string(length));
                const auto text = xbase::codec::fixedPointText(value, length, decimals);
                if (size > length)
                    EXPECT_FALSE(text.has_value());
                else
                    EXPECT_EQ(text, std::string(std::size_t(length - size), ' ') + printed);
            }
        }
    }
}

TEST(WorkArea, NumbersThatDoNotFitAreRefused)
{
    TempDir dir;
    const auto path = dir / "N.DBF";
    // A (N 10 2) holds at most seven digits before the point; B (N 3 0) holds -99 to 999.
    WorkArea::create(path, {{"A", 'N', 10, 2}, {"B", 'N', 3, 0}});
    WorkArea area(path);
    area.appendBlank();
    // The widest value each field takes, committed so later refusals can be checked against it.
    area.put("A", 9999999.99);
    area.put("B", -99.0);
    area.commit();
    const struct
    {
        const char *field;
        double value;
    } refused[] = {{"A", 99999999.99}, {"A", -9999999.99}, {"B", 1000.0}, {"B", -100.0}, {"B", 999.5},
                   {"A", std::numeric_limits<double>::infinity()}, {"A", std::nan("")}};
    for (const auto &c : refused) {
        SCOPED_TRACE(c.value);
        try {
            area.put(c.field, c.value);
            ADD_FAILURE() << "accepted";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), OperationalError::Kind::ValueDoesNotFit);
        }
    }
    // A refused put leaves the stored value unchanged.
    EXPECT_EQ(std::get<double>(area.get("A")), 9999999.99);
    EXPECT_EQ(std::get<double>(area.get("B")), -99.0);
    // A string for a numeric field and an unknown field name are refused too.
    EXPECT_THROW(area.put("A", std::string("12")), OperationalError);
    EXPECT_THROW(area.put("NOPE", 1.0), OperationalError);
}

TEST(WorkArea, EmptyDatesAndGermanDateText)
{
    TempDir dir;
    const auto path = dir / "D.DBF";
    WorkArea::create(path, {{"D", 'D', 8, 0}});
    {
        WorkArea area(path);
        area.appendBlank();
        area.appendBlank();
        // After two appends the area stands on record 2, so record 1 keeps a blank date.
        area.put(1, Date{2024, 2, 29});
        area.commit();
    }
    std::string bytes = readBytes(path);
    // Offset 32 + 32 + 1 + 1 skips the header, the one field descriptor, the terminator and record
    // 1's deletion flag, landing on record 1's date.
    bytes.replace(32 + 32 + 1 + 1, 8, "00000000"); // as some programs write an empty date
    xbasetest::writeBytes(path, bytes);
    WorkArea area(path);
    EXPECT_TRUE(std::get<Date>(area.get(1)).isEmpty());
    area.skip();
    EXPECT_EQ(std::get<Date>(area.get(1)).toGerman(), "29.02.2024");
    // German date text counts as empty when all zeros or all blanks.
    EXPECT_TRUE(Date::fromGerman("00.00.0000").isEmpty());
    EXPECT_TRUE(Date::fromGerman("          ").isEmpty());
    EXPECT_EQ(Date::fromGerman("01.01.2002"), (Date{2002, 1, 1}));
    // Parsing demands two-digit day and month, dots and a real calendar day, so 29 February is
    // refused outside a leap year.
    for (const char *bad : {"29.02.2023", "1.1.2002", "2002-01-01", "32.01.2002"})
        EXPECT_THROW(Date::fromGerman(bad), OperationalError) << bad;
    // An impossible Date is refused on put as well as on parsing.
    EXPECT_THROW(area.put(1, Date{2023, 2, 29}), OperationalError);
}

// A replaced memo never goes over blocks its record still points to: it goes behind the file's
// end, whatever its length and wherever the old one lies; the old blocks stay unused until a
// pack moves the memos left down and cuts the file behind them.
TEST(WorkArea, AReplacedMemoGoesToNewBlocksAndAPackTakesTheSpaceBack)
{
    TempDir dir;
    const auto path = dir / "M.DBF";
    WorkArea::create(path, {{"M", 'M', 10, 0}});
    WorkArea area(path, exclusive());
    // Bytes 1 to 10 of the record hold the memo field: the block number right-aligned, or blanks
    // for no memo.
    const auto pointer = [&] { return std::string(area.recordBytes().substr(1, 10)); };
    const auto memoSize = [&] { return std::filesystem::file_size(dir / "M.FPT"); };

    area.appendBlank();
    // The memo file's 512-byte header fills blocks 0 to 7 of 64 bytes, so the first memo starts at
    // block 8 and the file is 512 + 128 = 640 bytes.
    area.put(1, std::string(100, 'a')); // 108 bytes: blocks 8 and 9
    area.commit();
    EXPECT_EQ(pointer(), "         8");
    EXPECT_EQ(memoSize(), 640u);
    // 300 bytes plus the 8-byte block header need 5 blocks, written behind the end even though the
    // old memo was last in the file.
    area.put(1, std::string(300, 'b')); // the memo that ends the file: blocks 10 to 14
    area.commit();
    EXPECT_EQ(pointer(), "        10");
    EXPECT_EQ(memoSize(), 640u + 64 * 5);

    area.appendBlank();
    area.put(1, std::string("second")); // block 15
    area.commit();
    area.goTo(1);
    // 50 + 8 bytes would fit the old single block 15, yet the memo goes to the new end.
    area.put(1, std::string(50, 'c')); // would fit into its old blocks: block 16
    area.commit();
    EXPECT_EQ(pointer(), "        16");
    const auto sizeBefore = memoSize();
    area.put(1, std::string()); // emptied: nothing written, nothing given back
    area.commit();
    EXPECT_EQ(pointer(), "          ");
    EXPECT_EQ(memoSize(), sizeBefore);

    area.appendBlank();
    // 208 bytes need 4 blocks, 17 to 20, leaving the file at 21 blocks of 64 bytes.
    area.put(1, std::string(200, 'e')); // blocks 17 to 20
    area.commit();
    area.goTo(2);
    area.put(1, std::string("pending"));
    // refresh drops the pending put and rereads the record from the file.
    area.refresh();
    EXPECT_EQ(std::get<std::string>(area.get(1)), "second");

    // 10,000 replaces of one memo of 100 bytes: two blocks each, nothing taken back until
    // the pack, which leaves the live memos right behind the header.
    area.goTo(3);
    for (int n = 0; n < 10000; ++n) {
        area.put(1, std::string(100, char('A' + n % 26)));
        area.commit();
    }
    // Each replace appends 108 bytes padded to two blocks, 128 bytes, on top of the 21 blocks
    // already there.
    EXPECT_EQ(memoSize(), 64u * 21 + 10000u * 128);
    area.pack();
    // After the pack record 1 has no memo, record 2's "second" sits at block 8 and record 3's memo
    // at blocks 9 and 10.
    EXPECT_EQ(memoSize(), 512u + 64 + 128); // record 2's block, record 3's two
    area.close();

    WorkArea again(path);
    again.goTo(1);
    EXPECT_EQ(std::get<std::string>(again.get(1)), "");
    again.goTo(2);
    EXPECT_EQ(std::get<std::string>(again.get(1)), "second");
    again.goTo(3);
    // The last put was n = 9999, and 9999 % 26 is 15, so the text is 100 copies of 'P'.
    EXPECT_EQ(std::get<std::string>(again.get(1)), std::string(100, char('A' + 9999 % 26)));
    again.appendBlank(); // the next memo goes behind the packed ones
    again.put(1, std::string("danach"));
    again.commit();
    // The first free block after the packed memos is 11.
    EXPECT_EQ(std::string(again.recordBytes().substr(1, 10)), "        11");
}

// A memo whose new place overlaps its old one goes through the file's end on its way down, so
// no write lands on the blocks its record points to.
TEST(WorkArea, APackMovesAMemoOverItsOwnOldBlocksThroughTheEnd)
{
    TempDir dir;
    const auto path = dir / "O.DBF";
    WorkArea::create(path, {{"M", 'M', 10, 0}});
    WorkArea area(path, exclusive());
    area.appendBlank();
    // "weg" takes block 8; the 200-byte memo below takes blocks 9 to 12.
    area.put(1, std::string("weg")); // block 8
    area.appendBlank();
    area.put(1, std::string(200, 'f')); // blocks 9 to 12
    area.goTo(1);
    // Deleting record 1 lets the pack drop it and free block 8, so record 2's memo must move from
    // 9-12 to 8-11, over its own old blocks.
    area.deleteRecord();
    std::vector<std::string> written;
    // Records the name of every file written during the pack; the empty function set after it
    // stops the recording.
    setFileWriteObserver([&](const std::filesystem::path &file) { written.push_back(file.filename().string()); });
    area.pack();
    setFileWriteObserver({});
    // After the pack the file ends right behind the moved memo: header plus four blocks.
    EXPECT_EQ(std::filesystem::file_size(dir / "O.FPT"), 512u + 4 * 64);
    // After the table's pack: the memo to the end, its header, the record; the memo to block
    // 8, the record; the header, the cut.
    written.erase(written.begin(), std::find(written.begin(), written.end(), "O.FPT"));
    EXPECT_EQ(written, (std::vector<std::string>{"O.FPT", "O.FPT", "O.DBF", "O.FPT", "O.DBF", "O.FPT", "O.FPT"}));
    area.goTop();
    EXPECT_EQ(std::string(area.recordBytes().substr(1, 10)), "         8");
    EXPECT_EQ(std::get<std::string>(area.get(1)), std::string(200, 'f'));
}

// Records that point at one memo's blocks are damage: the pack keeps the records and leaves
// the memo file as it is, and names it in the log.
TEST(WorkArea, APackNamesAMemoFileWhoseRecordsShareBlocks)
{
    TempDir dir;
    // Four records with record 2 deleted.
    const auto path = numbers(dir, 4, {2});
    std::string bytes = readBytes(path);
    std::size_t headerLength = 0;
    std::size_t recordLength = 0;
    {
        WorkArea area(path, exclusive());
        // The header's lengths are read through a work area that is closed at the end of the
        // block, before the bytes are changed.
        headerLength = area.header().headerLength;
        recordLength = area.header().recordLength;
    }
    const std::size_t text = 5; // after the deletion flag and COUNT
    // Copies record 1's memo pointer over record 3's, so two live records point at the same
    // blocks.
    bytes.replace(headerLength + 2 * recordLength + text, 10, bytes, headerLength + text, 10); // record 3
    xbasetest::writeBytes(path, bytes);
    const auto memoSize = std::filesystem::file_size(dir / "NUMBERS.FPT");
    std::vector<std::string> log;
    // Collects each log line in place of the normal output until the sink is reset below.
    setLogSink([&](const std::string &line) { log.push_back(line); });
    {
        WorkArea area(path, exclusive());
        area.pack();
        EXPECT_EQ(area.recordCount(), 3u);
        area.goTo(2);
        // After the pack, record 2 is the old record 3, which still points at record 1's memo.
        EXPECT_EQ(std::get<std::string>(area.get("TEXT")), "memo 1");
    }
    setLogSink(nullptr);
    // The memo file is left at its old size: the memo pack was skipped, while the table's own pack
    // still went through.
    EXPECT_EQ(std::filesystem::file_size(dir / "NUMBERS.FPT"), memoSize);
    ASSERT_EQ(log.size(), 1u); // record 3 is record 2 once the deleted one is gone
    EXPECT_EQ(log[0], "Memodatei " + (dir / "NUMBERS.FPT").string()
                          + ": Datensätze 1 und 2 teilen sich Blöcke; die Memodatei wird nicht gepackt");
}

TEST(WorkArea, ChangesArePendingUntilCommitOrMove)
{
    TempDir dir;
    const auto path = numbers(dir, 3);
    WorkArea area(path);
    WorkArea other(path);
    area.goTo(2);
    // The new value stays in area's buffer, so the other area still reads 2 from the file.
    area.put("COUNT", 20.0);
    other.goTo(2);
    EXPECT_EQ(std::get<double>(other.get("COUNT")), 2.0);
    // Moving writes the pending change, so the other area now reads 20.
    area.skip();
    other.goTo(2); // a shared table is read again, not served from memory
    EXPECT_EQ(std::get<double>(other.get("COUNT")), 20.0);
    area.put("COUNT", 30.0);
    // refresh drops the uncommitted 30 and rereads the 3 from the file.
    area.refresh();
    EXPECT_EQ(std::get<double>(area.get("COUNT")), 3.0);
    area.skip();
    ASSERT_TRUE(area.eof());
    // eof stands one past the last record: 3 records give record number 4, whose fields read as
    // blank values.
    EXPECT_EQ(area.recNo(), 4u);
    EXPECT_EQ(std::get<double>(area.get("COUNT")), 0.0);
    // At eof there is no record to change, so put and delete are refused.
    EXPECT_THROW(area.put("COUNT", 1.0), OperationalError);
    EXPECT_THROW(area.deleteRecord(), OperationalError);
}

TEST(WorkArea, SharedTablesSeeAndKeepRecordsOthersAppended)
{
    TempDir dir;
    const auto path = numbers(dir, 2);
    WorkArea first(path);
    WorkArea second(path);
    const auto append = [](WorkArea &area, int count) {
        area.appendBlank();
        area.put("COUNT", double(count));
        area.commit();
    };
    // second stands on record 2 before first appends record 3.
    second.goBottom();
    append(first, 3);
    // second sees record 3 because the record count is read from the file again rather than kept.
    second.skip();
    EXPECT_FALSE(second.eof());
    EXPECT_EQ(std::get<double>(second.get("COUNT")), 3.0);
    append(first, 4);
    second.goTo(1);
    second.put("COUNT", 10.0); // the first change of `second` must not write its old count
    second.commit();
    append(first, 5);
    // first has written record 5, so second's append must become record 6.
    append(second, 6); // must not overwrite record 5
    first.close();
    second.close();
    WorkArea after(path);
    EXPECT_EQ(visit(after), (std::vector<int>{10, 2, 3, 4, 5, 6}));
}

TEST(WorkArea, NavigationSkipsHiddenDeletedRecords)
{
    TempDir dir;
    // Records 1, 2 and 4 are deleted, so only 3 and 5 are visible while deleted records are
    // hidden.
    const auto path = numbers(dir, 5, {1, 2, 4});
    WorkArea area(path);
    {
        DeletedHidden hide(true);
        EXPECT_EQ(visit(area), (std::vector<int>{3, 5}));
        area.goBottom();
        EXPECT_EQ(area.recNo(), 5u);
        // Moving back from 5 passes over the deleted record 4.
        area.skip(-1);
        EXPECT_EQ(area.recNo(), 3u);
        EXPECT_FALSE(area.bof());
        // No visible record lies before 3, so bof is set and the area stays on 3.
        area.skip(-1);
        EXPECT_TRUE(area.bof());
        EXPECT_EQ(area.recNo(), 3u);
        area.goBottom();
        // Skipping past the last visible record reaches eof at record 6, one past the 5 records.
        area.skip(5);
        EXPECT_TRUE(area.eof());
        EXPECT_EQ(area.recNo(), 6u);
        // Moving back from eof lands on the last visible record.
        area.skip(-1);
        EXPECT_EQ(area.recNo(), 5u);
        area.goTo(2); // goTo reaches deleted records
        EXPECT_TRUE(area.deleted());
        // From a deleted record reached by goTo, a skip goes to the next visible one.
        area.skip();
        EXPECT_EQ(area.recNo(), 3u);
    }
    {
        DeletedHidden show(false);
        EXPECT_EQ(visit(area), (std::vector<int>{1, 2, 3, 4, 5}));
        area.goTo(1);
        // Recalled while deleted records are shown; once hidden again, record 1 is visible beside
        // 3 and 5.
        area.recall();
    }
    DeletedHidden hide(true);
    EXPECT_EQ(visit(area), (std::vector<int>{1, 3, 5}));
}

TEST(WorkArea, EmptyAndAllDeletedTablesStandAtBothEnds)
{
    TempDir dir;
    for (int n : {0, 2}) {
        SCOPED_TRACE(n);
        // Zero records, or two records both deleted, leave nothing visible, so both cases stand at
        // bof and eof together.
        const auto path = numbers(dir, n, n ? std::initializer_list<int>{1, 2} : std::initializer_list<int>{});
        DeletedHidden hide(true);
        WorkArea area(path);
        EXPECT_TRUE(area.bof());
        EXPECT_TRUE(area.eof());
        // With nothing visible the area stands on record n + 1, one past the last.
        EXPECT_EQ(area.recNo(), std::uint32_t(n + 1));
        area.goBottom();
        EXPECT_TRUE(area.eof());
        area.skip(-1);
        EXPECT_TRUE(area.bof());
        // goTo beyond the last record gives eof rather than an error.
        area.goTo(7);
        EXPECT_TRUE(area.eof());
    }
}

TEST(WorkArea, AppendFromMatchesFieldsByName)
{
    TempDir dir;
    const auto source = dir / "OLD.DBF";
    const auto target = dir / "NEW.DBF";
    // Source and target share NAME, P_NR, INFO and SINCE under other types, lengths or order;
    // EXTRA exists only in the source and MISSING only in the target.
    WorkArea::create(source, {{"NAME", 'C', 10, 0}, {"P_NR", 'N', 5, 0}, {"EXTRA", 'C', 4, 0}, {"INFO", 'M', 10, 0},
                              {"SINCE", 'D', 8, 0}});
    WorkArea::create(target, {{"P_NR", 'N', 8, 1}, {"MISSING", 'C', 5, 0}, {"NAME", 'C', 4, 0},
                              {"SINCE", 'D', 8, 0}, {"INFO", 'M', 10, 0}});
    {
        WorkArea old(source);
        for (int i = 1; i <= 3; ++i) {
            old.appendBlank();
            old.put("NAME", "Plan " + std::to_string(i));
            old.put("P_NR", double(i * 7));
            old.put("EXTRA", std::string("xx"));
            old.put("INFO", "Notiz Nr. " + std::to_string(i) + " über Flächen");
            old.put("SINCE", Date{2002, 1, i});
        }
        old.goTo(2);
        old.deleteRecord();
    }
    WorkArea old(source);
    for (bool includeDeleted : {false, true}) {
        SCOPED_TRACE(includeDeleted);
        // The target is created again each round so its record count starts at zero.
        WorkArea::create(target, {{"P_NR", 'N', 8, 1}, {"MISSING", 'C', 5, 0}, {"NAME", 'C', 4, 0},
                                  {"SINCE", 'D', 8, 0}, {"INFO", 'M', 10, 0}});
        WorkArea fresh(target, exclusive());
        fresh.appendFrom(old, includeDeleted);
        ASSERT_EQ(fresh.recordCount(), includeDeleted ? 3u : 2u);
        // fieldPos gives 0 for a name the table lacks.
        EXPECT_EQ(fresh.fieldPos("EXTRA"), 0u);
        std::vector<int> numbersSeen;
        for (std::uint32_t r = 1; r <= fresh.recordCount(); ++r) {
            fresh.goTo(r);
            const int nr = int(std::get<double>(fresh.get("P_NR")));
            numbersSeen.push_back(nr);
            // The deletion flag is copied too: the record with P_NR 14, record 2 of the source,
            // stays deleted.
            EXPECT_EQ(fresh.deleted(), nr == 14);
            EXPECT_EQ(std::get<std::string>(fresh.get("MISSING")), "     ");
            // The source's 10-character "Plan 1" is cut to the target's NAME length of 4.
            EXPECT_EQ(std::get<std::string>(fresh.get("NAME")), "Plan");
            EXPECT_EQ(std::get<Date>(fresh.get("SINCE")).day, nr / 7);
            EXPECT_EQ(std::get<std::string>(fresh.get("INFO")),
                      "Notiz Nr. " + std::to_string(nr / 7) + " über Flächen");
        }
        EXPECT_EQ(numbersSeen, includeDeleted ? (std::vector<int>{7, 14, 21}) : (std::vector<int>{7, 21}));
    }

    // A date field named like the source's numeric P_NR cannot take its values, so the append is
    // refused and leaves the table empty.
    WorkArea::create(dir / "BAD.DBF", {{"P_NR", 'D', 8, 0}});
    WorkArea bad(dir / "BAD.DBF");
    EXPECT_THROW(bad.appendFrom(old, true), OperationalError);
    EXPECT_EQ(bad.recordCount(), 0u);
    WorkArea::create(dir / "SMALL.DBF", {{"P_NR", 'N', 1, 0}});
    WorkArea small(dir / "SMALL.DBF");
    EXPECT_THROW(small.appendFrom(old, true), OperationalError); // 14 does not fit N 1
}

TEST(WorkArea, CopyToTakesVisibleRecordsOrTheCurrentOne)
{
    TempDir dir;
    const auto path = numbers(dir, 4, {3});
    DeletedHidden hide(true);
    WorkArea area(path);
    // The default scope copies the records visible from the table, so the deleted record 3 is left
    // out.
    area.copyTo(dir / "ALL.DBF");
    area.goTo(2);
    area.copyTo(dir / "ONE.DBF", CopyScope::CurrentRecord);
    // The target names the source's own file in other case; file names are matched regardless of
    // case, so the copy is refused.
    EXPECT_THROW(area.copyTo(dir / "numbers.dbf"), OperationalError);

    WorkArea all(dir / "ALL.DBF");
    EXPECT_EQ(visit(all), (std::vector<int>{1, 2, 4}));
    all.goBottom();
    EXPECT_EQ(std::get<std::string>(all.get("TEXT")), "memo 4");
    WorkArea one(dir / "ONE.DBF");
    EXPECT_EQ(visit(one), (std::vector<int>{2}));
    // visit left the copy at eof, where the memo reads empty; goTop reaches the copied memo.
    EXPECT_EQ(std::get<std::string>(one.get("TEXT")), "");
    one.goTop();
    EXPECT_EQ(std::get<std::string>(one.get("TEXT")), "memo 2");
}

TEST(WorkArea, PackAndZapNeedExclusiveUse)
{
    TempDir dir;
    const auto path = numbers(dir, 5, {2, 3});
    {
        WorkArea shared(path);
        // Shared use refuses both and leaves every record in place.
        EXPECT_THROW(shared.pack(), OperationalError);
        EXPECT_THROW(shared.zap(), OperationalError);
        EXPECT_EQ(shared.recordCount(), 5u);
    }
    DeletedHidden show(false);
    WorkArea area(path, exclusive());
    area.pack();
    EXPECT_EQ(area.recordCount(), 3u);
    EXPECT_EQ(visit(area), (std::vector<int>{1, 4, 5}));
    area.goTo(2);
    // After the pack record 2 is the old record 4, and its memo moved along with it.
    EXPECT_EQ(std::get<std::string>(area.get("TEXT")), "memo 4");
    // The file is cut behind the header, the three remaining records and the end marker.
    EXPECT_EQ(std::filesystem::file_size(path), area.header().headerLength + 3u * area.header().recordLength + 1);
    area.zap();
    EXPECT_EQ(area.recordCount(), 0u);
    EXPECT_TRUE(area.eof());
    // zap cuts the memo file back to its 512-byte header.
    EXPECT_EQ(std::filesystem::file_size(dir / "NUMBERS.FPT"), 512u);
    area.appendBlank();
    area.put("TEXT", std::string("after zap"));
    // close writes the pending memo, so the new area reads it back.
    area.close();
    WorkArea again(path);
    EXPECT_EQ(std::get<std::string>(again.get("TEXT")), "after zap");
}

TEST(WorkArea, ReadOnlyTablesRefuseChanges)
{
    TempDir dir;
    const auto path = numbers(dir, 1);
    // Opened shared and read-only: each change below must fail with ReadOnly before touching the
    // file.
    WorkArea area(path, {Sharing::Shared, Access::ReadOnly, Driver::Dbfcdx});
    for (const auto &change : std::vector<std::function<void()>>{
             [&] { area.put("COUNT", 2.0); }, [&] { area.deleteRecord(); }, [&] { area.appendBlank(); }}) {
        try {
            change();
            ADD_FAILURE() << "no error";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), OperationalError::Kind::ReadOnly);
        }
    }
}

TEST(WorkArea, FindsTableAndMemoIgnoringCase)
{
    TempDir dir;
    WorkArea::create(dir / "Projekte.dbf", kProjectLike);
    // The memo file takes the case of the table name it was created with.
    EXPECT_TRUE(std::filesystem::exists(dir / "Projekte.fpt"));
    std::filesystem::rename(dir / "Projekte.fpt", dir / "PROJEKTE.FPT");
    WorkArea area(dir / "PROJEKTE.DBF");
    // Opening by another case finds the table, and path() reports the name as it is on disk.
    EXPECT_EQ(area.path().filename(), "Projekte.dbf");
    // Field positions are 1-based and names found regardless of case: INFO is the sixth of seven
    // fields.
    EXPECT_EQ(area.fieldPos("info"), 6u);
    EXPECT_EQ(area.fieldCount(), 7u);
    EXPECT_EQ(area.fields()[1].name, "AMOUNT");
    // AMOUNT starts at byte 21, after the deletion flag and the 20 bytes of NAME.
    EXPECT_EQ(area.fields()[1].offset, 21u);
    // Without its memo file, a table with a memo field does not open, and the error is NotFound.
    std::filesystem::remove(dir / "PROJEKTE.FPT");
    try {
        WorkArea without(dir / "projekte.dbf");
        FAIL() << "opened without its memo file";
    } catch (const OperationalError &e) {
        EXPECT_EQ(e.kind(), OperationalError::Kind::NotFound);
    }
    try {
        WorkArea missing(dir / "NONE.DBF");
        FAIL() << "opened a missing table";
    } catch (const OperationalError &e) {
        EXPECT_EQ(e.kind(), OperationalError::Kind::NotFound);
    }
}

TEST(WorkArea, CreateRefusesBadStructures)
{
    TempDir dir;
    // In order: no fields, a name starting with a digit, a name over ten characters, a name with a
    // space, two names differing only in case, an empty field, a C field of 255, an N field of 21,
    // three decimals in a width of four, and an unknown type.
    const std::vector<std::vector<Field>> bad = {
        {},
        {{"1ABC", 'C', 5, 0}},
        {{"NAME_TOO_LONG", 'C', 5, 0}},
        {{"A B", 'C', 5, 0}},
        {{"A", 'C', 5, 0}, {"a", 'N', 3, 0}},
        {{"A", 'C', 0, 0}},
        {{"A", 'C', 255, 0}},
        {{"A", 'N', 21, 0}},
        {{"A", 'N', 4, 3}},
        {{"A", 'I', 4, 0}},
    };
    for (const auto &structure : bad)
        EXPECT_THROW(WorkArea::create(dir / "X.DBF", structure), OperationalError);
    try {
        // Creating a memo field for the Dbfntx driver is refused as Unsupported.
        WorkArea::create(dir / "X.DBF", {{"M", 'M', 10, 0}}, Driver::Dbfntx);
        FAIL() << "created a DBT memo table";
    } catch (const OperationalError &e) {
        EXPECT_EQ(e.kind(), OperationalError::Kind::Unsupported);
    }
    // Driver names are matched regardless of case; an unknown name throws.
    EXPECT_EQ(driverFromName("dbfcdx"), Driver::Dbfcdx);
    EXPECT_EQ(driverFromName("DBFNTX"), Driver::Dbfntx);
    EXPECT_THROW(driverFromName("DBFMDX"), OperationalError);
}

// A table whose memo file cannot be made is no table: nothing is left that the next open
// would take for one. A table that was there before is not removed for a failed creation
// that never reached it.
TEST(WorkArea, AFailedCreationLeavesNoHalfMadeTable)
{
    TempDir dir;
    // A directory in the memo file's place makes writing the memo file fail.
    std::filesystem::create_directory(dir / "T.FPT");
    EXPECT_THROW(WorkArea::create(dir / "T.DBF", {{"NAME", 'C', 10, 0}, {"INFO", 'M', 10, 0}}), std::exception);
    EXPECT_FALSE(std::filesystem::exists(dir / "T.DBF"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "T.FPT"));

    WorkArea::create(dir / "OLD.DBF", {{"NAME", 'C', 10, 0}});
    EXPECT_THROW(WorkArea::create(dir / "OLD.DBF", {}), OperationalError);   // refused before writing
    EXPECT_TRUE(std::filesystem::exists(dir / "OLD.DBF"));
}

// Records every notice as text, so one comparison checks both the order of notices and the record
// bytes before and after each change.
struct Journal : IndexMaintainer
{
    std::vector<std::string> events;
    void recordAppended(std::uint32_t recno, std::string_view record) override
    {
        events.push_back("append " + std::to_string(recno) + " [" + std::string(record) + "]");
    }
    void recordChanged(std::uint32_t recno, std::string_view before, std::string_view after) override
    {
        events.push_back("change " + std::to_string(recno) + " [" + std::string(before) + "] -> [" +
                         std::string(after) + "]");
    }
    void changeTakenBack(std::uint32_t recno) override { events.push_back("taken back " + std::to_string(recno)); }
    void recordsRenumbered() override { events.push_back("renumbered"); }
};

TEST(WorkArea, TellsTheIndexMaintainerAboutEveryChange)
{
    TempDir dir;
    const auto path = dir / "K.DBF";
    WorkArea::create(path, {{"KEY", 'C', 3, 0}});
    WorkArea area(path, exclusive());
    Journal journal;
    // The maintainer is passed by pointer and the journal must outlive the area's last change.
    area.setIndexMaintainer(&journal);
    area.appendBlank();
    area.put(1, std::string("ab"));
    // The record is the deletion flag followed by KEY padded to three characters.
    EXPECT_EQ(area.recordBytes(), " ab ");
    // The append is told only when the record is written, here on moving, so its notice already
    // carries "ab".
    area.goTop();
    area.goTop(); // nothing pending: nothing written, nothing told
    area.deleteRecord();
    area.recall();
    area.pack();
    // Deletion and recall are told as changes of the flag byte from blank to '*' and back; the
    // pack only says records were renumbered.
    EXPECT_EQ(journal.events, (std::vector<std::string>{
                                  "append 1 [ ab ]",
                                  "change 1 [ ab ] -> [*ab ]",
                                  "change 1 [*ab ] -> [ ab ]",
                                  "renumbered",
                              }));
}

// An order that visits records from the last to the first, as an index might.
struct Backwards : RecordOrder
{
    // Record numbers run from the count down to 1; 0 stands for no further record, which every
    // method returns past its end and last gives for an empty table.
    explicit Backwards(const WorkArea &area) : m_area(area) {}
    std::uint32_t first() override { return m_area.recordCount(); }
    std::uint32_t last() override { return m_area.recordCount() ? 1 : 0; }
    std::uint32_t next(std::uint32_t recno) override { return recno - 1; }
    // Moving backwards in this order goes to higher numbers, until the last record is passed.
    std::uint32_t previous(std::uint32_t recno) override { return recno < m_area.recordCount() ? recno + 1 : 0; }
    const WorkArea &m_area;
};

TEST(WorkArea, NavigatesAnyRecordOrder)
{
    TempDir dir;
    const auto path = numbers(dir, 5, {1, 4});
    DeletedHidden hide(true);
    WorkArea area(path);
    Backwards order(area);
    area.setOrder(&order);
    // With records 1 and 4 deleted and hidden, the order visits 5, 3, 2.
    EXPECT_EQ(visit(area), (std::vector<int>{5, 3, 2}));
    area.goBottom();
    // The bottom of this order is the lowest visible record, and skip(-1) moves to a higher
    // number.
    EXPECT_EQ(area.recNo(), 2u);
    area.skip(-1);
    EXPECT_EQ(area.recNo(), 3u);
    // A null order brings back record-number order.
    area.setOrder(nullptr);
    EXPECT_EQ(visit(area), (std::vector<int>{2, 3, 5}));
}

} // namespace

// The header of an exclusive table is written through a mapping: what a killed program
// committed must still be counted.
TEST(WorkArea, AKilledProgramKeepsEveryCommittedAppendOfAnExclusiveTable)
{
    TempDir dir;
    const auto path = dir / "K.DBF";
    WorkArea::create(path, {{"N", 'N', 5, 0}});
    // The child appends and then kills itself, so no destructor or close runs; only what each
    // commit wrote can be found afterwards.
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        WorkArea area(path, exclusive());
        for (int i = 1; i <= 50; ++i) {
            area.appendBlank();
            area.put(1, double(i));
            area.commit();
        }
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The parent checks that the child ended by a signal, not by leaving normally.
    ASSERT_TRUE(WIFSIGNALED(status));
    WorkArea area(path, exclusive());
    EXPECT_EQ(area.recordCount(), 50u);
    area.goBottom();
    EXPECT_EQ(std::get<double>(area.get(1)), 50.0);
}

// Two programs creating the same table over and over build their new files under names of
// their own: each creation either replaces the table whole or is refused while the other
// holds it (Locked), and what is left is one whole table and nothing beside it.
TEST(WorkArea, TwoProgramsCreatingOneTableAtOnceLeaveOneWholeTable)
{
    TempDir dir;
    const auto path = dir / "C.DBF";
    // The two structures differ in fields and record length, so a table mixing their files would
    // not read back.
    const std::vector<Field> structures[2] = {{{"A", 'C', 4, 0}, {"M", 'M', 10, 0}},
                                              {{"B", 'N', 6, 0}, {"C", 'C', 9, 0}, {"M", 'M', 10, 0}}};
    pid_t children[2];
    for (int n = 0; n < 2; ++n) {
        children[n] = ::fork();
        ASSERT_NE(children[n], -1);
        if (children[n] == 0) {
            // Each child counts failures other than Locked; _exit ends it without running the test
            // framework's teardown in the child.
            int failures = 0;
            for (int round = 0; round < 200; ++round) {
                try {
                    WorkArea::create(path, structures[n]);
                } catch (const OperationalError &e) {
                    failures += e.kind() != OperationalError::Kind::Locked;
                } catch (...) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a creation failed other than refused";
    }
    // Whichever creation came last, the table must open empty with a memo file that takes a memo.
    WorkArea area(path, exclusive());
    EXPECT_EQ(area.recordCount(), 0u);
    area.appendBlank();
    area.put("M", std::string("Text"));
    area.commit();
    EXPECT_EQ(std::get<std::string>(area.get("M")), "Text");
    area.close();
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    std::sort(files.begin(), files.end());
    // Only the table and its memo file remain: nothing each program built beside them is left.
    EXPECT_EQ(files, (std::vector<std::string>{"C.DBF", "C.FPT"}));
}

// The files built beside a table whose name is as long as a file name may be still have
// names a file may have.
TEST(WorkArea, ATableWithTheLongestNameIsCreatedAndPacked)
{
    TempDir dir;
    // 251 characters plus ".DBF" make a 255-character name.
    const auto path = dir / (std::string(251, 'a') + ".DBF");
    WorkArea::create(path, {{"N", 'N', 3, 0}, {"M", 'M', 10, 0}});
    // The second creation replaces the first, so files beside a table with this name are built and
    // renamed too.
    WorkArea::create(path, {{"N", 'N', 3, 0}, {"M", 'M', 10, 0}});
    WorkArea area(path, exclusive());
    for (int n = 1; n <= 2; ++n) {
        area.appendBlank();
        area.put("N", double(n));
        area.put("M", "memo " + std::to_string(n));
    }
    area.goTo(1);
    area.deleteRecord();
    // The pack drops record 1, leaving record 2 and its memo as the only record.
    area.pack();
    ASSERT_EQ(area.recordCount(), 1u);
    EXPECT_EQ(std::get<std::string>(area.get("M")), "memo 2");
}
