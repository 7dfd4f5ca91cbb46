#include "core/applicationwindow.h"
#include "app/dialogs/applicationhooks.h"
#include "app/guardedapplication.h"
#include "core/errorhandler.h"
#include "core/mor2000.h"
#include "app/myshellwindow.h"
#include "core/programglobals.h"
#include "app/startup.h"

#include "acad/acadglobals.h"
#include "platform/descriptors.h"
#include "platform/ui/qtmessageservice.h"
#include "platform/ui/qttranslations.h"

#include <QApplication>
#include <QDir>

// The program's entry: the application object registers the automation server and handles
// the registration switches; unless one ended the run (or the bus started the program for a
// client that another copy answers), the start-up shows the shell window,
// the event loop runs until the shell closes, and the program-wide objects are released
// after every window is gone.
int main(int argc, char *argv[])
{
    // Before anything else: from here until this copy has claimed the bus names, a CAD call
    // that makes the bus start a copy of its own is left to this one, the planner's.
    QStringList commandLine;
    for (int i = 1; i < argc; ++i)
        commandLine.append(QString::fromLocal8Bit(argv[i]));
    auto claimOrder = core::MOR2000::claimOrderAtStart(commandLine, acad::globals().retry.limit);
    // Open tables, automation callers and windows each take file descriptors: the program may
    // use as many as the system allows it, not only the default share.
    platform::raiseDescriptorLimit();

    app::GuardedApplication application(argc, argv);
    platform::installGermanQtTranslations(application);
    platform::QtMessageService messages;
    platform::installMessageService(&messages);

    // The work directory is the folder the program starts in, or for a program the bus started
    // for a client, the one its registration recorded.
    const QStringList arguments = application.arguments().mid(1);
    const QString workDirectory = core::MOR2000::startWorkDirectory(arguments, QDir::currentPath());
    core::setErrorLogFolder(workDirectory);
    core::MOR2000::Setup setup;
    setup.arguments = arguments;
    setup.programPath = QCoreApplication::applicationFilePath();
    setup.workDirectory = workDirectory;
    // A client that starts the program and calls at once waits as the CAD side waits for AutoCAD.
    setup.startupHoldLimit = acad::globals().retry.limit;
    setup.claimOrder = std::move(claimOrder);
    core::MOR2000 mor2000(std::move(setup));
    if (mor2000.REGISTRATIONEXIT() || mor2000.activationNotNeeded())
        return 0;

    app::StartUp::Setup start;
    start.workDirectory = workDirectory;
    start.programFolder = QCoreApplication::applicationDirPath();
    start.quit = app::QUIT;
    start.shellCreated = [&mor2000](app::MYSHELLWINDOW &shell) {
        mor2000.setApplicationWindow(shell.applicationWindow());
        shell.setBalanceShown([&mor2000] { return mor2000.LFLBILOPEN(); });
    };
    start.whileBoxShown = [&mor2000](const std::function<void()> &box) { mor2000.answerRequestsWhile(box); };
    start.claimOrderNote = mor2000.claimOrderNote();
    start.automationServedElsewhere = [&mor2000] { return mor2000.automationServedElsewhere(); };
    app::StartUp startUp(start);
    int result = 1;
    if (startUp.run()) {
        app::dialogs::connectApplicationObject(mor2000, core::program().gcDBKPath, core::program().gcPRGPath,
                                              [] { return core::GETVER(); });
        mor2000.startupFinished();
        result = QApplication::exec();
    }
    mor2000.setApplicationWindow(nullptr);
    startUp.finish();
    return result;
}
