#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace projects {

// The shell's list of open projects: one pair (project name, project window) per open project
// window, in the order of opening. The name is the record's P_NAME without trailing blanks in
// its stored case. A window that is destroyed leaves the list even when it did not say so.
class OpenProjectList
{
public:
    void ADDPROJEKT(const QString &name, QObject *window);
    // Removes the pair of that window, whatever its project is called now; answers the number
    // of pairs left.
    int REMOVEPROJEKT(const QObject *window);
    // The pair of that window takes the project's new name.
    void renameProject(const QObject *window, const QString &name);
    // Whether a project of that whole name (any case, blanks around it ignored) is open.
    bool ISOPENPROJEKT(const QString &name) const;
    // The window of the open project of that whole name (as ISOPENPROJEKT), or nullptr.
    QObject *windowOf(const QString &name) const;
    int count() const;
    // The names, in the order of opening.
    QStringList names() const;

private:
    struct Entry
    {
        QString name;
        QPointer<QObject> window;
    };

    void dropClosed() const;

    mutable QList<Entry> m_entries;
};

} // namespace projects
