/*
 * Tests for the reorganisation run at start-up. Masks are read from DBK/REORG.TXT, the
 * installation folder is worked out from the work directory, and CHKREORG is run on a temporary
 * installation with a project table. The fixture seeds the P_NR counter so that its next id is
 * 1000. A test can then tell whether CHKREORG reset the counter to the highest kept project number
 * plus one, or left it alone. It also covers files that another process holds open.
 */
#include "projectfixture.h"

#include "maker/dbautoinc.h"
#include "projects/reorg.h"

#include "platform/recordingmessageservice.h"

#include <QFile>
#include <QProcess>

using namespace projects;

namespace {

class ReorgTest : public ProjectTableTest
{
protected:
    // With the seed, an untouched counter answers 1000, as the tests without a list or without a
    // table expect.
    void SetUp() override
    {
        ProjectTableTest::SetUp();
        maker::dbAutoInc counters;
        ASSERT_TRUE(counters.SEEDCOUNTER("P_NR", 1000));
    }
    void writeReorg(const QByteArray &text) const { m_install.writeFile("DBK/REORG.TXT", text); }
    bool exists(const QString &relative) const { return QFile::exists(m_install.root() + "/" + relative); }
    // Uses a dbAutoInc of its own, so it sees what CHKREORG wrote to the counter.
    qint64 nextNumber() const
    {
        maker::dbAutoInc counters;
        return counters.NEWID("P_NR");
    }
};

} // namespace

TEST(ReorgMasks, MasksAreSplitTrimmedAndConfinedToTheInstallation)
{
    // Lines end in CRLF, "|" splits one line into several masks, and leading spaces are trimmed. A
    // line starting with ";" is skipped. Masks are dropped when they carry a drive, a leading
    // backslash or slash, a ".." step or a forward slash, which leaves only the first three masks.
    const QString text = "DBK\\*.NTX\r\n  DBK\\*.CDX|SYS\\A?.TXT\r\n ;DBK\\*.DBF\r\n;x\r\n"
                         "C:\\WINDOWS\\*.*\r\n\\etc\\*\r\n..\\*.CDX\r\nDBK\\..\\..\\*\r\n/tmp/*\r\nDBK/*.CDX\r\n";
    EXPECT_EQ(reorgMasks(text), (QStringList{"DBK\\*.NTX", "DBK\\*.CDX", "SYS\\A?.TXT"}));
}

TEST(ReorgMasks, TheInstallationIsTheParentOfTheWorkDirectory)
{
    // The result always ends in a slash. A work directory named DBK in any case yields its parent,
    // and any other folder ("/srv/data") yields itself.
    EXPECT_EQ(installationFolder("/srv/inst/DBK"), "/srv/inst/");
    EXPECT_EQ(installationFolder("/srv/inst/dbk/"), "/srv/inst/");
    EXPECT_EQ(installationFolder("/srv/data"), "/srv/data/");
}

TEST_F(ReorgTest, ErasesTheMatchingFilesButNotOpenOnesThenTheListAndCorrectsTheCounter)
{
    addProject(1234, "Zweiter");
    addProject(1200, "Erster");
    m_install.writeFile("DBK/OLD.NTX", "x");
    m_install.writeFile("DBK/SUB/DEEP.CDX", "x");
    m_install.writeFile("SYS/KEEP.CDX", "x");
    m_install.writeFile("SYS/A1.TXT", "x");
    m_install.writeFile("OUTSIDE.CDX", "x");
    // The lower-case "dbk\*.cdx" still matches PROJEKTE.CDX. The ";" line keeps SYS/KEEP.CDX,
    // masks do not reach into DBK/SUB, and the rejected "..\*.CDX" leaves OUTSIDE.CDX alone.
    writeReorg("DBK\\*.NTX\r\n  dbk\\*.cdx\r\n ; SYS\\*.CDX\r\nSYS\\A?.TXT|..\\*.CDX\r\n");

    // Because this process holds the counter's files open, AUTOINC.CDX is kept without a box. The
    // counter becomes the highest project number plus one, 1234 + 1 = 1235, in place of the seeded
    // 1000.
    maker::dbAutoInc open; // the id counter server is open during the reorganisation
    platform::RecordingMessageService boxes;
    CHKREORG(m_install.dbk());
    EXPECT_TRUE(boxes.boxes().isEmpty()) << "what this program holds open stays without a word";

    EXPECT_FALSE(exists("DBK/OLD.NTX"));
    EXPECT_FALSE(exists("DBK/PROJEKTE.CDX"));
    EXPECT_TRUE(exists("DBK/AUTOINC.CDX"));
    EXPECT_TRUE(exists("DBK/SUB/DEEP.CDX"));
    EXPECT_TRUE(exists("SYS/KEEP.CDX"));
    EXPECT_FALSE(exists("SYS/A1.TXT"));
    EXPECT_TRUE(exists("OUTSIDE.CDX"));
    EXPECT_FALSE(exists("DBK/REORG.TXT"));
    EXPECT_TRUE(exists("DBK/PROJEKTE.DBF"));
    EXPECT_EQ(open.NEWID("P_NR"), 1235);
}

