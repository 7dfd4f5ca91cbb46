// cad-standin: answers for the CAD program's automation object on the session bus, for tests
// and the demo installation. See docs/ARCHITECTURE.md for its object model and faults.

#include "standin.h"

#include "platform/automation/error.h"
#include "platform/automation/server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QProcessEnvironment>

#include <cstdio>

using namespace cadstandin;
using platform::automation::AutomationError;
using platform::automation::Server;

namespace {

bool parseOptions(const QCoreApplication &app, Options &options)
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
    parser.addOptions({personality, journal, busy, slowStart, fail, volatileSupportPath, sdi, mapVersion, menuGroups});
    parser.process(app);

    const QString name = parser.value(personality).toLower();
    if (name != "2000" && name != "r14") {
        std::fprintf(stderr, "cad-standin: unknown personality %s\n", qPrintable(name));
        return false;
    }
    options.personality = name == "r14" ? Personality::R14 : Personality::Acad2000;
    options.journalFile = parser.isSet(journal) ? parser.value(journal)
                                                : QProcessEnvironment::systemEnvironment().value("CAD_STANDIN_JOURNAL");
    options.busySeconds = parser.value(busy).toInt();
    options.slowStartSeconds = parser.value(slowStart).toInt();
    for (const QString &spec : parser.values(fail)) {
        const QStringList parts = spec.split(':');
        options.failures.insert(parts[0].toUpper(), parts.size() > 1 ? parts[1].toInt() : -1);
    }
    options.supportPathPersists = !parser.isSet(volatileSupportPath);
    options.sdi = parser.value(sdi).toInt();
    options.mapVersion = parser.value(mapVersion);
    options.menuGroups = parser.value(menuGroups).split(',', Qt::SkipEmptyParts);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("cad-standin");
    Options options;
    if (!parseOptions(app, options))
        return 2;

    Session session(options);
    const bool r14 = options.personality == Personality::R14;
    try {
        // The application object lives as long as the session; the server must not delete it.
        Application application(session);
        Server server(std::shared_ptr<Application>(&application, [](Application *) {}));
        session.setServer(&server);
        server.setErrorObserver([&session](const QString &, const AutomationError &error) {
            if (error.kind() == AutomationError::Kind::Busy)
                session.countRejected();
        });
        if (options.busySeconds > 0)
            session.beBusyFor(options.busySeconds);

        // R14 takes command lines through its DDE service, a server of its own.
        std::unique_ptr<Server> ddeServer;
        if (r14) {
            ddeServer = std::make_unique<Server>(std::make_shared<DdeServer>(session),
                                                 QDBusConnection::connectToBus(QDBusConnection::SessionBus, "dde"));
            if (!ddeServer->publish("autocad.r14.dde")) {
                std::fprintf(stderr, "cad-standin: the DDE service is taken\n");
                return 1;
            }
        }
        const QString versioned = r14 ? "AutoCAD.Application.14" : "AutoCAD.Application.15";
        if (!server.publish("AutoCAD.Application") || !server.publish(versioned)) {
            std::fprintf(stderr, "cad-standin: AutoCAD.Application is served by another process\n");
            return 1;
        }
        return app.exec();
    } catch (const AutomationError &error) {
        std::fprintf(stderr, "cad-standin: %s\n", qPrintable(error.message()));
        return 1;
    }
}
