/*
 * Tests collation's byte comparison, weights, sort keys and case mapping for table bytes, with
 * literals passed through w1252. It ends by building a real tag on UPPER(K) over a DBF holding
 * every byte from 32 to 255, and checking the tag's walk against a fixture of the order other
 * xBase engines produce. fixtureOrder reads that fixture, and both the toUpper test and the tag
 * test depend on its 224 "b upper" lines.
 */
#include "xbase/collation.h"

#include "xbase/orders.h"

#include "latin1.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

using testsupport::w1252;
namespace collation = xbase::collation;

TEST(Collation, GermanWordsSortBesideTheirBaseLetters)
{
    // The list is already in order, and each byte has a single weight (A, a, Ä, ä, B, b, ...). So
    // "AZ" sorts before "abc" because A comes before a, "Häuser" sorts between "Hausbau" and "Hb",
    // and ß sorts after Z, as "STRAßE" after "STRAZ" shows.
    const std::vector<std::string> expected = {
        "ABC", "Abc", "AZ", "abc", "ÄBC", "äbc", "Haus", "Hausbau", "Häuser", "Hb", "haus",
        "Mueller", "Muller2", "Müller", "Mz",
        "OZ", "ÖA", "STRASSE", "STRAT", "STRAZ", "STRAßE", "Zebra", "zebra",
    };
    std::vector<std::string> words;
    for (const std::string &w : expected)
        words.push_back(w1252(w));
    // The reversed copy makes the sort move every element before it can equal the expected order.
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
        // This check confirms the list itself is in byte order, so on these keys compare must
        // agree with plain byte comparison: the empty key first, blanks before digits, digits
        // before letters.
        EXPECT_LT(keys[i].compare(keys[i + 1]), 0);
    }
}

TEST(Collation, Byte255SortsAfterEverything)
{
    for (int b = 0; b < 255; ++b)
        EXPECT_LT(collation::weight(static_cast<unsigned char>(b)), collation::weight(0xFF)) << b;
    // "HAUSÿÿÿ" against "HAUT" is decided at S before T, so trailing ÿ never matters there. In the
    // next check, ÿ against Z at the fifth byte decides the other way.
    EXPECT_LT(collation::compare(w1252("HAUSÿÿÿ"), "HAUT"), 0);
    EXPECT_GT(collation::compare("HAUS\xFF", w1252("HAUSZÜRICH")), 0);
}

TEST(Collation, OnlyIdenticalTextsAreEqualAndSortKeysRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Getting all 256 bytes back shows that sortKey maps each byte to its own key, so no two texts
    // share one.
    EXPECT_EQ(collation::fromSortKey(collation::sortKey(all)), all);
    // compare gives 0 only for identical text: a difference in case or an umlaut never ties.
    EXPECT_NE(collation::compare("A", "a"), 0);
    EXPECT_NE(collation::compare(w1252("ä"), "a"), 0);
    EXPECT_EQ(collation::compare(w1252("Müller"), w1252("Müller")), 0);
    const std::string a = w1252("Mädchen"), b = w1252("Made");
    // "Made" against "Mädchen" is decided at a before ä, so compare is positive and the byte
    // comparison of the keys is false as well.
    EXPECT_EQ(collation::compare(a, b) < 0, collation::sortKey(a) < collation::sortKey(b));
}

TEST(Collation, UpperAndLowerMapOnlyPlainLettersAndUmlauts)
{
    // upper and lower map the ASCII letters and the umlauts but leave ß, à, é, À and É as they
    // are.
    EXPECT_EQ(collation::upper(w1252("äöü straße àé")), w1252("ÄÖÜ STRAßE àé"));
    EXPECT_EQ(collation::lower(w1252("ÄÖÜ STRAßE ÀÉ")), w1252("äöü straße ÀÉ"));
    EXPECT_EQ(collation::upper("\xFF"), "\xFF");              // ÿ stays the "after everything" byte
    EXPECT_EQ(collation::upper("\x9A\x9C\x9E"), "\x9A\x9C\x9E"); // š œ ž keep their case
}

// The fixture lists the one-byte keys CHR(b)+"A" of a tag on UPPER(K) in the order other xBase
// engines write them, with the byte their UPPER gives: {b, UPPER(b)} in index order.
std::vector<std::pair<int, int>> fixtureOrder()
{
    // A fixture that cannot be opened yields an empty list, which the size check of 224 then
    // reports with the path.
    std::ifstream in(BMV_KEY_ORDER_FIXTURE);
    std::vector<std::pair<int, int>> order;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int b = 0, upper = 0;
        // A line with a missing number leaves that value at 0 and is still added.
        fields >> b >> upper;
        order.emplace_back(b, upper);
    }
    return order;
}

TEST(Collation, UpperGivesWhatOtherEnginesGiveForEveryByte)
{
    const auto order = fixtureOrder();
    // 224 entries, one for each byte from 32 through 255.
    ASSERT_EQ(order.size(), 224u) << BMV_KEY_ORDER_FIXTURE;
    for (const auto &[b, upper] : order)
        EXPECT_EQ(static_cast<unsigned char>(collation::toUpper(static_cast<char>(b))), upper) << "UPPER of " << b;
}

TEST(Collation, ATagOnUpperOrdersEveryOneByteKeyAsOtherEnginesDo)
{
    xbasetest::TempDir dir;
    const auto path = dir / "KEYS.DBF";
    xbase::WorkArea::create(path, {{"K", 'C', 2, 0}});
    xbase::WorkArea area(path, {xbase::Sharing::Exclusive});
    // 224 blank records, where record b - 31 is meant for byte b.
    for (int b = 32; b <= 255; ++b) // record b - 31 will hold CHR(b)+"A"
        area.appendBlank();
    // headerLength + 1 skips the header and the first record's deletion byte. With one flag byte
    // and the two bytes of K, each record is 3 bytes long, which gives the stride of the writes
    // below.
    const std::streamoff first = area.header().headerLength + 1;
    // The area is closed before the raw writes and the table is opened again afterwards, so the
    // tag is built from the bytes on disk.
    area.close();
    {
        // Raw bytes: some bytes (0x81, 0x8D, ...) are no characters of the code page.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        for (int b = 32; b <= 255; ++b) {
            file.seekp(first + (b - 32) * 3);
            file.put(static_cast<char>(b));
            file.put('A');
        }
    }
    xbase::WorkArea reopened(path, {xbase::Sharing::Exclusive});
    xbase::WorkAreaOrders tags(reopened);
    // A tag named K is built over the raw keys; in its walk, recNo() + 31 turns each record back
    // into its byte.
    tags.createTag({"K", "UPPER(K)", "", false, false});
    ASSERT_TRUE(tags.setOrder("K"));
    std::vector<int> walked;
    for (tags.goTop(); !reopened.eof(); tags.skip())
        walked.push_back(int(reopened.recNo()) + 31);

    // The expected walk is the fixture's first column, in fixture order.
    std::vector<int> expected;
    for (const auto &[b, upper] : fixtureOrder())
        expected.push_back(b);
    EXPECT_EQ(walked, expected);
}
