// Damaged tables and memo files, built from a few bytes, must give CorruptFile naming the
// file and the offset, never a crash or a wrong value; a record count past the file's end
// goes by the file.
#include "tempdir.h"

#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace xbase;
using xbasetest::TempDir;
using xbasetest::writeBytes;

std::string hex(const char *text)
{
    std::string bytes;
    int pending = -1;
    for (const char *p = text; *p; ++p) {
        if (*p == ' ')
            continue;
        const int nibble = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10;
        if (pending < 0) {
            pending = nibble;
        } else {
            bytes += char(pending * 16 + nibble);
            pending = -1;
        }
    }
    return bytes;
}

std::string zeros(std::size_t n) { return std::string(n, '\0'); }

std::string descriptor(const char *name, char type, int length)
{
    std::string d(name);
    d.resize(11, '\0');
    return d + type + zeros(4) + char(length) + zeros(15);
}

// NAME C 3, NUM N 3, INFO M 10; one record "abc", 42, memo "hello" in block 8.
std::string goodTable(std::uint8_t version = 0xF5)
{
    return char(version) + hex("7A0101 01000000 8100 1100") + zeros(16) + hex("00030000") +
           descriptor("NAME", 'C', 3) + descriptor("NUM", 'N', 3) + descriptor("INFO", 'M', 10) + "\x0D" +
           " abc 42         8" + "\x1A";
}

std::string goodFpt()
{
    std::string memo = hex("00000001 00000005") + "hello";
    memo.resize(64, '\0');
    return hex("00000009 0000 0040") + zeros(504) + memo;
}

void readEverything(WorkArea &area)
{
    for (std::uint32_t r = 1; r <= area.recordCount(); ++r) {
        area.goTo(r);
        for (std::size_t f = 1; f <= area.fieldCount(); ++f)
            area.get(f);
    }
}

TEST(MalformedFiles, GiveCorruptFileWithFileAndOffset)
{
    using Damage = std::function<void(std::string &dbf, std::string &fpt)>;
    const struct
    {
        const char *name;
        Damage damage;
        const char *file; // "DBF" or "FPT"
        std::uint64_t offset;
    } cases[] = {
        {"shorter than a header", [](std::string &d, std::string &) { d.resize(20); }, "DBF", 0},
        {"unknown version", [](std::string &d, std::string &) { d[0] = 0x42; }, "DBF", 0},
        {"header length past the end", [](std::string &d, std::string &) { d[8] = d[9] = '\xFF'; }, "DBF", 8},
        {"header length too small", [](std::string &d, std::string &) { d[8] = 0x20, d[9] = 0; }, "DBF", 8},
        {"descriptors not ended", [](std::string &d, std::string &) { d[128] = 'X'; }, "DBF", 128},
        {"field of length 0", [](std::string &d, std::string &) { d[32 + 16] = 0; }, "DBF", 48},
        {"memo field of length 7", [](std::string &d, std::string &) { d[96 + 16] = 7; }, "DBF", 112},
        {"record length shorter than fields", [](std::string &d, std::string &) { d[10] = 5; }, "DBF", 10},
        {"number that is no number", [](std::string &d, std::string &) { d[134] = 'x'; }, "DBF", 133},
        {"memo pointer that is no number", [](std::string &d, std::string &) { d[145] = 'x'; }, "DBF", 136},
        {"memo block past the end", [](std::string &d, std::string &) { d.replace(136, 10, "       900"); }, "FPT",
         900 * 64},
        {"memo block inside the header", [](std::string &d, std::string &) { d.replace(136, 10, "         3"); },
         "FPT", 192},
        {"memo length past the end", [](std::string &, std::string &f) { f[512 + 6] = '\x7F'; }, "FPT", 516},
        {"memo block size 0", [](std::string &, std::string &f) { f[7] = 0; }, "FPT", 6},
        {"memo file shorter than its header", [](std::string &, std::string &f) { f.resize(100); }, "FPT", 0},
    };
    TempDir dir;
    {
        writeBytes(dir / "T.DBF", goodTable());
        writeBytes(dir / "T.FPT", goodFpt());
        WorkArea area(dir / "T.DBF");
        EXPECT_EQ(std::get<std::string>(area.get("NAME")), "abc");
        EXPECT_EQ(std::get<double>(area.get("NUM")), 42.0);
        EXPECT_EQ(std::get<std::string>(area.get("INFO")), "hello");
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::string dbf = goodTable(), fpt = goodFpt();
        c.damage(dbf, fpt);
        writeBytes(dir / "T.DBF", dbf);
        writeBytes(dir / "T.FPT", fpt);
        try {
            WorkArea area(dir / "T.DBF", {Sharing::Shared, Access::ReadOnly, Driver::Dbfcdx});
            readEverything(area);
            ADD_FAILURE() << "no error";
        } catch (const CorruptFile &e) {
            EXPECT_EQ(e.file(), (dir / (std::string("T.") + c.file)).string());
            EXPECT_EQ(e.offset(), c.offset) << e.what();
        }
    }
}

