// Two program instances on one work directory: each test runs the helper program `peer`
// as the other instance.
#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "support/tempinstallation.h"
#include "xbase/errors.h"
#include "xbase/workarea.h"

#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>

#include <memory>

using namespace maker;

namespace {

class Peer
{
public:
    Peer(const QString &workDirectory, const QStringList &arguments)
    {
        m_process.setProgram(QStringLiteral(BMV_PEER));
        m_process.setArguments(QStringList{workDirectory} + arguments);
        m_process.start();
    }
    ~Peer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // The next line of its output; empty when it ended or took too long.
    QString readLine(int timeoutMs = 30000)
    {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(timeoutMs))
                return m_process.canReadLine() ? readLine(0) : QString();
        }
        return QString::fromLocal8Bit(m_process.readLine()).trimmed();
    }
    void say(const QByteArray &line) { m_process.write(line + '\n'); }
    bool finished(int timeoutMs)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(timeoutMs);
    }
    bool finishedOk(int timeoutMs)
    {
        if (!finished(timeoutMs))
            return false;
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            ADD_FAILURE() << "peer: " << m_process.readAllStandardError().toStdString();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    int exitCode(int timeoutMs)
    {
        if (!finished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QStringList remainingLines()
    {
        m_process.waitForFinished();
        QStringList lines;
        for (const QByteArray &line : m_process.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                lines.append(QString::fromLocal8Bit(line).trimmed());
        return lines;
    }
    void kill() { m_process.kill(); } // SIGKILL

private:
    QProcess m_process;
};

class SharingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setWorkDirectory(m_install.dbk());
        ASSERT_TRUE(MYSERVER::CREATE("GETEILT", {{"KEY", "C", 10, 0}, {"N", "N", 6, 0}}));
        MYSERVER table("GETEILT", false);
        ASSERT_TRUE(table.CREATEORDER("KEY", "", "KEY"));
    }
    void TearDown() override { setWorkDirectory({}); }

    // Every key PREFIX000001 .. PREFIX<count> once in the table and findable in its order.
    static void expectKeys(MYSERVER &table, const QString &prefix, long count)
    {
        for (long n = 1; n <= count; ++n) {
            const QString key = QStringLiteral("%1%2").arg(prefix).arg(n, 6, 10, QLatin1Char('0'));
            ASSERT_TRUE(table.SEEK(key, true)) << key.toStdString();
            EXPECT_EQ(table.FIELDGET("N").toInt(), n);
            table.SKIP();
            EXPECT_TRUE(table.ISEOF() || table.FIELDGETTRIM("KEY") != key) << key.toStdString() << " twice";
        }
    }

    testsupport::TempInstallation m_install;
};

} // namespace

TEST_F(SharingTest, TwoProgramsAppendingToOneIndexedTableLoseNothing)
{
    constexpr long kEach = 5000;
    Peer a(m_install.dbk(), {"append", "GETEILT", "A", QString::number(kEach)});
    Peer b(m_install.dbk(), {"append", "GETEILT", "B", QString::number(kEach)});
    ASSERT_EQ(a.readLine(), "ready");
    ASSERT_EQ(b.readLine(), "ready");
    a.say("go");
    b.say("go");
    ASSERT_TRUE(a.finishedOk(600000));
    ASSERT_TRUE(b.finishedOk(600000));

    MYSERVER table("GETEILT", true, true);
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_EQ(table.RECCOUNT(), quint32(2 * kEach));
    ASSERT_TRUE(table.SETORDER("KEY"));
    expectKeys(table, "A", kEach);
    expectKeys(table, "B", kEach);
}

TEST_F(SharingTest, ExclusiveAndSharedOpensExcludeEachOtherAcrossPrograms)
{
    {
        Peer holder(m_install.dbk(), {"hold", "GETEILT", "shared"});
        ASSERT_EQ(holder.readLine(), "open");
        MYSERVER exclusive("GETEILT", false);
        EXPECT_FALSE(exclusive.USED());
        EXPECT_EQ(exclusive.STATUSKIND(), ServerError::Locked);
        MYSERVER shared("GETEILT");
        EXPECT_TRUE(shared.USED());
        holder.say("done");
        ASSERT_TRUE(holder.finishedOk(30000));
    }
    MYSERVER exclusive("GETEILT", false);
    ASSERT_TRUE(exclusive.USED());
    Peer refused(m_install.dbk(), {"hold", "GETEILT", "shared"});
    EXPECT_TRUE(refused.readLine().isEmpty());
    EXPECT_EQ(refused.exitCode(30000), 1);
}

