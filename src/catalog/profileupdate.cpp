#include "catalog/profileupdate.h"

#include "core/logging.h"
#include "maker/catalogtables.h"
#include "maker/profilefile.h"
#include "platform/inifile.h"
#include "platform/pathresolver.h"
#include "platform/writefailure.h"
#include "xbase/file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace catalog {

namespace {

const QString altCode = QStringLiteral("ALT_CODE");
const QString codeNr = QStringLiteral("CODE_NR");

// How far the conversion of an older-numbering profile got, as UPDATE.INI notes it under
// its table's name: a run killed half-way leaves the table with ALT_CODE, and only this tells
// the next start that the table is still to be converted, not matched by its codes. Once the
// old codes are kept the note also counts the records that were there then ("2,<count>"):
// only records after them can be objects a stopped run appended.
const QString conversionSection = QStringLiteral("Umschluesselung");
enum ConversionStage { NotBegun = 0, KeepingOldCodes = 1, OldCodesKept = 2 };

// The mark that a profile table's restructured version is complete, in UPDATE.INI under the
// table's name: the fields new to the table, kept until the table's merge is done.
const QString switchSection = QStringLiteral("Umbau");

// The mark that a profile's merge is done, in UPDATE.INI under its table's name: the master
// it was merged from (a digest of its files) and the master codes it refused, so that a start
// after a run cut off before UPDATE.INI was gone neither merges the profile again (a converted
// profile would be matched by its codes, not its old ones) nor loses what the planner is to be
// told. A mark made from another master is no mark: an update installed over a pending one
// brings its own.
const QString doneSection = QStringLiteral("Erledigt");

struct DoneNote
{
    QString master;
    QStringList refused;

    static DoneNote read(const maker::IniFileSpec &journal, const QString &table)
    {
        const QStringList parts = journal.GetString(doneSection, table).split(u',');
        DoneNote note{parts.value(0).trimmed(), {}};
        for (qsizetype i = 1; i < parts.size(); ++i)
            note.refused << QString::fromUtf8(QByteArray::fromPercentEncoding(parts[i].trimmed().toLatin1()));
        return note;
    }
    QString text() const
    {
        QStringList parts{master};
        for (const QString &code : refused)
            parts << QString::fromLatin1(code.toUtf8().toPercentEncoding());
        return parts.join(u',');
    }
};

// A digest of the master table's files, which tells the master a profile was merged from.
QString fingerprintOf(const QStringList &files)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &name : files) {
        QFile file(name);
        if (file.open(QIODevice::ReadOnly))
            hash.addData(&file);
        hash.addData(QByteArrayView("\n"));
    }
    return QString::fromLatin1(hash.result().toHex());
}

struct ConversionNote
{
    ConversionStage stage = NotBegun;
    std::optional<quint32> recordsWithOldCodes; // with OldCodesKept

    static ConversionNote read(const maker::IniFileSpec &journal, const QString &table)
    {
        const QStringList parts = journal.GetString(conversionSection, table).split(u',');
        ConversionNote note;
        switch (parts.value(0).trimmed().toInt()) {
        case KeepingOldCodes: note.stage = KeepingOldCodes; break;
        case OldCodesKept: {
            note.stage = OldCodesKept;
            bool ok = false;
            const quint32 count = parts.value(1).trimmed().toUInt(&ok);
            if (parts.size() == 2 && ok)
                note.recordsWithOldCodes = count;
            break;
        }
        default: break;
        }
        return note;
    }
    QString text() const
    {
        if (stage == OldCodesKept)
            return QStringLiteral("2,") + QString::number(recordsWithOldCodes.value_or(0));
        return QString::number(stage);
    }
};

QString inWorkDirectory(const QString &name)
{
    return platform::resolvePath(QDir(maker::workDirectory()).filePath(name));
}

bool hasField(const maker::MYSERVER &table, const QString &name)
{
    return table.FIELDPOS(name) > 0;
}

quint32 visibleRecords(maker::MYSERVER &table)
{
    quint32 count = 0;
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        ++count;
    return count;
}

// Positions `table` on the record whose `field`, without trailing blanks and upper-cased,
// is `key`, in `order` (an order on the upper-cased field). A seek alone would also stop on
// a longer code that begins with the key.
bool seekWhole(maker::MYSERVER &table, const QString &order, const QString &field, const QString &key)
{
    if (!table.SETORDER(order) || !table.SEEK(key))
        return false;
    for (; !table.ISEOF(); table.SKIP()) {
        const QString value = table.FIELDGETTRIM(field).toUpper();
        if (value == key)
            return true;
        if (!value.startsWith(key))
            break;
    }
    return false;
}

// Why the profile table `name` could not be opened for the merge, for the user.
QString openFailure(const maker::MYSERVER &table, const QString &name)
{
    if (!QFile::exists(inWorkDirectory(name + QStringLiteral(".DBF"))))
        return QStringLiteral("Die Tabelle ") + name + QStringLiteral(".DBF fehlt.");
    if (table.STATUSKIND() == maker::ServerError::Locked)
        return QStringLiteral("Die Tabelle ist geöffnet (an einem anderen Arbeitsplatz oder in einem anderen "
                              "Programm).");
    return QStringLiteral("Die Tabelle lässt sich nicht öffnen (") + table.STATUS() + QStringLiteral(").");
}

