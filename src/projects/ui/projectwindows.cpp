/*
 * Keeps the shell's open project windows in m_list by project name, together with the order in
 * which the user activated them. DATEIPROJEKTBEARBEITEN opens or focuses a window after checking
 * that no open project shares the new one's automation key. Windows report back through
 * projectRenamed, windowActivated and windowGone, and the active project and active document
 * follow the activation order. The Shell's function callbacks are called only when set.
 */
#include "projects/ui/projectwindows.h"

#include "projects/projectdocument.h"
#include "projects/recentprojects.h"
#include "projects/ui/wdtapm.h"

#include "core/openprojects.h"
#include "core/projectkey.h"
#include "maker/collationtext.h"
#include "platform/messageservice.h"
#include "ui/lockedtable.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace projects {

namespace {

// How AKTIVESPROJEKT holds a project name: umlauts spelled out, blanks as "_".
QString activeProjectForm(const QString &name)
{
    return core::UMLAUTSTOASCII(name).replace(u' ', u'_');
}

QString cannotTellApart(const QString &other)
{
    return QStringLiteral("AutoCAD könnte es nicht vom geöffneten Projekt ") + other +
           QStringLiteral(" unterscheiden.\r\n");
}

} // namespace

ProjectWindows::ProjectWindows(Shell shell, QObject *parent) : QObject(parent), m_shell(std::move(shell))
{
    if (m_shell.mdiArea) {
        // subWindowActivated also reports null when no sub window is active; sub windows that hold
        // no WDTAPM are passed over.
        connect(m_shell.mdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow *sub) {
            if (auto *window = sub ? qobject_cast<WDTAPM *>(sub->widget()) : nullptr)
                windowActivated(window);
        });
    }
}

ProjectWindows::~ProjectWindows() = default;

void ProjectWindows::DATEIPROJEKTBEARBEITEN(const QString &name, const QString &startPage, const QString &file)
{
    // The name enters the recent list before any check, so a failed open still lists it.
    rememberRecentProject(name);
    // Open windows are looked up by the trimmed name in collation upper case, so any case of a
    // name finds its window.
    const QString key = maker::collationUpper(name.trimmed());
    if (QObject *open = m_list.windowOf(key)) {
        auto *window = qobject_cast<QWidget *>(open);
        // Only a window framed by a sub window of the MDI area is brought forward there; the focus
        // goes to the window in any case.
        if (auto *sub = m_shell.mdiArea ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr)
            m_shell.mdiArea->setActiveSubWindow(sub);
        window->setFocus();
    } else if (const QString other = sameKeyProject(key, nullptr); !other.isEmpty()) {
        platform::showMessageBox(QStringLiteral("Projekt laden"),
                                 QStringLiteral("Ich kann das Projekt ") + name.trimmed() +
                                     QStringLiteral(" nicht öffnen:\r\n") + cannotTellApart(other) +
                                     QStringLiteral("Bitte schließen Sie zuerst das Projekt ") + other +
                                     QStringLiteral("!"),
                                 platform::MessageIcon::Warning, m_shell.owner);
    } else {
        // Another program's lock on the project table says nothing about the project: the
        // planner may try again (or give up), never hears that it is missing.
        for (bool retry = true; retry;) {
            // Each try builds a fresh window on the key; a window that finds no record is closed,
            // not kept.
            auto *window = new WDTAPM(*this, key, startPage, file);
            retry = false;
            if (window->found()) {
                // Listed under the window's projectName(), not under the typed key.
                m_list.ADDPROJEKT(window->projectName(), window);
                m_activationOrder.append(window);
                if (m_shell.mdiArea)
                    m_shell.mdiArea->addSubWindow(window);
                window->show();
                break;
            }
            const QString lockedOut = window->document().lockedOut();
            window->close();
            if (!lockedOut.isEmpty())
                retry = ui::retryLockedTable(m_shell.owner, QStringLiteral("Projekt laden"), lockedOut);
            else
                platform::showMessageBox(QStringLiteral("Projekt laden"), key + QStringLiteral(" nicht gefunden!"),
                                         platform::MessageIcon::Warning, m_shell.owner);
        }
    }
    // Runs after every branch; the item is only switched on here, never off.
    const int count = m_list.count();
    if (count > 0)
        enableAcadItem(true);
    setStatusText(openProjectsStatusText(count));
}

