/*
 * Keeps the object profile list and each profile's catalogue table in step: a profile is a record
 * in the list plus files named by its DATEI field in the work directory. Creating goes through
 * APPENDPROFILE, which leaves an uncommitted, locked record; copyProfile then fills the table and
 * commits, or erases the files and drops the record. Import and export move a table through a
 * private temporary folder and either a ZIP archive or a plain table with its memo file. Long
 * copying and unpacking can be handed to a WorkRunner, which sees only table servers it opens
 * itself and never touches `profiles`.
 */
#include "catalog/objectprofiles.h"

#include "catalog/drawcommand.h"
#include "core/programtables.h"
#include "maker/collationtext.h"
#include "maker/dbautoinc.h"
#include "maker/fieldtext.h"
#include "platform/pathresolver.h"
#include "platform/temporaryfolder.h"
#include "platform/ziparchive.h"
#include "xbase/file.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace catalog {

namespace {

const QString PNAME = QStringLiteral("PNAME");
const QString INFO = QStringLiteral("INFO");
const QString DATEI = QStringLiteral("DATEI");
const QString NR = QStringLiteral("NR");

// Sets the caller's error text only when a place for it was given, and answers the empty text that
// the text-returning operations use for failure.
QString fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return {};
}

// The same for the operations that answer a bool.
bool failed(QString *error, const QString &text)
{
    fail(error, text);
    return false;
}

// A failed remove, such as a file that was never made, is ignored, so this also clears a
// half-written table. Each path goes through resolvePath, as every file check in this file does.
void eraseTableFiles(const QString &datei)
{
    for (const char *extension : {".DBF", ".FPT", ".CDX", ".NTX", ".UND"}) // .UND: the table layer's record undo
        QFile::remove(platform::resolvePath(profileFile(datei, QString::fromLatin1(extension))));
}

// Why the profile list cannot hold this name or description as it is (a character its code
// page lacks, a name longer than its field), if it cannot.
std::optional<QString> misfitInList(maker::dbObjProf &profiles, const QString &name, const QString &description)
{
    // FIELDPOS is 1-based and answers 0 for a missing field, hence the `position - 1` index into
    // the structure below.
    const maker::Structure structure = profiles.DBSTRUCT();
    for (const auto &[field, value] : {std::pair{PNAME, name}, std::pair{INFO, description}}) {
        const int position = profiles.FIELDPOS(field);
        if (position == 0)
            continue;   // the write says so
        if (std::optional<QString> misfit = maker::valueMisfit(structure.at(position - 1), value))
            return misfit;
    }
    return std::nullopt;
}

// Trimmed and case-insensitive, so " standard " counts as the standard profile as well.
bool isStandard(const QString &name)
{
    return name.trimmed().compare(STANDARD_PROFILE, Qt::CaseInsensitive) == 0;
}

