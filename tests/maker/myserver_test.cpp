/*
 * Tests MYSERVER, a record-at-a-time access layer over DBF tables with memo fields and CDX index
 * tags. Each test runs in a fresh installation whose DBK folder is the work directory and holds a
 * five-field PROJEKTE table made in SetUp. Several servers in one process open the same table to
 * check locking, notifications and what reaches the file. Failed calls are examined through STATUS
 * and STATUSKIND, and log lines through the static setTableLog callback.
 */
#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"
#include "xbase/filesizelimit.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace maker;

namespace {

class MyServerTest : public ::testing::Test
{
protected:
    // The work directory lets servers open tables by bare name; CREATE writes an empty table from
    // rows of name, type letter, width and decimals.
    void SetUp() override
    {
        setWorkDirectory(m_install.dbk());
        ASSERT_TRUE(MYSERVER::CREATE("PROJEKTE", {{"P_NR", "N", 8, 0},
                                                  {"P_NAME", "C", 20, 0},
                                                  {"INFO", "M", 10, 0},
                                                  {"FIRSTWRITE", "D", 8, 0},
                                                  {"AKTIV", "L", 1, 0}}));
    }
    // Clears the work directory so it does not point into the temporary folder once that is
    // removed.
    void TearDown() override { setWorkDirectory({}); }

    // Appends, fills two fields and commits; "p_name" shows that field names match ignoring case.
    static void addProject(MYSERVER &server, int number, const QString &name)
    {
        ASSERT_TRUE(server.APPEND()) << server.STATUS().toStdString();
        ASSERT_TRUE(server.FIELDPUT("P_NR", number));
        ASSERT_TRUE(server.FIELDPUT("p_name", name));
        ASSERT_TRUE(server.COMMIT()) << server.STATUS().toStdString();
    }

    testsupport::TempInstallation m_install;
};

} // namespace

TEST_F(MyServerTest, AFailedOpenShowsInUsedAndStatus)
{
    // A table that cannot be opened leaves the server unused with NotOpen and a message. Later
    // calls then fail or give an invalid value instead of acting.
    MYSERVER missing("NICHTDA");
    EXPECT_FALSE(missing.USED());
    EXPECT_EQ(missing.STATUSKIND(), ServerError::NotOpen);
    EXPECT_FALSE(missing.STATUS().isEmpty());
    EXPECT_FALSE(missing.GOTOP());
    EXPECT_FALSE(missing.FIELDGET("P_NR").isValid());

    MYSERVER badDriver("PROJEKTE", true, false, "DBFXYZ");
    EXPECT_FALSE(badDriver.USED());
}

