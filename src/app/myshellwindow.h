#pragma once

#include "projects/explorer/projectshell.h"
#include "ui/filedialog.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

namespace projects {
class ProjectWindows;
}

namespace ui {
class STDDATAWINDOW;
}

namespace catalog {
class CatalogShell;
}

namespace core {
class ApplicationWindow;
class OpenProjects;
} // namespace core

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QToolBar;

namespace app {

// The program's one top-level window: an MDI frame with the main menu, toolbar, accelerators
// and a status bar holding the progress bar SHELLPROGBAR, and the hub that other windows reach
// as their owner (PROJEKTCHANGED, LNOEXITQUERY, NPROJEKTLADEN, AKTIVESPROJEKT).
//
// Menu items, accelerators and toolbar buttons run their command by name (MENUCOMMAND): the
// shell's Q_INVOKABLE method of the item's handler name. An item whose handler the shell does
// not have (its window is not part of the program yet) is disabled.
class MYSHELLWINDOW : public QMainWindow, public projects::ProjectShell
{
    Q_OBJECT

public:
    explicit MYSHELLWINDOW(QWidget *parent = nullptr);
    ~MYSHELLWINDOW() override;

    // Menu items by id: the action of a command or of a popup; nullptr for an unknown id.
    QAction *menuItem(int id) const;
    // The id of the menu item bound to that handler; 0 when none.
    int MENUGETID(const QString &handler) const;
    // Inserts a command before the item `beforeId` (in that item's menu) and registers it.
    QAction *insertMenuItem(int beforeId, int id, const QString &caption, const QString &status,
                            const QString &handler);
    // Inserts a separator line before the item `beforeId`.
    QAction *insertMenuSeparator(int beforeId);

    // Runs the shell command of that name within a recovery point (the program-wide error
    // handler takes what escapes); a name the shell has no command for does nothing.
    void MENUCOMMAND(const QString &name);
    bool hasCommand(const QString &name) const;

    // Status bar: the text shown when no message is, and the named items.
    void setPermanentText(const QString &text);
    // Adds a named text item of that width at the right of the status bar (or replaces its text).
    // When the window is too narrow for every item at its width, the items give up room in
    // proportion, but never so much that their text is cut.
    void setStatusItem(const QString &name, int width, const QString &text);
    QLabel *statusItem(const QString &name) const;
    QProgressBar *SHELLPROGBAR() const { return m_progressBar; }

    bool PROJEKTCHANGED() const override { return m_projectChanged; }
    void setPROJEKTCHANGED(bool changed) override { m_projectChanged = changed; }
    bool LNOEXITQUERY() const { return m_noExitQuery; }
    void setLNOEXITQUERY(bool noQuery) { m_noExitQuery = noQuery; }
    // The open project explorer or project load dialog; none when neither is open.
    QWidget *NPROJEKTLADEN() const { return m_projectChooser.data(); }
    void setNPROJEKTLADEN(QWidget *window) override { m_projectChooser = window; }
    // The active project, stored with its umlauts spelled out and "_" for every blank.
    QString AKTIVESPROJEKT() const;
    void setAKTIVESPROJEKT(const QString &name);

    // The project operations: the open projects, the recent projects, the active project.
    projects::ProjectWindows &projectWindows() const { return *m_projects; }
    // Opens the project in its project window at the start page (or brings its open window
    // to the front); the project explorer, the new-project assistant and the load dialog call it.
    void DATEIPROJEKTBEARBEITEN(const QString &name, const QString &startPage = QStringLiteral("TAB_INFO"),
                                const QString &file = {}) override;
    bool ISOPENPROJEKT(const QString &name) const override;
    // "&Projektexplorer": gives the open project explorer (or load dialog) the focus, or opens
    // the explorer in the shell. An open explorer whose lists are incomplete reads them again.
    Q_INVOKABLE void DATEIPROJEKTEXPLORER();
    // "Projekt &neu": the new-project assistant.
    Q_INVOKABLE void DATEIPROJEKTNEU() override;
    // Gives the open project chooser the focus, or opens the project load dialog.
    Q_INVOKABLE void DATEIPROJEKTOEFFNEN();
    // "Projekt &schließen": closes the window of the active project.
    Q_INVOKABLE void CLOSEPROJEKT();
    // The recent-project items: open the project at that place of the recent list now.
    Q_INVOKABLE void OPENPROJECT1();
    Q_INVOKABLE void OPENPROJECT2();
    Q_INVOKABLE void OPENPROJECT3();
    Q_INVOKABLE void OPENPROJECT4();
    Q_INVOKABLE void OPENPROJECT5();

    // The shell as the application object sees it (automation clients reach it through it).
    core::ApplicationWindow *applicationWindow() const { return m_applicationWindow; }
    // The registry of open project windows for automation clients.
    core::OpenProjects &OPENPROJECTS() const;

    QMdiArea *mdiArea() const { return m_mdiArea; }
    QToolBar *toolBar() const { return m_toolBar; }

    // Files dropped on the shell: each existing DBF file opens in a standard table window
    // (other names are refused with a box, missing files passed over).
    void DROP(const QStringList &fileNames);
    // Opens the table in a standard table window, a child window of the shell in form view.
    void NEWDATAWINDOW(const QString &fileName, bool readOnly = false);
    // The open standard table windows, in the order of opening.
    QList<ui::STDDATAWINDOW *> aChildWindows() const;
    // Asks for a table in a file dialog and opens it in a standard table window, read only
    // when the dialog's "Schreibgeschützt öffnen" was ticked.
    Q_INVOKABLE void FILEOPEN();
    // Closes every standard table window.
    Q_INVOKABLE void CLOSEALL();
    // The file dialog FILEOPEN asks with (Qt's; tests answer with their own).
    void setFileDialog(ui::FileDialog dialog) { m_fileDialog = std::move(dialog); }

