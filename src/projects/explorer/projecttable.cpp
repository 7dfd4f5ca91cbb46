#include "projects/explorer/projecttable.h"

#include "projects/pm_db.h"

#include "platform/messageservice.h"
#include "platform/pathresolver.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace projects {

std::unique_ptr<maker::MYSERVER> openProjectTable(QObject *parent)
{
    return std::make_unique<PM_DB>(QString::fromLatin1(PM_DB_KF::CNAME), parent);
}

void makeProjectFolders(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QString path = folder;
        while (path.endsWith(u' '))
            path.chop(1);
        if (!path.isEmpty())
            QDir().mkpath(path);
    }
}

bool projectFolderExists(const QString &folder)
{
    const QString path = folder.trimmed();
    if (path.isEmpty())
        return false;
    // Most folders are stored as spelled on disk: one look, and the search that ignores case
    // (a look per part of the path) only for the others.
    return QFileInfo(path).isDir() || QFileInfo(platform::resolvePath(path)).isDir();
}

bool deleteProjectRecord(maker::MYSERVER &table, const QString &name, QObject *owner)
{
    if (!table.RLOCK()) {
        platform::MessageBoxRequest box;
        box.caption = QStringLiteral("Projekt löschen");
        box.text = QStringLiteral("Das Projekt ") + name
                   + QStringLiteral(" wird gerade an einem anderen Arbeitsplatz bearbeitet und kann nicht gelöscht werden!");
        box.icon = platform::MessageIcon::Warning;
        box.owner = owner;
        platform::messageService().showMessage(box);
        return false;
    }
    const bool deleted = table.DELETERECORD() && table.COMMIT();
    table.UNLOCK();
    return deleted;
}

QString germanDate(const QDate &date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

} // namespace projects
