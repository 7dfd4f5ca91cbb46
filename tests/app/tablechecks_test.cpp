// The project table check: creating, indexing and converting an older project table.

#include "app/tablechecks.h"

#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class ProjectTableCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dbk = m_installation.dbk() + "/";
        maker::setWorkDirectory(m_dbk);
        m_counters = std::make_unique<maker::dbAutoInc>(m_dbk + "AUTOINC.DBF");
        ASSERT_TRUE(m_counters->SEEDCOUNTER("P_NR", 1000));
    }
    void TearDown() override
    {
        m_counters.reset();
        maker::setWorkDirectory({});
    }

    app::ProjectTableCheck check() { return app::CHKPROJEKTDB(m_dbk, *m_counters); }

    // An older project table with a dBASE memo file, written by another xBase program.
    void writeOlderTable()
    {
        const QString script = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(200); P_NR N(8,0); INFO M; ERZEUGER C(20); ALT C(5)', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
for r in [('Alpha', 7, 'Notiz A', 'PC1', 'x'), ('Beta', 9, '', 'PC2', 'y'), ('Gämma', 12, 'Notiz G', 'PC3', 'z')]:
    t.append(r)
t.close()
)";
        QProcess python;
        python.start("/usr/bin/python3", {"-c", script, m_dbk + "PROJEKTE.DBF"});
        ASSERT_TRUE(python.waitForFinished(30000));
        ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        ASSERT_TRUE(QFile::exists(m_dbk + "PROJEKTE.DBT"));
    }

    // Without the record undo files of the tables open for writing (AUTOINC's, the counters').
    QStringList files() const
    {
        QStringList names = QDir(m_dbk).entryList(QDir::Files, QDir::Name);
        names.removeIf([](const QString &name) { return name.endsWith(QStringLiteral(".UND")); });
        return names;
    }

    QByteArray digest(const QString &file) const
    {
        QFile f(m_dbk + file);
        f.open(QIODevice::ReadOnly);
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }

    // The same, apart from the header's flag that says whether the production index exists.
    QByteArray digestBesideIndexFlag(const QString &file) const
    {
        QFile f(m_dbk + file);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        if (bytes.size() > 28)
            bytes[28] = char(bytes[28] & ~0x01);
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    }

    bool indexFlag(const QString &file) const
    {
        QFile f(m_dbk + file);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.read(29);
        return bytes.size() == 29 && (bytes[28] & 0x01);
    }

    // Every record in the order given: "P_NR|P_NAME|INFO|ERZEUGER".
    QStringList records(const QString &order = {})
    {
        maker::MYSERVER table(m_dbk + "PROJEKTE.DBF");
        EXPECT_TRUE(table.USED()) << table.STATUS().toStdString();
        if (!order.isEmpty()) {
            EXPECT_TRUE(table.SETORDER(order));
        }
        QStringList rows;
        for (table.GOTOP(); !table.ISEOF(); table.SKIP())
            rows << QString("%1|%2|%3|%4")
                        .arg(table.FIELDGET("P_NR").toInt())
                        .arg(table.FIELDGETTRIM("P_NAME"), table.FIELDGETTRIM("INFO"), table.FIELDGETTRIM("ERZEUGER"));
        return rows;
    }

    testsupport::TempInstallation m_installation;
    QString m_dbk;
    std::unique_ptr<maker::dbAutoInc> m_counters;
};

TEST_F(ProjectTableCheck, FirstStartCreatesTheTableWithItsLayoutAndOrders)
{
    const app::ProjectTableCheck result = check();
    EXPECT_TRUE(result.exists) << result.failure.toStdString();
    maker::MYSERVER table(m_dbk + "PROJEKTE.DBF");
    ASSERT_TRUE(table.USED());
    const maker::Structure structure = table.DBSTRUCT();
    ASSERT_EQ(structure.size(), 29);
    EXPECT_EQ(structure[0], (maker::StructureRow{"P_NR", "N", 8, 0}));
    EXPECT_EQ(structure[2], (maker::StructureRow{"INFO", "M", 10, 0}));
    EXPECT_EQ(structure[17], (maker::StructureRow{"FIRSTWRITE", "D", 8, 0}));
    EXPECT_EQ(structure[28], (maker::StructureRow{"ART", "C", 10, 0}));
    EXPECT_EQ(table.ORDERNAMES(), QStringList({"PROJEKTE", "PROJ_NR"}));
    EXPECT_TRUE(QFile::exists(m_dbk + "PROJEKTE.FPT"));
}