// The file name without folder and without its last extension.
QString baseNameOf(const QString &file)
{
    // `dot > 0` keeps a name that only starts with a dot whole: ".DBF" stays ".DBF", while
    // "Plan.v2.zip" gives "Plan.v2".
    const QString name = QFileInfo(file).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// A table file whose header says it has a memo file (the version bytes of dBASE III/IV and
// FoxPro tables with memos).
bool announcesMemo(const QString &file)
{
    QFile in(file);
    // An unreadable or shorter-than-header file answers false, so the caller falls back to its
    // general "not a table" message.
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = in.read(32);
    if (header.size() < 32)
        return false;
    const auto version = static_cast<unsigned char>(header.at(0));
    return version == 0xF5 || version == 0x83 || version == 0x8B;
}

// A catalogue table name that a profile lists or whose files lie in the work directory.
// `unreadableList` as for core::isProgramTable.
bool isTableNameTaken(const QString &datei, QString *unreadableList)
{
    // The program's own tables come first; `.UND` is not looked at here, so a lone undo file does
    // not block a number.
    if (core::isProgramTable(datei, unreadableList))
        return true;
    for (const char *extension : {".DBF", ".FPT", ".CDX", ".NTX"})
        if (QFileInfo::exists(platform::resolvePath(profileFile(datei, QString::fromLatin1(extension)))))
            return true;
    return false;
}

// Opens the new table once as a catalogue table, which builds its code order.
bool openedWithOrder(const QString &datei, QString *error)
{
    // The server only lives for this scope; opening it is the whole point, and closing it again
    // leaves the built order on disk.
    maker::dbFestsetz table(datei);
    if (!table.USED())
        return failed(error, table.STATUS());
    return true;
}

// Copies the catalogue table `sourceDatei` into the table of the profile `datei`, which then
// gets its code order.
bool copyIntoProfile(const QString &sourceDatei, const QString &datei, QString *error)
{
    // Both flags are the same as for every read-only source in this file; a failed open and a
    // failed copy both report through failureReport.
    maker::MYSERVER source(sourceDatei.trimmed(), true, true);
    if (!source.USED() || !source.COPYTO(profileFile(datei, QStringLiteral(".DBF"))))
        return failed(error, source.failureReport());
    return openedWithOrder(datei, error);
}

// A null runner runs the work inline on the caller's thread, so callers without a progress dialog
// pass nothing.
void runWork(const WorkRunner &run, const std::function<void()> &work)
{
    if (run)
        run(work);
    else
        work();
}

} // namespace

QString profileFile(const QString &datei, const QString &extension)
{
    // DATEI is trimmed because it comes padded from a fixed-width field: " BRNT0012 " with ".DBF"
    // gives BRNT0012.DBF in the work directory.
    return QDir(maker::workDirectory()).filePath(datei.trimmed() + extension);
}

bool isProfileNameTaken(maker::dbObjProf &profiles, const QString &name)
{
    // SEEK works on the PNAME order with the collation's upper case, which makes the match
    // case-blind and, per the header, a prefix match.
    profiles.SETORDER(PNAME);
    return profiles.SEEK(maker::collationUpper(name.trimmed()));
}

QString uniqueProfileName(maker::dbObjProf &profiles, const QString &name,
                          const std::function<void(const QString &)> &renamed)
{
    QString unique = name.trimmed();
    // The digits pile up rather than replace each other: "Plan" taken gives "Plan1", that taken
    // gives "Plan12", then "Plan123".
    for (int i = 1; isProfileNameTaken(profiles, unique); ++i) {
        unique += QString::number(i);
        if (renamed)
            renamed(unique);
    }
    return unique;
}

QString APPENDPROFILE(maker::dbObjProf &profiles, const QString &name, const QString &description,
                      const std::function<void(const QString &)> &renamed, QString *error)
{
    if (name.trimmed().isEmpty())
        return fail(error, QStringLiteral("Bitte geben Sie einen Namen für das Profil ein."));
    const QString unique = uniqueProfileName(profiles, name, renamed);
    // Refused before a profile number is used up.
    if (const std::optional<QString> misfit = misfitInList(profiles, unique, description))
        return fail(error, *misfit);
    // The counter is read even when it cannot be opened; then the number is -1 and its STATUS
    // becomes the error.
    maker::dbAutoInc counter;
    qint64 number = 0;
    QString datei;
    bool taken = false;
    // A counter set back (an older AUTOINC.DBF restored) gives numbers whose tables exist:
    // those are passed over, never written into.
    do {
        number = counter.USED() ? counter.NEWID(QStringLiteral("OBJPROF")) : -1;
        if (number < 0)
            return fail(error, counter.STATUS());
        // DATEI holds four digits, so 10000 would no longer fit "BRNT" + four places; 12 becomes
        // "BRNT0012".
        if (number > 9999)
            return fail(error, QStringLiteral("Es können keine weiteren Objektprofile angelegt werden."));
        datei = QStringLiteral("BRNT") + QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0'));
        QString unreadableList;
        taken = isTableNameTaken(datei, &unreadableList);
        // An unreadable profile list stops the loop instead of counting as free or taken, so no
        // table name is handed out blind.
        if (!unreadableList.isEmpty())
            return fail(error, unreadableList);
    } while (taken);
    if (!profiles.APPEND(false) || !profiles.FIELDPUT(NR, double(number)) || !profiles.FIELDPUT(PNAME, unique)
        || !profiles.FIELDPUT(INFO, description) || !profiles.FIELDPUT(DATEI, datei)) {
        // The status is read before REFRESH and UNLOCK, which may replace it.
        const QString reason = profiles.STATUS();
        profiles.REFRESH();   // drops the append, which UNLOCK would otherwise write
        profiles.UNLOCK();
        return fail(error, reason);
    }
    return datei;
}

