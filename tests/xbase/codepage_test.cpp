/*
 * Checks CodePage's conversions between one-byte table text and UTF-8. It covers round trips over
 * whole byte ranges, fixed readings for the Windows and DOS pages chosen by a language driver
 * byte, and the OperationalError kinds and message raised for characters a page cannot hold or for
 * malformed UTF-8. Every test reaches its pages through the static accessors, so no state is
 * shared between tests.
 */
#include "xbase/codepage.h"
#include "xbase/errors.h"

#include <gtest/gtest.h>

namespace {

using xbase::CodePage;
using xbase::OperationalError;

TEST(CodePage, Windows1252RoundTripsEveryByte)
{
    std::string all;
    // The loop starts at 1, so the 255 non-zero bytes make the round trip and byte 0 is left out.
    for (int b = 1; b < 256; ++b)
        all += char(b);
    const CodePage &cp = CodePage::windows1252();
    EXPECT_EQ(cp.fromUtf8(cp.toUtf8(all)), all);
    // Fixed bytes pin the mapping itself, since a page that maps consistently but wrongly would
    // still pass the round trip.
    EXPECT_EQ(cp.toUtf8("\xE4\xF6\xFC\xC4\xD6\xDC\xDF\x80\x96"), "äöüÄÖÜß€–");
}

TEST(CodePage, AnUmlautIsReadWhereverItStandsInALongText)
{
    const CodePage &cp = CodePage::windows1252();
    // The umlaut is moved through all 20 positions, first and last included, and a failure reports
    // the position through the streamed `at`.
    for (std::size_t at = 0; at < 20; ++at) {
        std::string text(20, 'a');
        text[at] = '\xE4';
        EXPECT_EQ(cp.toUtf8(text), std::string(at, 'a') + "ä" + std::string(19 - at, 'a')) << at;
    }
}

// Every byte of every page comes back from its character; where two bytes show the same
// character, the first is the one written.
TEST(CodePage, EveryPageFindsTheByteOfEachOfItsCharacters)
{
    for (const CodePage *cp : {&CodePage::windows1252(), &CodePage::dos437(), &CodePage::dos850()}) {
        for (int b = 0x80; b < 0x100; ++b) {
            SCOPED_TRACE(b);
            const std::string character = cp->toUtf8(std::string(1, char(b)));
            const std::string back = cp->fromUtf8(character);
            // ASSERT ends the whole test function, so one byte that does not come back as exactly
            // one byte stops the checks for every later byte and page.
            ASSERT_EQ(back.size(), 1u);
            // Where bytes x < y show the same character, the character of y may come back as x,
            // but never as a higher byte than the one read.
            EXPECT_LE(static_cast<unsigned char>(back[0]), b);
            EXPECT_EQ(cp->toUtf8(back), character);
        }
    }
}

TEST(CodePage, DosPagesReadUmlauts)
{
    EXPECT_EQ(CodePage::forLanguageDriver(0x01).toUtf8("\x84\x94\x81\xE1"), "äöüß");
    EXPECT_EQ(CodePage::forLanguageDriver(0x02).toUtf8("\x8E\x99\x9A"), "ÄÖÜ");
    // The check compares addresses, so both driver bytes must give the very same Windows-1252
    // object, not just one that converts alike.
    EXPECT_EQ(&CodePage::forLanguageDriver(0x00), &CodePage::windows1252());
    EXPECT_EQ(&CodePage::forLanguageDriver(0x57), &CodePage::windows1252());
}

TEST(CodePage, RefusesWhatItCannotHold)
{
    const CodePage &cp = CodePage::windows1252();
    // The refusal quotes the character whole, also one outside the first 65,536.
    const struct {
        const char *text;
        const char *quoted;
    } refused[] = {{"Fläche ∑", "∑"}, {"GRZ ≤ 0,4", "≤"}, {"x😀", "😀"}};
    for (const auto &c : refused) {
        try {
            cp.fromUtf8(c.text);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const OperationalError &e) {
            EXPECT_EQ(e.kind(), OperationalError::Kind::ValueDoesNotFit);
            // The whole German message is compared, so any change of its wording breaks this test.
            EXPECT_EQ(std::string(e.what()), std::string("Das Zeichen „") + c.quoted +
                                                 "“ lässt sich in dieser Tabelle nicht speichern (sie ist in "
                                                 "Windows-1252 geschrieben).");
        }
    }
    // Each input breaks UTF-8 in its own way: a lead byte with nothing after it, a lead byte
    // followed by a non-continuation byte, an overlong encoding, an encoded surrogate, and a byte
    // that never occurs in UTF-8.
    for (const char *bad : {"\xC3", "\xC3\x28", "\xE0\x80\x80", "\xED\xA0\x80", "\xFF"}) {
        try {
            cp.fromUtf8(bad);
            ADD_FAILURE() << "accepted malformed UTF-8";
        } catch (const OperationalError &e) {
            // Malformed input is InvalidArgument, while a well-formed character the page lacks is
            // ValueDoesNotFit.
            EXPECT_EQ(e.kind(), OperationalError::Kind::InvalidArgument);
        }
    }
    EXPECT_THROW(CodePage::forLanguageDriver(0xC9), OperationalError); // Windows-1251
}

} // namespace