std::function<void(const char *operation)> g_operationObserver;

void operated(const char *operation)
{
    if (g_operationObserver)
        g_operationObserver(operation);
}

// Writes `entries` into UPDATE.INI in one replacement of the file.
bool writeJournal(maker::IniFileSpec &journal, const QList<platform::IniFile::Entry> &entries)
{
    if (!journal.WriteStrings(entries))
        return false;
    operated("journal");
    return true;
}

// 0, or the errno of the refused rename.
int renameFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 ? 0 : errno;
}

bool copyReplacing(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// Waits until the file, or a folder's entries, are on disk, so that a power loss cannot put
// a later step of the switch on disk before an earlier one. A failure leaves its errno.
bool syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    const int error = errno;
    if (fd >= 0)
        ::close(fd);
    errno = error;
    return synced;
}

// Why the backup `file` was not made: what its folder answers, else no more than that.
QString backupRefusal(const QString &file)
{
    const QString cause = platform::creationRefusalCause(file);
    return QStringLiteral("Die Sicherungskopie %1 lässt sich nicht anlegen.").arg(file)
           + (cause.isEmpty() ? QString() : u' ' + cause);
}

// The files of a profile table and of the restructured table that takes its place, as they
// are spelled beside the table (or, for files not there yet, as the table layer looks for
// them).
struct TableFiles
{
    QString folder, table, memo, index, freshTable, freshMemo, freshUndo;

    explicit TableFiles(const QString &name)
    {
        table = inWorkDirectory(name + QStringLiteral(".DBF"));
        const QFileInfo tableInfo(table);
        folder = tableInfo.absolutePath() + u'/';
        const QString base = folder + tableInfo.completeBaseName();
        memo = platform::resolvePath(base + QStringLiteral(".FPT"));
        if (!QFile::exists(memo))
            memo = base + (tableInfo.suffix() == u"dbf" ? QStringLiteral(".fpt") : QStringLiteral(".FPT"));
        index = platform::resolvePath(base + QStringLiteral(".CDX"));
        freshTable = folder + name + QStringLiteral("_UPD.DBF");
        freshMemo = folder + name + QStringLiteral("_UPD.FPT");
        freshUndo = folder + name + QStringLiteral("_UPD.UND"); // the table layer's record undo
    }
};

// Puts the restructured table and its memo file, which the mark in UPDATE.INI says are
// complete, in the place of the profile's files, going on from wherever a cut stopped an
// earlier switch. The memo file moves first and the table last, so a new table still lying
// beside the profile's means the renames are not done, and a new memo file still lying there
// that the memo file has not moved yet. The old index goes last: it does not fit the new
// table. Answers what failed, empty when all is done.
QString finishSwitch(const TableFiles &files)
{
    if (QFile::exists(files.freshTable)) {
        if (QFile::exists(files.freshMemo)) {
            if (const int error = renameFile(files.freshMemo, files.memo))
                return QStringLiteral("Die Memodatei lässt sich nicht ersetzen. ") + platform::writeFailureCause(error);
            operated("rename memo");
        }
        if (const int error = renameFile(files.freshTable, files.table))
            return QStringLiteral("Die Tabelle lässt sich nicht ersetzen. ") + platform::writeFailureCause(error);
        operated("rename table");
        syncToDisk(files.folder);
    }
    if (QFile::exists(files.index)) {
        if (::unlink(QFile::encodeName(files.index).constData()) != 0)
            return QStringLiteral("Der alte Index lässt sich nicht entfernen. ") + platform::writeFailureCause(errno);
        operated("remove index");
    }
    return {};
}

class ProfileMerge
{
public:
    ProfileMerge(maker::MYSERVER &master, DBCODEUPDATE &conversion, UpdateProgress &progress,
                 maker::IniFileSpec &journal, QString masterFingerprint)
        : m_master(master), m_conversion(conversion), m_progress(progress), m_journal(journal),
          m_masterFingerprint(std::move(masterFingerprint)), m_structure(master.DBSTRUCT())
    {
    }

