#pragma once

#include <QString>

namespace platform {

// How many characters `text` holds as a reader counts them: a character outside the first
// 65,536 (a surrogate pair) counts once.
qsizetype characterCount(QStringView text);

// A text from outside cut to at most `limit` characters for a box or a log line, and marked
// as cut ("…" and its whole length), so that one long argument never holds the program while
// a box lays it out or the log writes it.
QString shortenedText(const QString &text, qsizetype limit);

// A value a caller sent as an answer to it quotes the value: cut as boxes and log lines show it
// (2,000 characters, then "… (N Zeichen)"), so that a megabyte is not sent back whole.
QString shortenedQuote(const QString &text);

} // namespace platform