TEST(MalformedFiles, ACountOfRecordsTheFileDoesNotHoldGoesByTheFileLength)
{
    // Left by a program that ended between raising the count and writing its record: the
    // table opens with the records it holds, and the next append comes right after them.
    TempDir dir;
    std::string dbf = goodTable();
    dbf[4] = 3;
    writeBytes(dir / "T.DBF", dbf);
    writeBytes(dir / "T.FPT", goodFpt());
    for (const Sharing sharing : {Sharing::Shared, Sharing::Exclusive}) {
        WorkArea area(dir / "T.DBF", {sharing, Access::ReadOnly, Driver::Dbfcdx});
        EXPECT_EQ(area.recordCount(), 1u);
        readEverything(area);
        area.goTo(1);
        EXPECT_EQ(std::get<std::string>(area.get("NAME")), "abc");
    }
    {
        WorkArea area(dir / "T.DBF", {Sharing::Shared, Access::ReadWrite, Driver::Dbfcdx});
        area.appendBlank();
        area.put("NAME", std::string("xyz"));
        area.commit();
    }
    WorkArea area(dir / "T.DBF", {Sharing::Exclusive, Access::ReadOnly, Driver::Dbfcdx});
    ASSERT_EQ(area.recordCount(), 2u);
    area.goTo(2);
    EXPECT_EQ(std::get<std::string>(area.get("NAME")), "xyz");
}

// A next free block far past the file's end (damage: other programs never write one there)
// counts as the end: a new memo goes right behind the last one, not to that block.
TEST(MalformedFiles, AMemoFileWhoseNextFreeBlockLiesPastItsEndGrowsFromItsEnd)
{
    for (const Sharing sharing : {Sharing::Shared, Sharing::Exclusive}) {
        SCOPED_TRACE(sharing == Sharing::Shared ? "shared" : "exclusive");
        TempDir dir;
        std::string fpt = goodFpt();
        fpt.replace(0, 4, hex("7FFFFFFF"));
        writeBytes(dir / "T.DBF", goodTable());
        writeBytes(dir / "T.FPT", fpt);
        {
            WorkArea area(dir / "T.DBF", {sharing, Access::ReadWrite, Driver::Dbfcdx});
            area.appendBlank();
            area.put("INFO", std::string("neu"));
            area.commit();
        }
        EXPECT_EQ(std::filesystem::file_size(dir / "T.FPT"), 10u * 64);
        EXPECT_EQ(xbasetest::readBytes(dir / "T.FPT").substr(0, 4), hex("0000000A"));
        WorkArea area(dir / "T.DBF", {Sharing::Exclusive, Access::ReadOnly, Driver::Dbfcdx});
        EXPECT_EQ(std::get<std::string>(area.get("INFO")), "hello");
        area.goTo(2);
        EXPECT_EQ(std::get<std::string>(area.get("INFO")), "neu");
    }
}

