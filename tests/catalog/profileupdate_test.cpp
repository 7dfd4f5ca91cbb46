// The profile update after a program update: the merge rules and the safety of the profiles.

#include "catalog/profileupdate.h"

#include "core/logging.h"
#include "maker/catalogtables.h"
#include "maker/profilefile.h"
#include "platform/cp1252.h"
#include "support/dostable.h"
#include "support/familyopener.h"
#include "support/readonlyfolder.h"
#include "support/scopedenv.h"
#include "support/tempinstallation.h"
#include "xbase/cdx.h"
#include "xbase/file.h"
#include "xbase/tempdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSet>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>
#include <unistd.h>

using maker::MYSERVER;
using maker::Structure;

namespace {

// What the progress display was told, one line per call.
class RecordingProgress : public catalog::UpdateProgress
{
public:
    explicit RecordingProgress(QStringList &calls) : m_calls(calls) {}
    void setANZAHLDATEIEN(int files) override { m_calls << QString("files %1").arg(files); }
    void setANZAHLSAETZE(int records) override { m_calls << QString("records %1").arg(records); }
    void setDATEI(const QString &profile) override { m_calls << "profile " + profile; }
    void setSATZ(const QString &object) override { m_calls << "object " + object; }
    bool UPDATEBARDATEI(int n) override { m_calls << QString("file bar %1").arg(n); return true; }
    bool UPDATEBARSATZ(int n) override { m_calls << QString("record bar %1").arg(n); return true; }
    void SHOW() override { m_calls << "show"; }

private:
    QStringList &m_calls;
};

const Structure master{{"CODE_NR", "C", 20, 0},  {"TYPUS", "C", 120, 0},   {"USERMOD", "L", 1, 0},
                       {"ALT_CODE", "C", 20, 0}, {"RSFP1VSZ", "N", 2, 0},  {"BESCHR", "M", 10, 0},
                       {"NEUFELD", "C", 10, 0}};

// A record: code, designation, user-changed, old code, side, description, new field.
struct Object
{
    Object(QString c, QString t, bool changed = false, QString old = {}, int s = 0, QString d = {}, QString n = {})
        : code(std::move(c)), typus(std::move(t)), userChanged(changed), oldCode(std::move(old)), side(s),
          description(std::move(d)), newField(std::move(n))
    {
    }
    QString code, typus;
    bool userChanged;
    QString oldCode;
    int side;
    QString description, newField;
};

// A code conversion table with its pairs (master code, code of the older numbering).
void writeConversionTable(const QString &file, const QList<std::pair<const char *, const char *>> &pairs)
{
    ASSERT_TRUE(MYSERVER::CREATE(file, {{"CODE_MOR", "C", 20, 0}, {"CODE_14", "C", 20, 0}}));
    MYSERVER codes(file);
    for (const auto &[current, older] : pairs) {
        ASSERT_TRUE(codes.APPEND());
        codes.FIELDPUT("CODE_MOR", current);
        codes.FIELDPUT("CODE_14", older);
    }
    ASSERT_TRUE(codes.CLOSE());
}

class ProfileUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dbk = m_installation.dbk() + "/";
        maker::setWorkDirectory(m_dbk);
    }
    void TearDown() override { maker::setWorkDirectory({}); }

    void writeTable(const QString &name, const Structure &structure, const QList<Object> &objects)
    {
        // A name in lower case is written in lower case, extension included.
        const QString file = m_dbk + name + (name == name.toLower() ? ".dbf" : ".DBF");
        ASSERT_TRUE(MYSERVER::CREATE(file, structure));
        MYSERVER table(file);
        for (const Object &o : objects) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", o.code);
            table.FIELDPUT("TYPUS", o.typus);
            table.FIELDPUT("USERMOD", o.userChanged);
            table.FIELDPUT("ALT_CODE", o.oldCode);
            table.FIELDPUT("RSFP1VSZ", o.side);
            table.FIELDPUT("BESCHR", o.description);
            table.FIELDPUT("NEUFELD", o.newField);
            table.FIELDPUT("EIGEN", "eigen-" + o.code);
        }
        ASSERT_TRUE(table.CLOSE());
    }

    // The master's 1100 is the profile's 0815 of the older numbering, while the profile's own
    // 1100 is another object (a table of `structure`).
    void writeOwn1100BesideTheMasters(const Structure &structure, const QString &own)
    {
        writeTable("BRNT", master, {{"1100", "neu Wohnen", false, "", 1}});
        writeTable("BRNT0001", structure, {{"0815", "alt Wohnen", false, "", 1}, {"1100", own, false, "", 1}});
        addProfile(1, "Standard", "BRNT0001");
        writeCodeConversion({{"1100", "0815"}});
    }

    // The code conversion table BR_CODE of the work directory.
    void writeCodeConversion(const QList<std::pair<const char *, const char *>> &pairs)
    {
        writeConversionTable(m_dbk + "BR_CODE.DBF", pairs);
    }

    // Another program holds record 1 of the table `file`, and so has it open, until `holder`
    // is told to end.
    static void holdElsewhere(QProcess &holder, const QString &file)
    {
        holder.start(QStringLiteral(LOCKHOLDER), {file, "1"});
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
    }

    void addProfile(int number, const QString &name, const QString &table)
    {
        maker::dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT("NR", number);
        profiles.FIELDPUT("PNAME", name);
        profiles.FIELDPUT("DATEI", table);
        ASSERT_TRUE(profiles.CLOSE());
    }

    // "CODE_NR|TYPUS|USERMOD|ALT_CODE|RSFP1VSZ|BESCHR|NEUFELD|EIGEN" of every record in record order;
    // fields the table lacks read "-".
    std::string records(const QString &name) { return recordList(name).join('\n').toStdString(); }

    QStringList recordList(const QString &name)
    {
        MYSERVER table(m_dbk + name);
        EXPECT_TRUE(table.USED()) << table.STATUS().toStdString();
        table.SETORDER(0);
        QStringList rows;
        for (table.GOTOP(); !table.ISEOF(); table.SKIP()) {
            QStringList values;
            for (const char *field : {"CODE_NR", "TYPUS", "USERMOD", "ALT_CODE", "RSFP1VSZ", "BESCHR", "NEUFELD", "EIGEN"})
                values << (table.FIELDPOS(field) == 0 ? QString("-") : table.FIELDGET(field).toString().trimmed());
            rows << values.join('|');
        }
        return rows;
    }

    // "code typus old-code" of every record in record order.
    QStringList codes(const QString &table)
    {
        MYSERVER profile(m_dbk + table);
        profile.SETORDER(0);
        QStringList rows;
        for (profile.GOTOP(); !profile.ISEOF(); profile.SKIP())
            rows << (profile.FIELDGETTRIM("CODE_NR") + ' ' + profile.FIELDGETTRIM("TYPUS") + ' '
                     + profile.FIELDGETTRIM("ALT_CODE"))
                        .trimmed();
        return rows;
    }

    QByteArray digest(const QString &file) const
    {
        QFile f(m_dbk + file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
    }

    QStringList update()
    {
        return catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); })
            .lines();
    }

    testsupport::TempInstallation m_installation;
    QString m_dbk;
    QStringList m_calls;
};

std::string lines(const QStringList &rows)
{
    return rows.join('\n').toStdString();
}

// Starts `run` in a child process, which ends there.
template <typename Run>
pid_t startChild(Run run)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        run();
        std::_Exit(0);
    }
    return child;
}

// The wait status of a child process once it has ended.
int waitChild(pid_t child)
{
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

} // namespace

TEST_F(ProfileUpdateTest, WithoutTheUpdateMarkerNothingHappens)
{
    writeTable("BRNT", master, {{"1100", "Neu"}});
    addProfile(1, "Standard", "BRNT0001");
    writeTable("BRNT0001", master, {{"1100", "Alt"}});
    const QByteArray before = digest("BRNT0001.DBF");
    EXPECT_TRUE(update().isEmpty());
    EXPECT_TRUE(m_calls.isEmpty());
    EXPECT_EQ(digest("BRNT0001.DBF"), before);
    EXPECT_FALSE(QFile::exists(m_dbk + "REORG.TXT"));
}

