// The designation explorer: its tree from the table's codes, the draw item's state, and the
// draw lines against the CAD stand-in's journal.

#include "catalog/wexplfstop.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "maker/catalogtables.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QDBusConnection>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace catalog;

namespace {

struct Row
{
    const char *code;
    int flaeche;
    const char *objbef;
    const char *befehl;
};

class DesignationExplorerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        // The trailing slash is part of the work directory; TearDown sets it back to empty.
        maker::setWorkDirectory(m_install.dbk() + "/");
        m_table = std::make_unique<maker::dbFestsetz>(QStringLiteral("BRNT"));
        // The codes cover each tree case: 00500 comes before any group, 01000 and 02000 are
        // groups, 01100 and 01200 are subgroups, 01101 and 02001 are entries, and "1700" and
        // "AB123" are not five digits.
        const Row rows[] = {
            {"00500", 1, "", ""},   {"01000", 0, "", ""},      {"01100", 0, "", ""},
            {"01101", 1, "1", "eigen"}, {"01200", 0, "", ""},   {"02000", 0, "", ""},
            {"02001", 2, "", ""},   {"1700", 3, "", ""},       {"AB123", 3, "", ""},
        };
        // Each record is appended and committed on its own, and a failed append or commit ends
        // SetUp at once.
        for (const Row &row : rows) {
            ASSERT_TRUE(m_table->APPEND());
            m_table->FIELDPUT("CODE_NR", row.code);
            m_table->FIELDPUT("TYPUS", QString("Typ ") + row.code);
            m_table->FIELDPUT("FLAECHE", row.flaeche);
            m_table->FIELDPUT("OBJBEF", row.objbef);
            m_table->FIELDPUT("BEFEHL", row.befehl);
            ASSERT_TRUE(m_table->COMMIT());
        }
        m_table->UNLOCK();
    }
    void TearDown() override
    {
        // Resetting the globals keeps the CAD application set by the draw test from reaching the
        // next test.
        acad::globals() = acad::AcadGlobals{};
        m_table.reset();
        maker::setWorkDirectory({});
    }
    QString parentOf(WEXPLFSTOP &explorer, const QString &code)
    {
        QTreeWidgetItem *item = explorer.item(code);
        return item && item->parent() ? item->parent()->data(0, Qt::UserRole).toString() : QString("<none>");
    }

    testsupport::TempInstallation m_install;
    std::unique_ptr<maker::dbFestsetz> m_table;
};

} // namespace

TEST(DesignationExplorerRules, LevelsComeFromTheDigitsAndPicturesFromTheFirstTwo)
{
    // Going by these cases, a code is a group when it has "000" after its first two characters and
    // a subgroup when only the last two are "00"; a two-character code is an entry.
    EXPECT_EQ(explorerLevel("01000"), ExplorerLevel::Group);
    EXPECT_EQ(explorerLevel("0100077"), ExplorerLevel::Group) << "the length does not count";
    EXPECT_EQ(explorerLevel("01100"), ExplorerLevel::Subgroup);
    EXPECT_EQ(explorerLevel("01101"), ExplorerLevel::Entry);
    EXPECT_EQ(explorerLevel("01"), ExplorerLevel::Entry);
    // The picture index is the first two digits plus one, so 00 gives 1 and 15 gives 16. It stops
    // at 17, since 16 and 99 both give 17, and non-digits give 1.
    for (const auto &[code, image] : {std::pair{"00500", 1}, std::pair{"01101", 2}, std::pair{"15000", 16},
                                      std::pair{"16000", 17}, std::pair{"99", 17}, std::pair{"AB123", 1}})
        EXPECT_EQ(explorerImage(code), image) << code;
}

TEST_F(DesignationExplorerTest, BuildsTheTreeByDigitsUnderTheLastGroupAndSubgroup)
{
    WEXPLFSTOP explorer(nullptr, *m_table);
    EXPECT_EQ(explorer.windowTitle(), "Brelvane Morvellian Festsetzungen");
    EXPECT_TRUE(explorer.windowFlags() & Qt::WindowStaysOnTopHint);
    QTreeWidgetItem *root = explorer.item("BRNTROOT");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), "Festsetzungen");
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->isExpanded());
    // A group goes under the root, a subgroup under the last group, and an entry under the last
    // subgroup, else the last group, else the root.
    EXPECT_EQ(parentOf(explorer, "00500"), "BRNTROOT") << "an entry before any group";
    EXPECT_EQ(parentOf(explorer, "01000"), "BRNTROOT");
    EXPECT_EQ(parentOf(explorer, "01100"), "01000");
    EXPECT_EQ(parentOf(explorer, "01101"), "01100");
    EXPECT_EQ(parentOf(explorer, "01200"), "01000");
    EXPECT_EQ(parentOf(explorer, "02000"), "BRNTROOT");
    EXPECT_EQ(parentOf(explorer, "02001"), "02000") << "the group emptied the subgroup place";
    EXPECT_EQ(explorer.item("01101")->text(0), "01101 Typ 01101");

    // Drawing is off only for groups; subgroups and the root keep it on.
    explorer.treeView()->setCurrentItem(explorer.item("01000"));
    EXPECT_FALSE(explorer.drawItem()->isEnabled());
    explorer.treeView()->setCurrentItem(explorer.item("01100"));
    EXPECT_TRUE(explorer.drawItem()->isEnabled());
    explorer.treeView()->setCurrentItem(root);
    EXPECT_TRUE(explorer.drawItem()->isEnabled());

    explorer.SHOW();
    EXPECT_TRUE(explorer.VISIBLE());
    explorer.AUSBLENDEN();
    EXPECT_FALSE(explorer.VISIBLE());
    EXPECT_FALSE(explorer.isVisible());
}

TEST_F(DesignationExplorerTest, DrawsTheStandardLineOfTheKindAndNothingForGroupsOrTheRoot)
{
    // A test before this one in the same process may have connected the session bus before the
    // private bus was set up (done here on purpose): the stand-in is found all the same.
    QDBusConnection::sessionBus();
    testsupport::usePrivateSessionBus();
    testsupport::CadStandin cad;
    acad::globals().goAcad = cad.application();
    acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();

    WEXPLFSTOP explorer(nullptr, *m_table);
    // The group and the root add no line, so only 02001 and 01101 reach the journal from this
    // loop.
    for (const char *name : {"01000", "BRNTROOT", "02001", "01101"}) {
        explorer.treeView()->setCurrentItem(explorer.item(name));
        explorer.ACADCMD();
    }
    // A double click draws too.
    explorer.SHOW();
    QTreeWidget *tree = explorer.treeView();
    // Expanding makes 1700's row visible, so visualItemRect gives a real point to click.
    tree->expandAll();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(explorer.item("1700")).center());
    // Going by these lines, FLAECHE 2 gives br-markierung, 1 gives br-fläche and 3 gives br-punkt,
    // each followed by the code and a space. The "eigen" command of 01101 is ignored.
    EXPECT_EQ(cad.commandLines(),
              (QStringList{"br-markierung 02001 ", QString::fromUtf8("br-fläche 01101 "), "br-punkt 1700 "}))
        << "the record's own command is not used";
    EXPECT_FALSE(cad.application()->get("Visible").logical()) << "AutoCAD is not brought forward";
}
