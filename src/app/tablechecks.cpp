#include "app/tablechecks.h"

#include "projects/pm_db.h"

#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace app {

namespace {

const maker::Structure &projectLayout()
{
    static const maker::Structure layout = projects::PM_DB_KF::structure();
    return layout;
}

// The files of one table name in the work directory, as they are spelled there.
struct TableFiles
{
    TableFiles(const QString &folder, const QString &name)
        : dbf(platform::resolvePath(folder + name + QStringLiteral(".DBF"))),
          fpt(platform::resolvePath(folder + name + QStringLiteral(".FPT"))),
          dbt(platform::resolvePath(folder + name + QStringLiteral(".DBT"))),
          cdx(platform::resolvePath(folder + name + QStringLiteral(".CDX")))
    {
    }
    QString dbf, fpt, dbt, cdx;
};

// Renames both files or neither: when the second rename fails, the first is undone.
bool renamePair(const QString &first, const QString &firstTarget, const QString &second, const QString &secondTarget)
{
    if (!QFile::rename(first, firstTarget))
        return false;
    if (QFile::rename(second, secondTarget))
        return true;
    QFile::rename(firstTarget, first);
    return false;
}

void removeTable(const TableFiles &files)
{
    for (const QString &file : {files.dbf, files.fpt, files.cdx})
        QFile::remove(file);
}

QString failureOf(const maker::MYSERVER &server)
{
    return server.failureReport();
}

bool isFile(const QString &path) { return QFileInfo(path).isFile(); }

QString folderInPlaceOf(const QString &name)
{
    return QStringLiteral("An der Stelle der Datei ") + name + QStringLiteral(" steht ein Verzeichnis.");
}

// The first of the table's files whose place a folder takes: the table layer could make
// neither the file nor, beside it, the index. Empty when there is none.
QString blockedFile(const TableFiles &files)
{
    for (const QString &file : {files.dbf, files.fpt, files.cdx}) {
        if (QFileInfo(file).isDir())
            return QFileInfo(file).fileName();
    }
    return {};
}

// A file of the table that is a link to a place that cannot be reached (a share not mounted):
// its name and why. Nothing when there is none.
std::optional<std::pair<QString, QString>> unreachableLink(const TableFiles &files)
{
    for (const QString &file : {files.dbf, files.fpt, files.cdx}) {
        if (const std::optional<QString> reason = platform::unreachableLinkReason(file))
            return std::pair{QFileInfo(file).fileName(), *reason};
    }
    return std::nullopt;
}

// Why a table could not be created, in the planner's words (the table layer's own reason is
// English and meant for the log).
QString creationFailure(const TableFiles &files)
{
    if (const QString blocked = blockedFile(files); !blocked.isEmpty())
        return folderInPlaceOf(blocked);
    if (const auto link = unreachableLink(files))
        return link->second;
    const QFileInfo folder(QFileInfo(files.dbf).absolutePath());
    if (!folder.isDir())
        return QStringLiteral("Das Verzeichnis existiert nicht.");
    if (!folder.isWritable())
        return QStringLiteral("Das Verzeichnis ist schreibgeschützt.");
    return QStringLiteral("Die Tabelle konnte nicht angelegt werden.");
}

// Copies every record of the older table, by field name, into the new one; P_NAME takes the
// old NAME and P_NR a new number of the counter "P_NR".
bool copyOlderRecords(const QString &olderDbf, const QString &newDbf, maker::dbAutoInc &counters, QString &failure)
{
    maker::MYSERVER older(olderDbf, false, true, QStringLiteral("DBFNTX"));
    if (!older.USED()) {
        failure = failureOf(older);
        return false;
    }
    maker::MYSERVER target(newDbf, false, false, QStringLiteral("DBFCDX"));
    if (!target.USED()) {
        failure = failureOf(target);
        return false;
    }
    for (older.GOTOP(); !older.ISEOF(); older.SKIP()) {
        if (!target.APPEND()) {
            failure = failureOf(target);
            return false;
        }
        for (const maker::StructureRow &field : projectLayout()) {
            bool written = true;
            if (field.name == u"P_NR") {
                const qint64 number = counters.NEWID(QStringLiteral("P_NR"));
                if (number < 0) {
                    failure = failureOf(counters);
                    return false;
                }
                written = target.FIELDPUT(field.name, double(number));
            } else {
                const QString source = field.name == u"P_NAME" ? QStringLiteral("NAME") : field.name;
                if (older.FIELDPOS(source) > 0)
                    written = target.FIELDPUT(field.name, older.FIELDGET(source));
            }
            if (!written) {
                failure = failureOf(target);
                return false;
            }
        }
        if (!target.SAVERECORD()) {
            failure = failureOf(target);
            return false;
        }
    }
    if (!target.CLOSE()) {
        failure = failureOf(target);
        return false;
    }
    return true;
}

// Converts the older table into the current layout; false (with the reason) leaves the
// older files as they were.
bool convertOlderTable(const QString &folder, maker::dbAutoInc &counters, QString &failure)
{
    const TableFiles current(folder, QStringLiteral("PROJEKTE"));
    const TableFiles converted(folder, QStringLiteral("PROJEKTE_NEU"));
    const TableFiles kept(folder, QStringLiteral("x_PROJEKTE"));
    removeTable(converted);

    if (!maker::MYSERVER::CREATE(converted.dbf, projectLayout(), QStringLiteral("DBFCDX"))) {
        failure = creationFailure(converted);
        return false;
    }
    if (!copyOlderRecords(current.dbf, converted.dbf, counters, failure)) {
        removeTable(converted);
        return false;
    }
    if (!renamePair(current.dbf, kept.dbf, current.dbt, kept.dbt)) {
        failure = QStringLiteral("x_PROJEKTE.DBF / x_PROJEKTE.DBT");
        removeTable(converted);
        return false;
    }
    const QString dbf = folder + QStringLiteral("PROJEKTE.DBF");
    const QString fpt = folder + QStringLiteral("PROJEKTE.FPT");
    if (!renamePair(converted.dbf, dbf, converted.fpt, fpt)) {
        renamePair(kept.dbf, current.dbf, kept.dbt, current.dbt);
        removeTable(converted);
        failure = QStringLiteral("PROJEKTE.DBF / PROJEKTE.FPT");
        return false;
    }
    QFile::remove(current.cdx);   // an index of the older table does not fit the new one
    return true;
}

bool buildIndex(const QString &dbf, QString &failure)
{
    maker::MYSERVER table(dbf, false, false, QStringLiteral("DBFCDX"));
    bool built = table.USED();
    for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
        built = built && table.CREATEORDER(order.name, {}, order.keyExpression);
    if (!built || !table.CLOSE()) {
        failure = failureOf(table);
        return false;
    }
    return true;
}

} // namespace

