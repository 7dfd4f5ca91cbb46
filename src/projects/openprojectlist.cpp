/*
 * Keeps the shell's name-and-window pairs in a list that each reading method first prunes of
 * destroyed windows, so counts and lookups see only live windows.
 */
#include "projects/openprojectlist.h"

#include "projects/pm_db.h"

namespace projects {

void OpenProjectList::ADDPROJEKT(const QString &name, QObject *window) { m_entries.append({name, window}); }

int OpenProjectList::REMOVEPROJEKT(const QObject *window)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [window](const Entry &entry) { return entry.window == window; });
    // Only the first pair of that window is removed. A window that is not listed leaves the list
    // as it is.
    if (it != m_entries.end())
        m_entries.erase(it);
    return count();
}

void OpenProjectList::renameProject(const QObject *window, const QString &name)
{
    for (Entry &entry : m_entries)
        if (entry.window == window)
            entry.name = name;
}

bool OpenProjectList::ISOPENPROJEKT(const QString &name) const { return windowOf(name) != nullptr; }

QObject *OpenProjectList::windowOf(const QString &name) const
{
    dropClosed();
    // Names match by projectSeekKey, so " Plan " finds a pair stored as "PLAN".
    const QString key = projectSeekKey(name);
    for (const Entry &entry : m_entries) {
        if (projectSeekKey(entry.name) == key)
            return entry.window;
    }
    return nullptr;
}

int OpenProjectList::count() const
{
    dropClosed();
    return int(m_entries.size());
}

QStringList OpenProjectList::names() const
{
    dropClosed();
    QStringList result;
    for (const Entry &entry : m_entries)
        result << entry.name;
    return result;
}

void OpenProjectList::dropClosed() const
{
    // A QPointer turns null when its object is destroyed. The list is mutable so that const
    // readers can prune it.
    m_entries.removeIf([](const Entry &entry) { return entry.window.isNull(); });
}

} // namespace projects
