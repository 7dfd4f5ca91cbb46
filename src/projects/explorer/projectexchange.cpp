#include "projects/explorer/projectexchange.h"

#include "maker/dbautoinc.h"
#include "maker/fieldtext.h"
#include "maker/myserver.h"
#include "platform/pathresolver.h"
#include "platform/temporaryfolder.h"
#include "platform/ziparchive.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace projects {

namespace {

QString withExtension(const QString &tableFile, const QString &extension)
{
    const QFileInfo info(tableFile);
    return QDir(info.absolutePath()).filePath(info.completeBaseName() + extension);
}

bool existsIgnoringCase(const QString &path)
{
    return QFileInfo::exists(platform::resolvePath(path));
}

// The file name without its last extension (the folders keep their dots).
QString withoutLastExtension(const QString &file)
{
    const QFileInfo info(file);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return file.left(file.size() - name.size()) + base;
}

// The table an export archive holds, unpacked into `folder`; empty when it holds none.
QString unpackArchive(const QString &file, const QString &folder)
{
    const platform::ZipArchive archive(file);
    archive.extract(folder);
    const QStringList tables = QDir(folder).entryList({QStringLiteral("*.DBF")}, QDir::Files);
    return tables.size() == 1 ? QDir(folder).filePath(tables.first()) : QString();
}

// The name an imported duplicate gets: the name and today's date in brackets, and a running
// number behind the date when a project of that name exists already. Empty when another
// program's lock kept a search from the index (`lockedOut` says so): a name not seen then may
// be taken all the same.
QString uniqueImportName(maker::MYSERVER &table, const QString &name, const QDate &today, QString *lockedOut)
{
    const QString date = germanDate(today);
    QString candidate = name + QStringLiteral(" (") + date + u')';
    for (int number = 2; seekProject(table, candidate, lockedOut); ++number)
        candidate = name + QStringLiteral(" (") + date + u' ' + QString::number(number) + u')';
    return lockedOut->isEmpty() ? candidate : QString();
}

// Where one record of the import stands.
struct ImportedRecord
{
    std::optional<QString> storedName; // decided once: the duplicate question is asked once
    qint64 number = -1;                // taken once: a step tried again takes no second number
};

enum class RecordStep { Imported, Skipped, Locked, Failed };

} // namespace

void exportZip(const QString &tableFile, const QString &file)
{
    platform::ZipArchive(file).create({tableFile, withExtension(tableFile, QStringLiteral(".FPT"))});
}

bool exportTable(maker::MYSERVER &table, const QString &file, bool currentOnly, QString *error)
{
    if (currentOnly && (table.ISEOF() || table.DELETED())) {
        *error = QStringLiteral("Es ist kein Projekt gewählt.");
        return false;
    }
    // The copy writes what is pending first and fails with the reason when it cannot.
    if (!table.COPYTO(file, currentOnly)) {
        *error = table.failureReport();
        return false;
    }
    return true;
}

QString tableFormMemoFile(const QString &file)
{
    // Only the extension changes, as the table layer names a table's memo file; folders and
    // names that hold "PED" keep it.
    return platform::resolvePath(withoutLastExtension(file) + QStringLiteral(".FPT"));
}

