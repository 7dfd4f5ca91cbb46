/*
 * Counts characters with each surrogate pair counted as one, and cuts long texts, marking each cut
 * with the full character count.
 */
#include "platform/shorttext.h"

namespace platform {

qsizetype characterCount(QStringView text)
{
    qsizetype pairs = 0;
    for (qsizetype i = 1; i < text.size(); ++i)
        if (text.at(i).isLowSurrogate() && text.at(i - 1).isHighSurrogate())
            ++pairs;
    return text.size() - pairs;
}

QString shortenedText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype kept = limit;
    // limit counts UTF-16 units: with limit 3 and a high surrogate at position 2, only 2 units are
    // kept before the mark.
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;   // never half a character
    return text.left(kept) + QStringLiteral("… (%1 Zeichen)").arg(characterCount(text));
}

QString shortenedQuote(const QString &text)
{
    constexpr qsizetype longestQuote = 2000;
    return shortenedText(text, longestQuote);
}

} // namespace platform
