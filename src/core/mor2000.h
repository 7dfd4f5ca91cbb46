#pragma once

#include "core/applicationwindow.h"

#include "platform/automation/claimorder.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/server.h"
#include "platform/automation/servicefile.h"

#include <QDBusConnection>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <set>

namespace maker {
class CodeTable;
class dbNutzZuOrd;
class dbStadtbau;
class dbWSLC;
} // namespace maker

namespace core {

// The automation server's component as clients see it (COMCOMPONENT): it keeps the flag
// whether the program runs interactively, for the user, or was started by the bus for a
// client; the application object's INTERACTIVE is this flag. Ending the server stays the
// program's own business and is not offered to clients.
class ComComponent : public platform::automation::Dispatch
{
public:
    explicit ComComponent(bool interactive);

    bool interactive() const { return m_interactive; }
    void setInteractive(bool interactive) { m_interactive = interactive; }

private:
    bool m_interactive;
};

// The application object: created once at start, it registers the program as the automation
// server of "Morvellian2000.Application" (a per-user D-Bus service activation file whose
// command starts the program with " /Automation"), handles the registration switches of the
// command line, and serves itself to automation clients under both ProgIDs, with exactly the
// members declared in its constructor. It claims the names at once, so that a call during
// the start-up reaches it; a copy the planner starts while another copy holds them queues for
// them and takes them over when that copy ends.
//
// Calls that come before startupFinished() wait for it and are then answered; one that has
// waited longer than the start-up hold limit is answered with the Busy error, which is logged
// once per client. A request that fails
// answers the client with an automation error and is logged; it never shows a dialog that the
// client would wait for.
//
// Parts of the program built elsewhere are handed in: the application window (the shell), the
// about box and the help-file opener. A request that needs one that is not there answers an
// automation error saying so.
class MOR2000 : public platform::automation::Dispatch
{
public:
    struct Setup
    {
        QStringList arguments;      // the command line after the program's name
        QString programPath;        // the full path of the program file (FULLNAME)
        QString workDirectory;      // the DBK folder of the installation
        QString serviceDirectory = platform::automation::serviceDirectory();
        // A connection of its own: the automation server takes every object path of the
        // connection it serves on, and Qt registers objects on the shared one (a global menu).
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("brelvane-automation"));
        // How long a call coming during start-up waits for its end (the program gives the
        // retry limit of the AutoCAD access functions).
        std::chrono::milliseconds startupHoldLimit = platform::automation::Server::defaultHoldLimit;
        // The order of the claims between the copies the planner starts and those the bus
        // starts, taken at the very start of the program (claimOrderAtStart); none: the
        // names are claimed at once.
        std::unique_ptr<platform::automation::ClaimOrder> claimOrder;
    };

    static const QString versionedProgId;     // "Morvellian2000.Application.15"
    static const QString progId;              // "Morvellian2000.Application"
    static const QString serverName;          // "Morvellian2000-ActiveXServer"
    // The registration's activation command is the program, "/Automation" and this switch
    // followed by the work directory: the bus starts programs in a folder of its own.
    static const QString workDirectorySwitch;  // "/WorkDir="

    // The work directory of a program started with `arguments`: the one the activation
    // command names, otherwise the folder the program starts in.
    static QString startWorkDirectory(const QStringList &arguments, const QString &currentFolder);

    // Taken first thing in main(), before anything else of the program runs: a copy the
    // planner starts is marked as starting until its claim of the names, so that a copy the
    // bus starts meanwhile for a CAD call waits for it instead of taking the names and the
    // call from it. `arguments` is the command line after the program's name.
    static std::unique_ptr<platform::automation::ClaimOrder> claimOrderAtStart(const QStringList &arguments,
                                                                               std::chrono::milliseconds limit);

    // Bounds every lock wait of the thread that makes it (the windows' thread, on which the
    // requests are answered too) to maker::windowLockWaitMs (xbase::setThreadLockWait).
    explicit MOR2000(Setup setup);
    ~MOR2000() override;
    MOR2000(const MOR2000 &) = delete;
    MOR2000 &operator=(const MOR2000 &) = delete;

    // True when a registration switch ended the run: the caller then ends the program.
    bool REGISTRATIONEXIT() const { return m_registrationExit; }
    // True when the bus started this program for a client but another copy had taken the
    // bus names first: that copy answers the client, and the caller ends this one unseen.
    bool activationNotNeeded() const { return m_activationNotNeeded; }
    // Where this copy orders its start with the other copies when the runtime folder cannot
    // take it, and why (German, for the log); empty otherwise.
    QString claimOrderNote() const { return m_claimOrder ? m_claimOrder->note() : QString(); }
    // True while another copy of the program serves the CAD side: this one (started by the
    // planner) waits for the bus names and takes them over when that copy ends.
    bool automationServedElsewhere() const { return m_server && m_server->waitsForName(); }

