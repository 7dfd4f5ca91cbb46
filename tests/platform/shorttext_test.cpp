/*
 * Checks that shortenedText keeps a text of at most limit UTF-16 units, and cuts a longer one to
 * at most limit units without splitting a surrogate pair, adding an ellipsis and the whole text's
 * count of characters.
 */
#include "platform/shorttext.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(ShortenedText, LongTextsAreCutWholeCharactersAndSaySo)
{
    const QString clef = QString::fromUtf8("\U0001D11E");   // one character, two UTF-16 units
    const struct
    {
        QString text;
        qsizetype limit;
        QString expected;
    } cases[] = {
        {"abcde", 5, "abcde"},
        {"abcdef", 5, QString::fromUtf8("abcde… (6 Zeichen)")},
        {"abcd" + clef, 5, QString::fromUtf8("abcd… (5 Zeichen)")},   // not half the clef
        {"abcd" + clef + "x", 6, "abcd" + clef + QString::fromUtf8("… (6 Zeichen)")},
        {clef.repeated(4), 3, clef + QString::fromUtf8("… (4 Zeichen)")},   // counted as characters
    };
    for (const auto &c : cases)
        EXPECT_EQ(shortenedText(c.text, c.limit), c.expected) << c.text.toStdString();
}
