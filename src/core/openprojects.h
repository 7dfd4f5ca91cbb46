#pragma once

#include "core/windowface.h"

#include <QList>
#include <QString>

#include <memory>

namespace core {

// The shell window's registry of open project windows for automation clients: each project
// window's face under the key of its caption (projectKey), and the name of the project window
// that clients address (the active document).
//
// Entries guard their windows: a window that is gone is never handed out, and its entry is
// dropped at the next look. A project window leaves the registry by identity, so a window
// whose caption changed after it registered still leaves.
class OpenProjects
{
public:
    // Adds the window's face under the key of the caption. While a live window holds that key,
    // the registry stays as it is (a project opens only once).
    void REGISTERPROJECT(const QString &caption, std::shared_ptr<WindowFace> face);
    // Removes the entry of that window, whatever its caption is now.
    void UNREGISTERPROJECT(const QObject *window);
    // The entry of that window moves to the key of its new caption.
    void renameProject(const QObject *window, const QString &caption);

    // The name of the addressed project window, stored in upper case.
    void setActiveDocumentName(const QString &name);
    QString activeDocumentName() const { return m_activeDocumentName; }

    // The face of the window registered under the key of the active document name; nullptr
    // when the name is empty or no live window holds that key.
    std::shared_ptr<WindowFace> ACTIVEDOCUMENT() const;

    // The face under a key (formed by projectKey), or nullptr.
    std::shared_ptr<WindowFace> item(const QString &key) const;
    int count() const;

private:
    struct Entry
    {
        QString key;
        std::shared_ptr<WindowFace> face;
    };

    void dropClosed() const;

    mutable QList<Entry> m_entries;
    QString m_activeDocumentName;
};

// The collection as automation clients see it (OPENPROJECTS): COUNT and ITEM(key). It reaches
// the registry through the guarded shell, so it fails cleanly once the shell is gone.
class OpenProjectsFace : public WindowFace
{
public:
    OpenProjectsFace(QObject *shell, OpenProjects &registry);
};

} // namespace core