    // From now on requests are answered.
    void startupFinished();
    // While the start-up waits for the user in a box, `wait` runs the box: requests are
    // answered in its loop (those held so far first) and held again after it.
    void answerRequestsWhile(const std::function<void()> &wait);

    // The shell, once it exists (nullptr when it goes); guarded, not owned.
    void setApplicationWindow(ApplicationWindow *window);
    // Shows the about box with the application object as owner (SHOWABOUTBOX).
    void setAboutBox(std::function<void()> showAboutBox) { m_showAboutBox = std::move(showAboutBox); }
    // Opens a help file of the SYS folder given by its bare name with extension (SHOWHELPFILE);
    // false when the desktop has no program that opened it.
    void setHelpFileOpener(std::function<bool(const QString &)> open) { m_showHelpFile = std::move(open); }

    // Whether a balance window is open: true while at least one exists, however it is closed
    // (the counter the window side gives), or while a client has set the flag.
    bool LFLBILOPEN() const { return m_balanceWindowOpen || (m_openBalanceWindows && m_openBalanceWindows() > 0); }
    void setLFLBILOPEN(bool open) { m_balanceWindowOpen = open; }
    void setBalanceWindowCounter(std::function<int()> count) { m_openBalanceWindows = std::move(count); }

    QString FULLNAME() const { return m_programPath; }
    QString FULLNAMEDIRECTORY() const;
    QString WORKINGDIRECTORY() const;   // with a trailing "/"

    // The server, when the program serves automation (nullptr without a bus).
    const platform::automation::Server *automationServer() const { return m_server.get(); }

private:
    void declareProperties();
    void declareRequests();
    void REGISTERCOMPONENT();
    void UNREGISTERCOMPONENT();
    void PROCESSCOMMANDLINE();
    bool hasSwitch(const QString &name) const;
    void startServer();
    QString notServedReason(const QString &id) const;

    QString folder(const QString &name) const;
    ApplicationWindow *applicationWindow() const { return m_applicationWindow.data(); }
    ApplicationWindow &requireApplicationWindow() const;
    // The file of a law text in the SYS folder, as it is spelled there; refuses (BadArgument)
    // every name that is not a bare name of an existing .CHM or .HLP file there.
    QString lawTextFile(const QString &name) const;

    platform::automation::Value SHOWGESETZ(const QString &name);
    platform::automation::Value GETSYSTEMINFO(const QString &key);
    platform::automation::Value SHOWMESSAGE(const QString &type, const QString &text);
    platform::automation::Value COPY(const QString &text);
    platform::automation::Value IMPORTPOINTSFROMDB();
    platform::automation::Value STARTOBJVW(const QString &code, const QString &page);
    platform::automation::Value CREATEDB(const QString &file, const QString &structure);
    platform::automation::Value OPENDB(const QString &file);

    // The code tables: opened by their open request or the first look-up, until their close
    // request. openCodeTable answers whether it opened the table now; a table that cannot be
    // opened is an error and stays closed.
    template <class Table> bool openCodeTable(std::unique_ptr<Table> &table);
    template <class Table> bool closeCodeTable(std::unique_ptr<Table> &table);
    template <class Table>
    QString codeTableField(std::unique_ptr<Table> &table, const QString &code, const QString &field);

    std::shared_ptr<MOR2000> m_self;   // does not own: handed to clients as the object itself
    QStringList m_arguments;
    QString m_programPath;
    QString m_workDirectory;
    QString m_serviceDirectory;
    QDBusConnection m_bus;
    std::chrono::milliseconds m_startupHoldLimit;
    std::unique_ptr<platform::automation::ClaimOrder> m_claimOrder;   // kept: it marks this copy
    QString m_defaultFilePath;
    bool m_visible = false;
    std::shared_ptr<ComComponent> m_component;
    bool m_registrationExit = false;
    bool m_activationNotNeeded = false;
    bool m_balanceWindowOpen = false;
    std::function<int()> m_openBalanceWindows;
    bool m_abc = false;

    std::unique_ptr<maker::dbNutzZuOrd> m_arcInfoTable;   // OARCINFODB
    std::unique_ptr<maker::dbStadtbau> m_stadtbauTable;   // OSTADTBAUDB
    std::unique_ptr<maker::dbWSLC> m_wslcTable;           // OWSLCDB

    QPointer<ApplicationWindow> m_applicationWindow;
    std::shared_ptr<ShellWindowFace> m_applicationWindowFace;
    std::function<void()> m_showAboutBox;
    std::function<bool(const QString &)> m_showHelpFile;

    std::set<QString> m_clientsToldBusy;   // clients whose Busy answer is logged already

    std::unique_ptr<platform::automation::Server> m_server;   // last: goes first
};

} // namespace core
