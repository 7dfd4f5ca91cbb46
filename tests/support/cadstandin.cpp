#include "support/cadstandin.h"

#include "platform/automation/client.h"
#include "platform/automation/error.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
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
        auto *daemon = new QProcess;   // left to the end of the process; the bus lives as long
        daemon->start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (!daemon->waitForReadyRead(10000))
            throw std::runtime_error("dbus-daemon did not start");
        pid = daemon->processId();
        qputenv("DBUS_SESSION_BUS_ADDRESS", daemon->readLine().trimmed());
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            ::kill(pid_t(pid), SIGTERM);
            ::waitpid(pid_t(pid), nullptr, 0);
        }
    }
    qint64 pid = 0;
};

} // namespace

void usePrivateSessionBus()
{
    static PrivateBus bus;
}

CadStandin::CadStandin(const QStringList &options)
{
    ensureCoreApplication();
    usePrivateSessionBus();
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the journal");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(CAD_STANDIN),
                    QStringList{"--journal", m_dir.filePath("journal.jsonl")} + options);
    if (!m_process.waitForStarted())
        throw std::runtime_error("cad-standin did not start");
    const QDeadlineTimer deadline(10000);
    for (;;) {
        try {
            m_application = platform::automation::getActiveObject(QStringLiteral("AutoCAD.Application"));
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
    m_application.reset();
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QList<QJsonObject> CadStandin::journal() const
{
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
        if (member == QLatin1String("SendCommand") || member == QLatin1String("Execute"))
            lines.append(entry.value("args").toArray().last().toString());
    }
    return lines;
}

bool CadStandin::waitForExit(int milliseconds)
{
    return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(milliseconds);
}

} // namespace testsupport