QString locateCurrentProfile(maker::dbObjProf &profiles, const std::function<void(const QString &)> &missing)
{
    // The stored name is looked up with the prefix rule, so the answer is the found record's own
    // name, which can be longer than the stored text.
    const QString stored = maker::GetCurrentProfile();
    if (isProfileNameTaken(profiles, stored))
        return profiles.FIELDGETTRIM(PNAME).trimmed();
    if (missing)
        missing(stored);
    // Only called to position the table on the standard profile; its answer is not needed.
    isProfileNameTaken(profiles, STANDARD_PROFILE);
    return STANDARD_PROFILE;
}

bool makeProfileCurrent(maker::dbObjProf &profiles, const QString &name, QString *error)
{
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return failed(error, QStringLiteral("Es ist kein Profil markiert."));
    // A full scan with exact comparison, since isProfileNameTaken would accept a mere prefix or
    // another case. The table is left on the match, or at the end.
    for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP()) {
        if (profiles.FIELDGETTRIM(PNAME).trimmed() == wanted)
            return maker::SetCurrentProfile(wanted, error);
    }
    return failed(error, QStringLiteral("Ich habe das Profil ") + wanted + QStringLiteral(" nicht gefunden!"));
}

QString copyProfile(maker::dbObjProf &profiles, const QString &sourceDatei, const QString &name,
                    const QString &description, const std::function<void(const QString &)> &renamed,
                    QString *error, const WorkRunner &run)
{
    {
        // Looked at before a profile number is used up for it.
        maker::MYSERVER source(sourceDatei.trimmed(), true, true);
        if (!source.USED())
            return fail(error, source.STATUS());
    }
    const QString datei = APPENDPROFILE(profiles, name, description, renamed, error);
    if (datei.isEmpty())
        return {};
    bool copied = false;
    // `copied` and `error` are written by the work, which may run on another thread; they are read
    // only after `run` has returned.
    runWork(run, [&] { copied = copyIntoProfile(sourceDatei, datei, error); });
    if (!copied) {
        // A source the new table cannot take (a character of another code page that
        // Windows-1252 lacks) leaves neither the table nor a record of it.
        eraseTableFiles(datei);
        profiles.REFRESH();   // drops the append, which UNLOCK would otherwise write
        profiles.UNLOCK();
        return {};
    }
    // Once the commit fails the record may already be written, so it is deleted instead of
    // refreshed away; the files go first.
    if (!profiles.COMMIT()) {
        const QString reason = profiles.STATUS();
        eraseTableFiles(datei);
        profiles.DELETERECORD();
        profiles.UNLOCK();
        return fail(error, reason);
    }
    profiles.UNLOCK();
    return datei;
}

