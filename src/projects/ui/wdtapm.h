#pragma once

#include "ui/mydatawindow.h"

class QCloseEvent;

namespace ui {
class MYTABCONTROL;
}

namespace projects {

class ProjectDocument;
class ProjectWindows;
class TAB_INFO;

// The form of the project window: the tab control TAB_PROJEKTE, which follows the window's
// size, with the information page as its first tab, bound to the window's own server on the
// project table.
class WDTAPM_KF : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    ui::MYTABCONTROL *tabControl() const { return m_tabs; }
    TAB_INFO *infoPage() const { return m_info; }

protected:
    WDTAPM_KF(QWidget *owner, ProjectDocument *document, ProjectWindows &shell);

    ProjectDocument *m_document;
    ProjectWindows &m_shell;

private:
    ui::MYTABCONTROL *m_tabs;
    TAB_INFO *m_info;
};

// The window of one open project, a child window of the shell. It stands on the project's
// record (key: the project's name in upper case), is known to automation clients under its
// caption while it lives (its face serves the CAD side's balance requests), keeps the shell's
// active project current when the user activates it, and hides AutoCAD when the last project
// window closes. Created only by the shell's project operations (ProjectWindows), which check
// afterwards that the project was found.
class WDTAPM : public WDTAPM_KF
{
    Q_OBJECT
    // What the new-drawing dialog leaves in its owner, kept in the document.
    Q_PROPERTY(QString CZEICHNUNG READ CZEICHNUNG WRITE setCZEICHNUNG)
    Q_PROPERTY(bool LPROTOTYP READ LPROTOTYP WRITE setLPROTOTYP)

public:
    WDTAPM(ProjectWindows &shell, const QString &projectKey, const QString &startPage = {}, const QString &file = {});
    ~WDTAPM() override;

    bool found() const;
    // The project's name as last saved (see ProjectDocument::projectName).
    QString projectName() const;
    ProjectDocument &document() const { return *m_document; }

    // The window may always close; the drawing-start flag is cleared.
    bool QUERYCLOSE();
    // The user made this window the active one.
    void ACTIVATE();

    QString CZEICHNUNG() const;
    void setCZEICHNUNG(const QString &name);
    bool LPROTOTYP() const;
    void setLPROTOTYP(bool useTemplate);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // The drawings page and the five folder pages, after the information page.
    void addFilePages();
    // After the record was saved: a new project name becomes the caption, and the shell's
    // lists follow it.
    void followRename();
    void followSavedFolders();
};

} // namespace projects
