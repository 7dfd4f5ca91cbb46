// Tables go both ways between this layer and python3-dbf, a foreign xBase implementation.
#include "interop.h"
#include "tempdir.h"

#include "xbase/workarea.h"

#include <gtest/gtest.h>

namespace {

using namespace xbase;
using xbasetest::interop;
using xbasetest::TempDir;

// Writes a table covering seven field types with this layer, then checks what the python3-dbf
// script reads back from it.
TEST(Interop, TablesWeWriteReadBackInPythonDbf)
{
    TempDir dir;
    const auto path = dir / "OURS.DBF";
    WorkArea::create(path, {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 12, 2}, {"RATIO", 'F', 8, 3}, {"COUNT", 'N', 4, 0},
                            {"SINCE", 'D', 8, 0}, {"ACTIVE", 'L', 1, 0}, {"INFO", 'M', 10, 0}});
    {
        WorkArea area(path);
        area.appendBlank();
        area.put("NAME", std::string("Grünfläche Süd"));
        area.put("AMOUNT", -1234567.89);
        area.put("RATIO", 0.125);
        area.put("COUNT", 42.0);
        area.put("SINCE", Date{2002, 1, 1});
        area.put("ACTIVE", true);
        area.put("INFO", std::string("Öffentliche Grünfläche €\r\nmit Spielplatz"));
        // The second record gets only a name and is deleted, so its other fields stay blank.
        area.appendBlank();
        area.put("NAME", std::string("gelöscht"));
        area.deleteRecord();
        area.appendBlank();
        // A 2000-character memo is long enough to need more than one memo block.
        area.put("INFO", std::string(2000, 'm'));
        area.goTo(1);
        area.put("INFO", std::string("kurz")); // rewritten in its old blocks
        area.close();
    }
    // Each printed row starts with the deleted flag, followed by the fields in order. Numeric
    // fields come back as strings with four decimals, and blank fields come back as null, or ""
    // for the memo.
    EXPECT_EQ(interop("read " + path.string()),
              "[false, \"Grünfläche Süd\", \"-1234567.8900\", \"0.1250\", \"42.0000\", \"2002-01-01\", true, "
              "\"kurz\"]\n"
              "[true, \"gelöscht\", null, null, null, null, null, \"\"]\n" // blank fields
              "[false, \"\", null, null, null, null, null, \"" +
                  std::string(2000, 'm') + "\"]\n");
}

TEST(Interop, TablesPythonDbfWritesOpenHere)
{
    TempDir dir;
    // The write mode creates the three tables used below; empty output means the script printed
    // nothing, errors included.
    const std::string out = interop("write " + dir.path().string());
    ASSERT_EQ(out, "");

    // The shown-deleted setting is process-wide, so it is switched off only while fp is opened and
    // then restored.
    const bool hidden = deletedHidden();
    setDeletedHidden(false);
    WorkArea fp(dir / "FP.DBF");
    setDeletedHidden(hidden);
    EXPECT_EQ(fp.recordCount(), 3u);
    // Character fields come back space-padded to their width: "Grünfläche Süd" is 14 characters
    // plus 6 spaces, making 20.
    EXPECT_EQ(std::get<std::string>(fp.get("NAME")), "Grünfläche Süd      ");
    EXPECT_EQ(std::get<double>(fp.get("AMOUNT")), 1234.5);
    EXPECT_EQ(std::get<double>(fp.get("RATIO")), -1.125);
    EXPECT_EQ(std::get<Date>(fp.get("SINCE")), (Date{2002, 1, 1}));
    EXPECT_TRUE(std::get<bool>(fp.get("ACTIVE")));
    EXPECT_EQ(std::get<std::string>(fp.get("INFO")), "Memo über Flächen €\r\nZeile 2");
    fp.goTo(2);
    EXPECT_TRUE(fp.deleted());
    EXPECT_TRUE(std::get<Date>(fp.get("SINCE")).isEmpty());
    fp.goTo(3);
    EXPECT_EQ(std::get<std::string>(fp.get("INFO")), std::string(3000, 'x'));
    fp.put("INFO", std::string("von hier geändert"));
    fp.close();
    // The script's output is only searched for the new memo text, not compared whole.
    EXPECT_NE(interop("read " + (dir / "fp.dbf").string()).find("von hier geändert"), std::string::npos);

    WorkArea vfp(dir / "vfp.DBF");
    EXPECT_EQ(std::get<std::string>(vfp.get("NAME")), "Maß       ");
    EXPECT_EQ(std::get<double>(vfp.get("COUNT")), -42.0);
    EXPECT_EQ(std::get<double>(vfp.get("RATE")), 3.25);
    EXPECT_EQ(std::get<double>(vfp.get("PRICE")), 12.75);
    // The time part is milliseconds since midnight: 07:08:09 is (25200 + 480 + 9) * 1000 =
    // 25689000.
    EXPECT_EQ(std::get<DateTime>(vfp.get("STAMP")), (DateTime{{2021, 5, 6}, (7 * 3600 + 8 * 60 + 9) * 1000u}));
    EXPECT_EQ(std::get<std::string>(vfp.get("INFO")), "VFP-Memo");
    vfp.put("INFO", std::string(500, 'v')); // a binary memo pointer, written here
    vfp.close();
    EXPECT_NE(interop("read " + (dir / "vfp.dbf").string()).find("\"" + std::string(500, 'v') + "\""),
              std::string::npos);

    // This table is opened with explicit sharing, access and driver options.
    WorkArea db3(dir / "DB3.DBF", {Sharing::Shared, Access::ReadWrite, Driver::Dbfntx});
    EXPECT_EQ(std::get<std::string>(db3.get("NAME")), "Müller    ");
    EXPECT_EQ(std::get<std::string>(db3.get("INFO")), "dBASE-Memo mit ä");
    db3.put("NAME", std::string("Öl und Ähre")); // written in the table's code page, 437
    db3.close();
    // NAME is 10 wide, as "Müller" plus 4 spaces shows, so the 11-character "Öl und Ähre" is cut
    // to "Öl und Ähr".
    EXPECT_EQ(interop("read " + (dir / "db3.dbf").string()), "[false, \"Öl und Ähr\", \"dBASE-Memo mit ä\"]\n");
}

} // namespace
