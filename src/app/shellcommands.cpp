// The shell window's own menu commands: each hands the program's folders to the frame
// command or window that does the work.

#include "app/myshellwindow.h"

#include "acad/acadaccess.h"
#include "app/commands/framecommands.h"
#include "app/commands/lawtexts.h"
#include "app/commands/memoryinfo.h"
#include "app/commands/reorganisation.h"
#include "app/commands/structurereport.h"
#include "app/dialogs/wdlgextras.h"
#include "app/dialogs/wdlgmyftp.h"
#include "app/dialogs/wdtainfo.h"
#include "balance/ui/wdtaflbildef.h"
#include "core/programglobals.h"
#include "app/tablechecks.h"
#include "maker/dbautoinc.h"

#include <QApplication>
#include <QMdiArea>
#include <QMessageBox>
#include <QStatusBar>

namespace app {

namespace {

// Returns a reference to the program globals' gcDBKPath, read at each call, so every command below
// uses the work folder as it stands when the command runs.
const QString &workDirectory() { return core::program().gcDBKPath; }

// The reorganisation's view of the shell.
class ShellReorganisation : public commands::ReorganisationHost
{
public:
    // Holds the shell by reference; it is created on the stack in EXTRASREORGANISATION and must
    // not outlive that call.
    explicit ShellReorganisation(MYSHELLWINDOW &shell) : m_shell(shell) {}

    // The windows let go of their tables when they are deleted, which a close only schedules.
    void closeTableWindows() override
    {
        m_shell.mdiArea()->closeAllSubWindows();
        // A null receiver flushes the pending deferred deletions of all objects. This makes the
        // closed windows go away before the reorganisation continues.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Shown without a timeout, so the text stays until the next message replaces it.
    void setStatusText(const QString &text) override { m_shell.statusBar()->showMessage(text); }
    void checkProjectTable() override
    {
        // Without the id counter object the project table check is skipped.
        if (core::program().goAutoInc)
            CHKPROJEKTDB(workDirectory(), *core::program().goAutoInc);
    }
    void beep() override { QApplication::beep(); }
    void endWithoutExitQuery() override
    {
        // The flag must be set before FILEEXIT so that the close check runs without asking whether
        // to exit.
        m_shell.setLNOEXITQUERY(true);
        m_shell.FILEEXIT();
    }

private:
    MYSHELLWINDOW &m_shell;
};

} // namespace

// ONLINEUPDATE and TEST both pass the work folder and the current version; they differ only in the
// dialogs function they call.
void MYSHELLWINDOW::ONLINEUPDATE() { dialogs::onlineUpdate(this, workDirectory(), core::GETVER()); }
void MYSHELLWINDOW::TEST() { dialogs::checkForUpdate(this, workDirectory(), core::GETVER()); }

// Both settings commands open the same dialog and differ only in the third argument: 3 here, 0 for
// EXTRASVERZEICHNISSE.
void MYSHELLWINDOW::EXTRASVOREINSTELLUNGEN() { dialogs::showSettings(this, workDirectory(), 3); }
void MYSHELLWINDOW::EXTRASVERZEICHNISSE() { dialogs::showSettings(this, workDirectory(), 0); }
void MYSHELLWINDOW::CHKSYSTEMPATHS()
{
    // The callback lets the path check open the settings dialog itself when it decides to.
    commands::CHKSYSTEMPATHS(workDirectory(), [this] { EXTRASVOREINSTELLUNGEN(); });
}

void MYSHELLWINDOW::EXTRASREORGANISATION()
{
    ShellReorganisation host(*this);
    commands::EXTRASREORGANISATION(workDirectory(), host, this);
}

void MYSHELLWINDOW::EXTRASFLBIL()
{
    // An unset m_balanceShown counts as false, and the && keeps an empty std::function from being
    // called.
    balance::ui::WDTAFLBILDEF::EXTRASFLBIL(this, m_balanceShown && m_balanceShown());
}

void MYSHELLWINDOW::ANWENDUNGEN_SICAD()
{
    // Without an ini object nothing happens and no message is shown.
    if (core::program().goIni)
        commands::ANWENDUNGEN_SICAD(*core::program().goIni);
}

void MYSHELLWINDOW::ANWENDUNGEN_EDBS() { commands::ANWENDUNGEN_EDBS(); }
void MYSHELLWINDOW::EXPLORER() { commands::EXPLORER(workDirectory()); }
// Same call as EXPLORER.
void MYSHELLWINDOW::DATEIMANAGER() { commands::EXPLORER(workDirectory()); }
// Shows Qt's own about box; DUNX_INFO shows the program's.
void MYSHELLWINDOW::HELPABOUTDIALOG() { QMessageBox::aboutQt(this); }
void MYSHELLWINDOW::AUTOCADANZEIGEN() { acad::ACADSHOW(); }
void MYSHELLWINDOW::GOWWW() { commands::GOWWW(); }
void MYSHELLWINDOW::MAILTOSUPPORT() { commands::MAILTOSUPPORT(workDirectory(), core::GETVER(), this); }
void MYSHELLWINDOW::PRINTBRNTSTRUCTURE() { commands::PRINTBRNTSTRUCTURE(workDirectory(), this); }
void MYSHELLWINDOW::PUNKTIMPORT() { commands::PUNKTIMPORT(this); }
void MYSHELLWINDOW::BRNTDDEHLP() { commands::BRNTDDEHLP(workDirectory()); }

void MYSHELLWINDOW::DUNX_INFO()
{
    dialogs::SHOWABOUTBOX(this, workDirectory(), core::program().gcPRGPath, core::GETVER());
}

void MYSHELLWINDOW::SHOWLIZENZ() { dialogs::SHOWLIZENZ(this, workDirectory()); }
// Unlike MAILTOSUPPORT and the others, this passes the program folder first and the work folder
// second.
void MYSHELLWINDOW::SHOWMEMORY() { commands::SHOWMEMORY(core::program().gcPRGPath, workDirectory(), this); }

void MYSHELLWINDOW::GESETZEBAUGB() { commands::GESETZEBAUGB(workDirectory()); }
void MYSHELLWINDOW::GESETZEBAUNVO() { commands::GESETZEBAUNVO(workDirectory()); }
void MYSHELLWINDOW::GESETZEBNATSCHG() { commands::GESETZEBNATSCHG(workDirectory()); }
void MYSHELLWINDOW::GESETZEBAUGBMASSNAHMENG() { commands::GESETZEBAUGBMASSNAHMENG(workDirectory()); }

} // namespace app
