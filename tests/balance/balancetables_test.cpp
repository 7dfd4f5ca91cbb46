/*
 * Checks CREATEOBJEKTDB, which creates an empty balance table in a folder under the upper-cased
 * kind and the trimmed drawing name, with a fixed eleven-field structure whose FLAECHE width
 * follows a decimals text. Each test gets its own fixture, so it has its own temporary
 * installation and its own recording message service that captures the warning boxes a failed
 * creation asks for. The results are opened again with maker::MYSERVER (full .DBF path) and
 * FLSERVER (path without extension) to check the structure, the records, the two orders, and that
 * a table still held open is left as it was.
 */
#include "balance/balancetables.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace balance;
using maker::Structure;
using maker::StructureRow;

namespace {

class BalanceTableTest : public ::testing::Test
{
protected:
    // The trailing slash lets the tests append file names directly, as in folder() +
    // "FL_Plan.DBF".
    QString folder() const { return m_install.folder("SD") + "/"; }
    // The SD folder must exist before any creation; the failure test relies on NOWHERE never being
    // created here.
    void SetUp() override { QDir().mkpath(m_install.folder("SD")); }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
};

// The structure a created table must have; only FLAECHE depends on the decimals, e.g. 2 decimals
// give N 12,2 and 10 give N 20,10.
Structure expectedStructure(int decimals)
{
    return {{"CODE_NR", "C", 20, 0}, {"BEZEICHN", "C", 220, 0}, {"FLAECHE", "N", 10 + decimals, decimals},
            {"WERT1", "N", 3, 0},    {"WERT2", "N", 3, 0},      {"WERT3", "N", 3, 0},
            {"OBJ_ID", "C", 10, 0},  {"LFD_NUM", "N", 4, 0},    {"LFD_NUM2", "N", 4, 0},
            {"TYPUS", "C", 30, 0},   {"ANZAHL", "N", 10, 2}};
}

} // namespace

TEST_F(BalanceTableTest, CreatesTheTableUnderTheUpperCaseKindAndTrimmedDrawingWithItsStatusText)
{
    QString status;
    // "fl" becomes the FL prefix and the trailing blank of "Plan 1 " is dropped; the status
    // callback gets the path without the .DBF extension.
    ASSERT_TRUE(CREATEOBJEKTDB("Plan 1 ", "2", "fl", folder(), [&](const QString &t) { status = t; }));
    EXPECT_EQ(status, "Ich erzeuge die Datenbank " + folder() + "FL_Plan 1");
    ASSERT_TRUE(QFile::exists(folder() + "FL_Plan 1.DBF"));

    maker::MYSERVER table(folder() + "FL_Plan 1.DBF");
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.DBSTRUCT(), expectedStructure(2));
    // A fresh table holds no records.
    EXPECT_EQ(table.LASTREC(), 0u);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(BalanceTableTest, TheDecimalsTextGivesTheWidthOfTheMeasuredValue)
{
    // A fraction gives its whole number ("2.7": 2 places, not 0).
    const QList<std::pair<QString, int>> cases{{"", 0},    {"abc", 0}, {"3", 3},       {" 1 ", 1},
                                               {"10", 10}, {"2.7", 2}, {" 3.0 ", 3}, {"0.9", 0}};
    // "" and "abc" give no places and " 1 " is read trimmed; e.g. "10" gives FLAECHE N 20,10.
    for (const auto &[text, decimals] : cases) {
        SCOPED_TRACE(text.toStdString());
        // Every case reuses drawing "D", so each creation replaces the last LI_D table; this works
        // because the table opened below goes out of scope at the end of the iteration.
        ASSERT_TRUE(CREATEOBJEKTDB("D", text, "LI", folder()));
        maker::MYSERVER table(folder() + "LI_D.DBF");
        EXPECT_EQ(table.DBSTRUCT().at(2), (StructureRow{"FLAECHE", "N", 10 + decimals, decimals}));
    }
}

TEST_F(BalanceTableTest, AFailureShowsTheWarningWithThePathAndAnswersFalse)
{
    // The NOWHERE folder is never made, so writing into it fails.
    const QString missingFolder = m_install.folder("NOWHERE") + "/";
    EXPECT_FALSE(CREATEOBJEKTDB("Plan", "2", "ME", missingFolder));
    EXPECT_FALSE(CREATEOBJEKTDB("Plan", "11", "ME", folder()));   // more decimals than fit
    EXPECT_FALSE(CREATEOBJEKTDB("Plan", "-1", "ME", folder()));
    // One warning box for each of the three refused creations.
    ASSERT_EQ(m_messages.boxes().size(), 3);
    // Only the first box is checked in full; it names the file in the missing folder.
    const platform::MessageBoxRequest &box = m_messages.boxes().first();
    EXPECT_EQ(box.caption, "Fehler beim Erzeugen der Sachdatenbank!");
    EXPECT_EQ(box.text, "Ich kann die Sachdatenbank nicht erzeugen.\r\n"
                        "Bitte überprüfen Sie, ob Sie gerade die Flächenbilanz\r\n"
                        "zur aktuellen Zeichnung geöffnet haben,\r\n"
                        "die Datei " + missingFolder + "ME_Plan mit einem\r\n"
                        "anderen Datenbankprogramm bearbeiten oder\r\n"
                        "keine Schreibrechte auf der Festplatte besitzen\r\n"
                        "und exportieren Sie dann die Daten erneut.\r\n"
                        "Die Daten sind inkonsistent!");
    EXPECT_EQ(box.icon, platform::MessageIcon::Warning);
    // The refused decimals leave no ME_Plan.DBF behind in the existing folder.
    EXPECT_FALSE(QFile::exists(folder() + "ME_Plan.DBF"));
}

