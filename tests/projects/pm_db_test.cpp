/*
 * Tests the project table: its declared layout of 29 fields and two orders, opening shared on the
 * name order at the first record, falling back to file order when the index file is gone, and how
 * seekProject matches names (whole, trimmed, in any case, including names stored with leading
 * blanks) while the caller's order stays set.
 */
#include "projectfixture.h"

using namespace projects;

namespace {
using PmDbTest = ProjectTableTest;
}

TEST(ProjectTableLayout, TwentyNineFieldsInFileOrderWithTheirCaptionsAndTwoOrders)
{
    const QList<FieldSpec> &fields = PM_DB_KF::FIELDDESC();
    ASSERT_EQ(fields.size(), 29);
    EXPECT_EQ(fields.first().name, "P_NR");
    EXPECT_EQ(fields.last().name, "ART");
    // Field lookup ignores case. The captions seen here read like the name with underscores as
    // blanks and each word capitalised, so AKT_ZEICH reads "Akt Zeich".
    const FieldSpec *info = PM_DB_KF::fieldSpec("info_1");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->caption, "Info 1");
    EXPECT_EQ(PM_DB_KF::fieldSpec("INFO")->type, "M");
    EXPECT_EQ(PM_DB_KF::fieldSpec("FIRSTWRITE")->caption, "Firstwrite");
    EXPECT_EQ(PM_DB_KF::fieldSpec("AKT_ZEICH")->caption, "Akt Zeich");
    EXPECT_EQ(PM_DB_KF::fieldSpec("NONE"), nullptr);
    ASSERT_EQ(PM_DB_KF::INDEXLIST().size(), 2);
    // The number order keys P_NR as text eight places wide, which is what the last test relies on.
    EXPECT_EQ(PM_DB_KF::INDEXLIST().at(1).keyExpression, "STR(P_NR,8,0)");
}

TEST_F(PmDbTest, OpensSharedInNameOrderOnTheFirstRecord)
{
    addProject(1001, "Zeppelinfeld");
    addProject(1000, "Altstadt");
    PM_DB table;
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_EQ(table.ORDER(), "PROJEKTE");
    EXPECT_EQ(table.FIELDGETTRIM("P_NAME"), "Altstadt");
    EXPECT_EQ(table.DBSTRUCT(), PM_DB_KF::structure());

    PM_DB second; // shared: a second project window opens the same table
    EXPECT_TRUE(second.USED());
}

TEST_F(PmDbTest, WithoutItsIndexTheTableOpensInFileOrder)
{
    addProject(1001, "Zeppelinfeld");
    addProject(1000, "Altstadt");
    // With the index file deleted the table still opens, but with no order, so it stands on the
    // record appended first (1001, Zeppelinfeld) and not on Altstadt.
    QFile::remove(dbk() + "PROJEKTE.CDX");
    PM_DB table;
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.ORDER(), "");
    EXPECT_EQ(table.FIELDGETTRIM("P_NAME"), "Zeppelinfeld");
}

TEST_F(PmDbTest, AProjectIsFoundByItsWholeNameInAnyCaseNeverByAPrefix)
{
    addProject(1000, "Hausbau");
    addProject(1001, "Straße Süd");
    PM_DB table;
    ASSERT_TRUE(table.SETORDER("PROJ_NR"));
    EXPECT_FALSE(seekProject(table, "Haus"));
    EXPECT_TRUE(seekProject(table, " hausbau "));
    EXPECT_EQ(table.FIELDGETTRIM("P_NAME"), "Hausbau");
    EXPECT_EQ(table.ORDER(), "PROJ_NR"); // the caller's order stays
    EXPECT_TRUE(seekProject(table, "STRAßE SÜD"));
    EXPECT_EQ(table.FIELDGET("P_NR").toInt(), 1001);
    EXPECT_FALSE(seekProject(table, "STRASSE SÜD"));
    EXPECT_FALSE(seekProject(table, ""));
    // The key is trimmed and upper-cased with ß kept as it is, which is why the STRASSE spelling
    // above finds nothing.
    EXPECT_EQ(projectSeekKey(" Straße süd "), "STRAßE SÜD");
}

// Tables carried over from the old program hold names with leading blanks.
TEST_F(PmDbTest, ANameStoredWithLeadingBlanksIsFoundByEitherSpelling)
{
    // The stored name keeps its two leading blanks; the loop finds it whether it is searched with
    // two, none or one leading blank, or with a trailing one.
    addProject(1000, "  Altbau");
    addProject(1001, " Zollhaus");
    addProject(1002, "Altbauten");
    PM_DB table;
    for (const char *name : {"  Altbau", "Altbau", "ALTBAU ", " altbau"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(seekProject(table, name));
        EXPECT_EQ(table.FIELDGET("P_NR").toInt(), 1000);
    }
    EXPECT_TRUE(seekProject(table, "Zollhaus"));
    EXPECT_EQ(table.FIELDGET("P_NR").toInt(), 1001);
    // A failed seek leaves the table past its end rather than on a near match.
    EXPECT_FALSE(seekProject(table, "Alt"));   // never by a prefix
    EXPECT_TRUE(table.ISEOF());
    EXPECT_TRUE(seekProject(table, "altbauten"));
    EXPECT_EQ(table.FIELDGET("P_NR").toInt(), 1002);
}

TEST_F(PmDbTest, TheNumberOrderSortsNumericallyAsText)
{
    // As plain text "1000" would sort before "999"; STR(P_NR,8,0) pads both on the left to eight
    // places, so 999 comes first.
    addProject(1000, "B");
    addProject(999, "A");
    PM_DB table;
    ASSERT_TRUE(table.SETORDER("PROJ_NR"));
    ASSERT_TRUE(table.GOTOP());
    EXPECT_EQ(table.FIELDGET("P_NR").toInt(), 999);
}