TEST_F(ProjectTableCheck, PresentTableIsLeftAsItIsAndAMissingIndexIsRebuilt)
{
    ASSERT_TRUE(check().exists);
    {
        maker::MYSERVER table(m_dbk + "PROJEKTE.DBF");
        for (const auto &[number, name] : {std::pair{12, "zeppelinstraße"}, std::pair{3, "Amselweg"}}) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("P_NR", double(number));
            table.FIELDPUT("P_NAME", QString::fromUtf8(name));
            ASSERT_TRUE(table.COMMIT());
        }
    }
    const QByteArray dbf = digest("PROJEKTE.DBF");
    const QByteArray cdx = digest("PROJEKTE.CDX");
    EXPECT_TRUE(check().exists);
    EXPECT_EQ(digest("PROJEKTE.DBF"), dbf);
    EXPECT_EQ(digest("PROJEKTE.CDX"), cdx);

    ASSERT_TRUE(QFile::remove(m_dbk + "PROJEKTE.CDX"));
    EXPECT_TRUE(check().exists);
    EXPECT_EQ(digest("PROJEKTE.DBF"), dbf);
    EXPECT_EQ(records("PROJEKTE"), QStringList({"3|Amselweg||", "12|zeppelinstraße||"}));
    EXPECT_EQ(records("PROJ_NR"), QStringList({"3|Amselweg||", "12|zeppelinstraße||"}));
}

TEST_F(ProjectTableCheck, OlderTableIsConvertedByFieldNameWithNewNumbers)
{
    writeOlderTable();
    const app::ProjectTableCheck result = check();
    ASSERT_TRUE(result.exists) << result.failure.toStdString();
    EXPECT_EQ(records(), QStringList({"1000|Alpha|Notiz A|PC1", "1001|Beta||PC2", "1002|Gämma|Notiz G|PC3"}));
    EXPECT_EQ(files(), QStringList({"AUTOINC.CDX", "AUTOINC.DBF", "PROJEKTE.CDX", "PROJEKTE.DBF", "PROJEKTE.FPT",
                                    "x_PROJEKTE.DBF", "x_PROJEKTE.DBT"}));
    EXPECT_EQ(m_counters->NEWID("P_NR"), 1003);

    // Once converted, a further start changes nothing.
    const QByteArray dbf = digest("PROJEKTE.DBF");
    EXPECT_TRUE(check().exists);
    EXPECT_EQ(digest("PROJEKTE.DBF"), dbf);
}

TEST_F(ProjectTableCheck, OlderFilesStayWhenTheyCannotBothBeRenamed)
{
    writeOlderTable();
    const QByteArray dbf = digest("PROJEKTE.DBF");
    const QByteArray dbt = digest("PROJEKTE.DBT");
    // A folder in the way of the second renaming: the first is undone.
    ASSERT_TRUE(QDir().mkpath(m_dbk + "x_PROJEKTE.DBT/inhalt"));

    const app::ProjectTableCheck result = check();
    EXPECT_FALSE(result.exists);
    EXPECT_FALSE(result.failure.isEmpty());
    EXPECT_EQ(files(), QStringList({"AUTOINC.CDX", "AUTOINC.DBF", "PROJEKTE.DBF", "PROJEKTE.DBT"}));
    EXPECT_EQ(digest("PROJEKTE.DBF"), dbf);
    EXPECT_EQ(digest("PROJEKTE.DBT"), dbt);
}

// A table that can be neither found nor made is explained in German, and the failed creation
// leaves no header-only PROJEKTE.DBF that the next start would take for the table.
TEST_F(ProjectTableCheck, ATableThatCannotBeMadeIsExplainedAndLeavesNothingBehind)
{
    ASSERT_TRUE(QDir().mkpath(m_dbk + "PROJEKTE.FPT"));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const app::ProjectTableCheck result = check();
        EXPECT_FALSE(result.exists);
        EXPECT_EQ(result.failure, "An der Stelle der Datei PROJEKTE.FPT steht ein Verzeichnis.");
        EXPECT_FALSE(QFile::exists(m_dbk + "PROJEKTE.DBF"));
    }
}

