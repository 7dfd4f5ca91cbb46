#include "catalog/profileupdate.h"

#include "maker/catalogtables.h"
#include "maker/profilefile.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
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

struct ConversionNote
{
    ConversionStage stage = NotBegun;
    std::optional<quint32> recordsWithOldCodes; // with OldCodesKept

    static ConversionNote read(const maker::IniFileSpec *journal, const QString &table)
    {
        if (!journal)
            return {};
        const QStringList parts = journal->GetString(conversionSection, table).split(u',');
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
        if (stage == NotBegun)
            return {};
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

bool replaceFile(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool copyReplacing(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The profile table `name`, which `held` keeps open exclusively, with `structure`: the
// records go, field by field name, into a new table beside it, which takes the table's place
// only when all of them arrived. The table stays held until then, so no other program can
// write into the old files after they were read. The old files are kept as <name>.BAK and
// <name>.BA1; the old index goes (its orders are rebuilt).
bool restructure(maker::MYSERVER &held, const QString &name, const maker::Structure &structure, QString *failure)
{
    const QString folder = QFileInfo(inWorkDirectory(name + QStringLiteral(".DBF"))).absolutePath() + u'/';
    const QString table = inWorkDirectory(name + QStringLiteral(".DBF"));
    const QFileInfo tableInfo(table);
    const QString base = folder + tableInfo.completeBaseName();
    // The memo file as it is spelled beside the table, or as the table layer will look for it.
    QString memo = platform::resolvePath(base + QStringLiteral(".FPT"));
    if (!QFile::exists(memo))
        memo = base + (tableInfo.suffix() == u"dbf" ? QStringLiteral(".fpt") : QStringLiteral(".FPT"));
    const QString fresh = folder + name + QStringLiteral("_UPD.DBF");
    const QString freshMemo = folder + name + QStringLiteral("_UPD.FPT");
    const QString freshUndo = folder + name + QStringLiteral("_UPD.UND"); // the table layer's record undo
    struct RemoveLeftovers
    {
        QString table, memo, undo;
        ~RemoveLeftovers()
        {
            QFile::remove(table);
            QFile::remove(memo);
            QFile::remove(undo);
        }
    } leftovers{fresh, freshMemo, freshUndo};
    QFile::remove(fresh);
    QFile::remove(freshMemo);
    if (!maker::MYSERVER::CREATE(fresh, structure, QStringLiteral("DBFCDX"), failure))
        return false;
    {
        maker::MYSERVER target(fresh, false);
        if (!target.USED()) {
            *failure = target.STATUS();
            return false;
        }
        const quint32 expected = visibleRecords(held);
        if (!target.APPENDFROM(held) || target.RECCOUNT() != expected || !target.CLOSE()) {
            *failure = target.STATUS().isEmpty() ? QStringLiteral("not every record was carried over") : target.STATUS();
            return false;
        }
    }
    const bool oldHasMemo = QFile::exists(memo);
    const bool freshHasMemo = QFile::exists(freshMemo);
    const QString backupMemo = folder + name + QStringLiteral(".BA1");
    if (!copyReplacing(table, folder + name + QStringLiteral(".BAK")) || (oldHasMemo && !copyReplacing(memo, backupMemo))) {
        *failure = QStringLiteral("no backup could be made");
        return false;
    }
    if (freshHasMemo && !replaceFile(freshMemo, memo)) {
        *failure = QStringLiteral("the memo file could not be replaced");
        return false;
    }
    if (!replaceFile(fresh, table)) {
        // The old table must not meet the new memo file.
        if (freshHasMemo) {
            if (oldHasMemo)
                copyReplacing(backupMemo, memo);
            else
                QFile::remove(memo);
        }
        *failure = QStringLiteral("the table could not be replaced");
        return false;
    }
    QFile::remove(platform::resolvePath(base + QStringLiteral(".CDX")));
    return true;
}

class ProfileMerge
{
public:
    ProfileMerge(maker::MYSERVER &master, DBCODEUPDATE &conversion, UpdateProgress &progress,
                 maker::IniFileSpec *journal)
        : m_master(master), m_conversion(conversion), m_progress(progress), m_journal(journal),
          m_structure(master.DBSTRUCT())
    {
    }

    // Merges the master into the profile table `name`; answers what went wrong, empty when
    // nothing did.
    QString merge(const QString &name)
    {
        m_collisions.clear();
        QString failure;
        auto table = std::make_unique<maker::MYSERVER>(name, false);
        if (!table->USED())
            return openFailure(*table, name);
        ConversionNote note = ConversionNote::read(m_journal, name);
        const bool first = !hasField(*table, altCode) || note.stage != NotBegun;
        if (first && !m_conversion.unusable().isEmpty())
            return QStringLiteral("Die Tabelle hat noch die alten Schlüsselnummern, und ") + m_conversion.unusable();
        if (first && note.stage == NotBegun && !noteConversion(name, {KeepingOldCodes, {}}))
            return m_journalFailure;
        maker::Structure newFields = maker::MYSERVER::GETNEWFIELDS(m_structure, table->DBSTRUCT());
        const maker::Structure own = maker::MYSERVER::GETNEWFIELDS(table->DBSTRUCT(), m_structure);
        if (!newFields.isEmpty()) {
            if (restructure(*table, name, m_structure + own, &failure)) {
                // Opened before the old table is let go.
                auto rebuilt = std::make_unique<maker::MYSERVER>(name, false);
                if (!rebuilt->USED())
                    return openFailure(*rebuilt, name);
                table = std::move(rebuilt);
            } else {
                failure = QStringLiteral("Die neuen Felder konnten nicht angelegt werden (") + failure
                          + QStringLiteral(").");
                // Without ALT_CODE an older profile's codes cannot be told from current
                // ones: matching them by code would change unrelated objects.
                if (first)
                    return failure + QStringLiteral(" Das Profil bleibt unverändert.");
                newFields.clear(); // the merge goes on over the fields the table has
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
                      + profile.STATUS() + QStringLiteral(").");
        profile.RESETNOTIFICATION();
        if (!profile.CLOSE() && failure.isEmpty())
            failure = QStringLiteral("Die Tabelle konnte nicht geschlossen werden (") + profile.STATUS()
                      + QStringLiteral(").");
        if (failure.isEmpty() && first && !noteConversion(name, {}))
            failure = m_journalFailure;
        return failure;
    }

    // The master codes the last merge did not take over because, once merged, another record
    // of the profile would still hold them.
    const QStringList &collisions() const { return m_collisions; }

private:
    // Notes in UPDATE.INI how far the conversion of `table` got (NotBegun: it is done); false,
    // with m_journalFailure saying why, when that could not be written.
    bool noteConversion(const QString &table, const ConversionNote &note)
    {
        if (!m_journal || m_journal->WriteString(conversionSection, table, note.text()))
            return true;
        m_journalFailure = QStringLiteral("UPDATE.INI lässt sich nicht schreiben (") + m_journal->lastError()
                           + QStringLiteral("), und ohne diesen Vermerk ließe sich eine unterbrochene Umschlüsselung "
                                            "nicht fortsetzen.");
        return false;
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
        if (note.stage == OldCodesKept && oldCodesKept(profile, note, appended))
            return {};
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

    // Whether the first records the note counts are there and all hold their old code (a
    // record without a code has none to keep), and each record after them is what the stopped
    // run appended: a master object (its code and designation), or nothing yet. Collects the
    // records after them into `appended`.
    bool oldCodesKept(maker::MYSERVER &profile, const ConversionNote &note, QSet<quint32> *appended)
    {
        if (!note.recordsWithOldCodes)
            return false;
        const QString typus = QStringLiteral("TYPUS");
        QSet<QString> masterObjects;
        for (m_master.GOTOP(); !m_master.ISEOF(); m_master.SKIP())
            masterObjects.insert(m_master.FIELDGETTRIM(codeNr).toUpper() + u'\n' + m_master.FIELDGETTRIM(typus));
        const quint32 counted = *note.recordsWithOldCodes;
        quint32 position = 0;
        for (profile.SETORDER(0), profile.GOTOP(); !profile.ISEOF(); profile.SKIP()) {
            const QString code = profile.FIELDGETTRIM(codeNr).toUpper();
            if (++position <= counted) {
                if (profile.FIELDGETTRIM(altCode).isEmpty() && !code.isEmpty())
                    return false;
            } else if (code.isEmpty() || masterObjects.contains(code + u'\n' + profile.FIELDGETTRIM(typus))) {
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
    bool writeObject(maker::MYSERVER &profile, const Step &step, const maker::Structure &newFields)
    {
        if (step.record != 0 ? !profile.GOTO(step.record) : !profile.APPEND())
            return false;
        for (int k = 1; k <= m_structure.size(); ++k) {
            const QString field = m_structure.at(k - 1).name;
            const bool isNew = std::any_of(newFields.begin(), newFields.end(), [&](const maker::StructureRow &row) {
                return row.name.compare(field, Qt::CaseInsensitive) == 0;
            });
            if ((step.copyAll || isNew) && hasField(profile, field) && field.trimmed().toUpper() != altCode)
                profile.FIELDPUT(field, m_master.FIELDGET(k));
        }
        const QString side = QStringLiteral("RSFP1VSZ");
        if (hasField(profile, side) && profile.FIELDGET(side).toDouble() == 0)
            profile.FIELDPUT(side, -1);
        return profile.SAVERECORD();
    }

    maker::MYSERVER &m_master;
    DBCODEUPDATE &m_conversion;
    UpdateProgress &m_progress;
    maker::IniFileSpec *m_journal;
    QString m_journalFailure;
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

ProfileUpdateResult UPDATEOBJEKTDBS(UpdateProgress &progress, const QStringList &onlyTables, maker::IniFileSpec *journal)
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
        ProfileMerge merge(master, conversion, progress, journal);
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

ProfileUpdateResult updateProfilesAfterProgramUpdate(const std::function<std::unique_ptr<UpdateProgress>()> &makeProgress)
{
    const QString marker = inWorkDirectory(QStringLiteral("UPDATE.INI"));
    if (!QFile::exists(marker))
        return {};
    const QString section = QStringLiteral("Objektprofile");
    const QString pendingKey = QStringLiteral("Ausstehend");
    maker::IniFileSpec pending(marker, {});
    const QStringList onlyTables =
        pending.GetString(section, pendingKey).split(u',', Qt::SkipEmptyParts);
    ProfileUpdateResult result;
    {
        const std::unique_ptr<UpdateProgress> progress = makeProgress();
        result = UPDATEOBJEKTDBS(*progress, onlyTables, &pending);
    }
    if (result.complete()) {
        QFile::remove(marker);
    } else if (result.failure.isEmpty()) {
        QStringList tables;
        for (const ProfileLeft &profile : std::as_const(result.left))
            tables << profile.table;
        pending.WriteString(section, pendingKey, tables.join(u','));
    }
    QFile reorg(inWorkDirectory(QStringLiteral("REORG.TXT")));
    if (reorg.open(QIODevice::WriteOnly | QIODevice::Truncate))
        reorg.write("DBK\\*.NTX\r\nDBK\\*.CDX\r\n");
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
