#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace testsupport {

// A session bus of one test's own (a dbus-daemon process), so that the test may serve the
// program's real ProgIDs while other tests run beside it, and so that the bus starts servers
// from the service files in serviceDirectory(). Processes started with environment() use it.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isUp() const { return m_connection.isConnected(); }
    QDBusConnection connection() const { return m_connection; }
    QString serviceDirectory() const { return m_dir.path() + QStringLiteral("/services"); }
    // The system environment with this bus as the session bus.
    QProcessEnvironment environment() const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_connectionName;
    QDBusConnection m_connection;
};

} // namespace testsupport
