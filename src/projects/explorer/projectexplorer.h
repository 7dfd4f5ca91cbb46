#pragma once

#include "maker/ui/myexplorer.h"
#include "ui/filedialog.h"

#include <QBasicTimer>
#include <QHash>

#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace maker {
class MYSERVER;
}

namespace projects {

class ProjectShell;

// The project explorer: the projects of the project table as a tree (each project with its
// six folders) and a list (all projects, or the files of a folder). Opens, deletes, exports
// and imports projects; rebuilds its tree within a second of the shell's PROJEKTCHANGED.
class PROJEKTEXPLORER : public maker::MYEXPLORER
{
    Q_OBJECT

public:
    static constexpr const char *ROOT_TEXT = "Brelvane Morvellian 5-Projekte";
    // Roles of a tree item's name and value (the text is column 0).
    static constexpr int NameRole = Qt::UserRole;
    static constexpr int ValueRole = Qt::UserRole + 1;

    enum class ListKind { ROOT, PROJEKT, SUBITEM };

    PROJEKTEXPLORER(QWidget *owner, ProjectShell &shell);
    ~PROJEKTEXPLORER() override;

    void setFileDialog(ui::FileDialog dialog) { m_fileDialog = std::move(dialog); }

    void OPENSERVER();
    void BUILDTREEVIEWITEMS();
    void BUILDLISTVIEWCOLUMNS();
    void BUILDLISTVIEWITEMS(ListKind kind, const QString &folderText = {});
    void DELETELISTVIEWITEMS();
    void AUTOSIZE();

    Q_INVOKABLE void PROJEKTOEFFNEN(const QString &page = QStringLiteral("TAB_INFO"), const QString &file = {});
    Q_INVOKABLE void PROJEKTLOESCHEN();
    Q_INVOKABLE void EXPORTALLPROJECTS();
    Q_INVOKABLE void EXPORTCURRENTPROJECT();
    Q_INVOKABLE void IMPORTPROJECTS();
    Q_INVOKABLE void DATEIPROJEKTNEU();

    QString SYMLVCLICKED() const { return m_clickedColumn; }
    // The project chosen in the tree (itself or one of its folders); empty for the root.
    QString currentProject() const { return m_currentProject; }
    // The context-menu item that runs that handler, or nullptr.
    QAction *menuItem(const QString &handler) const;
    // The tree item of that name (P_<number>, Zeichnungen<record>, ...), or nullptr.
    // A project's item by its name "P_<number>" (projects are the root's children).
    QTreeWidgetItem *treeItem(const QString &name) const;

    // The shell's PROJEKTCHANGED, looked at once a second.
    void DISPATCH();
    // Reads the project table again when the lists show only a part of it (the planner gave
    // up while another program held its lock); nothing when they are complete.
    void completeList();

    // Event handlers, public so that tests can raise them.
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *previous) override;
    void TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton button) override;
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item) override;
    void LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton button) override;
    void LISTVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item) override;
    void LISTVIEWCOLUMNCLICK(const QString &column) override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    enum class ItemKind { Root, Project, Folder };
    ItemKind kindOf(const QTreeWidgetItem *item) const;
    void chooseItem(QTreeWidgetItem *item, bool autosize);
    void enableProjectItems(bool enabled);
    void buildMenu();
    void fitTreeColumn();
    // Builds the tree again and the list with it.
    void rebuildTree();
    // Opens the project table anew and builds the tree and the list from it.
    void readTableAgain();
    bool keepMissingProject();
    void exportProjects(bool currentOnly);
    void showBox(const QString &caption, const QString &text, int icon);
    // The title says when the lists show only a part of the project table (the planner gave
    // up while another program held its lock).
    void showCompleteness();
    bool drawingFolderExists(const QString &folder);

    ProjectShell &m_shell;
    std::unique_ptr<maker::MYSERVER> m_table;
    QString m_currentProject;
    QString m_clickedColumn;
    bool m_ascending = false;
    bool m_busy = false;
    bool m_openLockedOut = false;
    bool m_treeCutShort = false;
    bool m_listCutShort = false;
    QBasicTimer m_timer;
    // While the window is made, the tree and then the list of all projects look at the same
    // drawing folders a moment apart: the answers of the first look are kept for the second.
    std::optional<QHash<QString, bool>> m_foldersLookedAt;
    // The projects' tree items by name ("P_<number>"), so that a click in the list finds its
    // project at once; filled with the tree and emptied when the tree is.
    QHash<QString, QTreeWidgetItem *> m_projectItems;
    QMenu *m_menu = nullptr;
    ui::FileDialog m_fileDialog = ui::showFileDialog;
};

// Whether a tree text names one of a project's folders.
bool isFolderText(const QString &text);
// The project window's page of a folder text ("Rasterdaten" opens the page "Raster").
QString pageOfFolder(const QString &text);

} // namespace projects