    // Merges the master into the profile table `name`; answers what went wrong, empty when
    // nothing did.
    QString merge(const QString &name)
    {
        m_collisions.clear();
        m_unsavedReason.clear();
        QString failure;
        auto table = std::make_unique<maker::MYSERVER>(name, false);
        if (!table->USED())
            return openFailure(*table, name);
        // The fields a restructure gave the table, as long as its merge is not done: a run
        // cut off after the switch would otherwise take them for the table's own, and the
        // planner's objects would not get the master's values in them.
        const QStringList notedFields = m_journal.GetString(switchSection, name).split(u',', Qt::SkipEmptyParts);
        if (!notedFields.isEmpty()) {
            const TableFiles files(name);
            const bool renamesLeft = QFile::exists(files.freshTable);
            if (const QString notFinished = finishSwitch(files); !notFinished.isEmpty())
                return switchLeft(notFinished);
            if (renamesLeft && !reopen(table, name, &failure))
                return failure;
        }
        ConversionNote note = ConversionNote::read(m_journal, name);
        const bool first = !hasField(*table, altCode) || note.stage != NotBegun;
        if (first && !m_conversion.unusable().isEmpty())
            return QStringLiteral("Die Tabelle hat noch die alten Schlüsselnummern, und ") + m_conversion.unusable();
        if (first && note.stage == NotBegun && !noteConversion(name, {KeepingOldCodes, {}}))
            return m_journalFailure;
        QStringList newFields = notedFields;
        bool marked = !notedFields.isEmpty();
        const maker::Structure missing = maker::MYSERVER::GETNEWFIELDS(m_structure, table->DBSTRUCT());
        const maker::Structure own = maker::MYSERVER::GETNEWFIELDS(table->DBSTRUCT(), m_structure);
        if (!missing.isEmpty()) {
            for (const maker::StructureRow &field : missing) {
                if (!newFields.contains(field.name.trimmed(), Qt::CaseInsensitive))
                    newFields << field.name.trimmed();
            }
            switch (restructure(*table, name, m_structure + own, newFields, &failure)) {
            case Restructured::Yes:
                marked = true;
                if (!reopen(table, name, &failure))
                    return failure;
                break;
            case Restructured::Pending:
                return switchLeft(failure);
            case Restructured::No:
                failure = QStringLiteral("Die neuen Felder konnten nicht angelegt werden (") + failure
                          + QStringLiteral(").");
                // Without ALT_CODE an older profile's codes cannot be told from current
                // ones: matching them by code would change unrelated objects.
                if (first)
                    return failure + QStringLiteral(" Das Profil bleibt unverändert.");
                newFields = notedFields; // the merge goes on over the fields the table has
                break;
            }
        }

        maker::MYSERVER &profile = *table;
        profile.SUSPENDNOTIFICATION();
        const bool hasAltCode = hasField(profile, altCode);
        const bool byOldCode = first && hasAltCode;
        QSet<quint32> appendedByStoppedRun;
        if (byOldCode) {
            if (const QString notKept = keepOldCodes(profile, name, note, &appendedByStoppedRun); !notKept.isEmpty())
                return notKept;
        }
        // Every lookup below goes through these orders: without them no object would be found,
        // and each would be appended beside its old version.
        if (!profile.CREATEORDER(codeNr, {}, QStringLiteral("UPPER(CODE_NR)"))
            || (hasAltCode && !profile.CREATEORDER(QStringLiteral("alt_code"), {}, QStringLiteral("upper(ALT_CODE)"))))
            return QStringLiteral("Der Index der Tabelle ließ sich nicht aufbauen (") + profile.STATUS()
                   + QStringLiteral(").");

        QList<Step> steps = plan(profile, byOldCode, appendedByStoppedRun);
        refuseCodesHeldTwice(steps, codesOf(profile));
        int j = 0;
        int unsaved = 0;
        for (const Step &step : std::as_const(steps)) {
            if (!m_master.GOTO(step.masterRecord)) {
                ++unsaved;
                continue;
            }
            showObject(static_cast<int>(steps.size()) + ++j);
            if (step.refused)
                m_collisions.append(step.code);
            else if (!writeObject(profile, step, newFields))
                ++unsaved;
        }
        if (unsaved > 0 && failure.isEmpty())
            failure = QString::number(unsaved) + QStringLiteral(" Objekte konnten nicht geschrieben werden (")
                      + (m_unsavedReason.isEmpty() ? profile.STATUS() : m_unsavedReason) + QStringLiteral(").");
        profile.RESETNOTIFICATION();
        if (!profile.CLOSE() && failure.isEmpty())
            failure = QStringLiteral("Die Tabelle konnte nicht geschlossen werden (") + profile.STATUS()
                      + QStringLiteral(").");
        if (!failure.isEmpty())
            return failure;
        // The profile's end: the mark that it is done, with what it refused, and the notes
        // that steered its merge go in one write, so no later start takes it up again.
        QList<platform::IniFile::Entry> end{{doneSection, name, DoneNote{m_masterFingerprint, m_collisions}.text()}};
        if (first)
            end.append({conversionSection, name, {}});
        if (marked)
            end.append({switchSection, name, {}});
        if (!writeJournal(m_journal, end))
            return journalFailure();
        return {};
    }

    // The master codes the last merge did not take over because, once merged, another record
    // of the profile would still hold them.
    const QStringList &collisions() const { return m_collisions; }

private:
    // Notes in UPDATE.INI how far the conversion of `table` got; false,
    // with m_journalFailure saying why, when that could not be written.
    bool noteConversion(const QString &table, const ConversionNote &note)
    {
        if (writeJournal(m_journal, {{conversionSection, table, note.text()}}))
            return true;
        m_journalFailure = journalFailure();
        return false;
    }

    QString journalFailure() const
    {
        return QStringLiteral("UPDATE.INI lässt sich nicht schreiben (") + m_journal.lastError()
               + QStringLiteral("), und ohne diesen Vermerk ließe sich eine unterbrochene Aktualisierung nicht "
                                "fortsetzen.");
    }