void ProjectWindows::CLOSEPROJEKT()
{
    // m_activeProject holds blanks as "_", so it is matched by key against the projectKey of each
    // listed name.
    const QString key = maker::collationUpper(m_activeProject);
    for (const QString &name : m_list.names()) {
        if (core::projectKey(name) == key) {
            if (auto *window = qobject_cast<QWidget *>(m_list.windowOf(name))) {
                // Closing the sub window removes the MDI frame as well; a window without one is
                // closed itself.
                if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
                    sub->close();
                else
                    window->close();
            }
            // Stops at the first name with that key, whether or not a window was found for it.
            return;
        }
    }
}

void ProjectWindows::OPENPROJECT(int place)
{
    // The name the item shows, not what its place of the list holds now: opening a project
    // moves it first, and another copy of the program writes the same list.
    const QString name = m_recentItems.value(place - 1);
    if (!name.isEmpty())
        DATEIPROJEKTBEARBEITEN(name, QStringLiteral("TAB_INFO"), {});
}

QString ProjectWindows::sameKeyProject(const QString &name, const QObject *window) const
{
    const QString key = core::projectKey(name.trimmed());
    for (const QString &open : m_list.names())
        if (core::projectKey(open) == key && m_list.windowOf(open) != window)
            return open;
    return {};
}

QString ProjectWindows::renameRefusal(const QString &name, const QObject *window) const
{
    const QString other = sameKeyProject(name, window);
    if (other.isEmpty())
        return {};
    return QStringLiteral("Ich kann den Projektnamen ") + name + QStringLiteral(" nicht speichern:\r\n") +
           cannotTellApart(other) + QStringLiteral("Bitte geben Sie einen anderen Projektnamen ein!");
}

void ProjectWindows::projectRenamed(WDTAPM *window, const QString &oldName)
{
    const QString name = window->projectName();
    m_list.renameProject(window, name);
    registry().renameProject(window, name);
    // The old name is put in the stored form first, since setAKTIVESPROJEKT is the only writer of
    // m_activeProject and stores that form.
    if (m_activeProject == activeProjectForm(oldName))
        setAKTIVESPROJEKT(name);
    if (registry().activeDocumentName() == maker::collationUpper(oldName))
        registry().setActiveDocumentName(name);
    if (m_shell.projectTableChanged)
        m_shell.projectTableChanged();
}

void ProjectWindows::setAKTIVESPROJEKT(const QString &name)
{
    m_activeProject = activeProjectForm(name);
}

void ProjectWindows::setStatusText(const QString &text) const
{
    if (m_shell.statusText)
        m_shell.statusText(text);
}

int ProjectWindows::REMOVEPROJEKT(QObject *window) { return m_list.REMOVEPROJEKT(window); }

void ProjectWindows::enableAcadItem(bool enabled) const
{
    if (m_shell.enableAcadItem)
        m_shell.enableAcadItem(enabled);
}

void ProjectWindows::windowActivated(WDTAPM *window)
{
    // Removing before appending keeps each window once in the order, most recent last.
    m_activationOrder.removeAll(window);
    m_activationOrder.append(window);
    window->ACTIVATE();
}

void ProjectWindows::windowGone(QObject *window)
{
    // Null pointers go too, so every entry left can be dereferenced below.
    m_activationOrder.removeIf([window](const QPointer<WDTAPM> &entry) { return entry.isNull() || entry == window; });
    // The active document is the project window the user activated last that is still open.
    QString name;
    // Walks back from the end: with [A, B, C] and C gone, B becomes active if still open, else A;
    // with none open, the active project and document are cleared.
    for (qsizetype i = m_activationOrder.size() - 1; i >= 0 && name.isEmpty(); --i) {
        if (m_list.ISOPENPROJEKT(m_activationOrder.at(i)->projectName()))
            name = m_activationOrder.at(i)->projectName();
    }
    setAKTIVESPROJEKT(name);
    registry().setActiveDocumentName(name);
}

} // namespace projects
