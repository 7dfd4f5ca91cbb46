#include "xbase/collation.h"

#include "latin1.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using testsupport::w1252;
namespace collation = xbase::collation;

TEST(Collation, GermanWordsSortBesideTheirBaseLetters)
{
    const std::vector<std::string> expected = {
        "ABC", "Abc", "AZ", "abc", "ÄBC", "äbc", "Haus", "Hausbau", "Häuser", "Hb", "haus",
        "Mueller", "Muller2", "Müller", "Mz",
        "OZ", "ÖA", "STRASSE", "STRAßE", "STRAT", "Zebra", "zebra",
    };
    std::vector<std::string> words;
    for (const std::string &w : expected)
        words.push_back(w1252(w));
    std::vector<std::string> shuffled(words.rbegin(), words.rend());
    std::sort(shuffled.begin(), shuffled.end(),
              [](const std::string &a, const std::string &b) { return collation::compare(a, b) < 0; });
    EXPECT_EQ(shuffled, words);
}

TEST(Collation, OrdersDigitsAndBlanksBeforeLettersAndKeepsAsciiKeysInByteOrder)
{
    // Upper-case keys of digits, blanks and ASCII letters sort as their bytes do.
    const std::vector<std::string> keys = {"", " ", "  12", " 999", "0", "1000", "9", "A", "A B", "AB", "Z"};
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        EXPECT_LT(collation::compare(keys[i], keys[i + 1]), 0) << keys[i] << " / " << keys[i + 1];
        EXPECT_LT(keys[i].compare(keys[i + 1]), 0);
    }
}

TEST(Collation, Byte255SortsAfterEverything)
{
    for (int b = 0; b < 255; ++b)
        EXPECT_LT(collation::weight(static_cast<unsigned char>(b)), collation::weight(0xFF)) << b;
    EXPECT_LT(collation::compare(w1252("HAUSÿÿÿ"), "HAUT"), 0);
    EXPECT_GT(collation::compare("HAUS\xFF", w1252("HAUSZÜRICH")), 0);
}

TEST(Collation, OnlyIdenticalTextsAreEqualAndSortKeysRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(collation::fromSortKey(collation::sortKey(all)), all);
    EXPECT_NE(collation::compare("A", "a"), 0);
    EXPECT_NE(collation::compare(w1252("ä"), "a"), 0);
    EXPECT_EQ(collation::compare(w1252("Müller"), w1252("Müller")), 0);
    const std::string a = w1252("Mädchen"), b = w1252("Made");
    EXPECT_EQ(collation::compare(a, b) < 0, collation::sortKey(a) < collation::sortKey(b));
}

TEST(Collation, UpperAndLowerMapUmlautsButNotSharpS)
{
    EXPECT_EQ(collation::upper(w1252("äöü straße àé")), w1252("ÄÖÜ STRAßE ÀÉ"));
    EXPECT_EQ(collation::lower(w1252("ÄÖÜ STRAßE ÀÉ")), w1252("äöü straße àé"));
    EXPECT_EQ(collation::upper("\xFF"), "\xFF");  // ÿ stays the "after everything" byte
    EXPECT_EQ(collation::upper("\x9A\x9C\x9E"), "\x8A\x8C\x8E"); // š œ ž
    EXPECT_EQ(collation::upper("\xF7\xD7"), "\xF7\xD7");          // ÷ × are no letters
}