    // Opens the profile table `name` anew, in the place of `table`, which is let go only once
    // the new one is open.
    static bool reopen(std::unique_ptr<maker::MYSERVER> &table, const QString &name, QString *failure)
    {
        auto rebuilt = std::make_unique<maker::MYSERVER>(name, false);
        if (!rebuilt->USED()) {
            *failure = openFailure(*rebuilt, name);
            return false;
        }
        table = std::move(rebuilt);
        return true;
    }

    // What the planner is told of a restructured table whose switch could not be finished.
    static QString switchLeft(const QString &why)
    {
        return QStringLiteral("Die Tabelle mit den neuen Feldern liegt bereit, konnte aber nicht an die Stelle der "
                              "alten gesetzt werden (")
               + why + QStringLiteral(").");
    }

    enum class Restructured { No, Yes, Pending };

    // Gives the profile table `name`, which `held` keeps open exclusively, `structure`: the
    // records go, field by field name, into a new table beside it, which takes the table's
    // place only when all of them arrived. The table stays held until then, so no other
    // program can write into the old files after they were read, and once they are replaced
    // they are emptied as it is let go (DbfFile::close): a program of the family that opened
    // them by their names before the renames finds nothing to write into. The old files are
    // kept as <name>.BAK and <name>.BA1. Once both new files are complete, on disk and backed up, the
    // mark in UPDATE.INI names the fields new to the table (`newFields`): from then on the
    // switch is only ever finished, by this run or, when it is cut off or a rename fails
    // (Pending), by the next start, since the old table must never meet the new memo file.
    // Before the mark a failure (No) leaves the profile's files as they were.
    Restructured restructure(maker::MYSERVER &held, const QString &name, const maker::Structure &structure,
                             const QStringList &newFields, QString *failure)
    {
        const TableFiles files(name);
        struct RemoveUnmarked
        {
            const TableFiles &files;
            bool marked = false;
            ~RemoveUnmarked()
            {
                if (!marked) {
                    QFile::remove(files.freshTable);
                    QFile::remove(files.freshMemo);
                    QFile::remove(files.freshUndo);
                }
            }
        } leftovers{files};
        QFile::remove(files.freshTable);
        QFile::remove(files.freshMemo);
        if (!maker::MYSERVER::CREATE(files.freshTable, structure, QStringLiteral("DBFCDX"), failure))
            return Restructured::No;
        {
            maker::MYSERVER target(files.freshTable, false);
            if (!target.USED()) {
                *failure = target.failureReason();
                return Restructured::No;
            }
            const quint32 expected = visibleRecords(held);
            if (!target.APPENDFROM(held) || target.RECCOUNT() != expected || !target.CLOSE()) {
                *failure = target.STATUS().isEmpty() ? QStringLiteral("Es wurden nicht alle Datensätze übernommen.")
                                                     : target.failureReason();
                return Restructured::No;
            }
        }
        if (const QString backup = files.folder + name + QStringLiteral(".BAK"); !copyReplacing(files.table, backup)) {
            *failure = backupRefusal(backup);
            return Restructured::No;
        }
        operated("backup table");
        if (QFile::exists(files.memo)) {
            if (const QString backup = files.folder + name + QStringLiteral(".BA1"); !copyReplacing(files.memo, backup)) {
                *failure = backupRefusal(backup);
                return Restructured::No;
            }
            operated("backup memo");
        }
        if (!syncToDisk(files.freshTable) || (QFile::exists(files.freshMemo) && !syncToDisk(files.freshMemo))
            || !syncToDisk(files.folder)) {
            *failure = QStringLiteral("Die neuen Dateien lassen sich nicht auf den Datenträger schreiben. ")
                       + platform::writeFailureCause(errno);
            return Restructured::No;
        }
        if (!writeJournal(m_journal, {{switchSection, name, newFields.join(u',')}})) {
            *failure = m_journal.lastError();
            return Restructured::No;
        }
        leftovers.marked = true;
        syncToDisk(files.folder); // UPDATE.INI's new version, before the first rename
        *failure = finishSwitch(files);
        return failure->isEmpty() ? Restructured::Yes : Restructured::Pending;
    }

    // Keeps each record's code of the older numbering in ALT_CODE (a record whose ALT_CODE is
    // set kept it in a run that was stopped) and notes in UPDATE.INI how far that got. A note
    // that the old codes are kept is taken at its word only when the table bears it out (every
    // record it counts holds its old code, every one after them is one the run appended): a
    // stale or edited UPDATE.INI would otherwise have objects merged by old codes that were
    // never kept, or taken for appended. Then the records after those it counts go into
    // `appended`; otherwise the old codes are kept from the start.
    QString keepOldCodes(maker::MYSERVER &profile, const QString &name, ConversionNote &note, QSet<quint32> *appended)
    {
        if (note.stage == OldCodesKept) {
            // A note left from an earlier run, or edited, may count the records wrongly. The
            // table itself then tells a profile whose old codes are kept: the records from the
            // first on that hold their old codes, and after them only master objects a run
            // appended and the planner's own objects (his copies of an object carry its old
            // code too).
            const QSet<QString> objects = masterObjects();
            for (const std::optional<quint32> counted : {note.recordsWithOldCodes, lastOfTheKeptRun(profile)}) {
                appended->clear();
                if (counted && oldCodesKept(profile, *counted, objects, appended))
                    return {};
            }
        }
        appended->clear();
        if (note.stage == OldCodesKept && !noteConversion(name, {KeepingOldCodes, {}}))
            return m_journalFailure;
        quint32 records = 0;
        for (profile.SETORDER(0), profile.GOTOP(); !profile.ISEOF(); profile.SKIP()) {
            ++records;
            if (!profile.FIELDGETTRIM(altCode).isEmpty())
                continue;
            if (!profile.FIELDPUT(altCode, profile.FIELDGET(codeNr)) || !profile.SAVERECORD())
                return QStringLiteral("Die alten Schlüsselnummern konnten nicht in ALT_CODE gesichert werden (")
                       + profile.STATUS() + QStringLiteral(").");
        }
        note = {OldCodesKept, records};
        if (!noteConversion(name, note))
            return m_journalFailure;
        return {};
    }