bool renameProfile(maker::dbObjProf &profiles, quint32 recno, const QString &name, const QString &description,
                   QString *error)
{
    const QString newName = name.trimmed();
    if (newName.isEmpty())
        return failed(error, QStringLiteral("Bitte geben Sie einen Namen für das Profil ein."));
    // This check runs before any other step, so a record number past the end fails with the
    // table's status.
    if (!profiles.GOTO(recno) || profiles.ISEOF())
        return failed(error, profiles.STATUS());
    const QString oldName = profiles.FIELDGETTRIM(PNAME).trimmed();
    if (isStandard(oldName) && newName != oldName)
        return failed(error, QStringLiteral("Der Name des Standardprofils kann nicht geändert werden."));
    // The seek moves the table; landing on the record itself (a change of case or the same name)
    // is no clash, hence the RECNO test.
    if (isProfileNameTaken(profiles, newName) && profiles.RECNO() != recno)
        return failed(error, QStringLiteral("Der Name '") + newName + QStringLiteral("' ist bereits vergeben!"));
    if (const std::optional<QString> misfit = misfitInList(profiles, newName, description))
        return failed(error, *misfit);
    // Compared before writing, because afterwards the old name is gone from the record.
    const bool wasCurrent = maker::GetCurrentProfile() == oldName;
    // GOTO is repeated because the seek above moved the table away from `recno`.
    if (!profiles.GOTO(recno) || !profiles.RLOCK())
        return failed(error, QStringLiteral("Das Profil wird gerade an einem anderen Arbeitsplatz bearbeitet."));
    const bool written = profiles.FIELDPUT(PNAME, newName) && profiles.FIELDPUT(INFO, description) && profiles.COMMIT();
    const QString reason = profiles.STATUS();
    if (!written)
        profiles.REFRESH();   // a new name without its description is not left for UNLOCK to write
    profiles.UNLOCK();
    if (!written)
        return failed(error, reason);
    // The stored current name is only rewritten once the record holds the new name; a profile that
    // was not current needs nothing more.
    return !wasCurrent || maker::SetCurrentProfile(newName, error);
}

bool deleteProfile(maker::dbObjProf &profiles, quint32 recno, QString *error)
{
    if (!profiles.GOTO(recno) || profiles.ISEOF())
        return failed(error, profiles.STATUS());
    const QString name = profiles.FIELDGETTRIM(PNAME).trimmed();
    const QString datei = profiles.FIELDGETTRIM(DATEI).trimmed();
    // Checked before locking, so a refusal leaves nothing to unlock.
    if (isStandard(name) || name == maker::GetCurrentProfile())
        return failed(error, QStringLiteral("Das Standardprofil und das aktuelle Profil können nicht gelöscht werden."));
    if (!profiles.RLOCK())
        return failed(error, QStringLiteral("Das Profil ") + name
                                 + QStringLiteral(" wird gerade an einem anderen Arbeitsplatz bearbeitet und kann "
                                                  "nicht gelöscht werden."));
    const auto refuse = [&](const QString &text) {
        profiles.UNLOCK();
        return failed(error, text);
    };
    // Held exclusively while its files are erased, so no other program opens it meanwhile.
    std::unique_ptr<maker::MYSERVER> table;
    // Only an existing table is opened exclusively; without a .DBF its leftover companion files
    // are still erased below.
    if (!datei.isEmpty() && QFileInfo::exists(platform::resolvePath(profileFile(datei, QStringLiteral(".DBF"))))) {
        table = std::make_unique<maker::MYSERVER>(datei, false, false);
        if (!table->USED())
            return refuse(QStringLiteral("Die Tabelle des Profils ") + name
                          + QStringLiteral(" ist geöffnet (in diesem oder einem anderen Programm) und kann nicht "
                                           "gelöscht werden."));
    }
    if (!datei.isEmpty())
        eraseTableFiles(datei);
    // The exclusive hold is released only after the files are gone, and the record is deleted
    // last, so a failure there leaves a record without files rather than files without a record.
    table.reset();
    if (!profiles.DELETERECORD())
        return refuse(profiles.STATUS());
    profiles.UNLOCK();
    return true;
}

QString exportMemoFile(const QString &file)
{
    // Only the file name is changed; the folder part is taken over as it is:
    // "D:/Export/PROFIL.OED" gives "D:/Export/PROFIL.FPT".
    QString memo = file;
    const QString name = QFileInfo(file).fileName();
    QString renamed = name;
    renamed.replace(QStringLiteral("OED"), QStringLiteral("FPT"), Qt::CaseInsensitive);
    return memo.left(memo.size() - name.size()) + renamed;
}

