#include "core/programtables.h"

#include "maker/myserver.h"
#include "platform/pathresolver.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace core {

bool isProgramTable(const QString &baseName)
{
    static const QStringList programTables{
        QStringLiteral("PROJEKTE"), QStringLiteral("AUTOINC"),  QStringLiteral("OBJPROF"),
        QStringLiteral("BRNT"),     QStringLiteral("BR_CODE"),  QStringLiteral("DBZEICHN"),
        QStringLiteral("ACADDWG"),  QStringLiteral("NUTZZORD"), QStringLiteral("STADTBAU"),
        QStringLiteral("WSLC"),     QStringLiteral("FLBIL"),    QStringLiteral("FLBILDEF"),
        QStringLiteral("DATABASE"), QStringLiteral("STRUCTURE"), QStringLiteral("INDEX")};
    if (programTables.contains(baseName, Qt::CaseInsensitive))
        return true;
    // Each object profile's catalogue table, as the profile table lists it.
    maker::MYSERVER profiles(QStringLiteral("OBJPROF.DBF"), true, true);
    if (!profiles.USED())
        return false;
    for (bool more = profiles.GOTOP(); more && !profiles.ISEOF(); more = profiles.SKIP()) {
        if (profiles.FIELDGETTRIM(QStringLiteral("DATEI")).trimmed().compare(baseName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool isProgramTableFile(const QString &file)
{
    static const QStringList tableExtensions{QStringLiteral("DBF"), QStringLiteral("FPT"), QStringLiteral("DBT"),
                                             QStringLiteral("CDX"), QStringLiteral("NTX")};
    const QFileInfo info(platform::resolvePath(file));
    if (!tableExtensions.contains(info.suffix(), Qt::CaseInsensitive))
        return false;
    const QString workDirectory = QDir(platform::resolvePath(maker::workDirectory())).canonicalPath();
    const QString folder = QDir(info.absolutePath()).canonicalPath();
    return !workDirectory.isEmpty() && folder == workDirectory && isProgramTable(info.completeBaseName());
}

} // namespace core