// An index that cannot be made: the check names it and why, a table it made for it is gone
// again, an older table is not converted, and a folder in the index's place is never taken
// for the index, neither now nor at the next start.
TEST_F(ProjectTableCheck, AnIndexThatCannotBeMadeIsNamedAndLeavesNoHalfMadeTable)
{
    struct Case
    {
        const char *name;
        bool olderTable;
        bool folderInPlace;   // else a link to a folder that does not exist
        QStringList files;    // afterwards, beside AUTOINC
    };
    const Case cases[] = {
        {"first start, folder", false, true, {}},
        {"first start, link nowhere", false, false, {}},
        {"older table, folder", true, true, {"PROJEKTE.DBF", "PROJEKTE.DBT"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &file : QDir(m_dbk).entryList({"PROJEKTE*", "x_PROJEKTE*"}, QDir::Files | QDir::System))
            QFile::remove(m_dbk + file);
        QDir(m_dbk + "PROJEKTE.CDX").removeRecursively();
        if (c.olderTable)
            writeOlderTable();
        if (c.folderInPlace)
            ASSERT_TRUE(QDir().mkpath(m_dbk + "PROJEKTE.CDX"));
        else
            ASSERT_TRUE(QFile::link(m_dbk + "fehlt/PROJEKTE.CDX", m_dbk + "PROJEKTE.CDX"));
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const app::ProjectTableCheck result = check();
            EXPECT_FALSE(result.exists);
            EXPECT_EQ(result.file, "PROJEKTE.CDX");
            if (c.folderInPlace)
                EXPECT_EQ(result.failure, "An der Stelle der Datei PROJEKTE.CDX steht ein Verzeichnis.");
            else
                EXPECT_FALSE(result.failure.isEmpty());
            EXPECT_EQ(result.kept, "");
            EXPECT_EQ(files().filter("PROJEKTE"), c.files);
        }
        QFile::remove(m_dbk + "PROJEKTE.CDX");
    }
}

// Planners keep the project table on a share through links. A link to a place that is not
// there (the share not mounted) stays a link however the creation fails, so the next start
// fails the same way instead of making an empty table in its place; the check names the link,
// where it leads and why nothing can be made there. A link that leads somewhere keeps leading
// there: what the failed creation made through it is removed, not the link.
TEST_F(ProjectTableCheck, ALinkInAPlaceOfTheTableStaysALinkAndIsNamedWithTheReason)
{
    const QString share = m_installation.root() + "/share/";
    struct Case
    {
        const char *file;        // the dangling link
        const char *liveLink;    // another file of the table linked into the share, or nothing
    } const cases[] = {{"PROJEKTE.DBF", nullptr}, {"PROJEKTE.FPT", nullptr}, {"PROJEKTE.CDX", nullptr},
                       {"PROJEKTE.CDX", "PROJEKTE.DBF"}, {"PROJEKTE.FPT", "PROJEKTE.DBF"}};
    ASSERT_TRUE(QDir().mkpath(share));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.liveLink ? std::string(" beside a link ") + c.liveLink : ""));
        for (const QString &file : QDir(m_dbk).entryList({"PROJEKTE*"}, QDir::Files | QDir::System))
            QFile::remove(m_dbk + file);
        const QString target = m_installation.root() + "/nicht-verbunden/" + c.file;
        ASSERT_TRUE(QFile::link(target, m_dbk + c.file));
        if (c.liveLink) {
            ASSERT_TRUE(QFile::link(share + c.liveLink, m_dbk + c.liveLink));
        }
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE(start);
            const app::ProjectTableCheck result = check();
            EXPECT_FALSE(result.exists);
            EXPECT_EQ(result.file, c.file);
            EXPECT_EQ(result.failure, QString("%1 ist ein Verweis auf %2, doch das Verzeichnis %3 gibt es nicht.")
                                          .arg(c.file, target, m_installation.root() + "/nicht-verbunden"));
            EXPECT_TRUE(QFileInfo(m_dbk + c.file).isSymLink());
            EXPECT_EQ(QFileInfo(m_dbk + c.file).symLinkTarget(), target);
            QStringList left = QDir(m_dbk).entryList({"PROJEKTE*"}, QDir::Files | QDir::System);
            if (c.liveLink) {
                EXPECT_TRUE(QFileInfo(m_dbk + c.liveLink).isSymLink());
                EXPECT_TRUE(QDir(share).entryList(QDir::Files).isEmpty()) << "made through the link and removed";
                left.removeAll(c.liveLink);
            }
            EXPECT_EQ(left, QStringList{c.file}) << "nothing half made is left";
        }
        QFile::remove(m_dbk + c.file);
        if (c.liveLink)
            QFile::remove(m_dbk + c.liveLink);
    }

    // Once the share is there, the table is made through the links, which stay links.
    ASSERT_TRUE(QFile::link(share + "PROJEKTE.DBF", m_dbk + "PROJEKTE.DBF"));
    ASSERT_TRUE(QFile::link(share + "PROJEKTE.FPT", m_dbk + "PROJEKTE.FPT"));
    const app::ProjectTableCheck result = check();
    EXPECT_TRUE(result.exists) << result.failure.toStdString();
    EXPECT_TRUE(QFileInfo(m_dbk + "PROJEKTE.DBF").isSymLink());
    EXPECT_TRUE(QFileInfo(m_dbk + "PROJEKTE.FPT").isSymLink());
    EXPECT_TRUE(QFile::exists(share + "PROJEKTE.DBF"));
    EXPECT_TRUE(QFile::exists(share + "PROJEKTE.FPT"));
}

