/*
 * Keeps the list of open project windows, each under the key projectKey makes of its caption, and
 * serves it to automation clients through OpenProjectsFace as COUNT and ITEM. Each lookup and
 * count first drops entries whose face is no longer alive, so closed windows vanish without an
 * unregister call.
 */
#include "core/openprojects.h"

#include "core/projectkey.h"
#include "maker/collationtext.h"

namespace core {

using platform::automation::Arguments;
using platform::automation::Value;

void OpenProjects::REGISTERPROJECT(const QString &caption, std::shared_ptr<WindowFace> face)
{
    if (!face || !face->isAlive())
        return;
    const QString key = projectKey(caption);
    // A second window with the same key is not added; the first one registered stays.
    if (item(key))
        return;
    m_entries.append({key, std::move(face)});
}

void OpenProjects::UNREGISTERPROJECT(const QObject *window)
{
    m_entries.removeIf([window](const Entry &entry) { return entry.face->window() == window; });
    dropClosed();
}

void OpenProjects::renameProject(const QObject *window, const QString &caption)
{
    // Every entry of the window gets the new key, even one another entry already has; item then
    // answers the earlier entry.
    for (Entry &entry : m_entries)
        if (entry.face->window() == window)
            entry.key = projectKey(caption);
}

void OpenProjects::setActiveDocumentName(const QString &name)
{
    m_activeDocumentName = maker::collationUpper(name);
}

std::shared_ptr<WindowFace> OpenProjects::ACTIVEDOCUMENT() const
{
    if (m_activeDocumentName.isEmpty())
        return nullptr;
    // The stored name goes through projectKey like a caption, so it matches the registered keys.
    return item(projectKey(m_activeDocumentName));
}

std::shared_ptr<WindowFace> OpenProjects::item(const QString &key) const
{
    dropClosed();
    for (const Entry &entry : m_entries)
        if (entry.key == key)
            return entry.face;
    return nullptr;
}

int OpenProjects::count() const
{
    dropClosed();
    return int(m_entries.size());
}

void OpenProjects::dropClosed() const
{
    m_entries.removeIf([](const Entry &entry) { return !entry.face->isAlive(); });
}

OpenProjectsFace::OpenProjectsFace(QObject *shell, OpenProjects &registry) : WindowFace(shell)
{
    addProperty("COUNT", [this, &registry] {
        target();
        return Value(registry.count());
    });
    addMethod("ITEM", 1, 1, [this, &registry](const Arguments &args) {
        target();
        return Value(std::shared_ptr<platform::automation::Object>(registry.item(args.at(0).text())));
    });
}

} // namespace core