    // The master's objects, each as its code and designation.
    QSet<QString> masterObjects()
    {
        QSet<QString> objects;
        for (m_master.GOTOP(); !m_master.ISEOF(); m_master.SKIP())
            objects.insert(m_master.FIELDGETTRIM(codeNr).toUpper() + u'\n' + m_master.FIELDGETTRIM(QStringLiteral("TYPUS")));
        return objects;
    }

    // The position in record order of the last record holding an old code in the run of
    // records from the first on that each hold one (or have no code to keep): the records a
    // conversion kept the old codes of. What follows the run holds old codes only where the
    // planner copied an object that carries one. None when no record of the run holds one.
    static std::optional<quint32> lastOfTheKeptRun(maker::MYSERVER &profile)
    {
        std::optional<quint32> last;
        quint32 position = 0;
        for (profile.SETORDER(0), profile.GOTOP(); !profile.ISEOF(); profile.SKIP()) {
            ++position;
            if (!profile.FIELDGETTRIM(altCode).isEmpty())
                last = position;
            else if (!profile.FIELDGETTRIM(codeNr).isEmpty())
                break;
        }
        return last;
    }

    // Whether the first `counted` records are there and all hold their old code (a record
    // without a code has none to keep), and each record after them is what a run appended (one
    // of the `master` objects, its code and designation, or nothing yet) or, once some old codes
    // are counted, the planner's own (an object he made or changed after the conversion, USERMOD
    // set). Collects the records after them into `appended`: a master object is found among
    // them by its code, and a changed one keeps the planner's values as any changed object does.
    static bool oldCodesKept(maker::MYSERVER &profile, quint32 counted, const QSet<QString> &master,
                             QSet<quint32> *appended)
    {
        const QString typus = QStringLiteral("TYPUS");
        quint32 position = 0;
        for (profile.SETORDER(0), profile.GOTOP(); !profile.ISEOF(); profile.SKIP()) {
            const QString code = profile.FIELDGETTRIM(codeNr).toUpper();
            if (++position <= counted) {
                if (profile.FIELDGETTRIM(altCode).isEmpty() && !code.isEmpty())
                    return false;
            } else if (code.isEmpty() || master.contains(code + u'\n' + profile.FIELDGETTRIM(typus))
                       || (counted > 0 && profile.FIELDGET(QStringLiteral("USERMOD")).toBool())) {
                appended->insert(profile.RECNO());
            } else {
                return false;
            }
        }
        return position >= counted;
    }

    // The progress display on the master's current object, `n` steps into the profile: every
    // object is looked up, then written.
    void showObject(int n)
    {
        m_progress.setSATZ(m_master.FIELDGETTRIM(QStringLiteral("TYPUS")));
        m_progress.UPDATEBARSATZ(n);
    }

    // `appended`: records a stopped run appended; a master object whose code the conversion
    // table does not lead to an old object is found among them by its code.
    bool findObject(maker::MYSERVER &profile, bool byOldCode, const QSet<quint32> &appended, const QString &key)
    {
        if (!byOldCode)
            return seekWhole(profile, codeNr, codeNr, key);
        if (seekWhole(m_conversion, QStringLiteral("CODE_MOR"), QStringLiteral("CODE_MOR"), key)) {
            const QString oldCode = m_conversion.FIELDGETTRIM(QStringLiteral("CODE_14")).trimmed().toUpper();
            if (!oldCode.isEmpty() && seekWhole(profile, QStringLiteral("alt_code"), altCode, oldCode))
                return true;
        }
        if (appended.isEmpty() || !seekWhole(profile, codeNr, codeNr, key))
            return false;
        for (; !profile.ISEOF() && profile.FIELDGETTRIM(codeNr).toUpper() == key; profile.SKIP()) {
            if (appended.contains(profile.RECNO()))
                return true;
        }
        return false;
    }

    // Where one master object goes in the profile: the record found for it (0: it is
    // appended), whether that record takes every master value (else only the fields new to the
    // table), the code it brings, and whether it was refused because that code would be held
    // twice.
    struct Step
    {
        quint32 masterRecord = 0;
        quint32 record = 0;
        bool copyAll = true;
        QString code;
        bool refused = false;
    };