TEST_F(SharingTest, AProgramKilledWhileAppendingLeavesEveryCommittedRecord)
{
    Peer writer(m_install.dbk(), {"appendforever", "GETEILT", "K"});
    ASSERT_EQ(writer.readLine(), "ready");
    writer.say("go");
    QString line;
    do
        line = writer.readLine();
    while (!line.isEmpty() && line != "committed 500");
    ASSERT_EQ(line, "committed 500");
    writer.kill();
    long committed = 500;
    for (const QString &more : writer.remainingLines())
        if (more.startsWith("committed "))
            committed = more.mid(10).toLong();

    MYSERVER table("GETEILT");
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_GE(table.RECCOUNT(), quint32(committed));
    ASSERT_TRUE(table.SETORDER("KEY"));
    expectKeys(table, "K", committed);
    // The table takes further records after the crash.
    ASSERT_TRUE(table.APPEND());
    ASSERT_TRUE(table.FIELDPUT("KEY", "DANACH"));
    ASSERT_TRUE(table.COMMIT());
    EXPECT_TRUE(table.SEEK("DANACH", true));
}

TEST_F(SharingTest, TwoProgramsDrawingIdsAtOnceNeverGetTheSameNumber)
{
    {
        dbAutoInc counter;
        ASSERT_TRUE(counter.USED()) << counter.STATUS().toStdString();
        ASSERT_TRUE(counter.SEEDCOUNTER("P_NR", 1000));
    }
    constexpr int kEach = 1000;
    Peer a(m_install.dbk(), {"newid", "P_NR", QString::number(kEach)});
    Peer b(m_install.dbk(), {"newid", "P_NR", QString::number(kEach)});
    ASSERT_EQ(a.readLine(), "ready");
    ASSERT_EQ(b.readLine(), "ready");
    a.say("go");
    b.say("go");
    ASSERT_TRUE(a.finishedOk(600000));
    ASSERT_TRUE(b.finishedOk(600000));
    QSet<qint64> ids;
    for (const QString &id : a.remainingLines() + b.remainingLines())
        ids.insert(id.toLongLong());
    EXPECT_EQ(ids.size(), 2 * kEach);
    EXPECT_EQ(*std::min_element(ids.begin(), ids.end()), 1000);
    EXPECT_EQ(*std::max_element(ids.begin(), ids.end()), 1000 + 2 * kEach - 1);

    dbAutoInc counter;
    EXPECT_EQ(counter.NEWID("p_nr"), 1000 + 2 * kEach);
}

TEST_F(SharingTest, OpeningATableWhileTwoProgramsAppendNeverSeesADamagedTable)
{
    Peer a(m_install.dbk(), {"appendforever", "GETEILT", "A"});
    Peer b(m_install.dbk(), {"appendforever", "GETEILT", "B"});
    ASSERT_EQ(a.readLine(), "ready");
    ASSERT_EQ(b.readLine(), "ready");
    a.say("go");
    b.say("go");
    ASSERT_EQ(a.readLine(), "committed 1");
    ASSERT_EQ(b.readLine(), "committed 1");

    const std::filesystem::path table = std::filesystem::path(m_install.dbk().toStdString()) / "GETEILT.DBF";
    std::uint32_t lastCount = 0;
    for (int i = 0; i < 10000; ++i) {
        try {
            xbase::WorkArea area(table, {xbase::Sharing::Shared, xbase::Access::ReadOnly});
            ASSERT_GE(area.recordCount(), lastCount);
            lastCount = area.recordCount();
        } catch (const std::exception &e) {
            FAIL() << "open " << i << ": " << e.what();
        }
    }
    a.kill();
    b.kill();
    EXPECT_GT(lastCount, 2u); // the appends went on meanwhile
}

