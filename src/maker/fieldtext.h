#pragma once

#include "maker/myserver.h"

#include <QString>
#include <QVariant>
#include <optional>

namespace maker {

// How a field value looks in a text control, and how typed text becomes a value again.
// Character fields show without trailing blanks; numbers with the field's decimals and "."
// as the decimal separator; dates in the German form "dd.mm.yyyy" (the empty date as an
// empty text); logicals as "T" and "F"; memos as they are.
QString fieldText(const StructureRow &field, const QVariant &value);

// The value typed text stands for, or none when the text is no value of the field's type:
// a number that does not parse or needs more places than the field has, a date that is no
// real day, a logical other than T/F/Y/N/J (any case) or blank. Text longer than a
// character field is none as well, so that nothing is cut off unseen.
std::optional<QVariant> fieldValue(const StructureRow &field, const QString &text);

// Why `value` cannot be stored in the field as it is, in German, or nothing when it can: a
// text with a character that Windows-1252 lacks, a text longer than a character field (the
// table would cut it), a number that needs more places than a numeric field has. Checked
// before a record is appended, so that a value the table refuses leaves nothing behind.
std::optional<QString> valueMisfit(const StructureRow &field, const QVariant &value);

// Whether the field holds a number (N F I B Y), shown right-aligned.
bool isNumericField(const StructureRow &field);

} // namespace maker
