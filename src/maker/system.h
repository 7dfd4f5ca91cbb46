#pragma once

#include <QString>
#include <QStringList>

namespace maker {

// Starts a program detached from this one, in the given working folder, with the
// arguments handed over one by one: never through a shell, so no argument is ever read as
// a command. The program path is found ignoring case. Answers whether it started.
bool StartExtern(const QString &program, const QString &workingFolder, const QStringList &arguments);

// Hands heap memory that is free again back to the operating system (glibc's malloc_trim);
// the program's own data is untouched. The argument is accepted for the callers' sake and
// has no meaning here.
void FreeMemory(int unused = 0);

// One trace line for the developer, in the logging category "brelvane.trace", which is off
// unless switched on (QT_LOGGING_RULES="brelvane.trace=true"): users see no trace output.
void debug(const QString &text);

// This computer's name as Windows gives it: the host name without its domain, in upper
// case, so that names stored by the Windows program compare equal.
QString ComputerName();

} // namespace maker
