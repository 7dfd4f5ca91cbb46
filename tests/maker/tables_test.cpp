/*
 * Tests, in a fresh temporary installation, the counter table that hands out numbers per key and
 * the code tables looked up by a foreign code. The fixture points the work directory at the
 * installation's DBK folder before each test and clears it afterwards, so every table a test opens
 * is created and found there. Several tests open a second object on the same file to check what
 * one object sees of another's writes or closes.
 */
#include "maker/codetables.h"
#include "maker/dbautoinc.h"
#include "support/tempinstallation.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace maker;

namespace {

// Serves both suites below; m_install is built before SetUp runs, so its folder exists when it
// becomes the work directory.
class WorkDirectoryTest : public ::testing::Test
{
protected:
    // Table objects open relative to this folder, so a test must construct its tables after SetUp,
    // that is inside the test body.
    void SetUp() override { setWorkDirectory(m_install.dbk()); }
    // Clears the work directory before m_install, and with it the folder, is destroyed.
    void TearDown() override { setWorkDirectory({}); }
    // Looks directly in the DBK folder, with the upper-case file names the tables are expected to
    // create.
    bool exists(const QString &name) const { return QFile::exists(m_install.dbk() + "/" + name); }

    testsupport::TempInstallation m_install;
};

using AutoIncTest = WorkDirectoryTest;
using CodeTableTest = WorkDirectoryTest;

} // namespace

TEST_F(AutoIncTest, AMissingTableAndIndexAreCreated)
{
    // Constructing the object on an empty folder is what creates table and index; STATUS is
    // printed only when opening failed.
    dbAutoInc counter;
    ASSERT_TRUE(counter.USED()) << counter.STATUS().toStdString();
    EXPECT_TRUE(exists("AUTOINC.DBF"));
    EXPECT_TRUE(exists("AUTOINC.CDX"));
    EXPECT_EQ(counter.DBSTRUCT(), (Structure{{"COUNTER", "N", 10, 0}, {"SEARCHKEY", "C", 10, 0}}));
    EXPECT_EQ(counter.ORDER(), "AUTOINC");
}

TEST_F(AutoIncTest, NewIdHandsOutEachNumberOncePerKey)
{
    dbAutoInc counter;
    ASSERT_TRUE(counter.SEEDCOUNTER("P_NR", 1000));
    // Seeding an existing key changes nothing, so the table keeps one record and P_NR still starts
    // at 1000.
    ASSERT_TRUE(counter.SEEDCOUNTER("P_NR", 5)); // exists: left as it is
    EXPECT_EQ(counter.RECCOUNT(), 1u);
    EXPECT_EQ(counter.NEWID("P_NR"), 1000);
    // NEWID returns the stored counter and then advances it, matching keys regardless of case:
    // 1000, then 1001 for the lower-case key.
    EXPECT_EQ(counter.NEWID("p_nr"), 1001);
    EXPECT_EQ(counter.NEWID("BIL_NR"), 1); // a key without a record starts at 1
    EXPECT_EQ(counter.NEWID("BIL_NR"), 2);

    // Another server on the same table (the start-up reorganisation's) goes on from there,
    // also after the counter was written directly.
    dbAutoInc second;
    ASSERT_TRUE(second.SEEK("P_NR"));
    ASSERT_TRUE(second.FIELDPUT("COUNTER", 1235));
    // Closing writes the change to disk before counter reads the record again, and 1235 comes back
    // as is.
    ASSERT_TRUE(second.CLOSE());
    EXPECT_EQ(counter.NEWID("P_NR"), 1235);
    // Two records: P_NR and the BIL_NR record that NEWID added.
    EXPECT_EQ(counter.RECCOUNT(), 2u);
}

TEST_F(AutoIncTest, ACounterOpenedReadOnlyGivesNoNumber)
{
    { dbAutoInc create; }
    // The scoped object above creates the table first, so this open with both flags set finds it.
    dbAutoInc readOnly(QStringLiteral("AUTOINC.DBF"), true, true);
    ASSERT_TRUE(readOnly.USED());
    // -1 means no number; STATUS then holds the reason.
    EXPECT_EQ(readOnly.NEWID("P_NR"), -1);
    EXPECT_FALSE(readOnly.STATUS().isEmpty());
}

// A key the table cannot store gives no number, and the refused append leaves no record.
TEST_F(AutoIncTest, AKeyTheTableCannotHoldLeavesNoRecord)
{
    dbAutoInc counter;
    // Neither the refused seed nor NEWID with this key adds a record, so a fresh object counts
    // only P_NR's.
    EXPECT_FALSE(counter.SEEDCOUNTER("Łódź", 1));
    EXPECT_EQ(counter.NEWID("Łódź"), -1);
    EXPECT_EQ(counter.NEWID("P_NR"), 1);
    dbAutoInc other;
    EXPECT_EQ(other.RECCOUNT(), 1u);
}

TEST_F(CodeTableTest, EachTableIsCreatedWithItsForeignCodeAndFoundByUpperCaseCode)
{
    // make builds a new table object of one type, so each code table runs the same checks and is
    // reopened the same way.
    struct Case
    {
        std::function<std::unique_ptr<CodeTable>()> make;
        QString file, foreignField;
    };
    const QList<Case> cases{
        {[] { return std::make_unique<dbNutzZuOrd>(); }, "NUTZZORD", "ARCINFO"},
        {[] { return std::make_unique<dbStadtbau>(); }, "STADTBAU", "STADTBAU"},
        {[] { return std::make_unique<dbWSLC>(); }, "WSLC", "WSLC"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        {
            auto table = c.make();
            ASSERT_TRUE(table->USED()) << table->STATUS().toStdString();
            EXPECT_TRUE(exists(c.file + ".DBF"));
            EXPECT_TRUE(exists(c.file + ".CDX"));
            // Each foreign code field comes first in its table, whatever its name.
            EXPECT_EQ(table->FIELDPOS(c.foreignField), 1);
            EXPECT_GT(table->FIELDPOS("CODE_NR"), 0);
            EXPECT_GT(table->FIELDPOS("DESCRIPT"), 0);
            EXPECT_GT(table->FIELDPOS("SPECIFY"), 0);
            ASSERT_TRUE(table->APPEND());
            ASSERT_TRUE(table->FIELDPUT(c.foreignField, "wa-12"));
            // Stored with blanks around it; read back below after trimming.
            ASSERT_TRUE(table->FIELDPUT("CODE_NR", " 1100 "));
            ASSERT_TRUE(table->FIELDPUT("DESCRIPT", "Wohnbaufläche"));
            ASSERT_TRUE(table->CLOSE());
        }
        // A new object reads the table and index written before the scoped one closed.
        auto reopened = c.make();
        EXPECT_FALSE(reopened->SEEK("WB"));
        // The value was written as wa-12 and is found as WA-12; WB, never stored, is not found.
        ASSERT_TRUE(reopened->SEEK("WA-12"));
        EXPECT_EQ(reopened->FIELDGET("CODE_NR").toString().trimmed(), "1100");
        EXPECT_EQ(reopened->FIELDGETTRIM("DESCRIPT"), "Wohnbaufläche");
        EXPECT_EQ(reopened->RECCOUNT(), 1u);
    }
}