// Another program's appends fail on a full disk and are taken back (the count lowered, then the
// file cut) while this one opens the table and walks it: a count read while such an append was
// in flight never makes the table look damaged, neither to a work area walking by record number
// nor through the table server. (A walk may pass the record in flight before its take-back.)
TEST_F(SharingTest, OpeningWhileAnotherProgramsAppendsAreTakenBackNeverSeesADamagedTable)
{
    {
        MYSERVER table("GETEILT");
        ASSERT_TRUE(table.APPEND() && table.FIELDPUT("KEY", "A1") && table.COMMIT()) << table.STATUS().toStdString();
    }
    Peer writer(m_install.dbk(), {"appendfailing", "GETEILT"});
    ASSERT_EQ(writer.readLine(), "ready");
    writer.say("go");
    ASSERT_EQ(writer.readLine(), "failed 1");

    const std::filesystem::path path = std::filesystem::path(m_install.dbk().toStdString()) / "GETEILT.DBF";
    for (int i = 0; i < 4000; ++i) {
        try {
            xbase::WorkArea area(path);
            for (area.goTop(); !area.eof(); area.skip())
                ;
            area.goBottom();
            EXPECT_GE(area.recNo(), 1u) << "open " << i;
        } catch (const std::exception &e) {
            FAIL() << "open " << i << ": " << e.what();
        }
        if (i % 40 != 0)
            continue;
        MYSERVER server("GETEILT");
        ASSERT_TRUE(server.USED()) << "open " << i << ": " << server.STATUS().toStdString();
        ASSERT_TRUE(server.GOTOP() && server.GOBOTTOM() && server.SKIP())
            << "open " << i << ": " << server.STATUS().toStdString();
    }
    writer.kill();
}

TEST_F(SharingTest, AProgramKilledInTheMiddleOfAPageSplitLeavesEveryCommittedRecordFoundByEveryTag)
{
    {
        MYSERVER table("GETEILT", false);
        ASSERT_TRUE(table.CREATEORDER("N", "", "STR(N,6)"));
    }
    Peer writer(m_install.dbk(), {"appendsplit", "GETEILT", "S"});
    ASSERT_EQ(writer.readLine(), "ready");
    writer.say("go");
    long committed = 0;
    for (QString line = writer.readLine(); !line.isEmpty(); line = writer.readLine())
        committed = line.mid(10).toLong();
    ASSERT_TRUE(writer.finished(30000));
    EXPECT_EQ(writer.exitCode(0), -1); // killed, not ended
    ASSERT_GE(committed, 300);

    MYSERVER table("GETEILT");
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    ASSERT_TRUE(table.SETORDER("KEY"));
    expectKeys(table, "S", committed);
    ASSERT_TRUE(table.SETORDER("N"));
    for (long n = 1; n <= committed; ++n) {
        ASSERT_TRUE(table.SEEK(QStringLiteral("%1").arg(n, 6), true)) << n;
        EXPECT_EQ(table.FIELDGETTRIM("KEY"), QStringLiteral("S%1").arg(n, 6, 10, QLatin1Char('0')));
    }
}

namespace {

// NOTIZEN: records 1 to 5 with KEY "I1".."I5", NUM 0 and the memo "Notiz 1".."Notiz 5", a tag
// on KEY.
void notesTable()
{
    ASSERT_TRUE(MYSERVER::CREATE("NOTIZEN", {{"KEY", "C", 10, 0}, {"NUM", "N", 6, 0}, {"NOTE", "M", 10, 0}}));
    MYSERVER table("NOTIZEN", false);
    ASSERT_TRUE(table.CREATEORDER("KEY", "", "KEY"));
    for (int n = 1; n <= 5; ++n)
        ASSERT_TRUE(table.APPEND() && table.FIELDPUT("KEY", QStringLiteral("I%1").arg(n))
                    && table.FIELDPUT("NOTE", QStringLiteral("Notiz %1").arg(n)) && table.COMMIT())
            << table.STATUS().toStdString();
}

// Record `recno` of NOTIZEN as a fresh open reads it: KEY, NUM, NOTE; and whether its KEY is
// found in the tag, at that record.
struct NoteRecord
{
    std::string key;
    int num = 0;
    std::string note;
    bool keyFound = false;
};

NoteRecord readNote(quint32 recno)
{
    MYSERVER table("NOTIZEN", true, true);
    NoteRecord record;
    if (!table.GOTO(recno))
        return record;
    record.key = table.FIELDGETTRIM("KEY").toStdString();
    record.num = table.FIELDGET("NUM").toInt();
    record.note = table.FIELDGET("NOTE").toString().toStdString();
    record.keyFound =
        table.SETORDER("KEY") && table.SEEK(QString::fromStdString(record.key), true) && table.RECNO() == recno;
    return record;
}

} // namespace