TEST_F(ProjectTableCheck, ATableWithoutAnyMemoFileIsNotMovedAside)
{
    writeOlderTable();
    ASSERT_TRUE(QFile::remove(m_dbk + "PROJEKTE.DBT"));
    const QByteArray dbf = digest("PROJEKTE.DBF");
    check();
    EXPECT_EQ(digest("PROJEKTE.DBF"), dbf);
    EXPECT_FALSE(QFile::exists(m_dbk + "x_PROJEKTE.DBF"));
}

using CatalogueTableCheck = ProjectTableCheck;

TEST_F(CatalogueTableCheck, MissingTablesAreCreatedWithTheirIndexes)
{
    EXPECT_EQ(app::CHKDBFESTSETZ(), QStringList());
    EXPECT_EQ(app::CHKFLBILINDEX(), QStringList());
    for (const char *file : {"BRNT.DBF", "BRNT.FPT", "BRNT.CDX", "FLBIL.DBF", "FLBIL.CDX", "FLBILDEF.DBF", "FLBILDEF.CDX"})
        EXPECT_TRUE(QFile::exists(m_dbk + file)) << file;
    maker::MYSERVER nodes(m_dbk + "FLBILDEF.DBF");
    EXPECT_EQ(nodes.ORDERNAMES(), QStringList({"NAME", "CODE", "PARENTNAME", "EBENE"}));
}

TEST_F(CatalogueTableCheck, ExistingTablesAreLeftIntactAndAMissingIndexIsBuilt)
{
    ASSERT_EQ(app::CHKFLBILINDEX(), QStringList());
    {
        maker::MYSERVER schemas(m_dbk + "FLBIL.DBF");
        ASSERT_TRUE(schemas.APPEND());
        schemas.FIELDPUT("NAME", "Nord");
        schemas.FIELDPUT("BIL_NR", 3);
        ASSERT_TRUE(schemas.CLOSE());
    }
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_dbk + "BRNT.DBF", {{"CODE_NR", "C", 20, 0}, {"EIGENES", "C", 4, 0}}));
    {
        maker::MYSERVER catalogue(m_dbk + "BRNT.DBF");
        ASSERT_TRUE(catalogue.APPEND());
        catalogue.FIELDPUT("CODE_NR", "01000");
        ASSERT_TRUE(catalogue.CLOSE());
    }
    ASSERT_TRUE(QFile::remove(m_dbk + "FLBIL.CDX"));
    const QByteArray schemaTable = digestBesideIndexFlag("FLBIL.DBF");
    const QByteArray catalogueTable = digestBesideIndexFlag("BRNT.DBF");

    EXPECT_EQ(app::CHKDBFESTSETZ(), QStringList());
    EXPECT_EQ(app::CHKFLBILINDEX(), QStringList());
    EXPECT_EQ(digestBesideIndexFlag("FLBIL.DBF"), schemaTable);
    EXPECT_EQ(digestBesideIndexFlag("BRNT.DBF"), catalogueTable);
    EXPECT_TRUE(indexFlag("FLBIL.DBF")); // the built indexes are announced to other programs
    EXPECT_TRUE(indexFlag("BRNT.DBF"));
    maker::MYSERVER schemas(m_dbk + "FLBIL.DBF");
    ASSERT_TRUE(schemas.SEEK("NORD"));
    EXPECT_EQ(schemas.FIELDGET("BIL_NR").toInt(), 3);
    maker::MYSERVER catalogue(m_dbk + "BRNT.DBF");
    EXPECT_EQ(catalogue.ORDER(), "CODE_NR");
    EXPECT_TRUE(catalogue.SEEK("01000"));
}