ProjectTableCheck CHKPROJEKTDB(const QString &workDirectory, maker::dbAutoInc &counters)
{
    QString folder = QDir::fromNativeSeparators(workDirectory);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    ProjectTableCheck result;

    TableFiles files(folder, QStringLiteral("PROJEKTE"));
    // Nothing is made, or converted, while a folder stands where a file of the table belongs.
    if (const QString blocked = blockedFile(files); !blocked.isEmpty()) {
        result.file = blocked;
        result.failure = folderInPlaceOf(blocked);
        return result;
    }
    bool converted = false;
    if (isFile(files.dbf) && !isFile(files.fpt) && isFile(files.dbt)) {
        if (!convertOlderTable(folder, counters, result.failure)) {
            result.file = QStringLiteral("PROJEKTE.DBF");
            return result;
        }
        files = TableFiles(folder, QStringLiteral("PROJEKTE"));
        converted = true;
    }
    bool created = false;
    if (!isFile(files.dbf)) {
        if (!maker::MYSERVER::CREATE(files.dbf, projectLayout(), QStringLiteral("DBFCDX"))) {
            const auto link = unreachableLink(files);
            result.file = link ? link->first : QStringLiteral("PROJEKTE.DBF");
            result.failure = creationFailure(files);
            return result;
        }
        files = TableFiles(folder, QStringLiteral("PROJEKTE"));
        created = true;
    }
    if ((converted || created || !isFile(files.cdx)) && !buildIndex(files.dbf, result.failure)) {
        result.file = QFileInfo(files.cdx).fileName();
        if (const std::optional<QString> reason = platform::unreachableLinkReason(files.cdx))
            result.failure = *reason;
        // The index was missing: what the build left of it is no index the next start may
        // take. A table made here holds nothing yet and goes with it; a converted one holds
        // the projects and stays. Links stay links: only the files they name were made here.
        if (isFile(files.cdx))
            platform::removeKeepingLink(files.cdx);
        if (created) {
            platform::removeKeepingLink(files.dbf);
            platform::removeKeepingLink(files.fpt);
        }
        if (converted)
            result.kept = QStringLiteral("Die umgewandelte Projekttabelle PROJEKTE.DBF bleibt erhalten, die ältere "
                                         "liegt als x_PROJEKTE.DBF daneben.");
        return result;
    }
    result.exists = isFile(files.dbf);
    return result;
}

} // namespace app