ImportOutcome importProjects(maker::MYSERVER &table, const QString &file, const DuplicateQuestion &askDuplicate,
                             const LockedQuestion &retryLocked, const std::function<void(const QString &name)> &progress)
{
    ImportOutcome outcome;
    const platform::TemporaryFolder unpacked;
    QString dataFile = file;
    if (platform::looksLikeZipArchive(file)) {
        if (!unpacked.isValid()) {
            outcome.error = unpacked.failure();
            return outcome;
        }
        try {
            dataFile = unpackArchive(file, unpacked.path());
        } catch (const platform::ArchiveError &e) {
            outcome.error = QString::fromUtf8(e.what());
            return outcome;
        }
        if (dataFile.isEmpty()) {
            outcome.error = QStringLiteral("Das Archiv enthält keine Projekttabelle.");
            return outcome;
        }
    }

    const QString base = withoutLastExtension(dataFile);
    QString driver;
    QString nameField;
    if (existsIgnoringCase(base + QStringLiteral(".DBT"))) {
        driver = QStringLiteral("DBFNTX");
        nameField = QStringLiteral("NAME");
    } else if (existsIgnoringCase(base + QStringLiteral(".FPT"))) {
        driver = QStringLiteral("DBFCDX");
        nameField = fields::P_NAME;
    } else {
        outcome.status = ImportOutcome::Status::MissingMemo;
        outcome.baseName = withoutLastExtension(file);
        return outcome;
    }

    maker::MYSERVER source(dataFile, true, true, driver);
    if (!source.USED() || source.FIELDPOS(nameField) == 0) {
        outcome.error = source.USED() ? QStringLiteral("Die Datei enthält kein Feld ") + nameField
                                      : maker::failureText(source.STATUSKIND());
        return outcome;
    }
    maker::dbAutoInc counter;
    if (!counter.USED()) {
        outcome.error = maker::failureText(counter.STATUSKIND());
        return outcome;
    }
    table.SETORDER(orders::PROJEKTE);
    const maker::StructureRow storedNameField = table.DBSTRUCT().value(table.FIELDPOS(fields::P_NAME) - 1);

    // One record's step; on Locked `reason` names the table another program holds, on Failed
    // it says why.
    const auto importRecord = [&](const QString &name, ImportedRecord &record, QString &reason) {
        if (!record.storedName) {
            if (seekProject(table, name, &reason)) {
                if (!askDuplicate(name, table.FIELDGETTRIM(fields::Z_PFAD), source.FIELDGETTRIM(fields::Z_PFAD)))
                    return RecordStep::Skipped;
                record.storedName = QString();
            } else if (!reason.isEmpty()) {
                return RecordStep::Locked;
            } else {
                record.storedName = name;
            }
        }
        if (record.storedName->isEmpty()) {
            const QString unique = uniqueImportName(table, name, QDate::currentDate(), &reason);
            if (unique.isEmpty())
                return RecordStep::Locked;
            record.storedName = unique;
        }
        // A name the table cannot hold is refused before a record is appended.
        if (const std::optional<QString> misfit = maker::valueMisfit(storedNameField, *record.storedName)) {
            reason = QStringLiteral("Das Projekt ") + name + QStringLiteral(" kann nicht übernommen werden.\r\n") + *misfit;
            return RecordStep::Failed;
        }
        if (record.number < 0)
            record.number = counter.NEWID(PROJECT_COUNTER);
        if (record.number < 0) {
            reason = counter.STATUSKIND() == maker::ServerError::Locked ? counter.STATUS()
                                                                         : maker::failureText(counter.STATUSKIND());
            return counter.STATUSKIND() == maker::ServerError::Locked ? RecordStep::Locked : RecordStep::Failed;
        }
        bool written = table.APPEND();
        for (int position = 1; written && position <= source.FCOUNT(); ++position) {
            const QString field = source.FIELDNAME(position);
            if (field.compare(nameField, Qt::CaseInsensitive) == 0
                || field.compare(fields::P_NR, Qt::CaseInsensitive) == 0 || table.FIELDPOS(field) == 0)
                continue;
            // A value the table cannot hold (a character its code page lacks) refuses the
            // whole project: it is never taken over with that field left empty.
            if (!table.FIELDPUT(field, source.FIELDGET(position))) {
                reason = QStringLiteral("Das Projekt ") + name + QStringLiteral(" kann nicht übernommen werden.\r\n")
                         + table.STATUS();
                table.REFRESH();
                table.UNLOCK();
                return RecordStep::Failed;
            }
        }
        written = written && table.FIELDPUT(fields::P_NAME, *record.storedName)
                  && table.FIELDPUT(fields::P_NR, double(record.number)) && table.SAVERECORD();
        if (written) {
            table.UNLOCK();
            return RecordStep::Imported;
        }
        const bool locked = table.STATUSKIND() == maker::ServerError::Locked;
        reason = locked ? table.STATUS() : maker::failureText(table.STATUSKIND());
        // An append not yet written is dropped; a failed commit has taken its append back.
        table.REFRESH();
        table.UNLOCK();
        return locked ? RecordStep::Locked : RecordStep::Failed;
    };

    for (source.GOTOP(); !source.ISEOF(); source.SKIP()) {
        if (source.DELETED())
            continue;
        const QString name = source.FIELDGETTRIM(nameField).trimmed();
        if (progress)
            progress(name);
        ImportedRecord record;
        for (;;) {
            QString reason;
            const RecordStep step = importRecord(name, record, reason);
            if (step == RecordStep::Imported)
                ++outcome.imported;
            if (step == RecordStep::Imported || step == RecordStep::Skipped)
                break;
            outcome.error = reason;
            if (step == RecordStep::Failed)
                return outcome;
            // The projects before this one are in the table; this one and the rest are not.
            if (!retryLocked(reason)) {
                outcome.status = ImportOutcome::Status::GivenUp;
                return outcome;
            }
        }
    }
    outcome.error.clear();
    outcome.status = ImportOutcome::Status::Done;
    return outcome;
}

} // namespace projects
