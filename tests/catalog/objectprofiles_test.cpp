// The object profile operations on fixture tables in a temporary installation: names, make
// current, copy, rename, delete (also while another program holds the table), export and
// import in both forms, and hostile archives.

#include "profilefixture.h"

#include "catalog/designationexchange.h"
#include "catalog/profilemerge.h"

#include "maker/dbautoinc.h"
#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "platform/ziparchive.h"
#include "support/dostable.h"
#include "support/rawzip.h"
#include "support/tempinstallation.h"
#include "support/unstorabletext.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace catalog;

// uniqueProfileName trims the wish and returns it if it is free. Otherwise it appends digits to
// the last candidate, not a rising number, and reports each further candidate to the callback; the
// case of the wish is kept.
TEST_F(ObjectProfileTest, NewNamesFollowThePrefixRuleAndAccumulateDigits)
{
    maker::dbObjProf profiles;
    QStringList heard;
    const auto hear = [&](const QString &name) { heard.append(name); };
    EXPECT_EQ(uniqueProfileName(profiles, "Entwurf", hear), "Entwurf");
    EXPECT_TRUE(heard.isEmpty());
    // "Plan" counts as taken while "Planung" exists.
    EXPECT_EQ(uniqueProfileName(profiles, " Plan ", hear), "Plan1");
    EXPECT_EQ(heard, QStringList{"Plan1"});

    QString error;
    // APPENDPROFILE runs the wish through the same naming, so "Planung" is stored as Planung1 and
    // gets the next free table name, here BRNT0007.
    const QString datei = APPENDPROFILE(profiles, "Planung", "neu", hear, &error);
    EXPECT_EQ(datei, "BRNT0007") << qPrintable(error);
    // The appended record is committed and unlocked here, so the next name lookup sees Planung1
    // and no lock is left behind.
    ASSERT_TRUE(profiles.COMMIT());
    profiles.UNLOCK();
    heard.clear();
    // Planung1 now exists, so the next one becomes Planung12.
    EXPECT_EQ(uniqueProfileName(profiles, "planung", hear), "planung12");
    EXPECT_EQ(heard, (QStringList{"planung1", "planung12"}));

    // A name that is blank after trimming gives an empty table name and a fixed error text.
    EXPECT_TRUE(APPENDPROFILE(profiles, "   ", "", hear, &error).isEmpty());
    EXPECT_EQ(error, "Bitte geben Sie einen Namen für das Profil ein.");
}

