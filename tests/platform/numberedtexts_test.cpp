/*
 * Tests the numbered text catalogues. catalogueFileName picks a catalogue file from a language
 * name, and loadLanguageCatalogue reads that file from a folder. setProgramTexts installs the
 * catalogue for LoadProgramString, which returns the catalogue's text for a number or else the
 * caller's default. TextCatalogue::fromBytes parses lines of the form number=text. It keeps the
 * good lines and records one problem, prefixed with its line number, for each bad one.
 */
#include "platform/numberedtexts.h"
#include "support/tempinstallation.h"

#include <gtest/gtest.h>

using platform::LoadProgramString;
using platform::TextCatalogue;

namespace {

// Puts the program's catalogue back to none after each test.
class NumberedTexts : public ::testing::Test
{
protected:
    // Without this reset, a catalogue installed by one test would answer LoadProgramString in the
    // next.
    void TearDown() override { platform::setProgramTexts({}); }
};

} // namespace

TEST_F(NumberedTexts, ChoosesTheCatalogueByLanguageName)
{
    struct Case { QString language, file; };
    // The language name's case is ignored. Empty, unknown and accented names all fall back to the
    // German catalogue.
    const Case cases[] = {
        {"DEUTSCH", "BR_DEUTSCH.TXT"}, {"english", "BR_ENGLISH.TXT"}, {"Italiano", "BR_ITALIANO.TXT"},
        {"FRANCAIS", "BR_FRANCAIS.TXT"}, {"", "BR_DEUTSCH.TXT"}, {"SPANISH", "BR_DEUTSCH.TXT"},
        {"FRANÇAIS", "BR_DEUTSCH.TXT"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::catalogueFileName(c.language), c.file) << c.language.toStdString();
}

TEST_F(NumberedTexts, ReadsTheCatalogueAndFallsBackToTheDefault)
{
    testsupport::TempInstallation inst;
    inst.writeFile("SYS/br_english.txt",
                   "# English texts\r\n"
                   "\r\n"
                   "61001=Loading...\r\n"
                   "5003=I am checking the environment...\r\n"
                   "60801=%text1% is missing!\\r\\nPlease reinstall Brelvane.\r\n"
                   "5005= Project \\\\ \\t\n"
                   "61002=\r\n");
    platform::setProgramTexts(platform::loadLanguageCatalogue(inst.folder("SYS"), "English"));
    EXPECT_TRUE(platform::programTexts().problems().isEmpty());

    struct Case { quint32 number; QString defaultText, expected; };
    // 5007 and the largest 32-bit number are not in the file, so their defaults come back. For
    // 61002 the empty text replaces the default.
    const Case cases[] = {
        {61001, "Loading...", "Loading..."},
        {5003, "Ich prüfe die Umgebung...", "I am checking the environment..."},
        {60801, "x", "%text1% is missing!\r\nPlease reinstall Brelvane."},
        {5005, "Projekt", " Project \\ \t"},            // nothing trimmed
        {61002, "Brelvane Morvellian 5 Manager", ""},   // an empty text is a text
        {5007, "öffnen", "öffnen"},                     // number missing
        {4294967295u, "max", "max"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoadProgramString(c.number, c.defaultText), c.expected) << c.number;
}

TEST_F(NumberedTexts, MissingCatalogueGivesEveryDefault)
{
    testsupport::TempInstallation inst;
    // No ITALIANO file is written here, so the catalogue comes back empty with at least one
    // problem.
    const TextCatalogue catalogue = platform::loadLanguageCatalogue(inst.folder("SYS"), "ITALIANO");
    EXPECT_EQ(catalogue.size(), 0);
    EXPECT_FALSE(catalogue.problems().isEmpty());
    platform::setProgramTexts(catalogue);
    EXPECT_EQ(LoadProgramString(5005, "Projekt"), "Projekt");
}

TEST_F(NumberedTexts, BadLinesAreLeftOutAndNamedTheRestIsUsed)
{
    const TextCatalogue catalogue = TextCatalogue::fromBytes(
        "1=eins\n"
        "ohne Nummer\n"
        "=leer\n"
        "-3=negativ\n"
        "4294967296=zu gross\n"
        "2=falsches \\q Escape\n"
        "3=Ende mit \\\n"
        "1=doppelt\n"
        "4=Größe\n");
    EXPECT_EQ(catalogue.text(1), "eins");
    EXPECT_EQ(catalogue.text(4), "Größe");
    EXPECT_EQ(catalogue.size(), 2);
    ASSERT_EQ(catalogue.problems().size(), 7);
    EXPECT_TRUE(catalogue.problems()[0].startsWith("2:"));
    EXPECT_TRUE(catalogue.problems()[6].startsWith("8:"));
}