TEST_F(CatalogueTableCheck, ADamagedTableIsReportedAndLeftAsItIs)
{
    const QByteArray damaged("\x03this is no table");
    for (const char *file : {"BRNT.DBF", "FLBIL.DBF"}) {
        QFile f(m_dbk + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    }
    const QStringList catalogue = app::CHKDBFESTSETZ();
    ASSERT_EQ(catalogue.size(), 1);
    EXPECT_TRUE(catalogue[0].startsWith("Ich kann die Tabelle BRNT.DBF nicht öffnen: ")) << catalogue[0].toStdString();
    const QStringList schemas = app::CHKFLBILINDEX();
    ASSERT_EQ(schemas.size(), 1);
    EXPECT_TRUE(schemas[0].startsWith("Ich kann die Tabelle FLBIL.DBF nicht öffnen: ")) << schemas[0].toStdString();
    for (const char *file : {"BRNT.DBF", "FLBIL.DBF"}) {
        QFile f(m_dbk + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), damaged) << file;
    }
    // The other table of the pair is still checked.
    EXPECT_TRUE(QFile::exists(m_dbk + "FLBILDEF.CDX"));
}

} // namespace

// The start-up checks beside another program that holds each kind of lock of each table they
// open, for as long as it likes, with the waits bounded as the application object bounds them
// on the windows' thread: each check answers within a moment, and one that needs the lock
// names the table and says that another program holds it.
TEST(StartUpChecks, ALockAnotherProgramHoldsStopsThemOnlyAMoment)
{
    testsupport::TempInstallation installation;
    const QString dbk = installation.dbk() + "/";
    maker::setWorkDirectory(dbk);
    maker::dbAutoInc counters(dbk + "AUTOINC.DBF");
    ASSERT_TRUE(counters.SEEDCOUNTER("P_NR", 1000));
    ASSERT_TRUE(app::CHKPROJEKTDB(dbk, counters).exists);
    ASSERT_EQ(app::CHKDBFESTSETZ() + app::CHKFLBILINDEX(), QStringList());
    for (const char *table : {"PROJEKTE", "BRNT", "FLBIL", "FLBILDEF"}) {   // a record for the record lock
        maker::MYSERVER server(dbk + table + ".DBF");
        ASSERT_TRUE(server.APPEND() && server.CLOSE()) << table;
    }
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));

    const auto locked = [&](const char *table) {
        return QStringLiteral("Ich kann die Tabelle %1.DBF nicht öffnen: ").arg(table)
               + maker::failureText(maker::ServerError::Locked) + "\r\n(Datei " + dbk + table + ".DBF)";
    };
    for (const char *table : {"PROJEKTE", "BRNT", "FLBIL", "FLBILDEF"}) {
        const QString dbf = dbk + table + ".DBF";
        const QString cdx = dbk + table + ".CDX";
        const std::pair<QString, QStringList> holders[] = {
            {QStringLiteral(LOCKHOLDER), {dbf, "0"}},
            {QStringLiteral(LOCKHOLDER), {dbf, "1"}},
            testsupport::familyLockHolder({dbf}),
            testsupport::familyLockHolder({cdx}),
        };
        for (int kind = 0; kind < 4; ++kind) {
            const char *const kinds[] = {"file lock", "record lock", "append lock", "index write lock"};
            SCOPED_TRACE(std::string(table) + " under the " + kinds[kind]);
            QProcess holder;
            holder.start(holders[kind].first, holders[kind].second);
            ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
            ASSERT_EQ(holder.readLine().trimmed(), "locked");
            QElapsedTimer checking;
            checking.start();
            const bool projects = app::CHKPROJEKTDB(dbk, counters).exists;
            const QStringList catalogue = app::CHKDBFESTSETZ();
            const QStringList schemas = app::CHKFLBILINDEX();
            // Each wait lasts a quarter of a second at most; the rest is room for a loaded machine.
            EXPECT_LT(checking.elapsed(), 2000);
            // Only reading through the index needs a lock here: the orders exist already.
            const bool indexHeld = kind == 3;
            EXPECT_TRUE(projects);
            EXPECT_EQ(catalogue, indexHeld && QString(table) == "BRNT" ? QStringList{locked("BRNT")} : QStringList());
            EXPECT_EQ(schemas, indexHeld && QString(table).startsWith("FLBIL") ? QStringList{locked(table)} : QStringList());
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
        }
    }
    xbase::setThreadLockWait(std::nullopt);
    maker::setWorkDirectory({});
}
