// The block chooser's drawings (listing, order, pages) and its choice rules, without a window.

#include "catalog/dwgchoice.h"
#include "support/tempinstallation.h"

#include <QDir>

#include <gtest/gtest.h>

using catalog::DwgChoice;
using catalog::DwgFile;

namespace {

QString block(int n)
{
    return QStringLiteral("Block%1").arg(n, 3, 10, QLatin1Char('0'));
}

// Two support folders with 200 drawings: 150 in the first (extensions in several cases, names
// that plain Unicode order would misplace), 50 in the second, of which six share a name with
// one of the first; files that are no drawings beside them.
class DwgChoiceListing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *const extensions[] = {".dwg", ".DWG", ".Dwg"};
        for (int n = 0; n <= 145; ++n)
            m_install.writeFile("Symbole/" + block(n) + extensions[n % 3], "AC1015");
        for (const char *name : {"Zaun.dwg", "Ärger.DWG", "Apfel.dwg", "baum_1.Dwg"})
            m_install.writeFile(QStringLiteral("Symbole/") + QString::fromUtf8(name), "AC1015");
        for (int n = 140; n <= 189; ++n)
            m_install.writeFile("Extra/" + block(n) + ".DWG", "AC1015");
        m_install.writeFile("Symbole/Notizen.txt", "x");
        m_install.writeFile("Symbole/Block000.dwg.bak", "x");
        QDir().mkpath(m_install.folder("Symbole") + "/Ordner.dwg");
    }

    testsupport::TempInstallation m_install;
};

} // namespace

TEST_F(DwgChoiceListing, ListsEveryDrawingOfEveryFolderSortedInTheCollationOfTheUpperCaseName)
{
    const QString symbols = m_install.folder("Symbole");
    const QString extra = m_install.folder("Extra") + "/";
    const DwgChoice choice({symbols, m_install.folder("Fehlt"), extra});

    // Ä right after A, the underscore after the digits, lower and upper case together; of two
    // equal names the one of the earlier folder first.
    QStringList expected = {"Apfel.dwg", "Ärger.DWG", "baum_1.Dwg"};
    QStringList expectedFolders = {symbols, symbols, symbols};
    for (int n = 0; n <= 189; ++n) {
        if (n <= 145) {
            expected << block(n);
            expectedFolders << symbols;
        }
        if (n >= 140) {
            expected << block(n);
            expectedFolders << extra;
        }
    }
    expected << "Zaun.dwg";
    expectedFolders << symbols;

    ASSERT_EQ(choice.count(), 200);
    QStringList names;
    QStringList folders;
    for (const DwgFile &file : choice.DWGFILES()) {
        names << (file.name.startsWith("Block") ? file.name.left(8) : file.name);
        folders << file.folder;
        EXPECT_EQ(file.path, QDir(file.folder).filePath(file.name));
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(folders, expectedFolders);
    EXPECT_EQ(choice.DWGFILES().at(3).name, "Block000.dwg");
    EXPECT_EQ(choice.DWGFILES().at(4).name, "Block001.DWG");
}

TEST_F(DwgChoiceListing, PagesNineDrawingsAndLeavesThePreviewsPastTheLastEmpty)
{
    const DwgChoice choice({m_install.folder("Symbole"), m_install.folder("Extra")});
    const auto pathOf = [&choice](int number) { return choice.DWGFILES().at(number - 1).path; };

    const QStringList first = choice.page(1);
    ASSERT_EQ(first.size(), 9);
    for (int k = 1; k <= 9; ++k)
        EXPECT_EQ(first.at(k - 1), pathOf(k)) << k;
    EXPECT_EQ(choice.page(10).first(), pathOf(10));

    const QStringList tail = choice.page(196);
    EXPECT_EQ(tail.mid(0, 5), (QStringList{pathOf(196), pathOf(197), pathOf(198), pathOf(199), pathOf(200)}));
    EXPECT_EQ(tail.mid(5), QStringList(4, QString()));
    EXPECT_EQ(choice.page(200), QStringList{pathOf(200)} + QStringList(8, QString()));
}

TEST_F(DwgChoiceListing, RelativeFolderIsTakenFromTheRootAndOpenedAsTheDiskSpellsIt)
{
    m_install.writeFile("Blöcke/Baum1.dwg", "AC1015");
    // Written without the leading "/" and in other case.
    const QString given = m_install.root().mid(1) + "/BLÖCKE";
    const DwgChoice choice({given});
    ASSERT_EQ(choice.count(), 1);
    EXPECT_EQ(choice.DWGFILES().first().folder, given);
    EXPECT_EQ(choice.DWGFILES().first().path, m_install.folder("Blöcke") + "/Baum1.dwg");
}

TEST(DwgChoiceRules, BlockNameIsTheUpperCaseFileNameWithoutFolderAndExtension)
{
    struct Case
    {
        const char *chosen;
        const char *dwg;
    };
    const Case cases[] = {
        {"/opt/support/Baum1.dwg", "BAUM1"},        // chosen in a preview: full path
        {"Baum1.dwg", "BAUM1"},                     // chosen in the list: the bare name
        {"C:\\ACAD\\SUPPORT\\parkplatz.DWG", "PARKPLATZ"},
        {"/opt/a\\b/Nordpfeil.Dwg", "NORDPFEIL"},  // the last separator of either kind
        {"/opt/Straße.dwg", "STRAßE"},             // upper case as the collation has it
        {"/opt/Alt.dwg.DWG", "ALT"},               // every ".DWG" goes
        {"/opt/Legende", "LEGENDE"},
        {"", ""},
    };
    for (const Case &c : cases) {
        DwgChoice choice;
        choice.setCHOSENDWG(QString::fromUtf8(c.chosen));
        EXPECT_EQ(choice.DWG(), QString::fromUtf8(c.dwg)) << c.chosen;
        // Reading shortens the choice to the file name, so a second read gives the same.
        EXPECT_EQ(choice.CHOSENDWG(), catalog::fileNamePart(QString::fromUtf8(c.chosen))) << c.chosen;
        EXPECT_EQ(choice.DWG(), QString::fromUtf8(c.dwg)) << c.chosen;
    }
}

TEST_F(DwgChoiceListing, ChoiceIsFoundInTheListByItsFileNameFirstOfEqualNames)
{
    DwgChoice choice({m_install.folder("Symbole"), m_install.folder("Extra")});
    const int first = 3 + 140 + 1; // Block140 of the first folder
    ASSERT_EQ(choice.DWGFILES().at(first).folder, m_install.folder("Extra"));
    choice.setCHOSENDWG(choice.DWGFILES().at(first).path); // the second folder's Block140
    EXPECT_EQ(choice.numberOfChoice(), first);
    choice.setCHOSENDWG("apfel.DWG");
    EXPECT_EQ(choice.numberOfChoice(), 1);
    for (const char *none : {"", "Fehlt.dwg", "/opt/"}) {
        choice.setCHOSENDWG(none);
        EXPECT_EQ(choice.numberOfChoice(), 0) << none;
    }
}
