#include "projects/explorer/projecttable.h"

#include "projects/pm_db.h"

#include "platform/messageservice.h"
#include "platform/pathresolver.h"
#include "ui/lockedtable.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <iterator>

namespace projects {

std::unique_ptr<maker::MYSERVER> openProjectTable(QObject *parent)
{
    return std::make_unique<PM_DB>(QString::fromLatin1(PM_DB_KF::CNAME), parent);
}

QStringList makeProjectFolders(const QStringList &folders)
{
    QStringList missing;
    for (const QString &folder : folders) {
        QString path = folder;
        while (path.endsWith(u' '))
            path.chop(1);
        if (!path.isEmpty() && !QDir().mkpath(path))
            missing.append(path);
    }
    missing.removeDuplicates();   // drawings and raster data often share one folder
    return missing;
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
    const bool deleted = ui::retryWhileLocked(owner, QStringLiteral("Projekt löschen"), table,
                                              [&table] { return table.DELETERECORD() && table.COMMIT(); });
    // A deletion that was not written is dropped here, or a later move would write it after
    // the planner was told it failed.
    if (!deleted)
        table.REFRESH();
    table.UNLOCK();
    return deleted;
}

bool listProjects(maker::MYSERVER &table, QObject *owner, const QString &caption, const std::function<void()> &startOver,
                  const std::function<void()> &each)
{
    for (;;) {
        for (table.GOTOP(); !table.ISEOF(); table.SKIP()) {
            if (!table.DELETED())
                each();
        }
        // A failed move leaves the server at the end; only the kind of the failure tells it
        // from the table's real end.
        if (table.STATUSKIND() != maker::ServerError::Locked)
            return true;
        if (!ui::retryLockedTable(owner, caption, table.STATUS()))
            return false;
        startOver();
    }
}

bool seekProjectOrAsk(maker::MYSERVER &table, const QString &name, QObject *owner, const QString &caption)
{
    for (;;) {
        QString lockedOut;
        if (seekProject(table, name, &lockedOut))
            return true;
        if (lockedOut.isEmpty() || !ui::retryLockedTable(owner, caption, lockedOut))
            return false;
    }
}

QString germanDate(const QDate &date)
{
    // A pattern is read and applied through the locale for every date, which costs more than
    // the list entry a date is shown in; the years of four digits are written directly.
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    if (year < 1000 || year > 9999)
        return date.toString(QStringLiteral("dd.MM.yyyy"));
    const auto digit = [](int value) { return QChar(u'0' + value % 10); };
    const QChar text[] = {digit(day / 10),   digit(day),         u'.',
                          digit(month / 10), digit(month),       u'.',
                          digit(year / 1000), digit(year / 100), digit(year / 10), digit(year)};
    return QString(text, std::size(text));
}

} // namespace projects
