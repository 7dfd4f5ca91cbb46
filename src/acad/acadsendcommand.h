#pragma once

#include <QString>

namespace acad {

// AutoCAD R14 takes command lines through this DDE service and topic.
inline constexpr char ddeService[] = "autocad.r14.dde";
inline constexpr char ddeTopic[] = "SYSTEM";

// Types one command line or LISP call into AutoCAD, unchanged: with the 2000 family through
// the active document's SendCommand, with R14 through the DDE service's Execute; with any
// other version text nothing is sent. Callers end each text with exactly one blank (Enter)
// and send several commands as several calls, in order. Before sending, AutoCAD's caption is
// read into gcAcadCaption. Runs under the retry rule, whose limit counts from before the
// caption read. True when AutoCAD took the text; false when nothing was sent (unknown
// version, or no success within the limit). Shows no message.
bool ACADSENDCOMMAND(const QString &text);

// The text as a LISP string literal, quotes included: backslashes doubled, '"' escaped, and
// line breaks, tabs and every other control character written as escapes, so that nothing
// in the text can end the string or the command line. Every text from data or the user
// (file names, project names, codes, handles) goes into a LISP call through this.
QString lispString(const QString &text);

} // namespace acad
