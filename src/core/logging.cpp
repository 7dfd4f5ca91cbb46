#include "core/logging.h"

#include "maker/profilefile.h"
#include "maker/logfile.h"

#include <memory>

namespace core {

namespace {

struct ProgramLog
{
    std::unique_ptr<maker::MV_LogFile> file;
    QString computerName;
};

ProgramLog &programLog()
{
    static ProgramLog log;
    return log;
}

} // namespace

void openProgramLog(const maker::IniFileSpec &ini, const QString &workDirectory, const QString &computerName)
{
    closeProgramLog();
    if (ini.GetInt(QStringLiteral("System"), QStringLiteral("Logging"), 0) != 1)
        return;
    ProgramLog &log = programLog();
    log.file = std::make_unique<maker::MV_LogFile>(computerName + QStringLiteral(".LOG"), true, workDirectory);
    log.computerName = computerName;
}

void closeProgramLog()
{
    ProgramLog &log = programLog();
    if (log.file)
        log.file->Close();
    log.file.reset();
}

bool isLogging()
{
    const ProgramLog &log = programLog();
    return log.file && log.file->IsOpen();
}

void LOGGING(const QString &message)
{
    ProgramLog &log = programLog();
    if (log.file && log.file->IsOpen())
        log.file->WriteDateTime(log.computerName + u'\t' + message);
}

} // namespace core