TEST_F(MyServerTest, FieldsByNameAndPositionWithTheirTypes)
{
    MYSERVER server("projekte"); // bare name, any case, in the work directory
    ASSERT_TRUE(server.USED()) << server.STATUS().toStdString();
    // Field positions are 1-based and 0 means no such field; FILESPEC gives the absolute path with
    // upper-case name and .DBF extension.
    EXPECT_EQ(server.FCOUNT(), 5);
    EXPECT_EQ(server.FIELDPOS("p_name"), 2);
    EXPECT_EQ(server.FIELDPOS("NOFIELD"), 0);
    EXPECT_EQ(server.DBSTRUCT().at(0), (StructureRow{"P_NR", "N", 8, 0}));
    EXPECT_EQ(server.FILESPEC(), m_install.dbk() + "/PROJEKTE.DBF");

    ASSERT_TRUE(server.APPEND());
    EXPECT_TRUE(server.FIELDPUT("P_NR", 1000));
    EXPECT_TRUE(server.FIELDPUT("P_NAME", QStringLiteral("Hausbau Süd")));
    EXPECT_TRUE(server.FIELDPUT("INFO", QStringLiteral("Zeile 1\r\nZeile 2")));
    EXPECT_TRUE(server.FIELDPUT("FIRSTWRITE", QDate(2002, 1, 1)));
    EXPECT_TRUE(server.FIELDPUT(5, true));
    // A value that cannot be converted to the field's type is refused with Failed, and an unknown
    // name with NotFound. Neither undoes the earlier puts, which SAVERECORD writes.
    EXPECT_FALSE(server.FIELDPUT("P_NR", QStringLiteral("tausend")));
    EXPECT_EQ(server.STATUSKIND(), ServerError::Failed);
    EXPECT_FALSE(server.FIELDPUT("NOFIELD", 1));
    EXPECT_EQ(server.STATUSKIND(), ServerError::NotFound);
    ASSERT_TRUE(server.SAVERECORD());

    // A second server reads what the first saved: the character field padded to width 20,
    // FIELDGETTRIM without the padding, and the memo with its line break.
    MYSERVER other("PROJEKTE");
    ASSERT_TRUE(other.GOTOP());
    EXPECT_EQ(other.FIELDGET("P_NR").toDouble(), 1000.0);
    EXPECT_EQ(other.FIELDGET("P_NAME").toString(), QStringLiteral("Hausbau Süd         "));
    EXPECT_EQ(other.FIELDGETTRIM("P_NAME"), QStringLiteral("Hausbau Süd"));
    EXPECT_EQ(other.FIELDGET("INFO").toString(), QStringLiteral("Zeile 1\r\nZeile 2"));
    EXPECT_EQ(other.FIELDGET("FIRSTWRITE").toDate(), QDate(2002, 1, 1));
    EXPECT_TRUE(other.FIELDGET(5).toBool());
    EXPECT_EQ(other.RECCOUNT(), 1u);
    // Every field must read the same by position as by name.
    for (int position = 1; position <= other.FCOUNT(); ++position)
        EXPECT_EQ(other.FIELDGETTRIM(position), other.FIELDGETTRIM(other.FIELDNAME(position))) << position;
    ASSERT_TRUE(other.APPEND());
    EXPECT_EQ(other.FIELDGETTRIM(2), QString()) << "a name of blanks only";
}

// The other programs of the family write and expect a memo's line breaks as CR LF; a text
// control hands them over as a lone LF each.
TEST_F(MyServerTest, AMemosLineBreaksAreWrittenAsCrLf)
{
    // A lone LF in a memo becomes CR LF, an existing CR LF stays as it is, and a lone CR is kept.
    const struct
    {
        QString put;
        QString stored;
    } cases[] = {
        {"Zeile 1\nZeile 2", "Zeile 1\r\nZeile 2"},
        {"Zeile 1\r\nZeile 2", "Zeile 1\r\nZeile 2"},
        {"\nmitten\r\n\nam Ende\n", "\r\nmitten\r\n\r\nam Ende\r\n"},
        {"Wagenrücklauf\rallein", "Wagenrücklauf\rallein"},
    };
    MYSERVER server("PROJEKTE");
    for (const auto &c : cases) {
        ASSERT_TRUE(server.APPEND());
        ASSERT_TRUE(server.FIELDPUT("INFO", c.put));
        ASSERT_TRUE(server.FIELDPUT("P_NAME", "x\ny")) << "a character field keeps what it is given";
        ASSERT_TRUE(server.COMMIT());
        // A fresh server reads the record from the file, so the check is on what was stored, not
        // on the first server's buffer.
        MYSERVER other("PROJEKTE");
        ASSERT_TRUE(other.GOTO(server.RECNO()));
        EXPECT_EQ(other.FIELDGET("INFO").toString(), c.stored) << c.put.toStdString();
        EXPECT_EQ(other.FIELDGETTRIM("P_NAME"), "x\ny");
    }
}

