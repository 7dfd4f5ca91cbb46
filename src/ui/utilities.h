#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace ui {

// Whether the last character of the text may end a name: a letter A-Z or a-z, a digit,
// "-" or "_". The empty text has no such character.
bool CHKNAMECHAR(const QString &text);

// Stores the value into the variable unless it is nothing (an invalid QVariant).
void NOTNULL(QVariant &variable, const QVariant &value);

// The rows of a file list for a folder and a file mask (matched ignoring case): one row
// per file, {name, size, date, time "hh:mm:ss", attributes}. When nothing matches, the one
// placeholder row {"[NAMENLOS]", " ", 0, empty date, "00:00:00"} for a mask that contains
// "DWG" (drawings not yet saved), else {"[keine]", " ", 0, empty date, "00:00:00"}.
QList<QVariantList> LB_DATEIENFILL(const QString &folder, const QString &mask);

// The longest trace text handed on; longer ones are cut.
inline constexpr qsizetype kDebugTraceLength = 507;

// The text DEBUGTRACE writes: the given one, cut to kDebugTraceLength characters.
QString debugTraceText(const QString &text);
// Writes the text to the debug output.
void DEBUGTRACE(const QString &text);

} // namespace ui
