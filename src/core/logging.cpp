#include "core/logging.h"

#include "maker/profilefile.h"
#include "maker/logfile.h"
#include "platform/shorttext.h"

#include <QDateTime>
#include <QList>

#include <memory>
#include <optional>

namespace core {

namespace {

struct HeldLine
{
    QDateTime stamp;
    QString message;
};

// A client asking many times while the first box waits must not fill the memory.
constexpr qsizetype maxHeldLines = 1000;

// A longer message is cut there (platform::shortenedText).
constexpr qsizetype longestLogMessage = 2000;

struct ProgramLog
{
    std::unique_ptr<maker::MV_LogFile> file;
    QString computerName;
    std::optional<QList<HeldLine>> held;   // set while lines wait for the log to open
    qsizetype heldOver = 0;                 // lines left out beyond maxHeldLines
};

ProgramLog &programLog()
{
    static ProgramLog log;
    return log;
}

void closeFile(ProgramLog &log)
{
    if (log.file)
        log.file->Close();
    log.file.reset();
}

void writeHeldLines(ProgramLog &log)
{
    for (const HeldLine &line : std::as_const(*log.held))
        log.file->WriteDateTime(log.computerName + u'\t' + line.message, line.stamp);
    if (log.heldOver > 0)
        log.file->WriteDateTime(log.computerName + u'\t' +
                                QStringLiteral("(%1 weitere Zeilen vor dem Öffnen des Protokolls ausgelassen)")
                                    .arg(log.heldOver));
}

void endHolding(ProgramLog &log)
{
    log.held.reset();
    log.heldOver = 0;
}

} // namespace

void holdLogLinesUntilOpened()
{
    ProgramLog &log = programLog();
    if (!log.held)
        log.held.emplace();
}

void openProgramLog(const maker::IniFileSpec &ini, const QString &workDirectory, const QString &computerName)
{
    ProgramLog &log = programLog();
    closeFile(log);
    if (ini.GetInt(QStringLiteral("System"), QStringLiteral("Logging"), 0) == 1) {
        log.file = std::make_unique<maker::MV_LogFile>(computerName + QStringLiteral(".LOG"), true, workDirectory);
        log.computerName = computerName;
        if (log.held && log.file->IsOpen())
            writeHeldLines(log);
    }
    endHolding(log);
}

void closeProgramLog()
{
    ProgramLog &log = programLog();
    closeFile(log);
    endHolding(log);
}

bool isLogging()
{
    const ProgramLog &log = programLog();
    return log.file && log.file->IsOpen();
}

void LOGGING(const QString &text)
{
    // Requests log what their callers sent: a line stays readable, and one argument of a
    // megabyte neither fills the log nor holds the program.
    const QString message = platform::shortenedText(text, longestLogMessage);
    ProgramLog &log = programLog();
    if (log.file && log.file->IsOpen())
        log.file->WriteDateTime(log.computerName + u'\t' + message);
    else if (log.held && log.held->size() < maxHeldLines)
        log.held->append({QDateTime::currentDateTime(), message});
    else if (log.held)
        ++log.heldOver;
}

} // namespace core
