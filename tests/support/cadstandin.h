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
// runs them side by side. Processes started afterwards inherit the bus. The bus starts
// servers from the activation files in its own temporary folder (privateServiceDirectory).
void usePrivateSessionBus();
QString privateServiceDirectory();

// tools/cad-standin run as a child process for one test, on the private session bus and with
// the settings-store hives of the environment (create a TempInstallation first). Its journal
// goes to a temporary file.
class CadStandin
{
public:
    enum class Start {
        Now,        // start it and wait until AutoCAD.Application answers (10 s at most)
        OnDemand,   // register it with the private bus, which starts it when a client asks
                    // for AutoCAD.Application and none runs (with the hives of this moment)
    };

    // The options are the stand-in's (e.g. {"--personality", "r14"}). Throws
    // std::runtime_error when it cannot be started or registered.
    explicit CadStandin(const QStringList &options = {}, Start start = Start::Now);
    ~CadStandin();
    CadStandin(const CadStandin &) = delete;
    CadStandin &operator=(const CadStandin &) = delete;

    // The object got at the start; none with Start::OnDemand.
    std::shared_ptr<platform::automation::Object> application() const { return m_application; }

    // Every journal entry so far, in order.
    QList<QJsonObject> journal() const;
    // The entries of one member (matched ignoring case), in order.
    QList<QJsonObject> calls(const QString &member) const;
    // The texts of every SendCommand and DDE Execute, in order.
    QStringList commandLines() const;

    bool waitForExit(int milliseconds = 10000);   // until no stand-in serves AutoCAD.Application
    bool isRunning() const;

private:
    QTemporaryDir m_dir;
    Start m_start;
    QProcess m_process;
    std::shared_ptr<platform::automation::Object> m_application;
};

} // namespace testsupport
