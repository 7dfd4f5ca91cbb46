#pragma once

#include <QString>

namespace maker {
class IniFileSpec;
}

namespace core {

// The program's log: "<computer name>.LOG" in the work directory, appended to. It is open only
// when the INI file's key "Logging" in the section "System" is 1. Each line carries the
// computer name and a tab in front of the message; the log file writes every message as one
// line, so text from outside cannot forge further lines.

// From now until the log is opened, lines are kept with their time instead of being lost:
// the start-up may answer clients in a box before it knows whether to log. Opening the log
// writes them first, in order; a log the INI file leaves off, or closing, drops them.
void holdLogLinesUntilOpened();

// Opens the log when the INI file switches it on, else leaves it closed; a log open before is
// closed first.
void openProgramLog(const maker::IniFileSpec &ini, const QString &workDirectory, const QString &computerName);
void closeProgramLog();
bool isLogging();

// One log line when the log is open, held while lines are held, nothing otherwise. Never fails
// visibly.
void LOGGING(const QString &message);

} // namespace core