TEST_F(ProfileUpdateTest, MasterObjectsAreMergedAndUserChangesKept)
{
    writeTable("BRNT", master,
               {{"1100", "Wohnbaufläche neu", false, "", 1, "Master 1100", "n1"},
                {"1200", "Mischgebiet neu", false, "", 0, "Master 1200", "n2"},
                {"1300", "Gewerbe", false, "", 1, "Master 1300", "n3"}});
    // The first profile lacks the master's new field and has one of its own; the second has
    // the master's structure.
    Structure older = master.mid(0, 6);
    older.append({"EIGEN", "C", 12, 0});
    writeTable("BRNT0001", older,
               {{"1100", "Wohnen", false, "0815", 1, "Notiz 1100"},
                {"1200", "Mischgebiet des Planers", true, "", 0, "Notiz des Planers"},
                {"9999", "Nur im Profil", true, "", 1, "eigen"}});
    writeTable("BRNT0002", master, {{"1200", "Mischgebiet des Planers", true, "", 1, "Notiz", "alt"}});
    addProfile(1, "Standard", "BRNT0001");
    addProfile(2, "Zweites", "BRNT0002");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QByteArray oldTable = digest("BRNT0001.DBF");

    EXPECT_EQ(update(), QStringList());

    EXPECT_EQ(records("BRNT0001"), lines({
                                       "1100|Wohnbaufläche neu|false|0815|1|Master 1100|n1|eigen-1100",
                                       "1200|Mischgebiet des Planers|true||-1|Notiz des Planers|n2|eigen-1200",
                                       "9999|Nur im Profil|true||1|eigen||eigen-9999",
                                       "1300|Gewerbe|false||1|Master 1300|n3|",
                                   }));
    // The user-changed object of the second profile, which needed no new field, keeps its values.
    EXPECT_EQ(records("BRNT0002"), lines({"1200|Mischgebiet des Planers|true||1|Notiz|alt|-",
                                                "1100|Wohnbaufläche neu|false||1|Master 1100|n1|-",
                                                "1300|Gewerbe|false||1|Master 1300|n3|-"}));
    // The restructured profile's old files are kept; no temporary table is left.
    EXPECT_EQ(digest("BRNT0001.BAK"), oldTable);
    EXPECT_TRUE(QFile::exists(m_dbk + "BRNT0001.BA1"));
    EXPECT_FALSE(QFile::exists(m_dbk + "BRNT0001_UPD.DBF"));
    MYSERVER profile(m_dbk + "BRNT0001.DBF");
    EXPECT_TRUE(profile.ORDERNAMES().contains("CODE_NR"));
    EXPECT_TRUE(profile.ORDERNAMES().contains("ALT_CODE"));

    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
    QFile reorg(m_dbk + "REORG.TXT");
    ASSERT_TRUE(reorg.open(QIODevice::ReadOnly));
    EXPECT_EQ(reorg.readAll(), "DBK\\*.NTX\r\nDBK\\*.CDX\r\n");

    ASSERT_GE(m_calls.size(), 5);
    EXPECT_EQ(m_calls.mid(0, 5),
              QStringList({"files 2", "records 6", "show", "profile Standard", "file bar 1"}));
    // Each object is looked up, then written: the bar moves from the first lookup on.
    EXPECT_EQ(m_calls.mid(5, 2), QStringList({"object Wohnbaufläche neu", "record bar 1"}));
    EXPECT_TRUE(m_calls.contains("object Mischgebiet neu"));
    EXPECT_TRUE(m_calls.contains("record bar 6"));
    EXPECT_TRUE(m_calls.contains("profile Zweites"));
}

TEST_F(ProfileUpdateTest, AProfileOfTheOlderNumberingIsMatchedThroughTheConversionTable)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1}, {"1200", "Mischgebiet", false, "", 1}});
    writeTable("BRNT0001", withoutAltCode,
               {{"0815", "alt Wohnen", false, "", 1}, {"0816", "alt Misch", true, "", 1}, {"0900", "ohne Zuordnung", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({{"1100", "0815"}, {"1200", "0816"}});
    m_installation.writeFile("DBK/UPDATE.INI", "");

    EXPECT_EQ(update(), QStringList());
    EXPECT_EQ(records("BRNT0001"), lines({
                                       "1100|Wohnbaufläche|false|0815|1|||-",
                                       "0816|alt Misch|true|0816|1|||-",
                                       "0900|ohne Zuordnung|false|0900|1|||-",
                                   }));
    EXPECT_TRUE(QFile::exists(m_dbk + "BR_CODE.CDX"));
}

TEST_F(ProfileUpdateTest, AnOlderProfilesOwnObjectUnderAMasterCodeIsKeptAndNamed)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1}, {"1300", "Gewerbe neu", false, "", 1}});
    // 1300 of the older numbering is another object than the master's 1300.
    writeTable("BRNT0001", withoutAltCode, {{"0815", "alt Wohnen", false, "", 1}, {"1300", "alt Eigenes", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({{"1100", "0815"}});
    m_installation.writeFile("DBK/UPDATE.INI", "");

    const catalog::ProfileUpdateResult result =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(result.collisions.size(), 1);
    EXPECT_EQ(result.collisions[0].code, "1300");
    EXPECT_TRUE(result.needsReport());
    EXPECT_EQ(catalog::profileUpdateReport(result),
              "Einige Objekte der neuen Programmversion habe ich nicht übernommen:\r\n\r\nStandard (BRNT0001): Das "
              "Objekt 1300 der neuen Programmversion wurde nicht übernommen: das Profil hat schon ein eigenes Objekt "
              "mit dieser Schlüsselnummer.");
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnbaufläche|false|0815|1|||-", "1300|alt Eigenes|false|1300|1|||-"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI")) << "trying again would find the same object";
}

TEST_F(ProfileUpdateTest, AnOldObjectIsNotRecodedOntoACodeTheProfileStillHolds)
{
    // The conversion table gives the master's 1100 to the old 0815, while the profile's own
    // older 1100 is another object: re-coding 0815 would leave two records with 1100.
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeOwn1100BesideTheMasters(withoutAltCode, "alt: Kennung 1100 war Friedhof");
    m_installation.writeFile("DBK/UPDATE.INI", "");

    const catalog::ProfileUpdateResult result =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    EXPECT_TRUE(result.complete());
    ASSERT_EQ(result.collisions.size(), 1);
    EXPECT_EQ(result.collisions[0].table, "BRNT0001");
    EXPECT_EQ(result.collisions[0].code, "1100");
    EXPECT_EQ(records("BRNT0001"),
              lines({"0815|alt Wohnen|false|0815|1|||-", "1100|alt: Kennung 1100 war Friedhof|false|1100|1|||-"}));
}

TEST_F(ProfileUpdateTest, WithoutTheConversionTableAnOlderProfileIsLeftAsItIs)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1}});
    writeTable("BRNT0001", withoutAltCode, {{"0815", "alt Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QByteArray before = digest("BRNT0001.DBF");

    const QStringList problems = update();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0], "BRNT0001: Die Tabelle hat noch die alten Schlüsselnummern, und die Umschlüsselungstabelle "
                           "BR_CODE.DBF fehlt.");
    EXPECT_EQ(digest("BRNT0001.DBF"), before);
    EXPECT_TRUE(QFile::exists(m_dbk + "UPDATE.INI")) << "the profile's update stays pending";
    EXPECT_TRUE(QFile::exists(m_dbk + "REORG.TXT"));
}

TEST_F(ProfileUpdateTest, AProfileTableThatCannotBeRestructuredKeepsItsRecords)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1, "", "n1"}});
    Structure older = master.mid(0, 6);
    writeTable("BRNT0001", older, {{"1200", "Planer", true, "", 1, "Notiz"}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    // A folder in the way of the new table's memo file: it cannot be made.
    ASSERT_TRUE(QDir().mkpath(m_dbk + "BRNT0001_UPD.FPT"));

    const QStringList problems = update();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].toStdString(), ("BRNT0001: Die neuen Felder konnten nicht angelegt werden (Die Tabelle " + m_dbk
                                          + "BRNT0001_UPD.DBF lässt sich nicht anlegen. An der Stelle der Datei steht "
                                            "ein Ordner.).")
                                             .toStdString());
    EXPECT_EQ(records("BRNT0001"),
              lines({"1200|Planer|true||1|Notiz|-|-", "1100|Wohnbaufläche|false||1||-|-"}));
}

TEST_F(ProfileUpdateTest, AnOlderProfileThatCannotGetItsOldCodeFieldIsLeftAsItIs)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"0815", "neu, gleiche Nummer", false, "", 1}, {"1100", "Wohnbaufläche", false, "", 1}});
    writeTable("BRNT0001", withoutAltCode, {{"0815", "alt Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({});
    m_installation.writeFile("DBK/UPDATE.INI", "");
    ASSERT_TRUE(QDir().mkpath(m_dbk + "BRNT0001_UPD.FPT"));
    const QByteArray before = digest("BRNT0001.DBF");

    const QStringList problems = update();
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].endsWith("Das Profil bleibt unverändert.")) << problems[0].toStdString();
    EXPECT_EQ(digest("BRNT0001.DBF"), before) << "0815 of the old numbering is not the master's 0815";
}