TEST_F(ObjectProfileTest, ANameTheTableCannotHoldLeavesNoRecord)
{
    maker::dbObjProf profiles;
    const quint32 before = profiles.RECCOUNT();
    QString error;
    // "Łódź" holds characters the table cannot store, so the append fails with an error.
    EXPECT_TRUE(APPENDPROFILE(profiles, "Łódź", "", {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A second, freshly opened list counts the records again, which shows nothing was appended,
    // not even uncommitted.
    maker::dbObjProf other;
    EXPECT_EQ(other.RECCOUNT(), before);
}

TEST_F(ObjectProfileTest, MakeCurrentNeedsTheWholeTrimmedNameAndWritesBothPlaces)
{
    maker::dbObjProf profiles;
    QString error;
    // The name must match a whole profile after trimming; a bare prefix is refused and the current
    // profile stays "Standard".
    EXPECT_FALSE(makeProfileCurrent(profiles, "Plan", &error)) << "a prefix is not the profile";
    EXPECT_EQ(maker::GetCurrentProfile(), "Standard");
    EXPECT_TRUE(makeProfileCurrent(profiles, " Planung ", &error)) << qPrintable(error);
    EXPECT_EQ(m_ini->GetString("System", "Profil"), "Planung");
    EXPECT_EQ(maker::GetCurrentProfile(), "Planung");
    // With true, GetCurrentProfile gives the table name of the current profile instead of its
    // name.
    EXPECT_EQ(maker::GetCurrentProfile(true), "BRNT0001");
    // Writing another key of the same section must leave the stored profile in place.
    m_ini->WriteString("System", "ACADVersion", "15");
    EXPECT_EQ(maker::GetCurrentProfile(), "Planung") << "the INI key holds it too";
}

TEST_F(ObjectProfileTest, LocatingTheCurrentProfileFallsBackToStandard)
{
    // The stored current profile is set to a name the list does not hold.
    ASSERT_TRUE(maker::SetCurrentProfile("Verschwunden"));
    maker::dbObjProf profiles;
    QStringList missing;
    // locateCurrentProfile reports the missing name once through the callback and falls back to
    // "Standard".
    EXPECT_EQ(locateCurrentProfile(profiles, [&](const QString &name) { missing.append(name); }), "Standard");
    EXPECT_EQ(missing, QStringList{"Verschwunden"});
    EXPECT_EQ(maker::GetCurrentProfile(), "Verschwunden") << "nothing is written";
}

TEST_F(ObjectProfileTest, CopyMakesATableWithItsOrderAndARecord)
{
    maker::dbObjProf profiles;
    QString error;
    // The copy gets the next free table name, the same objects in the same order, an index file
    // and a list entry with the new name.
    const QString datei = copyProfile(profiles, "BRNT0001", "Kopie", "meine Kopie", {}, &error);
    ASSERT_EQ(datei, "BRNT0007") << qPrintable(error);
    EXPECT_EQ(objectsOf(dbk("BRNT0007.DBF")), objectsOf(dbk("BRNT0001.DBF")));
    EXPECT_TRUE(QFileInfo::exists(dbk("BRNT0007.CDX")));
    EXPECT_EQ(profileList().value("Kopie"), "BRNT0007");

    // A source that cannot be read leaves no record and no file.
    EXPECT_TRUE(copyProfile(profiles, "FEHLT", "Nichts", "", {}, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(profileList().contains("Nichts"));
    EXPECT_FALSE(QFileInfo::exists(dbk("BRNT0008.DBF")));
}

TEST_F(ObjectProfileTest, RenameRefusesTakenEmptyAndStandardNamesAndFollowsTheCurrentProfile)
{
    maker::dbObjProf profiles;
    QString error;
    // "Stand" is refused as already taken, with the exact message checked.
    EXPECT_FALSE(renameProfile(profiles, recnoOf("Planung"), "Stand", "x", &error));
    EXPECT_EQ(error, "Der Name 'Stand' ist bereits vergeben!");
    EXPECT_FALSE(renameProfile(profiles, recnoOf("Planung"), "  ", "x", &error));
    // "Standard" cannot take another name, but it may keep its name with a new description.
    EXPECT_FALSE(renameProfile(profiles, recnoOf("Standard"), "Basis", "x", &error));
    EXPECT_TRUE(renameProfile(profiles, recnoOf("Standard"), "Standard", "neue Beschreibung", &error))
        << qPrintable(error);

    ASSERT_TRUE(makeProfileCurrent(profiles, "Planung", &error));
    // Renaming the current profile moves the current name with it, both in GetCurrentProfile and
    // in the INI key System/Profil, while the table name BRNT0001 stays.
    ASSERT_TRUE(renameProfile(profiles, recnoOf("Planung"), "Entwurf", "umbenannt", &error)) << qPrintable(error);
    EXPECT_EQ(profileList().value("Entwurf"), "BRNT0001");
    EXPECT_EQ(maker::GetCurrentProfile(), "Entwurf");
    EXPECT_EQ(m_ini->GetString("System", "Profil"), "Entwurf");
}

// A description the profile table cannot store refuses the rename whole: the new name is not
// left behind for the unlock to write.
TEST_F(ObjectProfileTest, ARenameWithADescriptionTheTableCannotStoreWritesNothing)
{
    // The list table's bytes are taken before the rename so that any partial write shows up.
    const QByteArray before = testsupport::tableFileBytes(dbk("OBJPROF.DBF"));
    maker::dbObjProf profiles;
    QString error;
    EXPECT_FALSE(renameProfile(profiles, recnoOf("Planung"), "Entwurf", "GRZ ≤ 0,4 und mehr", &error));
    // The refusal names the character that does not fit, between „ and “.
    EXPECT_TRUE(error.contains("„≤“")) << qPrintable(error);
    EXPECT_EQ(testsupport::tableFileBytes(dbk("OBJPROF.DBF")), before);
    EXPECT_TRUE(profileList().contains("Planung"));
}

TEST_F(ObjectProfileTest, DeleteErasesTheTablesFilesOnlyWhenNobodyHasItOpen)
{
    // Files with other extensions beside the table show which files a delete takes with it: .NTX
    // goes, .TXT stays.
    QFile other(dbk("BRNT0001.TXT"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QFile ntx(dbk("BRNT0001.NTX"));
    ASSERT_TRUE(ntx.open(QIODevice::WriteOnly));
    ntx.close();

    maker::dbObjProf profiles;
    QString error;
    // "Standard" can never be deleted.
    EXPECT_FALSE(deleteProfile(profiles, recnoOf("Standard"), &error));
    {
        // A table server kept open within this process blocks the delete until the end of this
        // scope.
        maker::MYSERVER open("BRNT0001");
        ASSERT_TRUE(open.USED());
        EXPECT_FALSE(deleteProfile(profiles, recnoOf("Planung"), &error)) << "open in this program";
        EXPECT_TRUE(error.contains("geöffnet")) << qPrintable(error);
        EXPECT_TRUE(QFileInfo::exists(dbk("BRNT0001.DBF")));
    }
    {
        QProcess holder;
        // LOCKHOLDER gets a table and a record number and prints "locked" once it holds the lock.
        // The test waits for that line before deleting and closes the helper's input to let it
        // finish.
        holder.start(LOCKHOLDER, {dbk("BRNT0001.DBF"), "1"});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
        EXPECT_FALSE(deleteProfile(profiles, recnoOf("Planung"), &error)) << "open in another program";
        EXPECT_TRUE(profileList().contains("Planung"));
        EXPECT_TRUE(QFileInfo::exists(dbk("BRNT0001.FPT")));
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
    }
    {
        QProcess holder;
        // This time the helper locks the profile's record in the profile list OBJPROF.DBF rather
        // than its table, which is refused with its own message.
        holder.start(LOCKHOLDER, {dbk("OBJPROF.DBF"), QString::number(recnoOf("Planung"))});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        EXPECT_FALSE(deleteProfile(profiles, recnoOf("Planung"), &error)) << "its record is locked";
        EXPECT_TRUE(error.contains("anderen Arbeitsplatz")) << qPrintable(error);
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
    }
    // With no holder left the delete succeeds, removing the list entry and the DBF, FPT, CDX and
    // NTX files.
    ASSERT_TRUE(deleteProfile(profiles, recnoOf("Planung"), &error)) << qPrintable(error);
    EXPECT_FALSE(profileList().contains("Planung"));
    for (const char *gone : {"BRNT0001.DBF", "BRNT0001.FPT", "BRNT0001.CDX", "BRNT0001.NTX"})
        EXPECT_FALSE(QFileInfo::exists(dbk(gone))) << gone;
    // Files of other kinds with the same base name are left alone.
    EXPECT_TRUE(QFileInfo::exists(dbk("BRNT0001.TXT")));
}

TEST_F(ObjectProfileTest, ExportAndImportGiveBackEqualRecordsAndMemosInBothForms)
{
    const QString out = m_install.folder("USR");
    for (const ExportForm form : {ExportForm::Archive, ExportForm::Table}) {
        SCOPED_TRACE(form == ExportForm::Archive ? "archive" : "table");
        const QString file = out + (form == ExportForm::Archive ? "/Gemeinde.OED" : "/Stadt2000.OED");
        QString error;
        // The archive form writes one archive file; the table form writes the table under the
        // chosen name and a memo file beside it, whose name exportMemoFile gives.
        ASSERT_TRUE(exportProfile("BRNT0001", file, form, &error)) << qPrintable(error);
        if (form == ExportForm::Table) {
            EXPECT_TRUE(QFileInfo::exists(exportMemoFile(file)));
        }
        // The folder is listed after the export, so the later comparison only checks what the
        // import writes.
        const QStringList before = QDir(out).entryList(QDir::Files, QDir::Name);

        maker::dbObjProf profiles;
        QStringList heard;
        // The import makes a new profile table and returns its table name; the callback hears any
        // names it has to try.
        const QString datei = importProfile(profiles, file, [&](const QString &n) { heard.append(n); }, &error);
        ASSERT_FALSE(datei.isEmpty()) << qPrintable(error);
        EXPECT_EQ(objectsOf(dbk(datei + ".DBF")), objectsOf(dbk("BRNT0001.DBF")));
        const QString name = QFileInfo(file).completeBaseName();
        // The new profile is named after the file's base name, without extension.
        EXPECT_EQ(profileList().value(name), datei);
        EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name), before) << "nothing written beside the file";
        // The list is searched by PNAME with the name in upper case, so that index holds
        // upper-case keys.
        profiles.SETORDER("PNAME");
        ASSERT_TRUE(profiles.SEEK(name.toUpper()));
        // INFO holds the name and today's date in dd.MM.yyyy form.
        EXPECT_EQ(profiles.FIELDGET("INFO").toString(),
                  name + " (importiert am " + QDate::currentDate().toString("dd.MM.yyyy") + ")");
    }
    // The archive holds the table and its memo under the profile's table name, in this order.
    const QList<platform::ArchiveEntry> entries = platform::ZipArchive(out + "/Gemeinde.OED").entries();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries.at(0).name, "BRNT0001.DBF");
    EXPECT_EQ(entries.at(1).name, "BRNT0001.FPT");
}

TEST_F(ObjectProfileTest, PlainExportsNeverWriteThroughTheProgramsTables)
{
    // The objects of "Planung" and the work directory's file list are kept to prove at the end
    // that nothing was overwritten or added.
    const QList<Object> planung = objectsOf(dbk("BRNT0001.DBF"));
    ASSERT_EQ(planung.size(), 2);
    const QStringList files = dbkFiles();
    QString error;

    // A designation exported as a table next to "BRNT0001.FED" in the work directory would
    // be BRNT0001.DBF and .FPT: the profile "Planung" itself.
    EXPECT_EQ(designationExportFiles(dbk("brnt0001.fed"), ExportForm::Table),
              (QStringList{dbk("brnt0001.DBF"), dbk("BRNT0001.FPT")}));
    {
        maker::dbFestsetz standard("BRNT");
        ASSERT_TRUE(standard.SEEK("01101", true));
        for (const QString &chosen : {dbk("BRNT0001.FED"), dbk("brnt0001.fed")}) {
            // Both spellings are refused, and the refusal names the table in upper case, so the
            // check ignores case.
            EXPECT_FALSE(exportDesignation(standard, chosen, ExportForm::Table, &error)) << qPrintable(chosen);
            EXPECT_EQ(error, programTableRefusal(dbk("BRNT0001.DBF")));
        }
        // Outside the work directory the same name is an ordinary export file.
        ASSERT_TRUE(exportDesignation(standard, m_install.folder("USR") + "/BRNT0001.FED", ExportForm::Table, &error))
            << qPrintable(error);
        EXPECT_EQ(objectsOf(m_install.folder("USR") + "/BRNT0001.DBF").size(), 1);
    }

    // A profile exported as a plain table under another profile's name would truncate that
    // profile's memo file, also while the profile is open.
    EXPECT_EQ(profileExportFiles(dbk("BRNT0001.OED"), ExportForm::Table),
              (QStringList{dbk("BRNT0001.OED"), dbk("BRNT0001.FPT")}));
    {
        // The profile's table is kept open during the refused exports.
        maker::dbFestsetz open("BRNT0001");
        ASSERT_TRUE(open.USED());
        EXPECT_FALSE(exportProfile("BRNT", dbk("BRNT0001.OED"), ExportForm::Table, &error));
        EXPECT_EQ(error, programTableRefusal(dbk("BRNT0001.FPT")));
        // An archive named like a table file of the program is refused as well.
        EXPECT_FALSE(exportProfile("BRNT", dbk("PROJEKTE.DBF"), ExportForm::Archive, &error));
        EXPECT_EQ(error, programTableRefusal(dbk("PROJEKTE.DBF")));
    }
    EXPECT_EQ(objectsOf(dbk("BRNT0001.DBF")), planung);
    EXPECT_EQ(dbkFiles(), files);
}

TEST_F(ObjectProfileTest, WhileTheProfileListCannotBeReadNoExportWritesAProfilesTableName)
{
    const QList<Object> planung = objectsOf(dbk("BRNT0001.DBF"));
    // The expected reason appended to each refusal when the list is held elsewhere.
    const QString locked = "Die Liste der Objektprofile OBJPROF.DBF kann nicht gelesen werden: "
                           + maker::failureText(maker::ServerError::Locked);
    QString error;
    {
        // Another program holds the profile list exclusively.
        QProcess holder;
        // BMV_PEER gets the data folder and holds OBJPROF exclusively, printing "open" once it
        // does. The test waits for that before exporting.
        holder.start(BMV_PEER, {m_install.dbk(), "hold", "OBJPROF", "exclusive"});
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
        ASSERT_EQ(holder.readLine().trimmed(), "open");

        maker::dbFestsetz standard("BRNT");
        ASSERT_TRUE(standard.SEEK("01101", true));
        // With the list unreadable, no profile table names can be checked, so any name of that
        // shape is refused. The reason is added after the refusal.
        EXPECT_FALSE(exportDesignation(standard, dbk("brnt0001.fed"), ExportForm::Table, &error));
        EXPECT_EQ(error, programTableRefusal(dbk("BRNT0001.DBF"), locked));
        // The full text is the refusal, CRLF, the reason, CRLF, and the request for another file
        // name.
        EXPECT_EQ(error, "Die Datei " + dbk("BRNT0001.DBF") + " könnte die Tabelle eines Objektprofils sein und darf "
                         "nicht überschrieben werden.\r\n" + locked + "\r\nBitte wählen Sie einen anderen Dateinamen.");
        EXPECT_FALSE(exportProfile("BRNT", dbk("BRNT0001.OED"), ExportForm::Table, &error));
        EXPECT_EQ(error, programTableRefusal(dbk("BRNT0001.FPT"), locked));
        // A name no profile's table can have is still an ordinary export file.
        ASSERT_TRUE(exportDesignation(standard, dbk("Auszug.FED"), ExportForm::Table, &error)) << qPrintable(error);
        EXPECT_EQ(objectsOf(dbk("Auszug.DBF")).size(), 1);
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
    }
    EXPECT_EQ(objectsOf(dbk("BRNT0001.DBF")), planung);

    // A damaged profile list: cut inside its header.
    ASSERT_TRUE(QFile::resize(dbk("OBJPROF.DBF"), 20));
    maker::dbFestsetz standard("BRNT");
    ASSERT_TRUE(standard.SEEK("01101", true));
    EXPECT_FALSE(exportDesignation(standard, dbk("BRNT0002.FED"), ExportForm::Table, &error));
    EXPECT_TRUE(error.contains("OBJPROF.DBF kann nicht gelesen werden")) << qPrintable(error);
    EXPECT_FALSE(QFileInfo::exists(dbk("BRNT0002.DBF")));
    EXPECT_EQ(objectsOf(dbk("BRNT0001.DBF")), planung);
}

TEST_F(ObjectProfileTest, ANewProfilePassesOverTableNamesThatAreTaken)
{
    const QList<Object> planung = objectsOf(dbk("BRNT0001.DBF"));
    // An older AUTOINC.DBF restored: the counter gives 1 again, whose table is "Planung"'s;
    // 2 belongs to a table no profile lists.
    {
        maker::dbAutoInc counter;
        ASSERT_TRUE(counter.SEEK("OBJPROF"));
        // FIELDPUT and COMMIT must both succeed. UNLOCK then frees the counter record for the copy
        // that follows.
        ASSERT_TRUE(counter.FIELDPUT("COUNTER", 1.0) && counter.COMMIT());
        counter.UNLOCK();
    }
    {
        // A table file that no profile lists takes the number 2.
        QFile stray(dbk("BRNT0002.DBF"));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("nicht unsere");
    }
    maker::dbObjProf profiles;
    QString error;
    // The copy skips the number listed for "Planung" and the number whose file exists, so it takes
    // BRNT0003. Both existing files are left as they were.
    const QString datei = copyProfile(profiles, "BRNT", "Kopie", "", {}, &error);
    EXPECT_EQ(datei, "BRNT0003") << qPrintable(error);
    EXPECT_EQ(objectsOf(dbk("BRNT0003.DBF")), objectsOf(dbk("BRNT.DBF")));
    EXPECT_EQ(objectsOf(dbk("BRNT0001.DBF")), planung);
    QFile stray(dbk("BRNT0002.DBF"));
    ASSERT_TRUE(stray.open(QIODevice::ReadOnly));
    EXPECT_EQ(stray.readAll(), "nicht unsere");
    EXPECT_EQ(profileList().value("Planung"), "BRNT0001");
    EXPECT_EQ(profileList().value("Kopie"), "BRNT0003");
}

TEST_F(ObjectProfileTest, ImportRefusesHostileArchivesForeignFilesAndUnsafeCommands)
{
    const QString temp = m_install.folder("tmp");
    ASSERT_TRUE(QDir().mkpath(temp));
    // TMPDIR is pointed at a folder inside the installation so each case can check that the import
    // leaves no temporary entries. The old value is put back at the end, or the variable is
    // removed if it was unset.
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temp));
    const QString outside = m_install.root() + "/BOESE.DBF";
    const QString in = m_install.folder("USR");
    QFile table(dbk("BRNT0001.DBF"));
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    const QByteArray tableBytes = table.readAll();

    struct Case
    {
        const char *what;
        std::vector<testsupport::RawEntry> entries;
    };
    // The cases are a parent-folder path, an absolute path to a file outside, an FPT entry stored
    // as a link to that outside path, and an archive without any table. Each must fail without
    // writing outside.
    const std::vector<Case> cases = {
        {"parent folder", {{"X.DBF", tableBytes}, {"../../BOESE.DBF", "boese"}}},
        {"absolute name", {{"X.DBF", tableBytes}, {QFile::encodeName(outside), "boese"}}},
        {"link", {{"X.DBF", tableBytes}, {"X.FPT", QFile::encodeName(outside), true}}},
        {"no table", {{"X.TXT", "text"}, {"Y.TXT", "text"}}},
    };
    const QMap<QString, QString> listed = profileList();
    const QStringList files = dbkFiles();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = in + "/Boese.OED";
        // The same archive file is rewritten for each case with that case's entries.
        testsupport::writeRawZip(file, c.entries);
        maker::dbObjProf profiles;
        QString error;
        EXPECT_TRUE(importProfile(profiles, file, {}, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside));
        // Hidden entries are listed too, so no leftover from the unpacking escapes the check.
        EXPECT_TRUE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
    {
        SCOPED_TRACE("neither archive nor table");
        QFile text(in + "/Text.OED");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("Dies ist keine Tabelle.\r\n");
        text.close();
        maker::dbObjProf profiles;
        QString error;
        EXPECT_TRUE(importProfile(profiles, text.fileName(), {}, &error).isEmpty());
        // A file that is neither a zip archive nor a table is refused, and no memo file is made
        // beside it.
        EXPECT_TRUE(error.contains("weder ein Archiv noch eine Tabelle")) << qPrintable(error);
        EXPECT_FALSE(QFileInfo::exists(in + "/Text.FPT")) << "no memo file beside the chosen file";

        // A table whose memo file is missing is named as such; nothing is made beside it.
        ASSERT_TRUE(QFile::copy(dbk("BRNT0001.DBF"), in + "/OhneMemo.OED"));
        EXPECT_TRUE(importProfile(profiles, in + "/OhneMemo.OED", {}, &error).isEmpty());
        EXPECT_TRUE(error.contains("fehlt die Memodatei OhneMemo.FPT")) << qPrintable(error);
        EXPECT_FALSE(QFileInfo::exists(in + "/OhneMemo.FPT"));
    }
    {
        SCOPED_TRACE("a command that is no LISP symbol");
        // The catalogue BOESE gets one object; its BEFEHL is then set to a LISP expression instead
        // of a plain command name.
        makeCatalogue("BOESE", {{"03001", "Baum", ""}});
        {
            maker::MYSERVER boese("BOESE");
            boese.GOTOP();
            boese.FIELDPUT("BEFEHL", "(command \"_erase\")");
            ASSERT_TRUE(boese.COMMIT());
        }
        QString error;
        ASSERT_TRUE(exportProfile("BOESE", in + "/Befehl.OED", ExportForm::Archive, &error)) << qPrintable(error);
        maker::dbObjProf profiles;
        EXPECT_TRUE(importProfile(profiles, in + "/Befehl.OED", {}, &error).isEmpty());
        // The import refuses the profile and names the object's code.
        EXPECT_TRUE(error.contains("03001")) << qPrintable(error);
        // The exported catalogue's files are removed so the final check of the work directory
        // compares equal.
        QFile::remove(dbk("BOESE.DBF"));
        QFile::remove(dbk("BOESE.FPT"));
        QFile::remove(dbk("BOESE.CDX"));
    }
    // No case may add to the profile list or leave a table file in the work directory.
    EXPECT_EQ(profileList(), listed);
    EXPECT_EQ(dbkFiles(), files) << "no table was left behind";
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}

namespace {

// Code -> (TYPUS, USERMOD) of a catalogue table.
QMap<QString, std::pair<QString, bool>> mergeView(const QString &file)
{
    // The table is read in record order into a map keyed by trimmed code. QMap::insert replaces
    // earlier values, so a repeated code, and every empty code, keeps only its last record.
    maker::MYSERVER table(file, true, true);
    QMap<QString, std::pair<QString, bool>> view;
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        view.insert(table.FIELDGETTRIM("CODE_NR"), {table.FIELDGETTRIM("TYPUS"), table.FIELDGET("USERMOD").toBool()});
    return view;
}

void setUserMod(const QString &file, const QString &code, bool value)
{
    // A failed ASSERT here only returns from this helper; the calling test goes on.
    maker::dbFestsetz table(file);
    ASSERT_TRUE(table.SEEK(code, true));
    table.FIELDPUT("USERMOD", value);
    ASSERT_TRUE(table.COMMIT());
    // Unlocking after the commit frees the record so a merge or a lock holder can reach it.
    table.UNLOCK();
}

} // namespace

TEST_F(ObjectProfileTest, MergeAddsWhatTheTargetLacksByWholeCodesAndTakesUserChangesOnlyWhenAsked)
{
    // makeCatalogue gives the source the short code 0101 and the target the long code 010101, so
    // matching must compare whole codes.
    makeCatalogue("BRNT", {{"0101", "Kurzer Code", ""}});
    makeCatalogue("BRNT0001", {{"010101", "Langer Code", ""}});
    setUserMod("BRNT", "01101", true);
    QList<int> heard;
    // Without the third argument set, only codes the target lacks are appended. The callback hears
    // progress in percent, three steps here, the last one 100.
    MergeOutcome outcome = mergeProfiles("BRNT", "BRNT0001", false, [&](int p) { heard.append(p); });
    ASSERT_TRUE(outcome.done) << qPrintable(outcome.error);
    EXPECT_EQ(outcome.appended, 2);
    EXPECT_EQ(outcome.overwritten, 0);
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.last(), 100);
    auto view = mergeView(dbk("BRNT0001.DBF"));
    EXPECT_EQ(view.value("01101").first, "Reines Wohngebiet (Planung)") << "box not ticked: existing ones stay";
    EXPECT_EQ(view.value("0101").first, "Kurzer Code") << "0101 is not 010101";
    EXPECT_EQ(view.value("010101").first, "Langer Code");
    EXPECT_EQ(view.value("01000").first, "Art der baulichen Nutzung");
    EXPECT_EQ(view.size(), 5);

    makeCatalogue("BRNT", {{"01000", "geändert, aber nicht vom Benutzer", ""}});
    // With the third argument true, objects marked USERMOD in the source overwrite the target's
    // ones, and the flag goes along. Unmarked changes in the source still do not.
    outcome = mergeProfiles("BRNT", "BRNT0001", true);
    ASSERT_TRUE(outcome.done) << qPrintable(outcome.error);
    view = mergeView(dbk("BRNT0001.DBF"));
    EXPECT_EQ(view.value("01101"), std::pair(QString("Reines Wohngebiet"), true)) << "a user change travels";
    EXPECT_EQ(view.value("01000").first, "Art der baulichen Nutzung") << "USERMOD false: stays";
    EXPECT_EQ(view.size(), 5);
}

// A source object without a code is added once; the next merges find it in the target.
TEST_F(ObjectProfileTest, MergeAddsASourceObjectWithoutCodeOnlyOnce)
{
    // The source gets one object whose code is empty.
    makeCatalogue("BRNT", {{"", "Ohne Schlüsselnummer", ""}});
    const auto objectsWithoutCode = [this] {
        maker::MYSERVER table(dbk("BRNT0001.DBF"), true, true);
        int count = 0;
        for (table.GOTOP(); !table.ISEOF(); table.SKIP())
            count += table.FIELDGETTRIM("CODE_NR").trimmed().isEmpty();
        return count;
    };
    for (int run = 1; run <= 3; ++run) {
        const MergeOutcome outcome = mergeProfiles("BRNT", "BRNT0001", false);
        ASSERT_TRUE(outcome.done) << qPrintable(outcome.error);
        // Only the first run appends. Later runs find the codeless object already in the target
        // instead of adding another each time.
        EXPECT_EQ(outcome.appended, run == 1 ? 2 : 0) << run;
        EXPECT_EQ(objectsWithoutCode(), 1) << run;
    }
}

TEST_F(ObjectProfileTest, MergeRefusesFieldsThatDoNotFitTablesItCannotOpenAndRecordsLockedElsewhere)
{
    // A target whose TYPUS holds 10 characters is too narrow for the source's values.
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk("SCHMAL.DBF"), {{"CODE_NR", "C", 20, 0}, {"TYPUS", "C", 10, 0}}));
    MergeOutcome outcome = mergeProfiles("BRNT", "SCHMAL", false);
    EXPECT_FALSE(outcome.done);
    // The refusal names the field, and nothing is copied, not even objects that would fit.
    EXPECT_TRUE(outcome.error.contains("TYPUS")) << qPrintable(outcome.error);
    EXPECT_TRUE(mergeView(dbk("SCHMAL.DBF")).isEmpty()) << "nothing was copied";

    // A source that cannot be opened gives an error beginning with the fixed text.
    outcome = mergeProfiles("FEHLT", "BRNT0001", false);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.error.startsWith("Ich konnte die Datei FEHLT nicht öffnen!")) << qPrintable(outcome.error);

    setUserMod("BRNT", "01101", true);
    QProcess holder;
    // The locked record holds the user-changed object, so the merge with the third argument true
    // cannot write it and fails whole.
    holder.start(LOCKHOLDER, {dbk("BRNT0001.DBF"), "1"}); // record 1 is 01101
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    outcome = mergeProfiles("BRNT", "BRNT0001", true);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.error.contains("anderen Arbeitsplatz")) << qPrintable(outcome.error);
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(mergeView(dbk("BRNT0001.DBF")).value("01101").first, "Reines Wohngebiet (Planung)");

    // Another program that merely has the target open (its lock is on another object)
    // keeps the merge out as well.
    QProcess reader;
    // The lock is on an object the merge would not touch, yet the target being open in another
    // process is enough to refuse.
    reader.start(LOCKHOLDER, {dbk("BRNT0001.DBF"), "2"});
    ASSERT_TRUE(reader.waitForReadyRead(10000));
    outcome = mergeProfiles("BRNT", "BRNT0001", true);
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(outcome.error.contains("Zielprofils ist geöffnet")) << qPrintable(outcome.error);
    reader.closeWriteChannel();
    ASSERT_TRUE(reader.waitForFinished(10000));
    EXPECT_EQ(mergeView(dbk("BRNT0001.DBF")).value("01101").first, "Reines Wohngebiet (Planung)");
}