    // Finds every master object's record before anything is written, so that each lookup
    // sees the profile as it was: codes that move on in a chain or a swap are found under
    // their old codes whatever the order of the master's records.
    QList<Step> plan(maker::MYSERVER &profile, bool byOldCode, const QSet<quint32> &appended)
    {
        QList<Step> steps;
        int j = 0;
        for (m_master.GOTOP(); !m_master.ISEOF(); m_master.SKIP()) {
            showObject(++j);
            Step step;
            step.masterRecord = m_master.RECNO();
            step.code = m_master.FIELDGETTRIM(codeNr).toUpper();
            if (findObject(profile, byOldCode, appended, step.code)) {
                step.record = profile.RECNO();
                step.copyAll = !profile.FIELDGET(QStringLiteral("USERMOD")).toBool();
            }
            steps.append(step);
        }
        return steps;
    }

    // The trimmed, upper-cased code of every record of the profile, by record number.
    static QHash<quint32, QString> codesOf(maker::MYSERVER &profile)
    {
        QHash<quint32, QString> codes;
        profile.SETORDER(0);
        for (profile.GOTOP(); !profile.ISEOF(); profile.SKIP())
            codes.insert(profile.RECNO(), profile.FIELDGETTRIM(codeNr).toUpper());
        return codes;
    }

    // Codes are unique in a table, judged on the table as the update leaves it: a code is
    // taken only by a record that keeps it. Every step that would bring a code to a second
    // record is refused; among steps that all bring the same free code, the first in the
    // master's order goes through. A refused step leaves its record on the code an earlier
    // step brings it, or on its old code, which may in turn refuse a step that counted on
    // that code becoming free. Each refusal settles only the record it concerns and looks
    // again only at the code that record now claims, so a cascade through a chain costs one
    // look per link.
    static void refuseCodesHeldTwice(QList<Step> &steps, const QHash<quint32, QString> &codes)
    {
        struct Claims
        {
            int keeping = 0;               // records that keep the code
            std::set<qsizetype> bringing;  // steps that give it to a record, or append it
        };
        QHash<QString, Claims> claims;
        // The steps that write all of a record, in the master's order: the last one not
        // refused gives the record its code.
        QHash<quint32, QList<qsizetype>> writers;
        for (qsizetype s = 0; s < steps.size(); ++s) {
            if (steps[s].record != 0 && steps[s].copyAll)
                writers[steps[s].record].append(s);
        }
        QList<QString> toLookAt;
        const auto settle = [&](quint32 record, const QString &code) {
            QList<qsizetype> &writing = writers[record];
            while (!writing.isEmpty() && steps[writing.last()].refused)
                writing.removeLast();
            if (writing.isEmpty() || steps[writing.last()].code == code) {
                ++claims[code].keeping;
                toLookAt.append(code);
            } else {
                claims[steps[writing.last()].code].bringing.insert(writing.last());
                toLookAt.append(steps[writing.last()].code);
            }
        };
        for (auto record = codes.cbegin(); record != codes.cend(); ++record)
            settle(record.key(), record.value());
        for (qsizetype s = 0; s < steps.size(); ++s) {
            if (steps[s].record == 0) {
                claims[steps[s].code].bringing.insert(s);
                toLookAt.append(steps[s].code);
            }
        }
        while (!toLookAt.isEmpty()) {
            const QString code = toLookAt.takeLast();
            std::set<qsizetype> &bringing = claims[code].bringing;
            auto refusedFrom = bringing.begin();
            if (claims[code].keeping == 0 && refusedFrom != bringing.end())
                ++refusedFrom;
            const std::vector<qsizetype> refused(refusedFrom, bringing.end());
            bringing.erase(refusedFrom, bringing.end());
            for (const qsizetype s : refused) {
                steps[s].refused = true;
                if (steps[s].record != 0)
                    settle(steps[s].record, codes.value(steps[s].record));
            }
        }
    }

    // Writes the master's current object into the profile as `step` says; false when it could
    // not be written (an append that failed leaves every other record as it was).
    bool writeObject(maker::MYSERVER &profile, const Step &step, const QStringList &newFields)
    {
        if (step.record != 0 ? !profile.GOTO(step.record) : !profile.APPEND())
            return false;
        for (int k = 1; k <= m_structure.size(); ++k) {
            const QString field = m_structure.at(k - 1).name;
            const bool isNew = newFields.contains(field.trimmed(), Qt::CaseInsensitive);
            // A value the profile cannot hold (a character its code page lacks) leaves the
            // object as it was: never written with that field left out.
            if ((step.copyAll || isNew) && hasField(profile, field) && field.trimmed().toUpper() != altCode
                && !profile.FIELDPUT(field, m_master.FIELDGET(k)))
                return dropChange(profile);
        }
        const QString side = QStringLiteral("RSFP1VSZ");
        if (hasField(profile, side) && profile.FIELDGET(side).toDouble() == 0 && !profile.FIELDPUT(side, -1))
            return dropChange(profile);
        return profile.SAVERECORD() || dropChange(profile);
    }

