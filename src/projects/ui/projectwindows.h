#pragma once

#include "projects/openprojectlist.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QMdiArea;
class QWidget;

namespace core {
class OpenProjects;
}

namespace projects {

class WDTAPM;

// The shell's project operations: opening a project in its project window (or bringing its
// open window to the front), closing the active one, the recent-project items, the list of
// open projects and the active project. The shell window owns one and forwards its menu
// commands to it.
class ProjectWindows : public QObject
{
    Q_OBJECT

public:
    struct Shell
    {
        QWidget *owner = nullptr;                       // the shell window, owner of message boxes
        QMdiArea *mdiArea = nullptr;                    // where project windows open
        core::OpenProjects *registry = nullptr;          // the open project windows for automation clients
        std::function<void(const QString &)> statusText;
        std::function<void(bool)> enableAcadItem;       // the menu item "&AutoCAD anzeigen"
        // A project window changed the project table (a project saved under a new name): the
        // project explorer shows it, as it shows created and deleted projects.
        std::function<void()> projectTableChanged;
    };

    explicit ProjectWindows(Shell shell, QObject *parent = nullptr);
    ~ProjectWindows() override;

    // Puts the name first in the recent-project list, then opens the project of that whole
    // name (any case) in a new project window at the start page, or gives its open window the
    // focus; a project the table does not hold gives the warning "Projekt laden", and so does
    // a name that gives the automation key of another open project. Ends with the count of
    // open projects in the status bar.
    void DATEIPROJEKTBEARBEITEN(const QString &name, const QString &startPage = QStringLiteral("TAB_INFO"),
                                const QString &file = {});
    // Closes the window of the active project; nothing when none is open.
    void CLOSEPROJEKT();
    // The recent-project items as the start-up built them: the project each item names, by
    // place (1 to 5; an empty place has no item). The captions stay as built while opening
    // reorders the list, so each item keeps the name it shows.
    void setRecentItems(const QStringList &names) { m_recentItems = names; }
    // The recent-project item of that place (1 to 5): opens the project its caption names (a
    // project gone meanwhile gets the warning "Projekt laden"); nothing for a place without item.
    void OPENPROJECT(int place);

    bool ISOPENPROJEKT(const QString &name) const { return m_list.ISOPENPROJEKT(name); }
    // The warning for a project name that an open project other than `window` shares its
    // automation key with ("Plan A" and "Plan_A"): the CAD side could not tell the two apart.
    // Empty when there is no such project.
    QString renameRefusal(const QString &name, const QObject *window) const;
    // The window's project was saved under another name: its pair in the open-project list, its
    // key for automation clients, the active project, the active document and the project
    // explorer follow.
    void projectRenamed(WDTAPM *window, const QString &oldName);
    const OpenProjectList &openProjects() const { return m_list; }
    // The active project as stored: umlauts spelled out, blanks as "_".
    QString AKTIVESPROJEKT() const { return m_activeProject; }
    void setAKTIVESPROJEKT(const QString &name);

    // What project windows tell the shell.
    core::OpenProjects &registry() const { return *m_shell.registry; }
    void setStatusText(const QString &text) const;
    int REMOVEPROJEKT(QObject *window);
    void enableAcadItem(bool enabled) const;
    QWidget *owner() const { return m_shell.owner; }
    // The window was activated by the user, or is gone: the active project and the active
    // document follow the project window activated last that is still open.
    void windowActivated(WDTAPM *window);
    void windowGone(QObject *window);

private:
    // The open project other than `window` whose name gives the same automation key; empty
    // when there is none.
    QString sameKeyProject(const QString &name, const QObject *window) const;

    Shell m_shell;
    OpenProjectList m_list;
    QString m_activeProject;
    QStringList m_recentItems;
    QList<QPointer<WDTAPM>> m_activationOrder;   // most recent last
};

} // namespace projects
