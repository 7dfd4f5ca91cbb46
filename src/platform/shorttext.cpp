#include "platform/shorttext.h"

namespace platform {

QString shortenedText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype kept = limit;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;   // never half a character
    return text.left(kept) + QStringLiteral("… (%1 Zeichen)").arg(text.size());
}

QString shortenedQuote(const QString &text)
{
    constexpr qsizetype longestQuote = 2000;
    return shortenedText(text, longestQuote);
}

} // namespace platform