    // Drops the change of the profile's current record, keeping why it could not be written for
    // the planner's note; false.
    bool dropChange(maker::MYSERVER &profile)
    {
        if (m_unsavedReason.isEmpty())
            m_unsavedReason = profile.STATUS();
        profile.REFRESH();
        return false;
    }

    maker::MYSERVER &m_master;
    DBCODEUPDATE &m_conversion;
    UpdateProgress &m_progress;
    maker::IniFileSpec &m_journal;
    QString m_masterFingerprint;
    QString m_journalFailure;
    QString m_unsavedReason;   // why the first object not written could not be
    maker::Structure m_structure;
    QStringList m_collisions;
};

// What the planner is told of a master object not appended because its code was taken.
QString collisionText(const QString &code)
{
    return QStringLiteral("Das Objekt ") + code
           + QStringLiteral(" der neuen Programmversion wurde nicht übernommen: das Profil hat schon ein eigenes Objekt "
                            "mit dieser Schlüsselnummer.");
}

} // namespace

DBCODEUPDATE::Prepared DBCODEUPDATE::prepare()
{
    const QString table = inWorkDirectory(QStringLiteral("BR_CODE.DBF"));
    if (!QFile::exists(table))
        return {table, QStringLiteral("die Umschlüsselungstabelle BR_CODE.DBF fehlt.")};
    maker::MYSERVER held(table, false);
    if (!held.USED())
        return {table, held.STATUSKIND() == maker::ServerError::Locked
                           ? QStringLiteral("die Umschlüsselungstabelle BR_CODE.DBF ist in einem anderen Programm "
                                            "geöffnet, so dass ich ihren Index nicht aufbauen kann.")
                           : QStringLiteral("die Umschlüsselungstabelle BR_CODE.DBF lässt sich nicht öffnen (")
                                 + held.STATUS() + QStringLiteral(").")};
    if (!held.CREATEORDER(QStringLiteral("CODE_MOR"), {}, QStringLiteral("UPPER(CODE_MOR)"))
        || !held.CREATEORDER(QStringLiteral("CODE_14"), {}, QStringLiteral("UPPER(CODE_14)")) || !held.CLOSE())
        return {table, QStringLiteral("der Index der Umschlüsselungstabelle (BR_CODE.CDX) ließ sich nicht aufbauen (")
                           + held.STATUS() + QStringLiteral(").")};
    return {table, {}};
}

DBCODEUPDATE::DBCODEUPDATE(QObject *parent) : DBCODEUPDATE(prepare(), parent) {}

DBCODEUPDATE::DBCODEUPDATE(const Prepared &prepared, QObject *parent)
    : MYSERVER(prepared.file, true, false, QStringLiteral("DBFCDX"), parent), m_unusable(prepared.unusable)
{
    if (!m_unusable.isEmpty()) {
        CLOSE();
        return;
    }
    if (!USED() || !SETORDER(QStringLiteral("CODE_14"))) {
        m_unusable = QStringLiteral("die Umschlüsselungstabelle BR_CODE.DBF lässt sich nicht öffnen (") + STATUS()
                     + QStringLiteral(").");
        CLOSE();
    }
}

void setFileOperationObserver(std::function<void(const char *operation)> observer)
{
    g_operationObserver = std::move(observer);
}

QStringList ProfileUpdateResult::lines() const
{
    if (!failure.isEmpty())
        return {failure};
    QStringList result;
    for (const ProfileLeft &profile : left)
        result << profile.table + QStringLiteral(": ") + profile.reason;
    for (const CodeCollision &collision : collisions)
        result << collision.table + QStringLiteral(": ") + collisionText(collision.code);
    return result;
}

ProfileUpdateResult UPDATEOBJEKTDBS(UpdateProgress &progress, maker::IniFileSpec &journal, const QStringList &onlyTables)
{
    ProfileUpdateResult result;
    maker::MYSERVER master(QStringLiteral("BRNT"), true, true);
    if (!master.USED()) {
        result.failure = QStringLiteral("Die mitgelieferte Tabelle BRNT lässt sich nicht öffnen (") + master.STATUS()
                         + QStringLiteral(").");
        return result;
    }
    maker::dbObjProf profiles;
    if (!profiles.USED()) {
        result.failure = QStringLiteral("Die Tabelle der Objektprofile lässt sich nicht öffnen (") + profiles.STATUS()
                         + QStringLiteral(").");
        return result;
    }
    const auto wanted = [&onlyTables](const QString &table) {
        return onlyTables.isEmpty() || onlyTables.contains(table, Qt::CaseInsensitive);
    };
    int profileCount = 0;
    for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP())
        profileCount += wanted(profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed()) ? 1 : 0;
    progress.setANZAHLDATEIEN(profileCount);
    // Every master object is looked up in a profile, then written.
    progress.setANZAHLSAETZE(2 * static_cast<int>(visibleRecords(master)));
    master.SUSPENDNOTIFICATION();
    DBCODEUPDATE conversion;
    conversion.SETORDER(QStringLiteral("CODE_MOR"));

    if (profileCount > 0) {
        progress.SHOW();
        const TableFiles masterFiles(master.NAME());
        const QString fingerprint = fingerprintOf({masterFiles.table, masterFiles.memo});
        ProfileMerge merge(master, conversion, progress, journal, fingerprint);
        int i = 0;
        for (profiles.GOTOP(); !profiles.ISEOF(); profiles.SKIP()) {
            const QString name = profiles.FIELDGETTRIM(QStringLiteral("PNAME")).trimmed();
            const QString table = profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed();
            if (!wanted(table))
                continue;
            progress.setDATEI(name);
            progress.UPDATEBARDATEI(++i);
            // A profile working on the master table itself has nothing to take over.
            if (table.isEmpty() || table.compare(master.NAME(), Qt::CaseInsensitive) == 0)
                continue;
            if (const DoneNote done = DoneNote::read(journal, table); done.master == fingerprint) {
                for (const QString &code : done.refused)
                    result.collisions.append({name, table, code});
                continue;
            }
            const QString failure = merge.merge(table);
            if (!failure.isEmpty())
                result.left.append({name, table, failure});
            for (const QString &code : merge.collisions())
                result.collisions.append({name, table, code});
        }
    }
    master.RESETNOTIFICATION();
    return result;
}

