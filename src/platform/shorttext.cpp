#include "platform/shorttext.h"

#include <algorithm>

namespace platform {

QString shortenedText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype kept = limit;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;   // never half a character
    // The length a planner reads is in characters: a surrogate pair counts once.
    const qsizetype characters = text.size() - std::count_if(text.cbegin(), text.cend(),
                                                             [](QChar c) { return c.isLowSurrogate(); });
    return text.left(kept) + QStringLiteral("… (%1 Zeichen)").arg(characters);
}

QString shortenedQuote(const QString &text)
{
    constexpr qsizetype longestQuote = 2000;
    return shortenedText(text, longestQuote);
}

} // namespace platform
