// The shell's commands of the object catalogue, and what the catalogue reaches of the shell.

#include "app/myshellwindow.h"

#include "app/commands/lawtexts.h"
#include "catalog/catalogopening.h"
#include "catalog/catalogshell.h"
#include "catalog/wdtafestsetz.h"
#include "catalog/wdtaobjektprofil.h"
#include "core/programglobals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QStatusBar>

namespace app {

namespace {

// Lets the catalogue drive the shell window's cursor, status bar, progress bar and help through
// the CatalogShell interface. It keeps a reference to the shell, which owns it through
// m_catalogShell.
class ShellCatalogShell : public catalog::CatalogShell
{
public:
    explicit ShellCatalogShell(MYSHELLWINDOW &shell) : m_shell(shell) {}

    void setWaitPointer(bool waiting) override
    {
        // Qt stacks override cursors, so each true must be matched by one false before the normal
        // pointer comes back.
        if (waiting)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }
    void setStatusText(const QString &text) override { m_shell.statusBar()->showMessage(text); }
    void showProgress(bool visible) override
    {
        // The range is fixed at 0 to 100, so the percent given to setProgress maps directly onto
        // the bar.
        m_shell.SHELLPROGBAR()->setRange(0, 100);
        m_shell.SHELLPROGBAR()->setVisible(visible);
    }
    void setProgress(int percent) override { m_shell.SHELLPROGBAR()->setValue(percent); }
    void minimise() override { m_shell.showMinimized(); }
    void showHelp(const QString &helpFile, const QString &topic) override
    {
        // The catalogue asks for its topic twice (without and with ".htm"); the viewer opens
        // the whole file and takes no topic, so one opening (or one message) serves both.
        if (helpFile.compare(m_lastHelpFile, Qt::CaseInsensitive) == 0 && m_lastHelp.isValid()
            && m_lastHelp.elapsed() < 2000)
            return;
        // An invalid timer means no help has been shown yet, so the first request always opens.
        // The timer restarts after the viewer call, and a request for the same file within 2000 ms
        // of that is dropped.
        m_lastHelpFile = helpFile;
        commands::ZI25REDA(helpFile, core::program().gcSYSPath).DISPLAYTOPIC(topic);
        m_lastHelp.start();
    }

private:
    MYSHELLWINDOW &m_shell;
    QString m_lastHelpFile;
    QElapsedTimer m_lastHelp;
};

} // namespace

void MYSHELLWINDOW::EXTRASOBJEKTVERWALTUNG(const QString &code, const QString &page)
{
    // Created on first use and reused by both catalogue commands, so the help de-duplication state
    // carries over between them.
    if (!m_catalogShell)
        m_catalogShell = std::make_unique<ShellCatalogShell>(*this);
    catalog::EXTRASOBJEKTVERWALTUNG(this, code, page, m_catalogShell.get());
}

void MYSHELLWINDOW::OBJEKTPROFILE()
{
    if (!m_catalogShell)
        m_catalogShell = std::make_unique<ShellCatalogShell>(*this);
    auto *manager = new catalog::WDTAOBJEKTPROFIL(this, m_catalogShell.get());
    // The window frees itself when closed; the shell keeps no pointer to it.
    manager->setAttribute(Qt::WA_DeleteOnClose);
    manager->SHOW();
}

void MYSHELLWINDOW::OBJVERWSECURITY()
{
    catalog::WDLGOBJVERWSECURITY dialog(this);
    dialog.SHOW();
}

void MYSHELLWINDOW::EXTRASFESTSETZUNGEN()
{
    catalog::WDTAFESTSETZ *window = catalog::WDTAFESTSETZ::open(nullptr);
    // open may give null; then nothing is shown or added.
    if (!window)
        return;
    window->VIEWTABLE();
    addChildWindow(window);
}

} // namespace app