TEST_F(ProfileUpdateTest, ALowerCaseProfileTableIsRebuiltUnderItsOwnSpelling)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1, "Master", "n1"}});
    writeTable("brnt0003", master.mid(0, 6), {{"1200", "Planer", true, "", 1, "Notiz des Planers"}});
    ASSERT_TRUE(QFile::exists(m_dbk + "brnt0003.fpt"));
    addProfile(3, "Klein", "BRNT0003");
    m_installation.writeFile("DBK/UPDATE.INI", "");

    EXPECT_EQ(update(), QStringList());
    EXPECT_FALSE(QFile::exists(m_dbk + "brnt0003.FPT"));
    EXPECT_EQ(records("brnt0003"),
              lines({"1200|Planer|true||1|Notiz des Planers||-", "1100|Wohnbaufläche|false||1|Master|n1|-"}));
}

TEST_F(ProfileUpdateTest, AProfileOpenElsewhereStaysPendingAndIsUpdatedAtTheNextStart)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche neu", false, "", 1, "Master", "n1"}});
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1}});
    writeTable("BRNT0002", master, {{"1100", "Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    addProfile(2, "Planung", "BRNT0002");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QByteArray held = digest("BRNT0002.DBF");
    {
        // Another program instance has the profile "Planung" open.
        QProcess other;
        ASSERT_NO_FATAL_FAILURE(holdElsewhere(other, m_dbk + "BRNT0002.DBF"));

        const catalog::ProfileUpdateResult result =
            catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
        ASSERT_EQ(result.left.size(), 1);
        EXPECT_EQ(result.left[0].name, "Planung");
        EXPECT_EQ(result.left[0].table, "BRNT0002");
        EXPECT_EQ(catalog::profileUpdateReport(result),
                  "Ich konnte nicht alle Objektprofile aktualisieren:\r\n\r\nPlanung (BRNT0002): Die Tabelle ist "
                  "geöffnet (an einem anderen Arbeitsplatz oder in einem anderen Programm).\r\n\r\nIch versuche es "
                  "beim nächsten Programmstart noch einmal.");
        other.closeWriteChannel();
        other.waitForFinished(10000);
    }
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnbaufläche neu|false||1|Master|n1|-"}));
    EXPECT_EQ(digest("BRNT0002.DBF"), held);
    ASSERT_TRUE(QFile::exists(m_dbk + "UPDATE.INI"));

    // The next start updates only the profile that was left, and then the update is done.
    {
        MYSERVER standard(m_dbk + "BRNT0001.DBF");
        ASSERT_TRUE(standard.FIELDPUT("TYPUS", "vom Planer, ohne Kennung") && standard.COMMIT());
    }
    m_calls.clear();
    EXPECT_EQ(update(), QStringList());
    EXPECT_TRUE(m_calls.contains("files 1")) << qPrintable(m_calls.join(", "));
    EXPECT_FALSE(m_calls.contains("profile Standard"));
    EXPECT_EQ(records("BRNT0001"), lines({"1100|vom Planer, ohne Kennung|false||1|Master|n1|-"}));
    EXPECT_EQ(records("BRNT0002"), lines({"1100|Wohnbaufläche neu|false||1|Master|n1|-"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
}

// A copy of the program that finds another one updating (holding UPDATE.LCK, for however
// long) leaves the profiles to it and starts at once; once no copy is at it, the next start
// updates them.
TEST_F(ProfileUpdateTest, ACopyThatFindsAnotherUpdatingLeavesTheUpdateToIt)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche neu", false, "", 1, "Master", "n1"}});
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QByteArray before = digest("BRNT0001.DBF");
    {
        xbase::File other = xbase::File::openOrCreate((m_dbk + "UPDATE.LCK").toStdString());
        ASSERT_TRUE(other.tryOpenLock(xbase::LockType::Write));
        const catalog::ProfileUpdateResult result =
            catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
        EXPECT_FALSE(result.needsReport()) << lines(result.lines());
        EXPECT_TRUE(m_calls.isEmpty());
        EXPECT_EQ(digest("BRNT0001.DBF"), before);
        EXPECT_TRUE(QFile::exists(m_dbk + "UPDATE.INI"));
        EXPECT_FALSE(QFile::exists(m_dbk + "REORG.TXT"));
    }
    EXPECT_EQ(update(), QStringList());
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnbaufläche neu|false||1|Master|n1|-"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
}

// What writes of UPDATE.INI cut off by a kill left beside it (a new version not yet put in its
// place, the lock file of a program that ended without letting go of it) is removed by the
// next update, not while another copy updates, and nothing else is: a running program's new
// version, a link under such a name, the file it names and files of the planner's stay.
TEST_F(ProfileUpdateTest, WhatAKilledWriteOfTheMarkerLeftIsRemovedOnceNoCopyUpdates)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche neu", false, "", 1, "Master", "n1"}});
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QString lockFile = m_dbk + "UPDATE.INI.lock";
    // A program that took the lock file and ended without letting go of it or putting its
    // new version in place.
    const pid_t gone = startChild([&] {
        QLockFile lock(lockFile);
        if (!lock.tryLock(0))
            std::_Exit(1);
        QFile copy(m_dbk + QString("UPDATE.INI.new-%1-1").arg(::getpid()));
        std::_Exit(copy.open(QIODevice::WriteOnly) && copy.write("[Objektprofile]\r\n") > 0 ? 0 : 1);
    });
    const int ended = waitChild(gone);
    ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0);
    const QString goneCopy = QString("UPDATE.INI.new-%1-1").arg(gone);
    const QString runningCopy = QString("UPDATE.INI.new-%1-7").arg(::getpid());
    m_installation.writeFile("DBK/" + runningCopy, "[Objektprofile]\r\n");
    const QString named = m_installation.writeFile("elsewhere/named.txt", "des Planers");
    ASSERT_TRUE(QFile::link(named, m_dbk + "UPDATE.INI.new-999999999-1"));
    m_installation.writeFile("DBK/UPDATE.INI.sicher", "des Planers");
    m_installation.writeFile("DBK/UPDATE.INI.Ab3xYz", "des Planers");
    QStringList leftovers{"UPDATE.INI",        "UPDATE.INI.Ab3xYz",         "UPDATE.INI.lock", goneCopy,
                          runningCopy,         "UPDATE.INI.new-999999999-1", "UPDATE.INI.sicher"};
    leftovers.sort();
    const auto files = [this] {
        return QDir(m_dbk).entryList({"UPDATE.INI*"}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    };
    {
        // Another copy updates.
        xbase::File other = xbase::File::openOrCreate((m_dbk + "UPDATE.LCK").toStdString());
        ASSERT_TRUE(other.tryOpenLock(xbase::LockType::Write));
        EXPECT_EQ(update(), QStringList());
        EXPECT_EQ(files(), leftovers);
    }
    EXPECT_EQ(update(), QStringList());
    QStringList stay{"UPDATE.INI.Ab3xYz", runningCopy, "UPDATE.INI.new-999999999-1", "UPDATE.INI.sicher"};
    stay.sort();
    EXPECT_EQ(files(), stay);
    QFile namedFile(named);
    ASSERT_TRUE(namedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(namedFile.readAll(), "des Planers");
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnbaufläche neu|false||1|Master|n1|-"}));
}

namespace {

// A symbolic link where the update would write UPDATE.INI or its lock file.
struct MarkerLinkCase
{
    const char *name;
    const char *link;
};

void PrintTo(const MarkerLinkCase &c, std::ostream *out)
{
    *out << c.name;
}

class MarkerLinkTest : public ProfileUpdateTest, public ::testing::WithParamInterface<MarkerLinkCase>
{
};

} // namespace

// The update writes neither through the link nor in its place: the profile of the older
// numbering stays as it is and pending, with the German reason naming the file, and the file
// the link names keeps its bytes.
TEST_P(MarkerLinkTest, AMarkerFileThatIsALinkIsRefused)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "neu Wohnen", false, "", 1}});
    writeTable("BRNT0001", withoutAltCode, {{"0815", "alt Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({{"1100", "0815"}});
    const QByteArray targetBytes = "[Planer]\r\nWert=1\r\n";
    const QString named = m_installation.writeFile("elsewhere/named.ini", targetBytes);
    const QString link = m_dbk + GetParam().link;
    if (QString(GetParam().link) != "UPDATE.INI")
        m_installation.writeFile("DBK/UPDATE.INI", "");
    ASSERT_TRUE(QFile::link(named, link));
    const QByteArray before = digest("BRNT0001.DBF");

    const catalog::ProfileUpdateResult result =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    ASSERT_EQ(result.left.size(), 1) << lines(result.lines());
    EXPECT_TRUE(result.left[0].reason.contains(link + " ist eine symbolische Verknüpfung")
                || result.left[0].reason.contains(link + " konnte nicht geschrieben werden: die Datei ist eine "
                                                         "symbolische Verknüpfung"))
        << result.left[0].reason.toStdString();
    EXPECT_EQ(digest("BRNT0001.DBF"), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QFile namedFile(named);
    ASSERT_TRUE(namedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(namedFile.readAll(), targetBytes);
}

const MarkerLinkCase markerLinkCases[] = {{"TheMarker", "UPDATE.INI"}, {"ItsLockFile", "UPDATE.INI.lock"}};

INSTANTIATE_TEST_SUITE_P(InTheWorkDirectory, MarkerLinkTest, ::testing::ValuesIn(markerLinkCases),
                         [](const ::testing::TestParamInfo<MarkerLinkCase> &row) { return std::string(row.param.name); });

// A symbolic link in the place of UPDATE.LCK (to a plain file, to a profile table, or nowhere)
// is never opened: the update is refused with the reason, the file the link names keeps every
// byte (a dangling link's target is never made), and the profiles stay pending.
TEST_F(ProfileUpdateTest, ALinkInThePlaceOfTheLockFileIsRefusedAndWhatItNamesStaysAsItWas)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche neu", false, "", 1, "Master", "n1"}});
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");
    m_installation.writeFile("DBK/fremd.dat", QByteArray(5000, 'f'));
    const std::filesystem::path lock = (m_dbk + "UPDATE.LCK").toStdString();
    for (const QString &target : {QStringLiteral("fremd.dat"), QStringLiteral("BRNT0001.DBF"), QStringLiteral("NIE.DAT")}) {
        const std::string context = "a link to " + target.toStdString();
        const bool targetThere = QFile::exists(m_dbk + target);
        const QByteArray before = targetThere ? digest(target) : QByteArray();
        std::filesystem::remove(lock);
        std::filesystem::create_symlink((m_dbk + target).toStdString(), lock);
        const catalog::ProfileUpdateResult result =
            catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
        EXPECT_TRUE(result.failure.startsWith(QStringLiteral("Die Sperrdatei UPDATE.LCK lässt sich nicht anlegen (Die Datei ")
                                              + m_dbk + QStringLiteral("UPDATE.LCK ist eine symbolische Verknüpfung")))
            << context << ": " << result.failure.toStdString();
        if (targetThere)
            EXPECT_EQ(digest(target), before) << context;
        else
            EXPECT_FALSE(QFile::exists(m_dbk + target)) << context;
        EXPECT_TRUE(m_calls.isEmpty()) << context;
        EXPECT_TRUE(QFile::exists(m_dbk + "UPDATE.INI")) << context;
    }
    std::filesystem::remove(lock);
    EXPECT_EQ(update(), QStringList());
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnbaufläche neu|false||1|Master|n1|-"}));
}

// REORG.TXT is the program's own file: a symbolic link in its place (to another file, or
// nowhere) is neither followed nor replaced. The update itself is done, and the log names the
// file and why it was not written.
TEST_F(ProfileUpdateTest, ALinkInThePlaceOfTheReorganisationFileIsLeftAndLogged)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche neu", false, "", 1, "Master", "n1"}});
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
    core::openProgramLog(maker::IniFileSpec("Brelvane.INI", m_installation.folder("INI")), m_dbk, "PC");
    const QByteArray targetBytes = "des Planers\r\n";
    const QString named = m_installation.writeFile("elsewhere/named.txt", targetBytes);
    const QString link = m_dbk + "REORG.TXT";
    for (const QString &target : {named, m_installation.root() + "/elsewhere/nie.txt"}) {
        SCOPED_TRACE("a link to " + target.toStdString());
        m_installation.writeFile("DBK/UPDATE.INI", "");
        QFile::remove(link);
        ASSERT_TRUE(QFile::link(target, link));
        EXPECT_EQ(update(), QStringList());
        EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QDir(m_dbk).entryList({"REORG.TXT*"}, QDir::Files | QDir::System), QStringList{"REORG.TXT"});
    }
    QFile namedFile(named);
    ASSERT_TRUE(namedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(namedFile.readAll(), targetBytes);
    EXPECT_FALSE(QFile::exists(m_installation.root() + "/elsewhere/nie.txt"));
    core::closeProgramLog();
    QFile log(m_dbk + "PC.LOG");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString refusal = "Die Datei " + link + " konnte nicht geschrieben werden: die Datei ist eine symbolische Verknüpfung";
    EXPECT_EQ(platform::fromWindows1252(log.readAll()).count(refusal), 2);
}

// Another program appends to a profile table whenever it can open it, while the update gives
// the table new fields: every record it committed is in the table afterwards, none went with
// the old files.
TEST_F(ProfileUpdateTest, NothingAnotherProgramWritesIsLostWhileAProfileTableIsRebuilt)
{
    writeTable("BRNT", master, {{"1100", "Wohnbaufläche", false, "", 1, "Master", "n1"}});
    Structure older = master.mid(0, 6);
    older.append({"KEY", "C", 20, 0});
    older.append({"N", "N", 10, 0});
    // Big enough that copying the old files takes a while.
    QList<Object> objects;
    for (int i = 0; i < 1500; ++i)
        objects.append({QString("9%1").arg(i, 4, 10, QChar('0')), "Planer", true, "", 1, QString(4000, u'x')});
    writeTable("BRNT0001", older, objects);
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");

    QProcess other;
    other.start(BMV_PEER, {m_dbk, "appendeach", "BRNT0001", "P"});
    ASSERT_TRUE(other.waitForReadyRead(10000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.readLine().trimmed(), "ready");
    other.write("\n");
    ASSERT_TRUE(other.waitForBytesWritten(10000));
    ASSERT_TRUE(other.waitForReadyRead(10000));
    // A moment the other program has the table open leaves the profile for the next start.
    for (int start = 0; start < 100 && QFile::exists(m_dbk + "UPDATE.INI"); ++start)
        update();
    other.kill();
    other.waitForFinished(10000);
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));

    int committed = 0;
    for (const QByteArray &line : other.readAllStandardOutput().split('\n'))
        if (line.startsWith("committed "))
            committed = line.mid(10).toInt();
    ASSERT_GT(committed, 0);
    MYSERVER table(m_dbk + "BRNT0001");
    ASSERT_GT(table.FIELDPOS("NEUFELD"), 0) << "the table was rebuilt";
    QSet<QString> keys;
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        keys.insert(table.FIELDGETTRIM("KEY"));
    for (int n = 1; n <= committed; ++n)
        EXPECT_TRUE(keys.contains(QString("P%1").arg(n, 6, 10, QChar('0')))) << "record " << n << " of " << committed;
}

namespace {

// A profile of the older numbering (no ALT_CODE) meeting a renumbering: what each of its
// objects holds afterwards ("code typus alt-code", in record order) and which master codes
// were refused, whatever the order of the master's records.
struct RenumberingCase
{
    const char *name;
    QList<Object> master;
    QList<Object> profile;
    QList<std::pair<const char *, const char *>> conversion; // master code, code of the older numbering
    QStringList expected;
    QStringList refused;
};

void PrintTo(const RenumberingCase &c, std::ostream *out)
{
    *out << c.name;
}

class RenumberingTest : public ProfileUpdateTest, public ::testing::WithParamInterface<RenumberingCase>
{
};

const QList<Object> chainOfTwoMaster{{"1100", "neu-Wohnen"}, {"1300", "neu-Friedhof"}};
const QList<Object> chainOfTwoProfile{{"0815", "alt-Wohnen"}, {"1100", "alt-Friedhof"}};
const QStringList chainOfTwoConverted{"1100 neu-Wohnen 0815", "1300 neu-Friedhof 1100"};
const QList<Object> chainOfThreeMaster{{"1100", "neu-A"}, {"1200", "neu-B"}, {"1300", "neu-C"}};
const QList<Object> chainOfThreeProfile{{"1000", "alt-A"}, {"1100", "alt-B"}, {"1200", "alt-C"}};
const QStringList chainOfThreeConverted{"1100 neu-A 1000", "1200 neu-B 1100", "1300 neu-C 1200"};

const RenumberingCase renumberingCases[] = {
    {"MappedCodeHeldByAnOwnOlderObject", {{"1100", "neu-Wohnen"}}, chainOfTwoProfile, {{"1100", "0815"}},
     {"0815 alt-Wohnen 0815", "1100 alt-Friedhof 1100"}, {"1100"}},
    {"ChainOfTwo", chainOfTwoMaster, chainOfTwoProfile, {{"1100", "0815"}, {"1300", "1100"}}, chainOfTwoConverted, {}},
    {"ChainOfTwoMasterReversed", {chainOfTwoMaster[1], chainOfTwoMaster[0]}, chainOfTwoProfile,
     {{"1100", "0815"}, {"1300", "1100"}}, chainOfTwoConverted, {}},
    {"ChainOfThree", chainOfThreeMaster, chainOfThreeProfile, {{"1100", "1000"}, {"1200", "1100"}, {"1300", "1200"}},
     chainOfThreeConverted, {}},
    {"ChainOfThreeMasterReversed", {chainOfThreeMaster[2], chainOfThreeMaster[1], chainOfThreeMaster[0]},
     chainOfThreeProfile, {{"1100", "1000"}, {"1200", "1100"}, {"1300", "1200"}}, chainOfThreeConverted, {}},
    {"Swap", {{"1100", "neu-A"}, {"1200", "neu-B"}}, {{"1100", "alt-B"}, {"1200", "alt-A"}},
     {{"1100", "1200"}, {"1200", "1100"}}, {"1200 neu-B 1100", "1100 neu-A 1200"}, {}},
    // The planner's changed object keeps its code, so the other half of the swap would hold it twice.
    {"SwapWithAChangedObject", {{"1100", "neu-A"}, {"1200", "neu-B"}}, {{"1100", "alt-B"}, {"1200", "alt-A", true}},
     {{"1100", "1200"}, {"1200", "1100"}}, {"1100 alt-B 1100", "1200 alt-A 1200"}, {"1200"}},
    // The end of a chain is held by an own object: that move is refused, so its object keeps its
    // code, and the move onto that code is refused too.
    {"ChainEndingOnAnOwnObject", chainOfTwoMaster, {{"0815", "alt-Wohnen"}, {"1100", "alt-Friedhof"}, {"1300", "eigen"}},
     {{"1100", "0815"}, {"1300", "1100"}}, {"0815 alt-Wohnen 0815", "1100 alt-Friedhof 1100", "1300 eigen 1300"},
     {"1100", "1300"}},
    // A master code whose object the conversion table does not name is appended where it is free at the end.
    {"AppendedOntoACodeThatMovesOn", {{"1100", "neu-Wohnen"}, {"1200", "neu-Gewerbe"}},
     {{"0815", "alt-Wohnen"}, {"1100", "alt-Misch"}}, {{"1200", "1100"}},
     {"0815 alt-Wohnen 0815", "1200 neu-Gewerbe 1100", "1100 neu-Wohnen"}, {}},
};

} // namespace

TEST_P(RenumberingTest, CodesCollideOnlyWhenTheyWouldBeHeldTwiceAfterTheUpdate)
{
    const RenumberingCase &c = GetParam();
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, c.master);
    writeTable("BRNT0001", withoutAltCode, c.profile);
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion(c.conversion);
    m_installation.writeFile("DBK/UPDATE.INI", "");

    const catalog::ProfileUpdateResult result =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    EXPECT_TRUE(result.complete());
    EXPECT_EQ(lines(codes("BRNT0001")), lines(c.expected));
    QStringList refused;
    for (const catalog::CodeCollision &collision : result.collisions)
        refused << collision.code;
    EXPECT_EQ(lines(refused), lines(c.refused));
}

INSTANTIATE_TEST_SUITE_P(Renumbering, RenumberingTest, ::testing::ValuesIn(renumberingCases),
                         [](const ::testing::TestParamInfo<RenumberingCase> &row) { return std::string(row.param.name); });

namespace {

// The progress display of a run that is killed just before the master's object `killAt` is
// written into the profile (the bar's first half is the objects' lookup).
class KillingProgress : public RecordingProgress
{
public:
    KillingProgress(QStringList &calls, int killAt) : RecordingProgress(calls), m_killAt(killAt) {}
    void setANZAHLSAETZE(int records) override
    {
        m_looked = records / 2;
        RecordingProgress::setANZAHLSAETZE(records);
    }
    bool UPDATEBARSATZ(int n) override
    {
        if (n == m_looked + m_killAt)
            std::raise(SIGKILL);
        return RecordingProgress::UPDATEBARSATZ(n);
    }

private:
    int m_killAt;
    int m_looked = 0;
};

class KilledConversionTest : public ProfileUpdateTest, public ::testing::WithParamInterface<int>
{
};

} // namespace

// An append and a swap into a profile of the older numbering, killed before each of the
// master's objects in turn: the next start finishes the conversion as if nothing had happened.
TEST_P(KilledConversionTest, AConversionKilledHalfWayIsFinishedAtTheNextStart)
{
    const int killAt = GetParam();
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    // The new object comes first, so a run killed later has appended it already.
    writeTable("BRNT", master, {{"1300", "neu-C"}, {"1100", "neu-A"}, {"1200", "neu-B"}});
    writeTable("BRNT0001", withoutAltCode, {{"1100", "alt-B"}, {"1200", "alt-A"}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({{"1100", "1200"}, {"1200", "1100"}});
    m_installation.writeFile("DBK/UPDATE.INI", "");

    EXPECT_EXIT(catalog::updateProfilesAfterProgramUpdate(
                    [this, killAt] { return std::make_unique<KillingProgress>(m_calls, killAt); }),
                ::testing::KilledBySignal(SIGKILL), "");
    ASSERT_TRUE(QFile::exists(m_dbk + "UPDATE.INI"));
    EXPECT_EQ(lines(update()), "");
    EXPECT_EQ(lines(codes("BRNT0001")), lines({"1200 neu-B 1100", "1100 neu-A 1200", "1300 neu-C"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
}

INSTANTIATE_TEST_SUITE_P(BeforeEachObject, KilledConversionTest, ::testing::Values(1, 2, 3));

namespace {

// What lies as BR_CODE.CDX beside the conversion table at a start: whatever it is, the update
// builds the index it reads itself, so the profile converts as with no index at all.
struct ConversionIndexCase
{
    const char *name;
    void (*place)(const QString &dbk);
};

void PrintTo(const ConversionIndexCase &c, std::ostream *out)
{
    *out << c.name;
}

const QList<std::pair<const char *, const char *>> swapConversion{{"1100", "1200"}, {"1200", "1100"}, {"1300", "1000"}};

const ConversionIndexCase conversionIndexCases[] = {
    // Cut off right after the file was made.
    {"EmptyFile", [](const QString &dbk) { ASSERT_TRUE(QFile(dbk + "BR_CODE.CDX").open(QIODevice::WriteOnly)); }},
    {"WithoutOrders",
     [](const QString &dbk) {
         xbase::CdxFile index = xbase::CdxFile::create((dbk + "BR_CODE.CDX").toStdString(), {});
         index.flush();
     }},
    {"WithOneOrder",
     [](const QString &dbk) {
         MYSERVER codes(dbk + "BR_CODE.DBF", false);
         ASSERT_TRUE(codes.CREATEORDER("CODE_14", {}, "UPPER(CODE_14)"));
     }},
    {"Damaged",
     [](const QString &dbk) {
         {
             MYSERVER codes(dbk + "BR_CODE.DBF", false);
             ASSERT_TRUE(codes.CREATEORDER("CODE_MOR", {}, "UPPER(CODE_MOR)"));
             ASSERT_TRUE(codes.CREATEORDER("CODE_14", {}, "UPPER(CODE_14)"));
         }
         QFile index(dbk + "BR_CODE.CDX");
         ASSERT_TRUE(index.open(QIODevice::ReadWrite));
         ASSERT_GT(index.size(), 1024);
         index.seek(512);
         index.write(QByteArray(index.size() - 512, '\xA5'));
     }},
    // Built for the conversion table of another delivery, as many records in another order.
    {"Stale",
     [](const QString &dbk) {
         ASSERT_TRUE(QDir().mkpath(dbk + "other"));
         writeConversionTable(dbk + "other/BR_CODE.DBF", {{"1300", "1000"}, {"1200", "1100"}, {"1100", "1200"}});
         {
             MYSERVER codes(dbk + "other/BR_CODE.DBF", false);
             ASSERT_TRUE(codes.CREATEORDER("CODE_MOR", {}, "UPPER(CODE_MOR)"));
             ASSERT_TRUE(codes.CREATEORDER("CODE_14", {}, "UPPER(CODE_14)"));
         }
         ASSERT_TRUE(QFile::copy(dbk + "other/BR_CODE.CDX", dbk + "BR_CODE.CDX"));
     }},
};

class ConversionIndexTest : public ProfileUpdateTest, public ::testing::WithParamInterface<ConversionIndexCase>
{
};

} // namespace

TEST_P(ConversionIndexTest, AnIndexFileLeftBesideTheConversionTableIsNeverTrusted)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "neu-A"}, {"1200", "neu-B"}, {"1300", "neu-C"}});
    writeTable("BRNT0001", withoutAltCode, {{"1100", "alt-B"}, {"1200", "alt-A"}, {"1000", "alt-C"}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion(swapConversion);
    ASSERT_NO_FATAL_FAILURE(GetParam().place(m_dbk));
    m_installation.writeFile("DBK/UPDATE.INI", "");

    EXPECT_EQ(lines(update()), "");
    EXPECT_EQ(lines(codes("BRNT0001")), lines({"1200 neu-B 1100", "1100 neu-A 1200", "1300 neu-C 1000"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
    MYSERVER conversion(m_dbk + "BR_CODE.DBF", true, true);
    QStringList orders = conversion.ORDERNAMES();
    orders.sort();
    EXPECT_EQ(orders, QStringList({"CODE_14", "CODE_MOR"}));
}

INSTANTIATE_TEST_SUITE_P(LeftAtAStart, ConversionIndexTest, ::testing::ValuesIn(conversionIndexCases),
                         [](const ::testing::TestParamInfo<ConversionIndexCase> &row) { return std::string(row.param.name); });

// A conversion index that cannot be built leaves the profile untouched and pending, with the
// reason, so that the next start tries again, and then converts it.
TEST_F(ProfileUpdateTest, AConversionIndexThatCannotBeBuiltKeepsTheProfilePending)
{
    Structure withoutAltCode = master;
    withoutAltCode.removeAt(3);
    writeTable("BRNT", master, {{"1100", "neu-A"}, {"1200", "neu-B"}});
    writeTable("BRNT0001", withoutAltCode, {{"1100", "alt-B"}, {"1200", "alt-A"}});
    addProfile(1, "Standard", "BRNT0001");
    writeCodeConversion({{"1100", "1200"}, {"1200", "1100"}});
    m_installation.writeFile("DBK/UPDATE.INI", "");
    const QByteArray before = digest("BRNT0001.DBF");
    {
        // Another program has the conversion table open.
        QProcess other;
        ASSERT_NO_FATAL_FAILURE(holdElsewhere(other, m_dbk + "BR_CODE.DBF"));
        const QStringList problems = update();
        other.closeWriteChannel();
        other.waitForFinished(10000);
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0], "BRNT0001: Die Tabelle hat noch die alten Schlüsselnummern, und die "
                               "Umschlüsselungstabelle BR_CODE.DBF ist in einem anderen Programm geöffnet, so dass "
                               "ich ihren Index nicht aufbauen kann.");
    }
    EXPECT_EQ(digest("BRNT0001.DBF"), before);
    ASSERT_TRUE(QFile::exists(m_dbk + "UPDATE.INI"));

    EXPECT_EQ(lines(update()), "");
    EXPECT_EQ(lines(codes("BRNT0001")), lines({"1200 neu-B 1100", "1100 neu-A 1200"}));
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
}

namespace {

// An UPDATE.INI whose note says the old codes of a profile are kept, when they are not: left
// from another run (stale) or written by hand (edited). The profile is of the older numbering:
// its 1100 is another object than the master's 1100, which is its 0815.
struct ConversionNoteCase
{
    const char *name;
    bool tableHasAltCode; // the field, empty, is there already
    const char *note;
};

void PrintTo(const ConversionNoteCase &c, std::ostream *out)
{
    *out << c.name;
}

const ConversionNoteCase conversionNoteCases[] = {
    {"StaleCountingTheRecords", false, "2,2"},
    {"StaleCountingMoreRecords", true, "2,5"},
    {"EditedWithoutACount", true, "2"},
    {"EditedToACountOfNone", true, "2,0 "},
};

class ConversionNoteTest : public ProfileUpdateTest, public ::testing::WithParamInterface<ConversionNoteCase>
{
};

} // namespace

TEST_P(ConversionNoteTest, ANoteThatTheOldCodesAreKeptIsTrustedOnlyWhenTheyAre)
{
    const ConversionNoteCase &c = GetParam();
    Structure profileStructure = master;
    if (!c.tableHasAltCode)
        profileStructure.removeAt(3);
    writeOwn1100BesideTheMasters(profileStructure, "alt: Friedhof des Planers");
    m_installation.writeFile("DBK/UPDATE.INI", QString("[Umschluesselung]\r\nBRNT0001=%1\r\n").arg(c.note).toLatin1());

    const catalog::ProfileUpdateResult result =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    EXPECT_TRUE(result.complete()) << lines(result.lines());
    // The planner's 1100 is not written over; the old 0815 keeps its code, as the master's
    // 1100 would otherwise be held twice.
    EXPECT_EQ(lines(codes("BRNT0001")), lines({"0815 alt Wohnen 0815", "1100 alt: Friedhof des Planers 1100"}));
    ASSERT_EQ(result.collisions.size(), 1);
    EXPECT_EQ(result.collisions[0].code, "1100");
    EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
}

INSTANTIATE_TEST_SUITE_P(StaleOrEdited, ConversionNoteTest, ::testing::ValuesIn(conversionNoteCases),
                         [](const ::testing::TestParamInfo<ConversionNoteCase> &row) { return std::string(row.param.name); });

namespace {

// A profile with memos meeting a renumbering, big enough that its update takes a while: the
// profile's objects A<i> are the master's N<i>, which the conversion table says, except every
// 7th, whose master object the profile gets appended; the master's E<i> is the code of one of
// the profile's own objects, so it is refused. Every 5th object was changed by the planner.
// Each object's description (a memo) begins "Notiz zu <its designation>"; every 3rd was
// replaced once by a longer one, so the memo file has holes and a rebuilt one differs from it.
// `converted`: the profile has been through the conversion already (it has ALT_CODE, and its
// objects hold the master's codes), and only the master's new field is new to it.
class RenumberedMemoTest : public ProfileUpdateTest
{
protected:
    static QString note(const QString &typus, int i)
    {
        return "Notiz zu " + typus + QString(i % 4 * 70 + 10, u'.');
    }

    void writeRenumbering(int objects, bool converted)
    {
        QList<Object> masterObjects;
        QList<Object> profileObjects;
        QList<std::pair<QByteArray, QByteArray>> conversion;
        for (int i = 0; i < objects; ++i) {
            const QString number = QString("%1").arg(i, 4, 10, QChar('0'));
            const QString neu = "neu " + number;
            masterObjects.append({"N" + number, neu, false, "", 1, note(neu, i), "n" + number});
            const QString alt = "alt " + number;
            if (converted)
                profileObjects.append({"N" + number, alt, i % 5 == 0, "A" + number, 1, note(alt, i)});
            else
                profileObjects.append({"A" + number, alt, i % 5 == 0, "", 1, note(alt, i)});
            if (i % 7 != 3)
                conversion.append({("N" + number).toLatin1(), ("A" + number).toLatin1()});
            if (i % 9 == 0) {
                const QString eigen = "eigen " + number;
                profileObjects.append({"E" + number, eigen, false, "", 1, note(eigen, i)});
                masterObjects.append({"E" + number, "neu " + eigen, false, "", 1, note("neu " + eigen, i)});
            }
        }
        writeTable("BRNT", master, masterObjects);
        Structure older = master;
        older.removeAt(6); // NEUFELD
        if (!converted)
            older.removeAt(3); // ALT_CODE
        writeTable("BRNT0001", older, profileObjects);
        {
            MYSERVER profile(m_dbk + "BRNT0001.DBF");
            for (profile.GOTOP(); !profile.ISEOF(); profile.SKIP()) {
                if (profile.RECNO() % 3 == 0) {
                    ASSERT_TRUE(profile.FIELDPUT("BESCHR", note(profile.FIELDGETTRIM("TYPUS"), 3) + ", ergänzt")
                                && profile.SAVERECORD());
                }
            }
            // Its index, which does not fit the rebuilt table.
            ASSERT_TRUE(profile.CREATEORDER("CODE_NR", {}, "UPPER(CODE_NR)"));
        }
        addProfile(1, "Standard", "BRNT0001");
        QList<std::pair<const char *, const char *>> pairs;
        for (const auto &[current, previous] : std::as_const(conversion))
            pairs.append(std::pair<const char *, const char *>(current.constData(), previous.constData()));
        writeCodeConversion(pairs);
        QFile marker(m_dbk + "UPDATE.INI");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    // Makes `installation` the one the update and the helpers work in.
    void workIn(const testsupport::TempInstallation &installation)
    {
        m_dbk = installation.dbk() + "/";
        maker::setWorkDirectory(m_dbk);
    }

    // What a clean run makes of the fixture (in another installation), and the codes it refuses.
    std::pair<std::string, QStringList> cleanRun(int objects, bool converted)
    {
        testsupport::TempInstallation clean;
        workIn(clean);
        writeRenumbering(objects, converted);
        const catalog::ProfileUpdateResult result =
            catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
        EXPECT_TRUE(result.complete()) << lines(result.lines());
        std::pair<std::string, QStringList> end{records("BRNT0001"), refusedBy(result)};
        workIn(m_installation);
        return end;
    }

    // Runs the update in a child process that `prepare` readies first (it may end the child
    // on the way); what a run that ends reports (its lines) is written to `report`.
    template <typename Prepare>
    int updateInChild(Prepare prepare, const QString &report)
    {
        return waitChild(startUpdateInChild(prepare, report));
    }

    template <typename Prepare>
    pid_t startUpdateInChild(Prepare prepare, const QString &report)
    {
        return startChild([&] {
            prepare();
            const catalog::ProfileUpdateResult result = catalog::updateProfilesAfterProgramUpdate(
                [this] { return std::make_unique<RecordingProgress>(m_calls); });
            QFile file(report);
            if (file.open(QIODevice::WriteOnly))
                file.write(lines(result.lines()).c_str());
        });
    }

    // Every object of the profile holds its own description.
    void expectOwnMemos()
    {
        MYSERVER profile(m_dbk + "BRNT0001");
        ASSERT_TRUE(profile.USED());
        int count = 0;
        for (profile.GOTOP(); !profile.ISEOF(); profile.SKIP(), ++count)
            EXPECT_TRUE(profile.FIELDGETTRIM("BESCHR").startsWith("Notiz zu " + profile.FIELDGETTRIM("TYPUS")))
                << "record " << profile.RECNO() << ": " << profile.FIELDGETTRIM("BESCHR").toStdString();
        EXPECT_GT(count, 0);
    }

    // The result's lines for a run that refused `codes`.
    static QStringList refusedLines(const QStringList &codes)
    {
        catalog::ProfileUpdateResult result;
        for (const QString &code : codes)
            result.collisions.append({"Standard", "BRNT0001", code});
        return result.lines();
    }

    static QStringList refusedBy(const catalog::ProfileUpdateResult &result)
    {
        QStringList refused;
        for (const catalog::CodeCollision &collision : result.collisions)
            refused << collision.code;
        return refused;
    }
};

// Ends the program right after its `n`-th file operation: each write, cut, rename and removal
// of a table's files, each index page written, and each file operation of the update itself.
void killAfterOperation(int n)
{
    const auto count = [n, seen = std::make_shared<int>(0)] {
        if (++*seen == n)
            std::raise(SIGKILL);
    };
    xbase::setFileWriteObserver([count](const std::filesystem::path &) { count(); });
    xbase::setPageWriteObserver([count](std::size_t, std::size_t) { count(); });
    catalog::setFileOperationObserver([count](const char *) { count(); });
}

class KilledUpdateTest : public RenumberedMemoTest, public ::testing::WithParamInterface<bool>
{
};

} // namespace

// The update, killed after each of its file operations to its very last one, then the next
// start killed at the first file operation it makes, on a profile of the older numbering and on
// a converted one that gets a new field: the start after them ends as a clean run does, and
// the planner is told once what a clean run tells him.
TEST_P(KilledUpdateTest, AnUpdateKilledAtAnyFileOperationEndsAsACleanRun)
{
    const bool converted = GetParam();
    const int objects = 8;
    const auto [expected, refused] = cleanRun(objects, converted);

    QStringList operations;
    {
        testsupport::TempInstallation counting;
        workIn(counting);
        writeRenumbering(objects, converted);
        xbase::setFileWriteObserver([&operations](const std::filesystem::path &file) {
            operations << QString::fromStdString(file.filename().string());
        });
        xbase::setPageWriteObserver([&operations](std::size_t, std::size_t) { operations << "page"; });
        catalog::setFileOperationObserver([&operations](const char *operation) { operations << operation; });
        update();
        xbase::setFileWriteObserver({});
        xbase::setPageWriteObserver({});
        catalog::setFileOperationObserver({});
        EXPECT_EQ(records("BRNT0001"), expected);
        expectOwnMemos();
        workIn(m_installation);
    }
    QStringList updateSteps;
    for (const QString &operation : std::as_const(operations)) {
        if (!operation.contains('.') && operation != "page")
            updateSteps << operation;
    }
    // The switch, then the profile's end and the update's.
    ASSERT_EQ(lines(updateSteps.mid(updateSteps.indexOf("backup table"))),
              lines(QStringList{"backup table", "backup memo", "journal", "rename memo", "rename table", "remove index"}
                    + (converted ? QStringList{} : QStringList{"journal"}) // the old codes are kept
                    + QStringList{"journal", "reorg", "remove marker"}));
    ASSERT_EQ(operations.last(), "remove marker");

    // Kills leave the page cache as it is, so the installations may lie in memory, where syncs
    // cost nothing.
    const testsupport::ScopedEnv inMemory("TMPDIR", QByteArray::fromStdString(xbasetest::memoryFolder().string()));
    const QString told = "told.txt";
    const auto updateTelling = [this, &told] {
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); },
                                                  [this, &told](const catalog::ProfileUpdateResult &result) {
                                                      QFile file(m_dbk + told);
                                                      if (file.open(QIODevice::Append))
                                                          file.write((lines(result.lines()) + "\n").c_str());
                                                  });
    };
    for (int killAt = 1; killAt <= operations.size(); ++killAt) {
        SCOPED_TRACE("killed after " + std::to_string(killAt) + ": " + operations[killAt - 1].toStdString());
        testsupport::TempInstallation cut;
        workIn(cut);
        writeRenumbering(objects, converted);
        const int killed = waitChild(startChild([&] {
            killAfterOperation(killAt);
            updateTelling();
        }));
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
        // The next start may be cut off as well, at its first file operation, or end.
        waitChild(startChild([&] {
            killAfterOperation(1);
            updateTelling();
        }));
        updateTelling();
        EXPECT_EQ(records("BRNT0001"), expected);
        expectOwnMemos();
        QFile file(m_dbk + told);
        const QString reports = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        EXPECT_EQ(reports.toStdString(), refused.isEmpty() ? "" : lines(refusedLines(refused)) + "\n");
        EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
        const QStringList left = QDir(m_dbk).entryList({"UPDATE.INI*", "*_UPD.*"}, QDir::Files | QDir::Hidden);
        EXPECT_EQ(lines(left), "");
        workIn(m_installation);
    }
}

INSTANTIATE_TEST_SUITE_P(FirstConversionAndLaterField, KilledUpdateTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &row) {
                             return std::string(row.param ? "LaterUpdateAddingAField" : "FirstConversion");
                         });

// A program of the family opens a profile table by its name and takes its open lock a moment
// later. When the restructure puts the rebuilt table in its place in between (in the update's
// run, or in the next start's, which finishes the switch of a run killed in its middle), that
// program's appends land in the table read afterwards or are refused, never answered done in
// the old file, whether ours has the profile open then or not; one that opens it afterwards
// appends to it.
TEST_F(RenumberedMemoTest, AnotherProgramsAppendsAfterARestructureLandInTheTableOrAreRefused)
{
    const struct
    {
        const char *name;
        bool killedBetweenTheRenames;
        bool oursOpen;
    } cases[] = {{"the update's switch, ours open", false, true},
                 {"the update's switch, ours closed", false, false},
                 {"the switch finished by the next start, ours open", true, true},
                 {"the switch finished by the next start, ours closed", true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempInstallation installation;
        workIn(installation);
        writeRenumbering(8, true);
        if (c.killedBetweenTheRenames) {
            const int killed = waitChild(startChild([this] {
                catalog::setFileOperationObserver([](const char *operation) {
                    if (std::string_view(operation) == "rename memo")
                        std::raise(SIGKILL);
                });
                update();
            }));
            ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << killed;
        }
        const std::filesystem::path table = (m_dbk + "BRNT0001.DBF").toStdString();
        std::optional<testsupport::FamilyOpener> early(std::in_place, table);
        EXPECT_EQ(lines(update()), "");
        std::optional<MYSERVER> ours(std::in_place, m_dbk + "BRNT0001");
        ASSERT_TRUE(ours->USED()) << ours->STATUS().toStdString();
        ASSERT_GT(ours->FIELDPOS("NEUFELD"), 0);
        if (!c.oursOpen)
            ours.reset();
        const std::string before = early->go();
        ours.reset();
        EXPECT_EQ(testsupport::FamilyOpener(table).go(), "DDDDD");
        EXPECT_EQ(before.find('M'), std::string::npos) << before;

        const QStringList rows = recordList("BRNT0001");
        EXPECT_EQ(rows.filter(QRegularExpression("^FAMILIE\\|")).size(), std::count(before.begin(), before.end(), 'D') + 5)
            << "the program that opened first answered " << before;
        workIn(m_installation);
    }
}

// A switch the system refuses (the folder no longer lets a file take another's name once the
// new table is marked complete) is told to the planner in German with the system's cause, and
// the next start finishes it.
TEST_F(RenumberedMemoTest, ASwitchTheSystemRefusesIsToldWithItsCauseAndFinishedAtTheNextStart)
{
    writeRenumbering(8, true);
    std::optional<testsupport::ReadOnlyFolder> readOnly;
    catalog::setFileOperationObserver([&](const char *operation) {
        QFile journal(m_dbk + "UPDATE.INI");
        if (!readOnly && std::string_view(operation) == "journal" && QFile::exists(m_dbk + "BRNT0001_UPD.DBF")
            && journal.open(QIODevice::ReadOnly) && journal.readAll().contains("[Umbau]"))
            readOnly.emplace(m_dbk);
    });
    const QStringList problems = update();
    catalog::setFileOperationObserver({});
    ASSERT_TRUE(readOnly.has_value());
    const bool refused = readOnly->refuses();
    readOnly.reset();
    if (!refused)
        GTEST_SKIP() << "no folder here refuses the superuser";
    EXPECT_TRUE(problems.contains("BRNT0001: Die Tabelle mit den neuen Feldern liegt bereit, konnte aber nicht an die "
                                  "Stelle der alten gesetzt werden (Die Memodatei lässt sich nicht ersetzen. Die "
                                  "Berechtigung zum Schreiben fehlt.)."))
        << lines(problems);
    {
        MYSERVER profile(m_dbk + "BRNT0001");
        EXPECT_EQ(profile.FIELDPOS("NEUFELD"), 0);
    }
    update();
    MYSERVER profile(m_dbk + "BRNT0001");
    EXPECT_GT(profile.FIELDPOS("NEUFELD"), 0);
    EXPECT_FALSE(QFile::exists(m_dbk + "BRNT0001_UPD.DBF"));
}

// Two copies of the program started on one work directory, the second 0 to 200 ms after the
// first: the profile ends as after one clean run, and the planner is told once.
TEST_F(RenumberedMemoTest, ASecondCopyStartedAtOnceMergesNothingTheFirstHasDone)
{
    const int objects = 150;
    const auto [expected, refused] = cleanRun(objects, false);
    for (const int delay : {0, 25, 50, 75, 100, 125, 150, 175, 200}) {
        SCOPED_TRACE("second copy " + std::to_string(delay) + " ms later");
        testsupport::TempInstallation shared;
        workIn(shared);
        writeRenumbering(objects, false);
        const auto nothing = [] {};
        const pid_t first = startUpdateInChild(nothing, m_dbk + "first.txt");
        ::usleep(static_cast<useconds_t>(delay) * 1000);
        const pid_t second = startUpdateInChild(nothing, m_dbk + "second.txt");
        ASSERT_TRUE(WIFEXITED(waitChild(first)));
        ASSERT_TRUE(WIFEXITED(waitChild(second)));
        QStringList reports;
        for (const char *report : {"first.txt", "second.txt"}) {
            QFile file(m_dbk + report);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            if (const QString text = QString::fromUtf8(file.readAll()); !text.isEmpty())
                reports << text;
        }
        EXPECT_EQ(lines(reports), lines(refusedLines(refused)));
        EXPECT_EQ(records("BRNT0001"), expected);
        EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
        workIn(m_installation);
    }
}

// A note that the old codes are kept, left in UPDATE.INI from an earlier run or edited, on a
// profile whose conversion is done and to which the planner has since added objects (copies of
// converted ones among them, which carry their old codes, one of them the last record) and
// changed one the conversion appended: the update finds the objects the conversion appended as
// such and the planner's as his, so it changes nothing and refuses what the conversion
// refused, and no more.
TEST_F(RenumberedMemoTest, AStaleNoteOnAConvertedProfileChangesNothing)
{
    const int objects = 30;
    writeRenumbering(objects, false);
    quint32 kept = 0;
    {
        MYSERVER profile(m_dbk + "BRNT0001");
        kept = profile.RECCOUNT();
    }
    const catalog::ProfileUpdateResult converted =
        catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
    ASSERT_TRUE(converted.complete()) << lines(converted.lines());
    ASSERT_FALSE(converted.collisions.isEmpty());
    quint32 all = 0;
    {
        MYSERVER profile(m_dbk + "BRNT0001");
        all = profile.RECCOUNT();
        ASSERT_GT(all, kept) << "the conversion appended objects";
        // The planner changes the first object the conversion appended and adds his own.
        ASSERT_TRUE(profile.GOTO(kept + 1));
        ASSERT_TRUE(profile.FIELDPUT("TYPUS", "vom Planer geändert") && profile.FIELDPUT("USERMOD", true)
                    && profile.FIELDPUT("BESCHR", "Notiz zu vom Planer geändert") && profile.SAVERECORD());
        // His copies take every value of the object copied but the code, as the catalogue's copy does.
        const std::pair<const char *, quint32> added[] = {{"P1", 0}, {"K1", 1}, {"P2", 0}, {"N0001X", 0}, {"K2", 2}};
        for (const auto &[code, copyOf] : added) {
            QVariantList copied;
            if (copyOf != 0) {
                ASSERT_TRUE(profile.GOTO(copyOf));
                ASSERT_FALSE(profile.FIELDGETTRIM("ALT_CODE").isEmpty());
                for (int i = 1; i <= profile.FCOUNT(); ++i)
                    copied << profile.FIELDGET(i);
            }
            ASSERT_TRUE(profile.APPEND());
            for (int i = 1; i <= copied.size(); ++i) {
                ASSERT_TRUE(profile.FIELDPUT(i, copied.at(i - 1)));
            }
            if (copied.isEmpty()) {
                ASSERT_TRUE(profile.FIELDPUT("TYPUS", QString("eigen ") + code));
            }
            ASSERT_TRUE(profile.FIELDPUT("CODE_NR", code) && profile.FIELDPUT("USERMOD", true) && profile.SAVERECORD());
        }
    }
    const std::string end = records("BRNT0001");

    for (const QString &note : {QString("2"), QString("2,0"), QString("2,1"), QString("2,%1").arg(kept - 1),
                                QString("2,%1").arg(kept), QString("2,%1").arg(kept + 1), QString("2,%1").arg(all),
                                QString("2,%1").arg(all + 5), QString("2,%1").arg(all + 6), QString("2,-1"),
                                QString("2,%1,1").arg(kept)}) {
        SCOPED_TRACE(note.toStdString());
        m_installation.writeFile("DBK/UPDATE.INI", ("[Umschluesselung]\r\nBRNT0001=" + note + "\r\n").toLatin1());
        const catalog::ProfileUpdateResult again =
            catalog::updateProfilesAfterProgramUpdate([this] { return std::make_unique<RecordingProgress>(m_calls); });
        EXPECT_TRUE(again.complete()) << lines(again.lines());
        EXPECT_EQ(lines(refusedBy(again)), lines(refusedBy(converted)));
        EXPECT_EQ(records("BRNT0001"), end);
        EXPECT_FALSE(QFile::exists(m_dbk + "UPDATE.INI"));
    }
}

// A master written in another code page (DOS 437) can hold a character a profile (Windows-1252)
// lacks: such an object is not written at all, neither changed in part nor appended without its
// text, and the update says which character it was; the other objects are merged.
TEST_F(ProfileUpdateTest, AMasterObjectWithACharacterTheProfileLacksIsLeftOutWhole)
{
    ASSERT_TRUE(MYSERVER::CREATE(m_dbk + "BRNT.DBF", master));
    ASSERT_TRUE(testsupport::markAsDos437(m_dbk + "BRNT.DBF"));
    {
        MYSERVER table(m_dbk + "BRNT.DBF");
        for (const auto &[code, typus, description] :
             {std::tuple{"1100", "Wohnbaufläche neu", "GRZ ≤ 0,4 und mehr"}, std::tuple{"1200", "Mischgebiet neu", "Master 1200"},
              std::tuple{"1300", "Gewerbe", "Eins\r\nC ≥ D"}}) {
            ASSERT_TRUE(table.APPEND());
            ASSERT_TRUE(table.FIELDPUT("CODE_NR", code));
            ASSERT_TRUE(table.FIELDPUT("TYPUS", QString::fromUtf8(typus)));
            ASSERT_TRUE(table.FIELDPUT("RSFP1VSZ", 1));
            ASSERT_TRUE(table.FIELDPUT("BESCHR", QString::fromUtf8(description))) << table.STATUS().toStdString();
        }
        ASSERT_TRUE(table.CLOSE());
    }
    writeTable("BRNT0001", master, {{"1100", "Wohnen", false, "", 1, "Notiz 1100"}, {"1200", "Misch", false, "", 1, "Notiz 1200"}});
    addProfile(1, "Standard", "BRNT0001");
    m_installation.writeFile("DBK/UPDATE.INI", "");

    const QStringList answer = update();
    ASSERT_EQ(answer.size(), 1) << lines(answer);
    EXPECT_TRUE(answer.first().contains("2 Objekte konnten nicht geschrieben werden (Das Zeichen „≤“ lässt sich in "
                                        "dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).).")) << lines(answer);
    EXPECT_EQ(records("BRNT0001"), lines({"1100|Wohnen|false||1|Notiz 1100||-",
                                          "1200|Mischgebiet neu|false||1|Master 1200||-"}));
}
