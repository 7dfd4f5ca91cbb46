#pragma once

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>

namespace maker {
class UpgradeProgress;
}

namespace app {

class MYSHELLWINDOW;

// The program's start-up and end, as the application object runs them: run() prepares
// everything and shows the shell window, the caller then runs the event loop, and finish()
// releases the program-wide objects once the loop has ended.
class StartUp
{
public:
    struct Setup
    {
        QString workDirectory;   // the DBK folder of the installation
        QString programFolder;   // the folder of the program file
        // What the application object does when the shell closes, or when the start-up ends
        // the program (its QUIT): end the event loop.
        std::function<void()> quit;
        // Told of the shell window once it exists (the application object serves it to
        // automation clients).
        std::function<void(MYSHELLWINDOW &)> shellCreated;
        // Runs a box the start-up shows (the given function) so that automation clients are
        // answered while it waits for the user; by default the box just runs.
        std::function<void(const std::function<void()> &)> whileBoxShown;
        // A line for the log beside the work directory's: where the copies of the program order
        // their starts when the runtime folder cannot take it; empty: nothing to say.
        QString claimOrderNote;
        // Whether another copy of the program serves the CAD side now (this one takes it over
        // when that copy ends): the start-up tells the planner so.
        std::function<bool()> automationServedElsewhere;
    };

    explicit StartUp(Setup setup);
    ~StartUp();
    StartUp(const StartUp &) = delete;
    StartUp &operator=(const StartUp &) = delete;

    // The start-up steps up to the shown shell window. False when the program has to end
    // (the project table is missing and could not be made, or a step failed with an error the
    // program-wide handler reported): the user was told, and the application object's quit
    // was called.
    bool run();

    // After the event loop: closes every window that is still open, then releases the
    // program-wide objects (DESTROYGLOBALS).
    void finish();

    MYSHELLWINDOW *shell() const { return m_shell.get(); }

private:
    bool runSteps();
    void restoreGeometry();
    void setUpStatusBar();
    void addMaintenanceItem();
    void addRecentProjects();

    Setup m_setup;
    std::unique_ptr<MYSHELLWINDOW> m_shell;
    std::unique_ptr<maker::UpgradeProgress> m_upgradeProgress;   // shown while a table is upgraded
};

// The application object's quit: asks the maker's companion server "ZAZOZavi.Application" to
// quit when one runs (it is never started here), then ends the event loop.
void QUIT();

// The shell's geometry of the last run, fitted to the free area of the screen it opens on: a
// size larger than that area is cut to it, and a place (partly) off it is moved back onto it.
QRect fitToScreen(const QRect &stored, const QRect &available);

// The catalogue maintenance access code: the setting "Wartungszugang" under Extras, default
// "KVRM58". The maintenance item appears when the environment variable "Brelvane" holds
// exactly this text.
QString maintenanceAccessCode();

} // namespace app