// Program B changes record 5 (key and a memo of 3,000 bytes) and is held after its memo and
// record writes; this program reads record 5 in flight; B's index write then fails on a full
// disk and B takes its change back (the record as before, the memo file cut back). This
// program puts a field and commits, without a lock or a read first: what it read of B's change
// must not come back. Record 5 keeps its own key and memo, also once another program's memo
// takes the blocks B's had.
TEST_F(SharingTest, ACommitWritesOnlyItsOwnChangesNeverWhatItReadOfAChangeTakenBack)
{
    notesTable();
    const auto path = std::filesystem::path(m_install.dbk().toStdString()) / "NOTIZEN.DBF";
    xbase::WorkArea reader(path);

    Peer b(m_install.dbk(), {"changefailing", "NOTIZEN", "5", "X5", "3000"});
    ASSERT_EQ(b.readLine(), "written");
    reader.goTo(5);
    ASSERT_EQ(std::get<std::string>(reader.get("KEY")), "X5        ") << "not read in flight";
    ASSERT_EQ(std::get<std::string>(reader.get("NOTE")).size(), 3000u);
    b.say("go on");
    ASSERT_EQ(b.readLine(), "failed");
    b.say("end");
    ASSERT_TRUE(b.finishedOk(30000));

    reader.put("NUM", 7.0);
    reader.commit();
    NoteRecord five = readNote(5);
    EXPECT_EQ(five.key, "I5");
    EXPECT_TRUE(five.keyFound);
    EXPECT_EQ(five.num, 7);
    EXPECT_EQ(five.note, "Notiz 5");

    xbase::WorkArea other(path);
    other.appendBlank();
    other.put("KEY", std::string("C6"));
    other.put("NOTE", std::string(3000, 'C'));
    other.commit();
    EXPECT_EQ(readNote(5).note, "Notiz 5");
    EXPECT_EQ(readNote(6).note, std::string(3000, 'C'));
    // The record this program holds is the one on disk: a further change starts from it.
    EXPECT_EQ(std::get<std::string>(reader.get("KEY")), "I5        ");
    EXPECT_EQ(std::get<std::string>(reader.get("NOTE")), "Notiz 5");
}

// The table server writes a record it read before another program changed it: each of
// SAVERECORD, COMMIT and UNLOCK writes this program's field over the other program's key and
// memo, and loses neither.
TEST_F(SharingTest, EveryWriteOfTheTableServerKeepsWhatAnotherProgramChangedMeanwhile)
{
    notesTable();
    const struct
    {
        const char *name;
        bool (MYSERVER::*write)();
    } cases[] = {{"SAVERECORD", &MYSERVER::SAVERECORD}, {"COMMIT", &MYSERVER::COMMIT}, {"UNLOCK", &MYSERVER::UNLOCK}};
    quint32 recno = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ++recno;
        MYSERVER mine("NOTIZEN");
        ASSERT_TRUE(mine.GOTO(recno));
        ASSERT_EQ(mine.FIELDGET("NOTE").toString(), QStringLiteral("Notiz %1").arg(recno));
        const QString theirKey = QStringLiteral("Y%1").arg(recno);
        Peer other(m_install.dbk(), {"put", "NOTIZEN", QString::number(recno), "KEY", theirKey, "NOTE", "vom anderen"});
        ASSERT_TRUE(other.finishedOk(30000));

        ASSERT_TRUE(mine.FIELDPUT("NUM", 40 + int(recno)));
        ASSERT_TRUE((mine.*c.write)()) << mine.STATUS().toStdString();
        const NoteRecord written = readNote(recno);
        EXPECT_EQ(written.key, theirKey.toStdString());
        EXPECT_TRUE(written.keyFound);
        EXPECT_EQ(written.num, 40 + int(recno));
        EXPECT_EQ(written.note, "vom anderen");
        EXPECT_FALSE(mine.SEEK(QStringLiteral("I%1").arg(recno), true)) << "the old key is still in the tag";
    }
}
