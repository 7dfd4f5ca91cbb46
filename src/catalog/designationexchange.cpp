/*
 * Writes one catalogue record as a designation file, either straight as a DBF with its memo file
 * or as a ZIP of those two made in a temporary folder. designationExportFiles names what a form
 * writes, and exportDesignation checks that list against the program's own tables before writing
 * anything. exportDesignationRecord opens and positions a table server of its own first;
 * valuesByName maps a record onto another table's layout by field name.
 */
#include "catalog/designationexchange.h"

#include "platform/temporaryfolder.h"
#include "platform/ziparchive.h"
#include "xbase/file.h"

#include <QDir>
#include <QFileInfo>

namespace catalog {

namespace {

bool failed(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString designationFileName(const QString &chosen)
{
    // The test uses the last four characters in upper case, so "a.fed" stays as it is and "a"
    // becomes "a.FED".
    if (chosen.isEmpty() || chosen.right(4).toUpper() == u".FED")
        return chosen;
    return chosen + QStringLiteral(".FED");
}

QStringList designationExportFiles(const QString &file, ExportForm form)
{
    if (form == ExportForm::Archive)
        return {file};
    const QFileInfo chosen(file);
    // completeBaseName drops only the last extension: "x/Plan.v2.FED" gives "x/Plan.v2.DBF"; the
    // memo path follows xbase's companion rule for ".FPT".
    const QString table = chosen.dir().filePath(chosen.completeBaseName() + QStringLiteral(".DBF"));
    return {table, QString::fromStdString(xbase::companionPath(table.toStdString(), ".FPT").string())};
}

bool exportDesignation(maker::MYSERVER &table, const QString &file, ExportForm form, QString *error)
{
    if (!table.USED() || table.ISEOF())
        return failed(error, QStringLiteral("Es ist keine Festsetzung gewählt."));
    const QStringList written = designationExportFiles(file, form);
    QString unreadableList;
    // The refusal comes before any copy, so nothing is created when a target path is one of the
    // program's tables.
    if (const QString own = programTableAmong(written, &unreadableList); !own.isEmpty())
        return failed(error, programTableRefusal(own, unreadableList));
    const QString name = QFileInfo(file).completeBaseName();
    // In the table form the copy to the named DBF is the whole export; a failed copy reports the
    // table's own failure text.
    if (form == ExportForm::Table)
        return table.COPYTO(written.first(), true) || failed(error, table.failureReport());
    const platform::TemporaryFolder folder;
    if (!folder.isValid())
        return failed(error, folder.failure());
    // The copy is named after the chosen file, so the archive holds <name>.DBF and the <name>.FPT
    // beside it in the same folder.
    const QString oneRecord = QDir(folder.path()).filePath(name + QStringLiteral(".DBF"));
    if (!table.COPYTO(oneRecord, true))
        return failed(error, table.failureReport());
    try {
        platform::ZipArchive(file).create({oneRecord, QDir(folder.path()).filePath(name + QStringLiteral(".FPT"))});
    } catch (const platform::ArchiveError &e) {
        return failed(error, QString::fromUtf8(e.what()));
    }
    return true;
}

QVariantList valuesByName(maker::MYSERVER &source, maker::MYSERVER &target)
{
    QVariantList values;
    for (int i = 1; i <= target.FCOUNT(); ++i) {
        const QString field = target.FIELDNAME(i);
        // FIELDPOS above 0 means the source has the field; otherwise an invalid QVariant keeps the
        // target's position in the list.
        values.append(source.FIELDPOS(field) > 0 ? source.FIELDGET(field) : QVariant());
    }
    return values;
}

bool exportDesignationRecord(const QString &tableFile, quint32 recno, const QString &file, ExportForm form,
                             QString *error)
{
    maker::MYSERVER table(tableFile, true, true);
    // A table that fails to open or to reach `recno` reports its STATUS text as the error.
    if (!table.USED() || !table.GOTO(recno))
        return failed(error, table.STATUS());
    return exportDesignation(table, file, form, error);
}

} // namespace catalog