TEST_F(MyServerTest, NavigationHidesDeletedRecordsAndRecCountCountsThem)
{
    MYSERVER server("PROJEKTE");
    for (int i = 1; i <= 4; ++i)
        addProject(server, i, QStringLiteral("P%1").arg(i));
    ASSERT_TRUE(server.GOTO(2));
    // A deleted record is only marked. Navigation skips it, RECCOUNT still counts it, and GOTO can
    // still reach it.
    ASSERT_TRUE(server.DELETERECORD());
    EXPECT_FALSE(server.ISLOCKED()); // the lock it took for the delete is gone again

    QList<int> seen;
    for (server.GOTOP(); !server.ISEOF(); server.SKIP())
        seen.append(server.FIELDGET("P_NR").toInt());
    EXPECT_EQ(seen, (QList<int>{1, 3, 4}));
    EXPECT_EQ(server.RECCOUNT(), 4u);
    ASSERT_TRUE(server.GOBOTTOM());
    // RECNO is the physical record number, so SKIP(-1) from 4 lands on 3, and the deleted record 2
    // is never visited by skips.
    EXPECT_EQ(server.RECNO(), 4u);
    ASSERT_TRUE(server.SKIP(-1));
    EXPECT_EQ(server.RECNO(), 3u);
    ASSERT_TRUE(server.GOTO(2));
    EXPECT_TRUE(server.DELETED());
}

TEST_F(MyServerTest, SeekFindsByPrefixOrExactlyInTheControllingOrder)
{
    MYSERVER server("PROJEKTE");
    addProject(server, 1, "Hausbau");
    addProject(server, 2, "Gartenweg");
    // CREATEORDER takes a tag name, an index file name and a key expression. Both tags land in
    // PROJEKTE.CDX and ORDERNAMES lists them in creation order.
    ASSERT_TRUE(server.CREATEORDER("PROJEKTE", "PROJEKTE", "UPPER(P_NAME)"));
    ASSERT_TRUE(server.CREATEORDER("PROJ_NR", "PROJEKTE", "STR(P_NR,8,0)"));
    EXPECT_EQ(server.ORDERNAMES(), (QStringList{"PROJEKTE", "PROJ_NR"}));
    EXPECT_TRUE(QFile::exists(m_install.dbk() + "/PROJEKTE.CDX"));

    ASSERT_TRUE(server.SETORDER("projekte"));
    // Keys are UPPER(P_NAME), so "HAUS" finds "Hausbau" as a prefix. With the second argument true
    // the whole key must match, and a miss leaves the server at end of file.
    EXPECT_TRUE(server.SEEK("HAUS"));
    EXPECT_TRUE(server.FOUND());
    EXPECT_EQ(server.FIELDGETTRIM("P_NAME"), "Hausbau");
    EXPECT_FALSE(server.SEEK("HAUS", true));
    EXPECT_TRUE(server.ISEOF());
    EXPECT_TRUE(server.SEEK("HAUSBAU", true));
    EXPECT_FALSE(server.SEEK("ZZZ"));
    EXPECT_TRUE(server.SEEK("H", false, true) && server.FIELDGET("P_NR").toInt() == 1);
    // An unknown tag fails with NotFound, and position 3 fails with only two tags.
    EXPECT_FALSE(server.SETORDER("NOORDER"));
    EXPECT_EQ(server.STATUSKIND(), ServerError::NotFound);
    EXPECT_FALSE(server.SETORDER(3));
    ASSERT_TRUE(server.SETORDER(2));
    EXPECT_EQ(server.ORDER(), "PROJ_NR");
    ASSERT_TRUE(server.SETORDER(1));

    // A second server opens the production index with the table, its first order
    // controlling, on the first record in that order.
    MYSERVER reader("PROJEKTE", true, true);
    EXPECT_EQ(reader.ORDER(), "PROJEKTE");
    // "GARTENWEG" sorts before "HAUSBAU", so it is the first record in that order.
    EXPECT_EQ(reader.FIELDGETTRIM("P_NAME"), "Gartenweg");
    ASSERT_TRUE(reader.SETORDER("PROJ_NR"));
    // STR(P_NR,8,0) right-aligns the number in 8 characters, so 2 is sought as seven blanks and
    // "2".
    EXPECT_TRUE(reader.SEEK("       2"));
    EXPECT_EQ(reader.FIELDGETTRIM("P_NAME"), "Gartenweg");
}

