/*
 * Checks how block drawings are found across an ordered list of search folders, in a scratch
 * installation that puts the same name in two folders and one file with an upper-case extension.
 * FindFileInPaths returns the first listed folder that holds the name. findBlockDrawing returns
 * the full path as the disk spells it, and an empty string for names that would leave the folders.
 */
#include "catalog/blockfiles.h"
#include "support/tempinstallation.h"

#include <gtest/gtest.h>

namespace {

class BlockFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Legende.dwg is in both Blocks and Support, so the order of the folder list decides which
        // one is found.
        m_install.writeFile("Support/Baum1.dwg", "x");
        m_install.writeFile("Blocks/Parken.DWG", "x");
        m_install.writeFile("Blocks/Legende.dwg", "x");
        m_install.writeFile("Support/Legende.dwg", "x");
    }
    QString absolute(const char *folder) const { return m_install.folder(folder); }
    // The same folder written without its leading "/": taken from the root.
    QString relative(const char *folder) const { return absolute(folder).mid(1); }

    testsupport::TempInstallation m_install;
};

TEST_F(BlockFiles, FirstFolderHoldingTheFileIsTheOneTested)
{
    // The list starts with a folder that does not exist and gives Blocks as a relative path with a
    // trailing slash; both must be passed over or accepted before a match is found.
    const QStringList folders = {absolute("Missing"), relative("Blocks") + "/", absolute("Support")};
    struct Case { const char *name; QString folder; };
    const Case cases[] = {
        {"Parken.DWG", absolute("Blocks")},
        {"parken.dwg", absolute("Blocks")},   // lower-case extension is not appended twice
        {"PARKEN", absolute("Blocks")},       // extension appended, name looked up ignoring case
        {"Baum1.DWG", absolute("Support")},
        {"Legende.DWG", absolute("Blocks")},  // the first folder wins
        {"Fehlt.DWG", QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(catalog::FindFileInPaths(folders, c.name, "DWG"), c.folder) << c.name;
    // An empty folder list finds nothing and yields a null string.
    EXPECT_EQ(catalog::FindFileInPaths({}, "Baum1.DWG", "DWG"), QString());
}

TEST_F(BlockFiles, BlockDrawingIsTheFileAsTheDiskSpellsItAndNeverOutsideTheFolders)
{
    const QStringList folders = {relative("Support"), absolute("Blocks")};
    EXPECT_EQ(catalog::findBlockDrawing(folders, "BAUM1"), absolute("Support") + "/Baum1.dwg");
    EXPECT_EQ(catalog::findBlockDrawing(folders, "parken "), absolute("Blocks") + "/Parken.DWG");
    m_install.writeFile("Geheim.dwg", "x");
    // The refused names climb out with "..", in either slash form, are empty or blank, name a
    // subfolder, or do not exist; Geheim.dwg at the root would be reached if an escape worked.
    for (const char *refused : {"../Geheim", "..", "", "  ", "Support/Baum1", "x\\..\\Geheim", "FEHLT"})
        EXPECT_EQ(catalog::findBlockDrawing(folders, refused), QString()) << refused;
}

} // namespace