QStringList profileExportFiles(const QString &file, ExportForm form)
{
    // An archive is one file; the plain form also writes the memo file that xbase::companionPath
    // names beside the table.
    if (form == ExportForm::Archive)
        return {file};
    return {file, QString::fromStdString(xbase::companionPath(file.toStdString(), ".FPT").string())};
}

QString programTableAmong(const QStringList &files, QString *unreadableList)
{
    // The first hit wins; its path is answered resolved, as the refusal text shows it.
    for (const QString &file : files)
        if (core::isProgramTableFile(file, unreadableList))
            return platform::resolvePath(file);
    return {};
}

QString programTableRefusal(const QString &file, const QString &unreadableList)
{
    // Lines are separated with "\r\n", the line break the message boxes are given throughout.
    const QString chooseAnother = QStringLiteral("\r\nBitte wählen Sie einen anderen Dateinamen.");
    if (!unreadableList.isEmpty())
        return QStringLiteral("Die Datei ") + file
               + QStringLiteral(" könnte die Tabelle eines Objektprofils sein und darf nicht überschrieben werden.\r\n")
               + unreadableList + chooseAnother;
    return QStringLiteral("Die Datei ") + file
           + QStringLiteral(" gehört zu den Tabellen des Programms und darf nicht überschrieben werden.") + chooseAnother;
}

bool exportProfile(const QString &datei, const QString &file, ExportForm form, QString *error)
{
    QString unreadableList;
    // Checked before the source is even opened, so a refused export writes nothing.
    if (const QString own = programTableAmong(profileExportFiles(file, form), &unreadableList); !own.isEmpty())
        return failed(error, programTableRefusal(own, unreadableList));
    maker::MYSERVER source(datei.trimmed(), true, true);
    if (!source.USED())
        return failed(error, source.failureReport());
    // On success the `||` answers true at once; otherwise `failed` sets the error and answers
    // false.
    if (form == ExportForm::Table)
        return source.COPYTO(file) || failed(error, source.failureReport());
    const platform::TemporaryFolder folder;
    if (!folder.isValid())
        return failed(error, folder.failure());
    // The copy is named after DATEI inside the temporary folder, so the archive holds <DATEI>.DBF
    // and the .FPT that COPYTO writes beside it.
    const QString table = QDir(folder.path()).filePath(datei.trimmed() + QStringLiteral(".DBF"));
    if (!source.COPYTO(table))
        return failed(error, source.failureReport());
    try {
        platform::ZipArchive(file).create(
            {table, QDir(folder.path()).filePath(datei.trimmed() + QStringLiteral(".FPT"))});
    } catch (const platform::ArchiveError &e) {
        return failed(error, QString::fromUtf8(e.what()));
    }
    return true;
}

QString exportedTable(const QString &file, const QString &folder, QString *error)
{
    const QString resolved = platform::resolvePath(file);
    // A folder or a missing path is refused here before any archive check.
    if (!QFileInfo(resolved).isFile())
        return fail(error, QStringLiteral("Die Datei ") + file + QStringLiteral(" ist nicht vorhanden."));
    if (platform::looksLikeZipArchive(resolved)) {
        QStringList written;
        try {
            written = platform::ZipArchive(resolved).extract(folder);
        } catch (const platform::ArchiveError &e) {
            return fail(error, QString::fromUtf8(e.what()));
        }
        QStringList tables;
        for (const QString &path : written) {
            if (QFileInfo(path).fileName().endsWith(QStringLiteral(".DBF"), Qt::CaseInsensitive))
                tables.append(path);
        }
        // Zero or several tables, for example a .DBF and a backup .dbf, are refused alike rather
        // than choosing one.
        if (tables.size() != 1)
            return fail(error, QStringLiteral("Das Archiv enthält nicht genau eine Tabelle."));
        return tables.first();
    }
    // A plain table: copied into the folder with its memo file, so that nothing beside the
    // chosen file is touched.
    const QString base = QDir(folder).filePath(baseNameOf(resolved));
    const QString table = base + QStringLiteral(".DBF");
    const QString memo = platform::resolvePath(
        QFileInfo(resolved).dir().filePath(baseNameOf(resolved) + QStringLiteral(".FPT")));
    // Copying first keeps every later open and check inside the temporary folder; the original is
    // only read.
    if (!QFile::copy(resolved, table))
        return fail(error, QStringLiteral("Ich kann die Datei ") + file + QStringLiteral(" nicht lesen."));
    if (QFileInfo(memo).isFile() && !QFile::copy(memo, base + QStringLiteral(".FPT")))
        return fail(error, QStringLiteral("Ich kann die Datei ") + memo + QStringLiteral(" nicht lesen."));
    maker::MYSERVER check(table, true, true);
    // A table that fails to open without a memo beside it, while its header announces one, gets
    // the more precise message naming the missing .FPT.
    if (!check.USED() && !QFileInfo(memo).isFile() && announcesMemo(resolved))
        return fail(error, QStringLiteral("Zur Tabelle ") + file + QStringLiteral(" fehlt die Memodatei ")
                               + baseNameOf(resolved) + QStringLiteral(".FPT (") + check.STATUS() + u')');
    if (!check.USED())
        return fail(error, QStringLiteral("Die Datei ") + file
                               + QStringLiteral(" ist weder ein Archiv noch eine Tabelle (") + check.STATUS() + u')');
    return table;
}

