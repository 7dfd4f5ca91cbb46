// cad-standin: answers for the CAD program's automation object on the session bus, for tests
// and the demo installation. See docs/ARCHITECTURE.md for its object model and faults.

#include "standin.h"

#include "platform/automation/error.h"
#include "platform/automation/server.h"
#include "platform/automation/servicefile.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTimer>

#include <chrono>
#include <cstdio>

using namespace cadstandin;
using platform::automation::AutomationError;
using platform::automation::Server;

namespace {

// How often the stand-in looks whether its bus is still there.
constexpr std::chrono::milliseconds busWatchInterval{250};

// Set by --register or --unregister; None means the process goes on to serve.
enum class Registration { None, Register, Unregister };

// The version-independent name comes last: a client that finds it served finds the
// versioned one served too.
QStringList progIds(Personality personality)
{
    // The R14 personality gets the version 14 name; the other personality gets version 15.
    return {personality == Personality::R14 ? "AutoCAD.Application.14" : "AutoCAD.Application.15",
            "AutoCAD.Application"};
}

// As the CAD program's setup registers its automation server: the session bus then starts
// the stand-in, with the options given here, when a client asks for AutoCAD and none runs.
int registerForActivation(Registration registration, const Options &options, const QString &serviceDirectory,
                          const QStringList &serveOptions)
{
    // For each name, either writes an activation file whose command line is this executable
    // followed by serveOptions, or removes that file. The loop stops at the first name that fails
    // and returns 1, leaving the names after it as they were.
    for (const QString &progId : progIds(options.personality)) {
        const bool done = registration == Registration::Register
                              ? platform::automation::writeServiceFile(
                                  progId, QStringList{QCoreApplication::applicationFilePath()} + serveOptions,
                                  serviceDirectory)
                              : platform::automation::removeServiceFile(progId, serviceDirectory);
        if (!done) {
            std::fprintf(stderr, "cad-standin: cannot change the activation file of %s in %s\n",
                         qPrintable(progId), qPrintable(serviceDirectory));
            return 1;
        }
    }
    return 0;
}

// Returns false only for an unknown personality; QCommandLineParser::process itself ends the
// process on --help or on options it cannot parse.
bool parseOptions(const QCoreApplication &app, Options &options, Registration &registration,
                  QString &serviceDirectory, QStringList &serveOptions)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Serves AutoCAD.Application on the session bus in place of the CAD program.\n"
        "Every call it answers is written to the journal (one JSON object per line).");
    parser.addHelpOption();
    const QCommandLineOption personality("personality", "2000 (ACADVER 15.06, default) or r14 (ACADVER 14.01).", "name", "2000");
    const QCommandLineOption journal("journal", "Journal file (default: $CAD_STANDIN_JOURNAL; none: no journal).", "file");
    const QCommandLineOption busy("busy", "Reject every call as busy for the first N seconds.", "N");
    const QCommandLineOption slowStart("slow-start", "ACADVER reads empty for the first N seconds.", "N");
    const QCommandLineOption fail("fail", "Fail calls of MEMBER (COUNT times, default always); repeatable.", "MEMBER[:COUNT]");
    const QCommandLineOption volatileSupportPath("support-path-not-persisting",
                                                 "A support path that is set is not kept in the profile.");
    const QCommandLineOption sdi("sdi", "Value of the system variable SDI (default 0).", "N", "0");
    const QCommandLineOption mapVersion("map-version", "What (map_version) gives (default 5.0).", "text", "5.0");
    const QCommandLineOption menuGroups("menu-groups", "Loaded menu groups, separated by ',' (default ACAD).", "names", "ACAD");
    const QCommandLineOption doRegister("register", "Register for activation by the session bus with the other options, and end.");
    const QCommandLineOption doUnregister("unregister", "Remove the activation files, and end.");
    const QCommandLineOption serviceDir("service-dir", "Folder of the activation files (default: the user's).", "folder",
                                        platform::automation::serviceDirectory());
    parser.addOptions({personality, journal, busy, slowStart, fail, volatileSupportPath, sdi, mapVersion, menuGroups,
                       doRegister, doUnregister, serviceDir});
    parser.process(app);

    // When both are given, --register wins.
    registration = parser.isSet(doRegister)     ? Registration::Register
                   : parser.isSet(doUnregister) ? Registration::Unregister
                                                : Registration::None;
    serviceDirectory = parser.value(serviceDir);
    serveOptions.clear();
    // Rebuilds the serving command line under each option's first name, so a bus-started instance
    // sees the same settings. QCommandLineParser::values also returns defaults, so personality,
    // sdi, map-version and menu-groups are always written; every repeated --fail is kept. The
    // journal is added later by main as an absolute path.
    for (const QCommandLineOption *option : {&personality, &busy, &slowStart, &fail, &sdi, &mapVersion, &menuGroups})
        for (const QString &value : parser.values(*option))
            serveOptions << "--" + option->names().front() << value;
    if (parser.isSet(volatileSupportPath))
        serveOptions << "--" + volatileSupportPath.names().front();

    // Lower-cased first, so "R14" is accepted as well as "r14".
    const QString name = parser.value(personality).toLower();
    if (name != "2000" && name != "r14") {
        std::fprintf(stderr, "cad-standin: unknown personality %s\n", qPrintable(name));
        return false;
    }
    options.personality = name == "r14" ? Personality::R14 : Personality::Acad2000;
    // An explicit --journal, even an empty one, wins over CAD_STANDIN_JOURNAL; an empty name means
    // no journal.
    options.journalFile = parser.isSet(journal) ? parser.value(journal)
                                                : QProcessEnvironment::systemEnvironment().value("CAD_STANDIN_JOURNAL");
    // toInt gives 0 for a missing or non-numeric value, which means no busy phase.
    options.busySeconds = parser.value(busy).toInt();
    options.slowStartSeconds = parser.value(slowStart).toInt();
    for (const QString &spec : parser.values(fail)) {
        // "SendCommand:2" becomes key SENDCOMMAND with 2 failures; "Open" has no count and becomes
        // -1, failing every time. Keys are upper-cased to match Session::consumeFailure, and a
        // repeated member replaces the earlier count.
        const QStringList parts = spec.split(':');
        options.failures.insert(parts[0].toUpper(), parts.size() > 1 ? parts[1].toInt() : -1);
    }
    options.supportPathPersists = !parser.isSet(volatileSupportPath);
    options.sdi = parser.value(sdi).toInt();
    options.mapVersion = parser.value(mapVersion);
    // "ACAD,,EXPRESS" gives ACAD and EXPRESS; an empty value gives an empty list.
    options.menuGroups = parser.value(menuGroups).split(',', Qt::SkipEmptyParts);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("cad-standin");
    Options options;
    Registration registration = Registration::None;
    QString serviceDirectory;
    QStringList serveOptions;
    // Exit code 2 marks a bad option value, as opposed to 1 for failures while registering or
    // serving.
    if (!parseOptions(app, options, registration, serviceDirectory, serveOptions))
        return 2;
    // Made absolute so that an instance the bus starts writes the same file, whatever its working
    // directory.
    if (!options.journalFile.isEmpty())
        serveOptions << "--journal" << QFileInfo(options.journalFile).absoluteFilePath();
    if (registration != Registration::None)
        return registerForActivation(registration, options, serviceDirectory, serveOptions);

    // Created before the try block so it outlives the application object and the servers that
    // refer to it.
    Session session(options);
    const bool r14 = options.personality == Personality::R14;
    try {
        // The application object lives as long as the session; the server must not delete it.
        Application application(session);
        // The deleter does nothing because the application object lives on the stack.
        Server server(std::shared_ptr<Application>(&application, [](Application *) {}));
        // Must come before beBusyFor, which does nothing while the session has no server.
        session.setServer(&server);
        // Counts every call rejected as busy; tests read the count through StandinRejectedCalls.
        server.setErrorObserver([&session](const QString &, const AutomationError &error, const QString &) {
            if (error.kind() == AutomationError::Kind::Busy)
                session.countRejected();
        });
        if (options.busySeconds > 0)
            session.beBusyFor(options.busySeconds);

        // R14 takes command lines through its DDE service, a server of its own.
        std::unique_ptr<Server> ddeServer;
        if (r14) {
            // A second session-bus connection, under the connection name "dde", carries the DDE
            // server.
            ddeServer = std::make_unique<Server>(std::make_shared<DdeServer>(session),
                                                 QDBusConnection::connectToBus(QDBusConnection::SessionBus, "dde"));
            // Any claim other than Owned ends the process with exit code 1.
            if (ddeServer->publish("autocad.r14.dde") != Server::Claim::Owned) {
                std::fprintf(stderr, "cad-standin: the DDE service is taken\n");
                return 1;
            }
        }
        // Published in progIds order, versioned name first; if either is taken, the process
        // returns 1 and the servers are destroyed on the way out.
        for (const QString &progId : progIds(options.personality))
            if (server.publish(progId) != Server::Claim::Owned) {
                std::fprintf(stderr, "cad-standin: %s is served by another process\n", qPrintable(progId));
                return 1;
            }
        // The stand-in serves its session only: when the bus goes away (the session ended), so
        // does the stand-in, which no client could reach any more.
        QTimer busWatch;
        // Checked every busWatchInterval (250 ms).
        QObject::connect(&busWatch, &QTimer::timeout, &app, [&app] {
            if (!QDBusConnection::sessionBus().isConnected())
                app.quit();
        });
        busWatch.start(busWatchInterval);
        // Returns once quit is called: by Quit, StandinGone or the loss of the bus.
        return app.exec();
    } catch (const AutomationError &error) {
        // Any AutomationError thrown in the try block, whether while setting up or while serving,
        // ends the process with exit code 1.
        std::fprintf(stderr, "cad-standin: %s\n", qPrintable(error.message()));
        return 1;
    }
}
