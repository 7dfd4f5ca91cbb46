#pragma once

#include <QString>

namespace platform {

// A text from outside cut to at most `limit` characters for a box or a log line, and marked
// as cut ("…" and its whole length), so that one long argument never holds the program while
// a box lays it out or the log writes it.
QString shortenedText(const QString &text, qsizetype limit);

} // namespace platform
