// The drawing history: records per project and drawing, its scope and its reading.

#include "projects/dbzeichn.h"

#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

using namespace projects;

namespace {

maker::MyDirEntry file(const QString &name, const QDate &date, const QString &time = QStringLiteral("10:00:00"))
{
    maker::MyDirEntry entry;
    entry.name = name;
    entry.date = date;
    entry.time = time;
    return entry;
}

class HistoryTest : public ::testing::Test
{
protected:
    // The history's waits are bounded as on the program's windows' thread.
    void SetUp() override
    {
        maker::setWorkDirectory(m_install.dbk());
        xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    }
    void TearDown() override
    {
        xbase::setThreadLockWait(std::nullopt);
        maker::setWorkDirectory({});
    }

    testsupport::TempInstallation m_install;
};

const QDate march12(2002, 3, 12);
const QDate march14(2002, 3, 14);

} // namespace

TEST_F(HistoryTest, KeysAreNumberNameAndDate)
{
    EXPECT_EQ(drawingKey(7, QStringLiteral("Plan1.dwg")),
              QStringLiteral("       7PLAN1.DWG").leftJustified(8 + dbZeichn::nameWidth));
    EXPECT_EQ(datedKey(7, QStringLiteral("a"), march12).right(8), QStringLiteral("20020312"));
    EXPECT_EQ(noteKey(7, QStringLiteral("a")).right(8), QString(8, QLatin1Char(' ')));
}

TEST_F(HistoryTest, EachDayOfADrawingIsRecordedOnceBesideOneNoteRecord)
{
    dbZeichn history;
    ASSERT_TRUE(history.USED()) << history.STATUS().toStdString();
    ASSERT_EQ(history.ORDER(), QStringLiteral("ZEICHN"));
    EXPECT_TRUE(CHKZEICHNUNGSDB());
    limitHistory(history, 1, std::nullopt);

    EXPECT_EQ(recordDrawingFiles(history, 1, {file("Plan1.dwg", march12, "09:00:00")}), 2);
    EXPECT_EQ(recordDrawingFiles(history, 1, {file("Plan1.dwg", march12, "17:30:00")}), 0);   // same day
    EXPECT_EQ(recordDrawingFiles(history, 1, {file("Plan1.dwg", march14)}), 1);
    EXPECT_EQ(recordDrawingFiles(history, 1, {}), 0);

    // The X scope was put back: nothing is visible.
    history.GOTOP();
    EXPECT_TRUE(history.ISEOF());

    limitHistory(history, 1, QStringLiteral("PLAN1.DWG"));   // the key ignores case
    DrawingHistory found = readHistory(history, 1, QStringLiteral("Plan1.dwg")).value();
    ASSERT_EQ(found.changes.size(), 2);
    EXPECT_EQ(found.changes[0].date, march12);
    EXPECT_EQ(found.changes[1].date, march14);
    ASSERT_NE(found.noteRecord, 0u);

    // The first time seen on a day stays the record's time.
    ASSERT_TRUE(history.GOTO(found.changes[0].record));
    EXPECT_EQ(history.FIELDGETTRIM("T_BEARB"), QStringLiteral("09:00:00"));
    ASSERT_TRUE(history.GOTO(found.noteRecord));
    EXPECT_TRUE(history.FIELDGET("D_BEARB").toDate().isNull());
}

TEST_F(HistoryTest, NotesBelongToOneProjectAndOneDrawing)
{
    dbZeichn history;
    recordDrawingFiles(history, 1, {file("Plan1.dwg", march12), file("Plan2.dwg", march12)});
    recordDrawingFiles(history, 2, {file("Plan1.dwg", march12)});

    limitHistory(history, 1, QStringLiteral("Plan1.dwg"));
    const DrawingHistory first = readHistory(history, 1, QStringLiteral("Plan1.dwg")).value();
    ASSERT_EQ(first.changes.size(), 1);
    ASSERT_TRUE(history.GOTO(first.changes[0].record));
    ASSERT_TRUE(history.FIELDPUT("ZINFO", QStringLiteral("Baugrenze verschoben")));
    ASSERT_TRUE(history.SAVERECORD());
    ASSERT_TRUE(history.GOTO(first.noteRecord));
    ASSERT_TRUE(history.FIELDPUT("ZINFO", QStringLiteral("   ")));
    ASSERT_TRUE(history.SAVERECORD());

    struct Case
    {
        double project;
        const char *name;
        bool hasNote;
    } const cases[] = {{1, "Plan1.dwg", true}, {1, "Plan2.dwg", false}, {2, "Plan1.dwg", false}};
    QSet<quint32> noteRecords;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        limitHistory(history, c.project, QString::fromLatin1(c.name));
        const DrawingHistory found = readHistory(history, c.project, QString::fromLatin1(c.name)).value();
        ASSERT_EQ(found.changes.size(), 1);
        EXPECT_EQ(found.changes[0].hasNote, c.hasNote);
        noteRecords.insert(found.noteRecord);
    }
    EXPECT_EQ(noteRecords.size(), 3);
    EXPECT_FALSE(noteRecords.contains(0));

    // A second server (another page) sees the same notes.
    dbZeichn other;
    ASSERT_TRUE(other.GOTO(first.changes[0].record));
    EXPECT_EQ(other.FIELDGET("ZINFO").toString(), QStringLiteral("Baugrenze verschoben"));
}

