// The CAD side asks for the application object while the program is not running: the session
// bus starts the registered program in the bus's own folder, and the program still works in
// the installation it was registered from.

#include "core/mor2000.h"

#include "maker/registry.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"
#include "support/eventually.h"
#include "support/tempinstallation.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace platform::automation;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

// A session bus of its own, started in a folder that is not the installation's, which starts
// servers from the activation files in `services`.
class BusElsewhere
{
public:
    BusElsewhere(const QString &services, const QProcessEnvironment &environment)
    {
        QFile config(m_folder.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<servicedir>%2</servicedir><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>\n")
                         .arg(m_folder.path(), services)
                         .toUtf8());
        config.close();
        m_daemon.setWorkingDirectory(m_folder.path());
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~BusElsewhere()
    {
        if (m_connection.isConnected()) {
            // The program the bus started is no child of this process.
            const QDBusReply<uint> pid =
                m_connection.interface()->servicePid(busNameForProgId(core::MOR2000::progId));
            if (pid.isValid())
                ::kill(pid_t(pid.value()), SIGKILL);
            QDBusConnection::disconnectFromBus(m_connection.name());
        }
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    bool connect()
    {
        m_connection = QDBusConnection::connectToBus(m_address, QStringLiteral("bus elsewhere"));
        return m_connection.isConnected();
    }
    const QDBusConnection &connection() const { return m_connection; }
    QString folder() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_connection{QStringLiteral("not connected")};
};

// An installation registered from its work directory, as a start there does, with an
// installed CAD program the start-up does not start (LoadMap=0): no box stops the start-up.
// Answers the environment the bus starts the program with.
QProcessEnvironment registeredInstallation(testsupport::TempInstallation &installation)
{
    installation.writeFile("DBK/Brelvane.INI", "[System]\r\nLoadMap=0\r\n");
    installation.writeFile("SYS/VERSION.DAT", "5 050702\r\n");
    const QString autodesk = "Software\\Autodesk\\AutoCAD";
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk, "CurVer", "R15.0"));
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0", "CurVer", "ACAD-5001:407"));
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0\\ACAD-5001:407", "ProductName",
                                     "AutoCAD Map 2000i"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", installation.root() + "/xdg");
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess registration;
    registration.setProcessEnvironment(environment);
    registration.setWorkingDirectory(installation.dbk());
    registration.start(QStringLiteral(PROGRAM), {"-REGSERVER"});
    EXPECT_TRUE(registration.waitForFinished(20000));
    EXPECT_EQ(registration.exitCode(), 0);
    return environment;
}

TEST(Activation, TheProgramTheBusStartsWorksInTheInstallationItWasRegisteredFrom)
{
    ensureApplication();
    testsupport::TempInstallation installation;
    const QProcessEnvironment environment = registeredInstallation(installation);

    BusElsewhere bus(installation.root() + "/xdg/dbus-1/services", environment);
    ASSERT_TRUE(bus.connect());
    std::shared_ptr<Object> application;
    ASSERT_NO_THROW(application = getOrStartObject(core::MOR2000::progId, bus.connection()));
    EXPECT_EQ(application->get("WORKINGDIRECTORY"), Value(installation.dbk() + "/"));
    EXPECT_TRUE(QFile::exists(installation.dbk() + "/PROJEKTE.DBF"));
    EXPECT_EQ(QDir(bus.folder()).entryList({"*.DBF", "*.dbf"}, QDir::Files), QStringList());
}

// The CAD side on a session of its own: its first call starts the program through the bus and
// must be answered, not refused because the program is still starting.
TEST(Activation, AClientThatStartsTheProgramAndCallsAtOnceIsAnswered)
{
    ensureApplication();
    testsupport::TempInstallation installation;
    const QProcessEnvironment environment = registeredInstallation(installation);
    QTemporaryDir elsewhere;
    QTemporaryDir runtime;
    QProcessEnvironment session = environment;
    session.insert("XDG_RUNTIME_DIR", runtime.path());

    // The program the bus started is no child of the session: it is ended by hand afterwards.
    const QString script = QStringLiteral(
        "\"$1\" Morvellian2000.Application GetSystemInfo s:DBK-PFAD; status=$?\n"
        "pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:morvellian2000.application | "
        "awk '/uint32/ {print $2}')\n"
        "[ -n \"$pid\" ] && kill \"$pid\"\n"
        "exit $status\n");
    QProcess client;
    client.setProcessEnvironment(session);
    client.setWorkingDirectory(elsewhere.path());
    client.start(QStringLiteral("dbus-run-session"),
                 {"--", "sh", "-c", script, "session", QStringLiteral(AUTOMATE)});
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), "s:" + installation.dbk() + "/");
}

} // namespace