TEST_F(MyServerTest, LocksExcludeOtherServersAndAreRefusedAtOnce)
{
    MYSERVER first("PROJEKTE");
    MYSERVER second("PROJEKTE");
    addProject(first, 1, "Eins"); // the appended record stays locked by `first`
    ASSERT_TRUE(second.GOTOP());
    // A lock attempt on a record held by another server fails at once with Locked, and so do a
    // delete and a file lock.
    EXPECT_FALSE(second.RLOCK());
    EXPECT_EQ(second.STATUSKIND(), ServerError::Locked);
    EXPECT_FALSE(second.DELETERECORD());
    EXPECT_FALSE(second.FLOCK());
    // A put only changes the buffer and succeeds; the save fails because it needs the lock.
    ASSERT_TRUE(second.FIELDPUT("P_NAME", "Zwei"));
    EXPECT_FALSE(second.SAVERECORD()); // its write needs the record's lock
    EXPECT_EQ(second.STATUSKIND(), ServerError::Locked);
    ASSERT_TRUE(second.REFRESH());

    // Once first releases, second gets the record lock and first is then refused on record 1.
    ASSERT_TRUE(first.UNLOCK());
    EXPECT_TRUE(second.RLOCK());
    EXPECT_FALSE(first.RLOCK(1));
    ASSERT_TRUE(second.UNLOCK());
    // A file lock held by second makes first's APPEND fail with Locked.
    ASSERT_TRUE(second.FLOCK());
    EXPECT_FALSE(first.APPEND()); // the file lock keeps appends out
    EXPECT_EQ(first.STATUSKIND(), ServerError::Locked);
    ASSERT_TRUE(second.UNLOCK());

    // With false as second argument the open asks for exclusive use. That is refused while other
    // servers hold the table; once they close it succeeds, and a shared open is then refused.
    MYSERVER exclusive("PROJEKTE", false);
    EXPECT_FALSE(exclusive.USED());
    EXPECT_EQ(exclusive.STATUSKIND(), ServerError::Locked);
    first.CLOSE();
    second.CLOSE();
    MYSERVER nowExclusive("PROJEKTE", false);
    EXPECT_TRUE(nowExclusive.USED());
    MYSERVER shared("PROJEKTE");
    EXPECT_FALSE(shared.USED());
}

TEST_F(MyServerTest, BoundWindowsHearOfChangesUnlessSuspended)
{
    MYSERVER server("PROJEKTE");
    QList<Notification> heard;
    // notified carries a kind and a text; only the kinds are collected.
    QObject::connect(&server, &MYSERVER::notified, [&](Notification kind, const QString &) { heard.append(kind); });
    // The append reports Appended and each FIELDPUT a FieldChanged; the commit adds nothing.
    addProject(server, 1, "Eins");
    EXPECT_EQ(heard, (QList<Notification>{Notification::Appended, Notification::FieldChanged,
                                          Notification::FieldChanged}));
    heard.clear();
    // Suspension nests: two suspends need two resets. The changes made meanwhile are told as a
    // single FileChanged only when the count reaches zero.
    server.SUSPENDNOTIFICATION();
    server.SUSPENDNOTIFICATION();
    addProject(server, 2, "Zwei");
    server.GOTOP();
    server.RESETNOTIFICATION();
    EXPECT_TRUE(heard.isEmpty());
    server.RESETNOTIFICATION();
    EXPECT_EQ(heard, (QList<Notification>{Notification::FileChanged}));
    heard.clear();
    // The skip reports RecordChanged; Closing is sent despite the suspension, and the server is
    // unused afterwards.
    server.SKIP();
    server.SUSPENDNOTIFICATION();
    server.CLOSE(); // Closing is heard even while suspended
    EXPECT_EQ(heard, (QList<Notification>{Notification::RecordChanged, Notification::Closing}));
    EXPECT_FALSE(server.USED());
}

