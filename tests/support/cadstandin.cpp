/*
 * Gives tests their own dbus-daemon and runs the CAD_STANDIN program on it, either as a child
 * started at once or as a service the bus activates on demand. A single private bus is created
 * lazily through privateBus(), and it exports its address to this process's environment. All bus
 * traffic here goes through one named connection to that address. CadStandin records the program's
 * calls as JSON lines in a temporary journal, which journal(), calls() and commandLines() read
 * back. The destructor and waitForExit() end the program by the path that matches how it was
 * started.
 */
#include "support/cadstandin.h"

#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <csignal>
#include <sys/wait.h>
#include <stdexcept>

namespace testsupport {

void ensureCoreApplication()
{
    // QCoreApplication keeps references to argc and argv, so they must outlive it; static storage
    // makes sure of that.
    static int argc = 1;
    static char name[] = "tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

namespace {

struct PrivateBus
{
    PrivateBus()
    {
        // The services subfolder has to exist before the configuration names it as the bus's
        // service directory.
        if (!folder.isValid() || !QDir().mkpath(folder.filePath("services")))
            throw std::runtime_error("no temporary folder for the private bus");
        QFile config(folder.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the private bus's configuration");
        // The configuration gives the bus its own socket directory in the temporary folder. It
        // uses the services folder for activation files, and its policy lets any client send,
        // eavesdrop and own any name.
        config.write(QStringLiteral(
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=%1</listen><servicedir>%2</servicedir>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                         .arg(folder.path(), folder.filePath("services"))
                         .toUtf8());
        config.close();
        auto *daemon = new QProcess;   // left to the end of the process; the bus lives as long
        // --print-address=1 makes the daemon write its address on stdout. The first readable
        // output is therefore that line, and the daemon gets 10 s to produce it.
        daemon->start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (!daemon->waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon did not start");
        pid = daemon->processId();
        address = QString::fromUtf8(daemon->readLine().trimmed());
        // Processes started later inherit this variable, so they connect to the private bus
        // instead of the desktop's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
    }
    QTemporaryDir folder;
    qint64 pid = 0;
    QString address;
};

PrivateBus &privateBus()
{
    // As a function-local static, the bus is started on the first call. Its destructor runs at
    // process exit, sending SIGTERM to the daemon and reaping it.
    static PrivateBus bus;
    return bus;
}

// The private bus through a connection of its own. A test that ran before in the same process
// may have connected the process's session bus before the private bus was set up; that
// connection stays on the other bus, where a stand-in started now is never found: every call
// here goes through this one.
QDBusConnection privateBusConnection()
{
    // The connection is opened once, under a fixed name. Every later call reuses it.
    static const QDBusConnection connection =
        QDBusConnection::connectToBus(privateBus().address, QStringLiteral("testsupport-private-bus"));
    return connection;
}

const QString progId = QStringLiteral("AutoCAD.Application");

bool served()
{
    // Asks the bus daemon whether any process currently owns the bus name derived from the progId.
    return privateBusConnection().interface()->isServiceRegistered(
        platform::automation::busNameForProgId(progId));
}

} // namespace

void usePrivateSessionBus()
{
    privateBus();
}

QString privateServiceDirectory()
{
    return privateBus().folder.filePath("services");
}

CadStandin::CadStandin(const QStringList &options, Start start) : m_start(start)
{
    ensureCoreApplication();
    usePrivateSessionBus();
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the journal");
    // The journal option comes first, and the caller's options follow, so the program is always
    // told where to write its journal.
    const QStringList arguments = QStringList{"--journal", m_dir.filePath("journal.jsonl")} + options;
    if (start == Start::OnDemand) {
        // The program is run once with --register to write its activation file into the private
        // service directory. A nonzero exit or a failed wait throws.
        QProcess registration;
        registration.start(QStringLiteral(CAD_STANDIN),
                           QStringList{"--register", "--service-dir", privateServiceDirectory()} + arguments);
        if (!registration.waitForFinished() || registration.exitCode() != 0)
            throw std::runtime_error("cad-standin could not be registered");
        // What the bus starts sees the settings-store hives of now.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        QMap<QString, QString> environment;
        // The current values of both hive variables are copied into the bus's activation
        // environment. A program the bus starts later sees the hives as they are now, even if the
        // test changes them afterwards.
        for (const char *name : {"BRELVANE_HKCU_FILE", "BRELVANE_HKLM_FILE"})
            environment.insert(name, qEnvironmentVariable(name));
        const QDBusMessage answer = privateBusConnection().call(
            QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                           "UpdateActivationEnvironment")
            << QVariant::fromValue(environment));
        if (answer.type() == QDBusMessage::ErrorMessage)
            throw std::runtime_error("the activation environment could not be set");
        // The bus reads new activation files when asked to.
        privateBusConnection().call(QDBusMessage::createMethodCall(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ReloadConfig"));
        return;
    }
    // The child's stderr goes straight to the test's stderr, so its messages show up in the test
    // output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(CAD_STANDIN), arguments);
    if (!m_process.waitForStarted())
        throw std::runtime_error("cad-standin did not start");
    // The stand-in claims this name after its versioned one: once it is served, both are.
    const QDeadlineTimer deadline(10000);
    // The loop polls every 20 ms until the program's object can be fetched from the bus. It throws
    // once 10 s pass, or earlier if the child has already died.
    for (;;) {
        try {
            m_application = platform::automation::getActiveObject(progId, privateBusConnection());
            return;
        } catch (const platform::automation::AutomationError &) {
        }
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            throw std::runtime_error("cad-standin did not come up");
        QThread::msleep(20);
    }
}

CadStandin::~CadStandin()
{
    // The automation object is released first, so no proxy is left pointing at a process that is
    // about to be killed.
    m_application.reset();
    if (m_start == Start::OnDemand) {
        // Unregistering removes the activation file, so a later client cannot make the bus start
        // the program again.
        QProcess::execute(QStringLiteral(CAD_STANDIN), {"--unregister", "--service-dir", privateServiceDirectory()});
        // A stand-in the bus started is no child of this process; it is ended through the bus.
        const QDBusReply<uint> pid = privateBusConnection().interface()->servicePid(
            platform::automation::busNameForProgId(progId));
        // The pid reply is invalid when nobody owns the name; in that case nothing is killed and
        // only the wait follows.
        if (pid.isValid())
            ::kill(pid_t(pid.value()), SIGKILL);
        waitForExit();
        return;
    }
    // For a child started at once, it is killed and reaped only if it is still running.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool CadStandin::isRunning() const
{
    if (m_start == Start::OnDemand)
        return served();
    return m_process.state() != QProcess::NotRunning;
}

QList<QJsonObject> CadStandin::journal() const
{
    // A missing journal gives an empty list, and blank lines are skipped. A line that is not a
    // JSON object yields an empty QJsonObject.
    QList<QJsonObject> entries;
    QFile file(m_dir.filePath("journal.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.trimmed().isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QList<QJsonObject> CadStandin::calls(const QString &member) const
{
    QList<QJsonObject> found;
    // Each call rereads the whole journal file, so entries written since the last call are
    // included.
    for (const QJsonObject &entry : journal())
        if (entry.value("member").toString().compare(member, Qt::CaseInsensitive) == 0)
            found.append(entry);
    return found;
}

QStringList CadStandin::commandLines() const
{
    QStringList lines;
    for (const QJsonObject &entry : journal()) {
        const QString member = entry.value("member").toString();
        // Unlike calls(), these member names are matched with exact case. The text is taken as the
        // last element of the entry's args array.
        if (member == QLatin1String("SendCommand") || member == QLatin1String("Execute"))
            lines.append(entry.value("args").toArray().last().toString());
    }
    return lines;
}

bool CadStandin::waitForExit(int milliseconds)
{
    // A child already ended counts as exited without waiting.
    if (m_start == Start::Now)
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
    const QDeadlineTimer deadline(milliseconds);
    // With on-demand start there is no child handle, so exit means the bus name becoming unowned.
    // Ownership is polled every 20 ms until the deadline.
    while (served()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

} // namespace testsupport
