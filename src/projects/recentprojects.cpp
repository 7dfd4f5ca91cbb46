/*
 * Keeps the recently opened projects as five numbered values under one key of the current user's
 * registry, and builds the status text shown after opening. rememberRecentProject reads every
 * place, reorders the list with withProjectFirst and writes all five places back.
 */
#include "projects/recentprojects.h"

#include "maker/registry.h"

namespace projects {

QString recentProjectsKey() { return QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projekte"); }

QStringList readRecentProjects()
{
    QStringList entries;
    for (int place = 1; place <= kRecentProjectCount; ++place)
        entries << maker::RegistryReadString(maker::HKEY_CURRENT_USER, recentProjectsKey(), QString::number(place));
    return entries;
}

void writeRecentProjects(const QStringList &entries)
{
    for (int place = 1; place <= kRecentProjectCount; ++place)
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, recentProjectsKey(), QString::number(place),
                             entries.value(place - 1));
}

QStringList withProjectFirst(const QStringList &entries, const QString &name)
{
    QStringList result = entries;
    // Padding to five places keeps the removal below valid for a short list.
    while (result.size() < kRecentProjectCount)
        result << QString();
    if (name.isEmpty())
        return result;
    const qsizetype existing = result.indexOf(name);
    // Example: with A,B,C,D,E, the name C removes place 3 and gives C,A,B,D,E; the name X removes
    // E and gives X,A,B,C,D.
    result.removeAt(existing >= 0 ? existing : kRecentProjectCount - 1);
    result.prepend(name);
    return result.mid(0, kRecentProjectCount);
}

void rememberRecentProject(const QString &name)
{
    writeRecentProjects(withProjectFirst(readRecentProjects(), name));
}

QString openProjectsStatusText(int count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" Projekt geöffnet") : QStringLiteral(" Projekte geöffnet"));
}

} // namespace projects