TEST_F(MyServerTest, TurboAppendsUnderTheFileLockWriteTheIndexOnceAtTheEnd)
{
    MYSERVER server("PROJEKTE");
    ASSERT_TRUE(server.CREATEORDER("PROJ_NR", "", "STR(P_NR,8,0)"));
    ASSERT_TRUE(server.FLOCK());
    // The tag exists before the bulk load, so keys deferred in turbo mode must be written by
    // TURBOAUS. A reader then has to find each of the 50 numbers.
    server.TURBOEIN();
    for (int i = 1; i <= 50; ++i)
        addProject(server, i, QStringLiteral("P%1").arg(i));
    server.TURBOAUS();
    ASSERT_TRUE(server.UNLOCK());

    MYSERVER reader("PROJEKTE", true, true);
    ASSERT_TRUE(reader.SETORDER("PROJ_NR"));
    for (int i = 1; i <= 50; ++i)
        EXPECT_TRUE(reader.SEEK(QStringLiteral("%1").arg(i, 8))) << i;
}

TEST_F(MyServerTest, CopyToAndAppendFromMatchFieldsByName)
{
    MYSERVER server("PROJEKTE");
    addProject(server, 1, "Eins");
    addProject(server, 2, "Zwei");
    // COPYTO makes a new table of the same structure; with true it copies only the current record,
    // here record 2.
    ASSERT_TRUE(server.COPYTO("KOPIE"));
    ASSERT_TRUE(server.GOTO(2));
    ASSERT_TRUE(server.COPYTO("EINER", true));
    ASSERT_TRUE(MYSERVER::CREATE("ANDERS", {{"P_NAME", "C", 10, 0}, {"EXTRA", "N", 3, 0}}));

    MYSERVER other("ANDERS");
    // APPENDFROM fills fields of the same name and leaves the others blank, so EXTRA reads 0; a
    // missing source gives NotFound.
    ASSERT_TRUE(other.APPENDFROM("KOPIE"));
    EXPECT_EQ(other.RECCOUNT(), 2u);
    ASSERT_TRUE(other.GOTOP());
    EXPECT_EQ(other.FIELDGETTRIM("P_NAME"), "Eins");
    EXPECT_EQ(other.FIELDGET("EXTRA").toDouble(), 0.0);
    EXPECT_FALSE(other.APPENDFROM("NICHTDA"));
    EXPECT_EQ(other.STATUSKIND(), ServerError::NotFound);

    MYSERVER single("EINER");
    EXPECT_EQ(single.RECCOUNT(), 1u);
    EXPECT_EQ(single.FIELDGETTRIM("P_NAME"), "Zwei");
}

TEST_F(MyServerTest, ARepairedIndexIsToldToTheTableLog)
{
    {
        // The block closes the server so the index is on disk before it is altered.
        MYSERVER server("PROJEKTE");
        addProject(server, 1, "Hausbau");
        ASSERT_TRUE(server.CREATEORDER("PROJ_NR", "PROJEKTE", "STR(P_NR,8,0)"));
    }
    QStringList lines;
    // The callback is static, so it is cleared before the assertions to keep later tests from
    // writing into this list.
    MYSERVER::setTableLog([&](const QString &line) { lines.append(line); });
    QFile cdx(m_install.dbk() + "/PROJEKTE.CDX");
    ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cdx.seek(480));
    cdx.write("OPEN", 4); // left by a program that ended in the middle of a change
    cdx.close();
    {
        // Opening must notice the altered index and rebuild it, logging exactly one line with the
        // file name and "neu aufgebaut", after which the seek finds the record.
        MYSERVER server("PROJEKTE");
        ASSERT_TRUE(server.USED()) << server.STATUS().toStdString();
        ASSERT_TRUE(server.SETORDER("PROJ_NR"));
        EXPECT_TRUE(server.SEEK("       1", true));
    }
    MYSERVER::setTableLog({});
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("PROJEKTE.CDX")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("neu aufgebaut"))) << lines[0].toStdString();
}

