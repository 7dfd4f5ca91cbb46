#pragma once

#include "platform/automation/object.h"

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testsupport {

// Makes sure a QCoreApplication exists (the automation client needs one).
void ensureCoreApplication();

// Points this process's session bus at a dbus-daemon of its own, started on the first call
// and ended when the process ends. Call it before anything touches the session bus: tests
// that serve AutoCAD.Application then never meet another test's stand-in, even when CTest
// runs them side by side. Processes started afterwards inherit the bus.
void usePrivateSessionBus();

// tools/cad-standin run as a child process for one test, on the private session bus and with
// the settings-store hives of the environment (create a TempInstallation first). Its journal
// goes to a temporary file.
class CadStandin
{
public:
    // Starts it with the options (e.g. {"--personality", "r14"}) and waits until
    // AutoCAD.Application answers; throws std::runtime_error when it does not within 10 s.
    explicit CadStandin(const QStringList &options = {});
    ~CadStandin();
    CadStandin(const CadStandin &) = delete;
    CadStandin &operator=(const CadStandin &) = delete;

    std::shared_ptr<platform::automation::Object> application() const { return m_application; }

    // Every journal entry so far, in order.
    QList<QJsonObject> journal() const;
    // The entries of one member (matched ignoring case), in order.
    QList<QJsonObject> calls(const QString &member) const;
    // The texts of every SendCommand and DDE Execute, in order.
    QStringList commandLines() const;

    bool waitForExit(int milliseconds = 10000);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    std::shared_ptr<platform::automation::Object> m_application;
};

} // namespace testsupport