QString firstUnsafeCommand(maker::MYSERVER &table)
{
    // A table without a BEFEHL field has no commands to check and passes.
    if (table.FIELDPOS(QStringLiteral("BEFEHL")) == 0)
        return {};
    for (table.GOTOP(); !table.ISEOF(); table.SKIP()) {
        const QString command = table.FIELDGETTRIM(QStringLiteral("BEFEHL")).trimmed();
        // An empty command is allowed; anything else must be exactly one LISP symbol, and the
        // first record that is not gives its CODE_NR.
        if (!command.isEmpty() && !isLispSymbol(command))
            return table.FIELDGETTRIM(QStringLiteral("CODE_NR")).trimmed();
    }
    return {};
}

QString importableTable(const QString &file, const QString &folder, const QString &withoutCodes,
                        const QString &unsafeAddition, QString *error)
{
    const QString tableFile = exportedTable(file, folder, error);
    if (tableFile.isEmpty())
        return {};
    // A separate read-only server is opened on the extracted or copied table; it is closed when
    // this function returns.
    maker::MYSERVER source(tableFile, true, true);
    if (!source.USED())
        return fail(error, source.STATUS());
    if (source.FIELDPOS(QStringLiteral("CODE_NR")) == 0)
        return fail(error, withoutCodes);
    if (const QString code = firstUnsafeCommand(source); !code.isEmpty())
        return fail(error, QStringLiteral("Das Objekt ") + code + QStringLiteral(" hat einen ungültigen AutoCAD-Befehl.")
                               + unsafeAddition);
    return tableFile;
}

QString importProfile(maker::dbObjProf &profiles, const QString &file,
                      const std::function<void(const QString &)> &renamed, QString *error, const WorkRunner &run)
{
    // The folder is kept alive until copyProfile has read the table from it, which is why it sits
    // at the top of the function.
    const platform::TemporaryFolder folder;
    if (!folder.isValid())
        return fail(error, folder.failure());
    QString tableFile;
    // Unpacking and checking may run on the runner's thread; only `tableFile` and `error` are
    // shared and are read after it returns.
    runWork(run, [&] {
        tableFile = importableTable(file, folder.path(), QStringLiteral("Die Datei enthält kein Objektprofil."),
                                    QStringLiteral(" Ich importiere das Profil nicht."), error);
    });
    if (tableFile.isEmpty())
        return {};
    // The name comes from the chosen file, not from the table inside: "D:/Export/Plan.zip" gives
    // "Plan", which uniqueProfileName may still extend.
    const QString name = baseNameOf(file);
    const QString description =
        name + QStringLiteral(" (importiert am ") + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) + u')';
    return copyProfile(profiles, tableFile, name, description, renamed, error, run);
}

} // namespace catalog