// A table another server still holds (a balance window, the CAD side's table) is not pulled
// away from under it: the creation is refused with the warning and the table stays as it was.
TEST_F(BalanceTableTest, ATableHeldOpenElsewhereIsNotReplaced)
{
    ASSERT_TRUE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
    {
        // FLSERVER is opened by the name without extension, unlike MYSERVER.
        FLSERVER writer(folder() + "FL_Plan");
        ASSERT_TRUE(writer.APPEND());
        ASSERT_TRUE(writer.FIELDPUT("CODE_NR", "1100"));
        // Closing releases the table so the block below starts with it held only by the window.
        ASSERT_TRUE(writer.CLOSE());
    }
    {
        maker::MYSERVER window(folder() + "FL_Plan.DBF");
        ASSERT_TRUE(window.USED());
        // The window still holds the table, so creating it again is refused.
        EXPECT_FALSE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
        ASSERT_EQ(m_messages.boxes().size(), 1);
        EXPECT_EQ(m_messages.boxes()[0].caption, "Fehler beim Erzeugen der Sachdatenbank!");
        // The record written above is still there, so the refused creation did not touch the file.
        EXPECT_TRUE(window.GOTOP());
        EXPECT_EQ(window.FIELDGETTRIM("CODE_NR"), "1100");
        EXPECT_EQ(window.RECCOUNT(), 1u);
    }
    // Let go of, it is replaced.
    ASSERT_TRUE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
    maker::MYSERVER table(folder() + "FL_Plan.DBF");
    EXPECT_EQ(table.RECCOUNT(), 0u);
}

TEST_F(BalanceTableTest, TheServerBuildsBothOrdersOnEveryOpenAndReadsInCodeOrder)
{
    ASSERT_TRUE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
    {
        // Records written without the orders, as another program would.
        maker::MYSERVER plain(folder() + "FL_Plan.DBF");
        // The codes differ in case, so the order check also shows how case is compared.
        for (const char *code : {"b200", "A100", "B200", "a050"}) {
            ASSERT_TRUE(plain.APPEND());
            ASSERT_TRUE(plain.FIELDPUT("CODE_NR", code));
            // OBJ_ID is "h" plus the code, e.g. "hB200", for the seek at the end.
            ASSERT_TRUE(plain.FIELDPUT("OBJ_ID", QString("h") + code));
        }
        ASSERT_TRUE(plain.CLOSE());
    }
    // Opening with FLSERVER builds the orders the plain writes above never built.
    FLSERVER table(folder() + "FL_Plan");
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_EQ(table.ORDERNAMES(), (QStringList{"CODE_NR", "OBJ_ID"}));
    EXPECT_EQ(table.ORDER(), "CODE_NR");
    QStringList codes;
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        codes << table.FIELDGETTRIM("CODE_NR");
    // Case is ignored in the order: "b200" and "B200" differ only in case and come in the order
    // they were written.
    EXPECT_EQ(codes, (QStringList{"a050", "A100", "b200", "B200"}));
    ASSERT_TRUE(table.SETORDER("OBJ_ID"));
    // The upper-case key finds the record holding "hB200", so the OBJ_ID order ignores case too.
    EXPECT_TRUE(table.SEEK("HB200", true));
}

TEST_F(BalanceTableTest, ATableCreatedAgainIsEmptyAndOpensDespiteItsOldIndex)
{
    ASSERT_TRUE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
    {
        FLSERVER table(folder() + "FL_Plan");
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(table.APPEND());
            ASSERT_TRUE(table.FIELDPUT("CODE_NR", QString("C%1").arg(i)));
        }
        ASSERT_TRUE(table.CLOSE());
    }
    // This recreates the table while the index built by the FLSERVER above is still on disk.
    ASSERT_TRUE(CREATEOBJEKTDB("Plan", "2", "FL", folder()));
    FLSERVER table(folder() + "FL_Plan");
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_EQ(table.LASTREC(), 0u);
    // The recreated table is empty, so GOTOP-less reading is already at end of file.
    EXPECT_TRUE(table.ISEOF());
}
