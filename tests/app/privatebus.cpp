/*
 * Runs a dbus-daemon of one test's own and connects to it. The constructor writes a session-bus
 * configuration into a temporary folder, starts the daemon with it, reads the address the daemon
 * prints, and opens a named connection to that address. If a step fails, the constructor returns
 * early and leaves m_connection unconnected, which isUp reports. The destructor disconnects only
 * when a connection name was set, then kills the daemon and waits for it. environment() passes the
 * address on to child processes.
 */
#include "privatebus.h"

#include <QDir>
#include <QFile>

namespace testsupport {

// The connection named "unconnected" is not connected, so isUp stays false until connectToBus
// succeeds.
PrivateBus::PrivateBus() : m_connection(QStringLiteral("unconnected"))
{
    QDir().mkpath(serviceDirectory());   // the bus watches the folders that exist when it starts
    QFile config(m_dir.path() + QStringLiteral("/bus.conf"));
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                     "<servicedir>%2</servicedir>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(m_dir.path(), serviceDirectory())
                     .toUtf8());
    config.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    // Waits up to 10 s for the first line of output. With --print-address=1, that line is the bus
    // address written to standard output.
    if (!m_daemon.waitForReadyRead(10000))
        return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // The object's address goes into the name, so two buses in one process open connections under
    // different names.
    m_connectionName = QStringLiteral("private-bus-%1").arg(quintptr(this));
    m_connection = QDBusConnection::connectToBus(m_address, m_connectionName);
}

PrivateBus::~PrivateBus()
{
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    m_daemon.kill();
    m_daemon.waitForFinished();
}

QProcessEnvironment PrivateBus::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return environment;
}

} // namespace testsupport