// A change whose commit failed is dropped at CLOSE, which says so (status and log), and never
// reaches the table later without its keys: a replace reported failed on a full disk (still
// full at the close) and an append refused because the tag's expression cannot be read.
TEST_F(MyServerTest, CloseDropsAChangeWhoseCommitFailedAndSaysSo)
{
    // Runs twice on a freshly created table: a replace whose index write cannot fit under a size
    // limit, and an append whose tag expression was made unreadable.
    for (const bool unreadableTag : {false, true}) {
        SCOPED_TRACE(unreadableTag ? "append, unreadable tag" : "replace, full disk");
        ASSERT_TRUE(MYSERVER::CREATE("PROJEKTE", {{"P_NR", "N", 8, 0}, {"P_NAME", "C", 20, 0}}));
        {
            MYSERVER server("PROJEKTE");
            addProject(server, 1, "Hausbau");
            ASSERT_TRUE(server.CREATEORDER("NAME", "PROJEKTE", "UPPER(P_NAME)"));
        }
        const QString cdxPath = m_install.dbk() + "/PROJEKTE.CDX";
        if (unreadableTag) {
            QFile cdx(cdxPath);
            ASSERT_TRUE(cdx.open(QIODevice::ReadWrite));
            QByteArray bytes = cdx.readAll();
            const qsizetype at = bytes.indexOf("UPPER(P_NAME)");
            ASSERT_GE(at, 0);
            // The replacement keeps the expression's 13 bytes, so the rest of the file stays in
            // place.
            bytes.replace(at, 13, QByteArray("((((((", 6) + QByteArray(7, '\0'));
            cdx.seek(0);
            cdx.write(bytes);
        }
        QFile dbf(m_install.dbk() + "/PROJEKTE.DBF");
        ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
        // After CLOSE the DBF must still be byte for byte what it was here, proving the failed
        // change never reached it.
        const QByteArray tableBefore = dbf.readAll();
        dbf.close();

        QStringList lines;
        {
            // Declared before the server, the limit outlasts it and keeps the disk full through
            // CLOSE; being optional, it is set only in the replace case.
            std::optional<xbasetest::FileSizeLimit> full;
            MYSERVER server("PROJEKTE");
            ASSERT_TRUE(server.USED()) << server.STATUS().toStdString();
            MYSERVER::setTableLog([&](const QString &line) { lines.append(line); });
            if (unreadableTag) {
                ASSERT_TRUE(server.APPEND());
                ASSERT_TRUE(server.FIELDPUT("P_NAME", "Neubau"));
            } else {
                ASSERT_TRUE(server.FIELDPUT("P_NAME", "Umbau"));
                full.emplace(1024); // the table fits, the index does not
            }
            // CLOSE reports the drop by returning false with Failed and "dropped" in STATUS, and
            // by one log line with "verworfen" and the table's file name.
            EXPECT_FALSE(server.SAVERECORD());
            EXPECT_FALSE(server.SAVERECORD()); // reported failed twice
            EXPECT_FALSE(server.CLOSE());
            EXPECT_EQ(server.STATUSKIND(), ServerError::Failed);
            EXPECT_TRUE(server.STATUS().contains("dropped")) << server.STATUS().toStdString();
        }
        MYSERVER::setTableLog({});
        ASSERT_TRUE(dbf.open(QIODevice::ReadOnly));
        EXPECT_EQ(dbf.readAll(), tableBefore);
        dbf.close();
        // Beside it, the index rebuilt after its failed writes.
        const QStringList dropped = lines.filter("verworfen");
        ASSERT_EQ(dropped.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(dropped[0].contains("PROJEKTE.DBF")) << dropped[0].toStdString();
        if (!unreadableTag) {
            // In the replace case the index still finds the committed "Hausbau" and not the
            // dropped "Umbau".
            MYSERVER after("PROJEKTE");
            ASSERT_TRUE(after.SETORDER("NAME"));
            EXPECT_TRUE(after.SEEK("HAUSBAU", true));
            EXPECT_FALSE(after.SEEK("UMBAU"));
        }
    }
}

// What a planner is told of a failure: the German text of its kind, the cause the system
// reported where it refused a write, and the file concerned, never the table layer's own
// (English) words.
TEST_F(MyServerTest, AFailureIsReportedInGermanWithTheFileItConcerns)
{
    const QString dbk = m_install.dbk();
    const QString damaged = m_install.writeFile("DBK/KAPUTT.DBF", "\x03zu kurz");
    // The counter table uses dbAutoInc's own field names so that dbAutoInc can open it.
    ASSERT_TRUE(MYSERVER::CREATE("ZAEHLER", {{dbAutoInc::COUNTER, "N", 10, 0}, {dbAutoInc::SEARCHKEY, "C", 10, 0}}));
    MYSERVER holding("PROJEKTE");
    ASSERT_TRUE(holding.FLOCK());
    MYSERVER holdingCounters("ZAEHLER");
    ASSERT_TRUE(holdingCounters.FLOCK());
    // Lock waits on this thread are cut to 50 ms, so the cases meeting held file locks fail soon;
    // the wait is reset after them.
    xbase::setThreadLockWait(std::chrono::milliseconds(50));
    const struct
    {
        const char *name;
        std::function<QString()> report;
        QString expected;
    } cases[] = {
        {"damaged", [] { return MYSERVER("KAPUTT").failureReport(); },
         failureText(ServerError::Corrupt) + "\r\n(Datei " + damaged + ", Byte 0)"},
        {"missing", [] { return MYSERVER("NICHTDA").failureReport(); },
         failureText(ServerError::NotOpen) + "\r\n(Datei " + dbk + "/NICHTDA.DBF)"},
        {"held by another server", [] { return MYSERVER("PROJEKTE", false).failureReport(); },
         failureText(ServerError::Locked) + "\r\n(Datei " + dbk + "/PROJEKTE.DBF)"},
        {"copied into a missing folder",
         [dbk] {
             MYSERVER table("PROJEKTE");
             table.COPYTO(dbk + "/fehlt/KOPIE.DBF");
             return table.failureReport();
         },
         failureText(ServerError::Failed) + " Den Ordner gibt es nicht.\r\n(Datei " + dbk + "/fehlt/KOPIE.DBF)"},
        {"appended beyond the file-size limit",
         [dbk] {
             MYSERVER::CREATE("VOLL", {{"NAME", "C", 200, 0}});
             MYSERVER table("VOLL");
             // The limit is the empty table's current size, so any growth from the append is
             // refused.
             const xbasetest::FileSizeLimit full(QFileInfo(dbk + "/VOLL.DBF").size());
             if (table.APPEND() && table.FIELDPUT("NAME", "Neubau"))
                 table.COMMIT();
             return table.failureReport();
         },
         failureText(ServerError::Failed) + " Die Datei überschreitet die zulässige Größe.\r\n(Datei " + dbk + "/VOLL.DBF)"},
        {"its order made while another program holds the table past the wait",
         [] { return dbAutoInc("ZAEHLER").failureReport(); },
         failureText(ServerError::Locked) + "\r\n(Datei " + dbk + "/ZAEHLER.DBF)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.report().toStdString(), c.expected.toStdString()) << c.name;
    xbase::setThreadLockWait(std::nullopt);
    // After a successful call failureReport is empty.
    MYSERVER fine("PROJEKTE");
    EXPECT_TRUE(fine.GOTOP());
    EXPECT_TRUE(fine.failureReport().isEmpty());
}