// A dBASE III table in code page 437 with a DBT memo: one memo ended by 0x1A 0x1A, one
// in the dBASE IV form with its length in front.
TEST(MalformedFiles, DbaseThreeMemosAreReadThroughDbfntx)
{
    TempDir dir;
    std::string dbf = goodTable(0x83);
    dbf[29] = 0x01; // DOS 437
    dbf.replace(136, 10, "         1");
    dbf.insert(dbf.size() - 1, " \x84\x94\x81 99         2");
    dbf[4] = 2;
    std::string dbt = hex("03000000") + zeros(508);
    std::string first = "Alte Notiz \x8E\x1A\x1A";
    first.resize(512, '\0');
    dbt += first + hex("FFFF0800 0D000000") + "hallo";
    writeBytes(dir / "X_PROJEKTE.DBF", dbf);
    writeBytes(dir / "x_projekte.dbt", dbt);

    EXPECT_THROW(WorkArea(dir / "X_PROJEKTE.DBF", {Sharing::Exclusive, Access::ReadWrite, Driver::Dbfcdx}),
                 OperationalError); // its memos are in a DBT file
    WorkArea old(dir / "x_projekte.dbf", {Sharing::Exclusive, Access::ReadWrite, Driver::Dbfntx});
    EXPECT_EQ(std::get<std::string>(old.get("INFO")), "Alte Notiz Ä");
    old.skip();
    EXPECT_EQ(std::get<std::string>(old.get("NAME")), "äöü");
    EXPECT_EQ(std::get<std::string>(old.get("INFO")), "hallo");
    try {
        old.put("INFO", std::string("neu"));
        FAIL() << "took a DBT memo";
    } catch (const OperationalError &e) {
        EXPECT_EQ(e.kind(), OperationalError::Kind::Unsupported);
    }
    old.close();

    dbf.replace(dbf.size() - 11, 10, "        40");
    writeBytes(dir / "X_PROJEKTE.DBF", dbf);
    WorkArea damaged(dir / "X_PROJEKTE.DBF", {Sharing::Shared, Access::ReadOnly, Driver::Dbfntx});
    try {
        readEverything(damaged);
        FAIL() << "no error";
    } catch (const CorruptFile &e) {
        EXPECT_EQ(e.file(), (dir / "x_projekte.dbt").string());
        EXPECT_EQ(e.offset(), 40u * 512);
    }
}

// A table whose memo file the driver does not read is refused with the name of the memo file
// the table has (its version byte tells which), and why it cannot be used; a missing one is
// named as the table names it.
TEST(MalformedFiles, ARefusedMemoFileIsTheOneTheTableHas)
{
    const struct
    {
        std::uint8_t version;
        const char *memoFile; // written beside the table; nullptr: none
        Driver driver;
        OperationalError::Kind kind;
        const char *named;
        const char *why;
    } cases[] = {
        {0x83, "t.dbt", Driver::Dbfcdx, OperationalError::Kind::Unsupported, "t.dbt",
         "is a dBASE III memo file, which the DBFCDX driver does not read; open the table with DBFNTX"},
        {0x83, nullptr, Driver::Dbfcdx, OperationalError::Kind::NotFound, "t.dbt", "is missing"},
        {0x83, "t.fpt", Driver::Dbfcdx, OperationalError::Kind::NotFound, "t.dbt", "is missing"},
        {0xF5, "t.fpt", Driver::Dbfntx, OperationalError::Kind::Unsupported, "t.fpt",
         "is a FoxPro memo file, which the DBFNTX driver does not read; open the table with DBFCDX"},
        {0xF5, "t.dbt", Driver::Dbfntx, OperationalError::Kind::NotFound, "t.fpt", "is missing"},
    };
    for (const auto &c : cases) {
        TempDir dir;
        writeBytes(dir / "t.dbf", goodTable(c.version));
        if (c.memoFile)
            writeBytes(dir / c.memoFile, std::string_view(c.memoFile).ends_with("dbt") ? hex("03000000") + zeros(508)
                                                                                         : goodFpt());
        const std::string context = std::to_string(c.version) + (c.memoFile ? std::string(" with ") + c.memoFile : "");
        try {
            WorkArea area(dir / "t.dbf", {Sharing::Exclusive, Access::ReadOnly, c.driver});
            ADD_FAILURE() << context << ": opened";
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), c.kind) << context;
            const std::string expected = (dir / c.named).string() + " of " + (dir / "t.dbf").string() + " " + c.why;
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << context << ": " << e.what();
        }
    }
}

} // namespace
