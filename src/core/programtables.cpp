/*
 * Decides whether a table name or a file belongs to the program: a fixed list of names is checked
 * first, then the profile list OBJPROF.DBF is read through a table server for the catalogue tables
 * of profiles. isProgramTableFile narrows by extension and folder before calling isProgramTable.
 */
#include "core/programtables.h"

#include "maker/myserver.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace core {

namespace {

// Whether the profile list names `baseName` as a profile's table. Empty when the list
// could be read (or does not exist yet); otherwise why it could not, for the user.
QString profileTableListed(const QString &baseName, bool *listed)
{
    *listed = false;
    const QString list = QStringLiteral("OBJPROF.DBF");
    // No profile list yet means no profile table exists, so nothing is listed and no error is
    // reported.
    if (!QFileInfo::exists(platform::resolvePath(QDir(maker::workDirectory()).filePath(list))))
        return {};
    maker::MYSERVER profiles(list, true, true);
    // more turns false when the table did not open, cannot be positioned or a SKIP fails; reaching
    // the end keeps it true.
    bool more = profiles.USED() && profiles.GOTOP();
    for (; more && !profiles.ISEOF(); more = profiles.SKIP()) {
        if (profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed().compare(baseName, Qt::CaseInsensitive) == 0) {
            *listed = true;
            return {};
        }
    }
    // A true more here means every record was read without a match.
    if (more)
        return {};
    return QStringLiteral("Die Liste der Objektprofile ") + list + QStringLiteral(" kann nicht gelesen werden: ")
           + maker::failureText(profiles.STATUSKIND());
}

} // namespace

bool isProgramTable(const QString &baseName, QString *unreadableList)
{
    static const QStringList programTables{
        QStringLiteral("PROJEKTE"), QStringLiteral("AUTOINC"),  QStringLiteral("OBJPROF"),
        QStringLiteral("BRNT"),     QStringLiteral("BR_CODE"),  QStringLiteral("DBZEICHN"),
        QStringLiteral("ACADDWG"),  QStringLiteral("NUTZZORD"), QStringLiteral("STADTBAU"),
        QStringLiteral("WSLC"),     QStringLiteral("FLBIL"),    QStringLiteral("FLBILDEF"),
        QStringLiteral("DATABASE"), QStringLiteral("STRUCTURE"), QStringLiteral("INDEX")};
    if (unreadableList)
        unreadableList->clear();
    if (programTables.contains(baseName, Qt::CaseInsensitive))
        return true;
    bool listed = false;
    const QString unreadable = profileTableListed(baseName, &listed);
    if (listed)
        return true;
    // Without the list, any name a profile's table may have could be one: fail closed.
    if (unreadable.isEmpty() || !baseName.startsWith(QLatin1String("BRNT"), Qt::CaseInsensitive))
        return false;
    if (unreadableList)
        *unreadableList = unreadable;
    return true;
}

bool isProgramTableFile(const QString &file, QString *unreadableList)
{
    static const QStringList tableExtensions{QStringLiteral("DBF"), QStringLiteral("FPT"), QStringLiteral("DBT"),
                                             QStringLiteral("CDX"), QStringLiteral("NTX")};
    const QFileInfo info(platform::resolvePath(file));
    if (unreadableList)
        unreadableList->clear();
    if (!tableExtensions.contains(info.suffix(), Qt::CaseInsensitive))
        return false;
    // canonicalPath resolves links and gives an empty string for a missing folder, which the
    // isEmpty test turns into false.
    const QString workDirectory = QDir(platform::resolvePath(maker::workDirectory())).canonicalPath();
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    // completeBaseName drops only the last extension: "BRNT.CDX" checks "BRNT".
    return !workDirectory.isEmpty() && folder == workDirectory
           && isProgramTable(info.completeBaseName(), unreadableList);
}

} // namespace core