TEST_F(HistoryTest, ANameTooLongForTheHistoryIsPassedOver)
{
    dbZeichn history;
    const QString longName = QString(dbZeichn::nameWidth, QLatin1Char('a')) + QStringLiteral(".dwg");
    EXPECT_EQ(recordDrawingFiles(history, 1, {file(longName, march12), file("b.dwg", march12)}), 2);
    limitHistory(history, 1, longName);
    EXPECT_TRUE(readHistory(history, 1, longName)->changes.isEmpty());
}

// The keys are upper-cased as the table's UPPER does (ß and é stay), so a name with such
// letters is found again: a refresh adds nothing twice and the history shows.
TEST_F(HistoryTest, NamesWithLettersUpperLeavesAloneAreFoundAgain)
{
    dbZeichn history;
    for (const QString &name : {QStringLiteral("Hauptstraße.dwg"), QStringLiteral("Café à la carte.dwg")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(recordDrawingFiles(history, 3, {file(name, march12)}), 2);
        for (int refresh = 0; refresh < 3; ++refresh)
            EXPECT_EQ(recordDrawingFiles(history, 3, {file(name, march12)}), 0);
        limitHistory(history, 3, name);
        const DrawingHistory found = readHistory(history, 3, name).value();
        EXPECT_EQ(found.changes.size(), 1);
        EXPECT_NE(found.noteRecord, 0u);
    }
    EXPECT_EQ(history.LASTREC(), 4u);
}

// A name the table's code page cannot hold is passed over like a name that is too long; before,
// its failed append stayed pending and the next search wrote it as a blank record, twice on
// every refresh.
TEST_F(HistoryTest, ANameOutsideTheCodePageIsPassedOverOnEveryRefresh)
{
    dbZeichn history;
    const QList<maker::MyDirEntry> files{file(QStringLiteral("Łódź.dwg"), march12), file("b.dwg", march12)};
    EXPECT_EQ(recordDrawingFiles(history, 1, files), 2);
    for (int refresh = 0; refresh < 5; ++refresh)
        EXPECT_EQ(recordDrawingFiles(history, 1, files), 0);
    EXPECT_EQ(history.LASTREC(), 2u);
    limitHistory(history, 1, QStringLiteral("Łódź.dwg"));
    EXPECT_TRUE(readHistory(history, 1, QStringLiteral("Łódź.dwg"))->changes.isEmpty());
}

TEST_F(HistoryTest, AFailedFieldWriteLeavesNoRecordBehind)
{
    dbZeichn history;
    // A time the table cannot store: the name fits, the last field write fails.
    EXPECT_EQ(recordDrawingFiles(history, 1, {file("Plan.dwg", march12, QStringLiteral("10∶00∶00"))}), 0);
    history.GOTOP();
    EXPECT_EQ(history.LASTREC(), 0u);
    dbZeichn other;
    EXPECT_EQ(other.RECCOUNT(), 0u);
}

// Two program instances showing the drawings page of one project at the same moment: the
// search for a record and its append must not be split by the other's append, and each file
// lock a server takes again must look at what the other added since its last one.
TEST_F(HistoryTest, TwoInstancesRefreshingAtOnceAddEachRecordOnce)
{
    constexpr int rounds = 300;
    constexpr int drawings = 10;
    ASSERT_TRUE(CHKZEICHNUNGSDB());
    QProcess peers[2];
    const char *directions[] = {"forward", "backward"};
    for (int i = 0; i < 2; ++i) {
        peers[i].start(QStringLiteral(BMV_HISTORYPEER), {m_install.dbk(), QString::number(rounds), directions[i]});
        ASSERT_TRUE(peers[i].waitForStarted(30000));
    }
    int added = 0;
    for (int round = 1; round <= rounds; ++round) {
        for (QProcess &peer : peers) {
            peer.write("go\n");
            ASSERT_TRUE(peer.waitForBytesWritten(30000));   // both go now, not each when read
        }
        for (QProcess &peer : peers) {
            while (!peer.canReadLine())
                ASSERT_TRUE(peer.waitForReadyRead(30000)) << peer.readAllStandardError().toStdString();
            added += peer.readLine().trimmed().toInt();
        }
    }
    for (QProcess &peer : peers) {
        ASSERT_TRUE(peer.waitForFinished(30000));
        ASSERT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    }
    // A dated record per drawing and round, a note record per drawing.
    const int expected = drawings * rounds + drawings;
    EXPECT_EQ(added, expected);

    dbZeichn history;
    QSet<QString> keys;
    int records = 0;
    for (history.GOTOP(); !history.ISEOF(); history.SKIP(), ++records)
        keys.insert(history.FIELDGETTRIM("Z_NAME") + history.FIELDGET("D_BEARB").toDate().toString());
    EXPECT_EQ(records, expected);
    EXPECT_EQ(keys.size(), expected);
}

// Another program holds the history's file lock, the lock of one record, or (of the xBase
// family, with classic byte-range locks) its index write lock or append lock, as it does for a
// moment while it adds a record, but for as long as it likes. A refresh answers at once either
// way: with every record there it wants no lock, with records missing it tries once, briefly,
// and waits for the index and append locks a moment at most. What it could not add comes with
// the first refresh after the lock is gone, and reading the history never stands still either.
TEST_F(HistoryTest, ALockAnotherProgramHoldsStopsARefreshOnlyAMoment)
{
    const QString table = QDir(m_install.dbk()).filePath("DBZEICHN.DBF");
    const QString index = QDir(m_install.dbk()).filePath("DBZEICHN.CDX");
    struct Case
    {
        const char *lock;
        std::pair<QString, QStringList> holder;
    } const cases[] = {
        {"file lock", {QStringLiteral(LOCKHOLDER), {table, "0"}}},
        {"record lock", {QStringLiteral(LOCKHOLDER), {table, "1"}}},
        {"index write lock", testsupport::familyLockHolder({index})},
        {"append lock", testsupport::familyLockHolder({table})},
        {"index write lock and append lock", testsupport::familyLockHolder({index, table})},
    };
    double project = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lock);
        ++project;
        dbZeichn history;
        const QList<maker::MyDirEntry> known{file("Plan1.dwg", march12)};
        ASSERT_EQ(recordDrawingFiles(history, project, known), 2);
        // Plan1 saved again on another day, two drawings new: five records missing.
        const QList<maker::MyDirEntry> changed{file("Plan1.dwg", march14), file("Plan2.dwg", march12),
                                               file("Plan3.dwg", march12)};

        QProcess holder;
        holder.start(c.holder.first, c.holder.second);
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
        QElapsedTimer refreshing;
        refreshing.start();
        EXPECT_EQ(recordDrawingFiles(history, project, known), 0);
        EXPECT_EQ(recordDrawingFiles(history, project, changed), 0);
        limitHistory(history, project, QStringLiteral("Plan1.dwg"));
        const std::optional<DrawingHistory> during = readHistory(history, project, QStringLiteral("Plan1.dwg"));
        // Each refresh waits 250 ms at most; the rest is room for a loaded machine. Before, each
        // drawing waited ten seconds for the file or record lock (40 s here), and the index and
        // append locks for as long as they were held.
        EXPECT_LT(refreshing.elapsed(), 2000);
        if (during) {
            EXPECT_EQ(during->changes.size(), 1) << "nothing half added";
        }
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));

        EXPECT_EQ(recordDrawingFiles(history, project, changed), 5);
        EXPECT_EQ(recordDrawingFiles(history, project, changed), 0);
        limitHistory(history, project, QStringLiteral("Plan1.dwg"));
        EXPECT_EQ(readHistory(history, project, QStringLiteral("Plan1.dwg"))->changes.size(), 2);
    }
}