    // The close check: exit confirmation, then every window's pending edits offered (a cancel
    // stops the exit before anything closed) and the other windows closed, the project
    // explorer (or load dialog) closed, window geometry, whether AutoCAD is to be quit too.
    // True lets the window close.
    bool QUERYCLOSE();
    // What the close does once QUERYCLOSE agreed: tell the application object to quit.
    void setQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

    // "&Beenden": closes the shell (the close check closes the project explorer once confirmed).
    Q_INVOKABLE void AUSIS();
    Q_INVOKABLE void ENDWINDOW();
    Q_INVOKABLE void FILEEXIT();
    // "Online - Update": the update check; says so when it finds nothing newer.
    Q_INVOKABLE void ONLINEUPDATE();
    // The update check alone, as the start-up runs it (reachable by name only).
    Q_INVOKABLE void TEST();

    // The frame's own commands (shellcommands.cpp).
    Q_INVOKABLE void EXTRASVOREINSTELLUNGEN();
    Q_INVOKABLE void EXTRASVERZEICHNISSE();
    Q_INVOKABLE void CHKSYSTEMPATHS();
    // Closes the table windows, erases the free index files, leaves REORG.TXT and ends the
    // program without the exit question.
    Q_INVOKABLE void EXTRASREORGANISATION();
    // "&Flächenbilanzen verwalten": the schema editor, unless a balance window is shown.
    Q_INVOKABLE void EXTRASFLBIL();
    // Whether a balance window is shown (the application object's LFLBILOPEN).
    void setBalanceShown(std::function<bool()> shown) { m_balanceShown = std::move(shown); }
    Q_INVOKABLE void ANWENDUNGEN_SICAD();
    Q_INVOKABLE void ANWENDUNGEN_EDBS();
    Q_INVOKABLE void EXPLORER();
    // The file manager; the desktop has one, which EXPLORER starts too (reachable by name only).
    Q_INVOKABLE void DATEIMANAGER();
    // The window library's own about box (Qt's; reachable by name only).
    Q_INVOKABLE void HELPABOUTDIALOG();
    // The printer set-up: chooses the printer the reports' prints start on (by name only).
    Q_INVOKABLE void FILEPRINTERSETUP();
    Q_INVOKABLE void AUTOCADANZEIGEN();
    Q_INVOKABLE void GOWWW();
    Q_INVOKABLE void MAILTOSUPPORT();
    Q_INVOKABLE void PRINTBRNTSTRUCTURE();
    Q_INVOKABLE void PUNKTIMPORT();
    Q_INVOKABLE void BRNTDDEHLP();
    Q_INVOKABLE void DUNX_INFO();
    Q_INVOKABLE void SHOWLIZENZ();
    Q_INVOKABLE void SHOWMEMORY();
    Q_INVOKABLE void GESETZEBAUGB();
    Q_INVOKABLE void GESETZEBAUNVO();
    Q_INVOKABLE void GESETZEBNATSCHG();
    Q_INVOKABLE void GESETZEBAUGBMASSNAHMENG();
    Q_INVOKABLE void WINDOWCASCADE();
    Q_INVOKABLE void WINDOWTILE();
    Q_INVOKABLE void WINDOWICON();

    // The object catalogue (catalogcommands.cpp). "&Aktuelles Profil bearbeiten" and the
    // automation request STARTOBJVW: the catalogue window after its password check, at the
    // object code and start page when given.
    Q_INVOKABLE void EXTRASOBJEKTVERWALTUNG(const QString &code = {}, const QString &page = {});
    // "&Sicherheit": the catalogue's change-password dialog.
    Q_INVOKABLE void OBJVERWSECURITY();
    // "&Objektprofile verwalten": the profile manager, a modeless window of its own.
    Q_INVOKABLE void OBJEKTPROFILE();
    // "Festsetzungen überarbeiten": the master catalogue table BRNT in a plain table window.
    Q_INVOKABLE void EXTRASFESTSETZUNGEN();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Shows a table window as a child window of the shell, kept among its child windows.
    void addChildWindow(ui::STDDATAWINDOW *window);
    void closeProjectChooser();
    // The exit's first steps: every data window's pending edits offered, then every other
    // window closed; false when one of them stays open.
    bool offerPendingEdits();
    bool closeOtherWindows();
    void buildMenu();
    void buildToolBar();
    void buildStatusBar();
    QAction *registerCommand(QAction *action, int id, const QString &status, const QString &handler);
    void listChildWindows();
    void fitStatusItems();

    QMdiArea *m_mdiArea;
    core::ApplicationWindow *m_applicationWindow;
    std::unique_ptr<catalog::CatalogShell> m_catalogShell;
    QToolBar *m_toolBar = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_permanentText = nullptr;
    QLabel *m_clock = nullptr;
    QHash<int, QAction *> m_items;
    QHash<QString, QLabel *> m_statusItems;
    QHash<QLabel *, int> m_statusWidths;   // the width each item asked for
    QList<QAction *> m_windowListActions;
    QList<QPointer<ui::STDDATAWINDOW>> m_childWindows;
    ui::FileDialog m_fileDialog = ui::showFileDialog;

    QPointer<QWidget> m_projectChooser;
    std::unique_ptr<projects::ProjectWindows> m_projects;
    bool m_noExitQuery = false;
    bool m_projectChanged = false;
    std::function<void()> m_quit;
    std::function<bool()> m_balanceShown;
    // Menu items may name a dialog class instead of a shell method: the class is created
    // with the shell as owner and shown.
    QHash<QString, std::function<void()>> m_dialogClasses;
};

} // namespace app
