/*
 * These are small process-wide helpers: starting an external program detached, returning freed
 * heap memory to the system, developer tracing under a logging category, and the machine's short
 * host name.
 */
#include "maker/system.h"

#include "platform/pathresolver.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QProcess>
#include <QSysInfo>
#include <malloc.h>

namespace maker {

bool StartExtern(const QString &program, const QString &workingFolder, const QStringList &arguments)
{
    QString resolved = platform::resolvePath(program);
    // a bare program name is looked up on PATH by QProcess itself
    if (!program.contains(QLatin1Char('/')) && !program.contains(QLatin1Char('\\')))
        resolved = program;
    QProcess process;
    process.setProgram(resolved);
    process.setArguments(arguments);
    process.setWorkingDirectory(platform::resolvePath(workingFolder));
    // startDetached leaves the program running independently of this process. The result only says
    // whether it started.
    return process.startDetached();
}

void FreeMemory(int)
{
    // This gives free heap memory back to the operating system where it can. The int argument is
    // not used.
    malloc_trim(0);
}

namespace {
// Debug messages in this category stay off unless logging rules enable them, because QtWarningMsg
// is the lowest level it has on by default.
Q_LOGGING_CATEGORY(developerTrace, "brelvane.trace", QtWarningMsg)
} // namespace

void debug(const QString &text)
{
    qCDebug(developerTrace).noquote() << text;
}

QString ComputerName()
{
    // Only the part before the first dot is kept, in upper case, so "ws12.lan" gives "WS12".
    return QSysInfo::machineHostName().section(QLatin1Char('.'), 0, 0).toUpper();
}

} // namespace maker