TEST_F(ReorgTest, DeletedProjectsDoNotCountAndAnEmptyTableGivesOne)
{
    // Even an empty list triggers the counter correction, and an empty table gives 1.
    writeReorg("");
    CHKREORG(m_install.dbk());
    EXPECT_EQ(nextNumber(), 1);

    addProject(5000, "Gelöscht");
    addProject(1500, "Bleibt");
    {
        PM_DB table;
        ASSERT_TRUE(seekProject(table, "Gelöscht"));
        ASSERT_TRUE(table.DELETERECORD());
        ASSERT_TRUE(table.CLOSE());
    }
    // The first run erased the list, so it is written again for the second run.
    writeReorg("\r\n");
    CHKREORG(m_install.dbk());
    // The deleted project 5000 is ignored, so the next id is 1500 + 1.
    EXPECT_EQ(nextNumber(), 1501);
}

TEST_F(ReorgTest, WithoutTheListNothingChanges)
{
    addProject(1234, "Projekt");
    // With no REORG.TXT the run does nothing, and the seeded 1000 stays.
    CHKREORG(m_install.dbk());
    EXPECT_TRUE(exists("DBK/PROJEKTE.CDX"));
    EXPECT_EQ(nextNumber(), 1000);
}

TEST_F(ReorgTest, WithoutAProjectTableTheCounterStays)
{
    QFile::remove(dbk() + "PROJEKTE.DBF");
    writeReorg("DBK\\*.CDX\r\n");
    // The list is still used up, but without a table there is nothing to correct the counter from.
    CHKREORG(m_install.dbk());
    EXPECT_FALSE(exists("DBK/REORG.TXT"));
    EXPECT_EQ(nextNumber(), 1000);
}

// Another running copy of the program holds a table open: its index stays (else the two copies
// would work on different indexes), the user is told, and the next start finishes the work.
TEST_F(ReorgTest, AnIndexWhoseTableAnotherProgramHoldsOpenStaysAndIsNamed)
{
    // Creating the order gives GETEILT a GETEILT.CDX that the mask "DBK\*.CDX" matches.
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk() + "GETEILT.DBF", {{"KEY", "C", 10, 0}}));
    {
        maker::MYSERVER table(dbk() + "GETEILT.DBF", false);
        ASSERT_TRUE(table.CREATEORDER("KEY", {}, "UPPER(KEY)"));
    }
    m_install.writeFile("DBK/LOSE.CDX", "x");   // no table of that name: nothing holds it
    writeReorg("DBK\\*.CDX\r\n");

    QProcess other;
    // The helper process opens GETEILT shared and prints "open". The test waits for that line, so
    // the table is really held before CHKREORG runs.
    other.start(QStringLiteral(BMV_PEER), {m_install.dbk(), "hold", "GETEILT", "shared"});
    ASSERT_TRUE(other.waitForReadyRead(30000));
    ASSERT_EQ(other.readLine().trimmed(), "open");

    platform::RecordingMessageService boxes;
    CHKREORG(m_install.dbk());
    EXPECT_TRUE(exists("DBK/GETEILT.CDX"));
    EXPECT_FALSE(exists("DBK/PROJEKTE.CDX"));
    EXPECT_FALSE(exists("DBK/LOSE.CDX"));
    EXPECT_TRUE(exists("DBK/REORG.TXT")) << "kept for the next start";
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().caption, "Reorganisation");
    EXPECT_EQ(boxes.boxes().first().text,
              "Diese Dateien sind in einem anderen Programm geöffnet und wurden nicht gelöscht:\r\n" + dbk() +
                  "GETEILT.CDX\r\nDie Reorganisation wird beim nächsten Start wiederholt. Bitte beenden Sie vorher "
                  "die anderen Programme, die mit diesen Dateien arbeiten.");

    // Releasing the helper lets the second run delete the index and the list, and it adds no
    // further box.
    other.write("done\n");
    ASSERT_TRUE(other.waitForFinished(30000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    CHKREORG(m_install.dbk());
    EXPECT_FALSE(exists("DBK/GETEILT.CDX"));
    EXPECT_FALSE(exists("DBK/REORG.TXT"));
    EXPECT_EQ(boxes.boxes().size(), 1);
}