ProfileUpdateResult updateProfilesAfterProgramUpdate(const std::function<std::unique_ptr<UpdateProgress>()> &makeProgress,
                                                     const std::function<void(const ProfileUpdateResult &)> &tell)
{
    const QString marker = inWorkDirectory(QStringLiteral("UPDATE.INI"));
    if (!QFile::exists(marker))
        return {};
    // One copy of the program updates the profiles at a time. A copy that finds another one at
    // it leaves the update to that one, which reports it; one that gets the lock looks for
    // UPDATE.INI again, as a copy that held the lock until a moment ago has erased it once it
    // brought every profile up to date. The lock goes with the process, also when it is
    // killed; the file stays, as removing it would let two copies lock two files.
    xbase::File lock;
    try {
        lock = xbase::File::openOrCreate(inWorkDirectory(QStringLiteral("UPDATE.LCK")).toStdString());
    } catch (const std::exception &error) {
        ProfileUpdateResult result;
        result.failure = QStringLiteral("Die Sperrdatei UPDATE.LCK lässt sich nicht anlegen (")
                         + QString::fromStdString(error.what()) + QStringLiteral(").");
        return result;
    }
    if (!lock.tryOpenLock(xbase::LockType::Write) || !QFile::exists(marker))
        return {};
    // What a write of UPDATE.INI cut off by a kill left beside it.
    if (platform::IniFile(marker).removeLeftovers() > 0)
        operated("remove leftovers");
    const QString section = QStringLiteral("Objektprofile");
    const QString pendingKey = QStringLiteral("Ausstehend");
    maker::IniFileSpec pending(marker, {}, platform::IniFile::Links::Refuse);
    const QStringList onlyTables =
        pending.GetString(section, pendingKey).split(u',', Qt::SkipEmptyParts);
    ProfileUpdateResult result;
    {
        const std::unique_ptr<UpdateProgress> progress = makeProgress();
        result = UPDATEOBJEKTDBS(*progress, pending, onlyTables);
    }
    if (const QString notWritten = platform::writeOwnFile(inWorkDirectory(QStringLiteral("REORG.TXT")),
                                                          "DBK\\*.NTX\r\nDBK\\*.CDX\r\n");
        notWritten.isEmpty())
        operated("reorg");
    else
        core::LOGGING(notWritten);
    // The planner is told before UPDATE.INI lets go of what he is told: a start after a cut
    // before that tells him again from the profiles' marks, and none after it.
    if (tell && result.needsReport())
        tell(result);
    if (result.complete()) {
        if (QFile::remove(marker))
            operated("remove marker");
    } else if (result.failure.isEmpty()) {
        QStringList tables;
        for (const ProfileLeft &profile : std::as_const(result.left))
            tables << profile.table;
        writeJournal(pending, {{section, pendingKey, tables.join(u',')}});
    }
    return result;
}

QString profileUpdateReport(const ProfileUpdateResult &result)
{
    const QString retry = QStringLiteral("Ich versuche es beim nächsten Programmstart noch einmal.");
    if (!result.failure.isEmpty())
        return QStringLiteral("Ich konnte die Objektprofile nicht aktualisieren:\r\n") + result.failure
               + QStringLiteral("\r\n\r\n") + retry;
    QString text;
    if (!result.left.isEmpty()) {
        text = QStringLiteral("Ich konnte nicht alle Objektprofile aktualisieren:\r\n");
        for (const ProfileLeft &profile : result.left)
            text += QStringLiteral("\r\n") + profile.name + QStringLiteral(" (") + profile.table
                    + QStringLiteral("): ") + profile.reason;
        text += QStringLiteral("\r\n\r\n") + retry;
    }
    if (!result.collisions.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += QStringLiteral("Einige Objekte der neuen Programmversion habe ich nicht übernommen:\r\n");
        for (const CodeCollision &collision : result.collisions)
            text += QStringLiteral("\r\n") + collision.name + QStringLiteral(" (") + collision.table
                    + QStringLiteral("): ") + collisionText(collision.code);
    }
    return text;
}

} // namespace catalog