// A description with a character the profile list (Windows-1252) lacks refuses a copy and a
// rename whole, with the character named, and so does a profile file holding one in its objects
// on import: the list's files stay as they were, and a rename never keeps the new name without
// its description.
TEST_F(ObjectProfileTest, ADescriptionWithACharacterTheListLacksRefusesCopyAndRenameWhole)
{
    // The emoji lies outside the Basic Multilingual Plane, so it is one character made of two
    // UTF-16 units.
    const QString emoji = QString::fromUtf8("\U0001F600");
    QString listFile;
    {
        maker::dbObjProf profiles;
        listFile = profiles.FILESPEC();
    }
    // The memo file shares the list's path with the three-letter extension replaced by FPT.
    const QString memoFile = listFile.chopped(3) + "FPT";
    const QByteArray tableBefore = testsupport::fileBytes(listFile);
    const QByteArray memoBefore = testsupport::fileBytes(memoFile);
    // Each case pairs a description with the first character in it that the list cannot store. One
    // case also holds a CRLF, which must not cause the refusal.
    const struct
    {
        QString description;
        QString character;
    } cases[] = {{"GRZ ≤ 0,4 für Süd", "≤"}, {"Eins\r\nZwei ≥ Drei", "≥"}, {"Größe " + emoji, emoji}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        const QString refusal = "Das Zeichen „" + c.character +
                                "“ lässt sich im Feld INFO in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).";
        maker::dbObjProf profiles;
        QString error;
        // Copy and rename both fail with the same exact refusal, which names the field INFO and
        // the list's code page.
        EXPECT_TRUE(copyProfile(profiles, "BRNT0001", "Kopie", c.description, {}, &error).isEmpty());
        EXPECT_EQ(error, refusal);
        error.clear();
        EXPECT_FALSE(renameProfile(profiles, recnoOf("Planung"), "Entwurf", c.description, &error));
        EXPECT_EQ(error, refusal);
    }
    // A profile file written in DOS 437 that holds such a character is not imported: no
    // profile, no table.
    const QString dos = m_install.folder("USR") + "/Dos.OED";
    QString error;
    ASSERT_TRUE(exportProfile("BRNT0001", dos, ExportForm::Table, &error)) << qPrintable(error);
    // The exported table is marked as written in DOS 437, so "≤" can be stored in its BESCHR
    // field.
    ASSERT_TRUE(testsupport::markAsDos437(dos));
    {
        maker::MYSERVER exported(dos, false);
        ASSERT_TRUE(exported.USED() && exported.GOTO(1)) << exported.STATUS().toStdString();
        ASSERT_TRUE(exported.FIELDPUT("BESCHR", "GRZ ≤ 0,4 für Süd")) << exported.STATUS().toStdString();
        ASSERT_TRUE(exported.COMMIT());
    }
    maker::dbObjProf profiles;
    // The import must fail when writing that object into a new Windows-1252 table, and the message
    // starts with the character that failed.
    EXPECT_TRUE(importProfile(profiles, dos, {}, &error).isEmpty());
    EXPECT_TRUE(error.startsWith("Die Tabelle konnte nicht geschrieben werden. Das Zeichen „≤“ lässt sich in dieser "
                                 "Tabelle nicht speichern (sie ist in Windows-1252 geschrieben).\r\n(Datei "))
        << error.toStdString();

    EXPECT_EQ(profileList().value("Planung"), "BRNT0001");
    EXPECT_FALSE(profileList().contains("Entwurf"));
    EXPECT_FALSE(profileList().contains("Kopie"));
    EXPECT_FALSE(profileList().contains("Dos"));
    EXPECT_FALSE(QFileInfo::exists(dbk("BRNT0007.DBF")));
    // The list table and its memo keep their exact bytes after every refused copy, rename and
    // import.
    EXPECT_EQ(testsupport::fileBytes(listFile), tableBefore);
    EXPECT_EQ(testsupport::fileBytes(memoFile), memoBefore);
}
