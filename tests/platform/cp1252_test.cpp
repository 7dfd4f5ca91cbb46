/*
 * Tests the conversion between Windows-1252 bytes and QString. It covers letters shared with
 * Latin-1, the bytes 0x80 to 0x9F, and the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which map to the
 * code points of the same number. It also checks a '?' for each unrepresentable character, the
 * search for the first such character, and the German refusal message built from it.
 */
#include "platform/cp1252.h"

#include <gtest/gtest.h>

using platform::fromWindows1252;
using platform::toWindows1252;

TEST(Windows1252, ConvertsTheBytesThatDifferFromLatin1AndBack)
{
    // Each case is checked in both directions, so a mapping must convert to the byte and back to
    // the same character.
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {"Gr\xf6\xdf" "e \xc4\xd6\xdc", QStringLiteral("Größe ÄÖÜ")},
        {"\x80 \x84\x93\x94 \x96 \x9f", QString::fromUtf8("€ „“” – Ÿ")},
        {"\x8a\x9a\x8e\x9e\x8c\x9c", QString::fromUtf8("ŠšŽžŒœ")},
        {"\x81\x8d\x8f\x90\x9d", QString(QChar(0x81)) + QChar(0x8d) + QChar(0x8f) + QChar(0x90) + QChar(0x9d)},
        {"\xa0\xff", QString(QChar(0xa0)) + QChar(0xff)},
    };
    for (const Case &c : cases) {
        // On failure, the bytes are printed in hex because they are not valid UTF-8.
        EXPECT_EQ(fromWindows1252(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(toWindows1252(c.text), c.bytes) << c.bytes.toHex().constData();
    }
}

TEST(Windows1252, EveryByteSurvivesARoundTrip)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // All 256 byte values, in order, must come back unchanged.
    EXPECT_EQ(toWindows1252(fromWindows1252(all)), all);
}

TEST(Windows1252, CharactersOutsideBecomeOneQuestionMarkEach)
{
    // A character outside the Basic Multilingual Plane takes two UTF-16 units but still yields a
    // single '?', as do the CJK character and U+0100.
    EXPECT_EQ(toWindows1252(QString::fromUtf8("a\u65e5b\U0001F600c\u0100")), QByteArray("a?b?c?"));
}

TEST(Windows1252, TheFirstCharacterItLacksIsFoundWholeAndNamedInTheRefusal)
{
    const QString emoji = QString::fromUtf8("😀");
    const struct
    {
        QString text;
        QString first;
    } cases[] = {
        {QString::fromUtf8("Grünfläche € „ok“"), QString()},
        {QString::fromUtf8("GRZ ≤ 0,4 und ≥ 2"), QString::fromUtf8("≤")},
        {"x" + emoji + QString::fromUtf8("≥"), emoji},
        {QString(QChar(0xD83D)) + "x", QString(QChar(0xD83D))},   // a lone half is one character
    };
    for (const auto &c : cases)
        EXPECT_EQ(platform::firstCharacterOutsideWindows1252(c.text), c.first) << c.text.toStdString();
    EXPECT_EQ(platform::tableCharacterRefusal(emoji),
              QString::fromUtf8("Das Zeichen „😀“ lässt sich in dieser Tabelle nicht speichern (sie ist in "
                                "Windows-1252 geschrieben)."));
    // Given a field name, the message adds "im Feld INFO" after the character. Otherwise the
    // wording is the same.
    EXPECT_EQ(platform::tableCharacterRefusal(QString::fromUtf8("≥"), "INFO"),
              QString::fromUtf8("Das Zeichen „≥“ lässt sich im Feld INFO in dieser Tabelle nicht speichern (sie ist "
                                "in Windows-1252 geschrieben)."));
}
