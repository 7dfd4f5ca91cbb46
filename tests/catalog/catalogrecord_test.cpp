// The catalogue record: new-object values, the code classification, the window's flags, the
// tree images and the tree built from a code list.

#include "catalog/catalogrecord.h"
#include "catalog/catalogtree.h"

#include "maker/globalstore.h"
#include "support/tempinstallation.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace catalog;

namespace {

// Points the work directory at a fresh installation's dbk folder, so dbObjVerw opens that table,
// and clears it again afterwards.
class CatalogTableTest : public ::testing::Test
{
protected:
    void SetUp() override { maker::setWorkDirectory(m_installation.dbk() + "/"); }
    void TearDown() override { maker::setWorkDirectory({}); }

    testsupport::TempInstallation m_installation;
};

TEST_F(CatalogTableTest, NewRecordHoldsExactlyTheDefaultValues)
{
    dbObjVerw table;
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    ASSERT_TRUE(table.APPEND());
    table.FIELDPUT("CODE_NR", "01100");
    // SETDEFAULTS fills the new record; every field missing from the map must stay zero, false or
    // blank.
    SETDEFAULTS(table);

    const QMap<QString, QVariant> expected{
        {"CODE_NR", "01100"},     {"L_N_NAM", "bn-"},       {"L_S_NAM", "bs-"},      {"L_F_NAM", "bf-"},
        {"L_G_NAM", "bg-"},       {"L_N_LTP", "continuous"}, {"L_S_LTP", "continuous"}, {"L_F_LTP", "continuous"},
        {"L_G_LTP", "continuous"}, {"LTSCALE", "1"},         {"LTSCALE_S", "1"},      {"LTSCALE_F", "1"},
        {"LTSCALE_N", "1"},       {"L_N_FAR", "  7"},       {"L_S_FAR", "  7"},      {"L_F_FAR", "  7"},
        {"L_G_FAR", "  7"},       {"S_X_FACT", "1"},        {"S_Y_FACT", "1"},       {"S_WIN", "0"},
        {"RS_EINH", "2"},         {"RS_MIN", "1"},          {"RS_VSZ", "1"},         {"RS_EINH_F", "2"},
        {"RS_MIN_F", "1"},        {"RS_VSZ_F", "1"},        {"HPANG", "0"},          {"HPANG_F", "0"},
        {"HPSCALE", "1.0"},       {"HPSCALE_F", "1.0"},     {"MODE", "MARKI"},       {"ST_MINBR", 2.3},
        {"ST_MAXBR", 2.5},        {"ST_IDLBR", 2.5},        {"ST_ANPASS", "1"},
    };
    // Field numbers run from 1 to FCOUNT inclusive.
    for (int i = 1; i <= table.FCOUNT(); ++i) {
        const QString name = table.FIELDNAME(i);
        const QVariant value = table.FIELDGET(i);
        if (expected.contains(name)) {
            // Numeric fields are compared as doubles and all others as trimmed text, which hides
            // the colours' leading blanks; the last check reads them untrimmed.
            if (value.typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(value.toDouble(), expected[name].toDouble()) << name.toStdString();
            else
                EXPECT_EQ(table.FIELDGETTRIM(name), expected[name].toString()) << name.toStdString();
        } else if (value.typeId() == QMetaType::Double) {
            EXPECT_EQ(value.toDouble(), 0.0) << name.toStdString(); // FLAECHE stays 0
        } else if (value.typeId() == QMetaType::Bool) {
            EXPECT_FALSE(value.toBool()) << name.toStdString();
        } else {
            EXPECT_TRUE(value.toString().trimmed().isEmpty()) << name.toStdString();
        }
    }
    // The colours keep their two leading blanks in the record.
    EXPECT_EQ(table.FIELDGET("L_G_FAR").toString(), "  7");
}

TEST_F(CatalogTableTest, OrderIsRebuiltWhenTheIndexFileIsMissing)
{
    {
        // This block closes the table before the index file is deleted.
        dbObjVerw table;
        for (const char *code : {"02000", "01000", "01100"}) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", code);
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
        ASSERT_TRUE(table.CLOSE());
    }
    // Without the index file, opening must rebuild the CODE_NR order: the first record is then
    // 01000 although 02000 was appended first, and SEEK still finds 02000.
    ASSERT_TRUE(QFile::remove(m_installation.dbk() + "/BRNT.CDX"));
    dbObjVerw table;
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.ORDER().toUpper(), "CODE_NR");
    EXPECT_EQ(table.FIELDGETTRIM("CODE_NR"), "01000");
    EXPECT_TRUE(table.SEEK("02000", true));
}

TEST(CodeClassification, LevelsAndGroupRows)
{
    struct Case
    {
        const char *code;
        CodeLevel level;
        bool groupRow;
    };
    // In these cases isGroupRow holds for each code that ends in 000, whatever its length, while
    // codeLevel gives Group or Subgroup only to five-character codes; blanks are trimmed first.
    const Case cases[] = {
        {"12000", CodeLevel::Group, true},     {"11100", CodeLevel::Subgroup, false},
        {"1200", CodeLevel::Entry, false},     {"100000", CodeLevel::Entry, true},
        {"01101", CodeLevel::Entry, false},    {" 01000 ", CodeLevel::Group, true},
        {"0100000", CodeLevel::Entry, true},   {"", CodeLevel::Entry, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(codeLevel(c.code), c.level) << c.code;
        EXPECT_EQ(isGroupRow(c.code), c.groupRow) << c.code;
    }
    // isObjectCode trims first, so only the empty text, the quote, the inner blank and the letter
    // are refused here.
    EXPECT_TRUE(isObjectCode(" 0815 "));
    for (const char *bad : {"", "   ", "08\"15", "08 15", "0a"})
        EXPECT_FALSE(isObjectCode(bad)) << bad;
}

TEST(TreeImages, FollowTheFirstTwoDigits)
{
    // Prefixes 01 to 15 give the prefix plus one (05 gives 6), 20, 30 and 40 give 17 to 19, 44
    // gives 23 and 47 gives 26; 46, the other listed prefixes and the empty code give 25.
    const std::pair<const char *, int> cases[] = {
        {"01000", 2},  {"05100", 6}, {"07", 8},   {"15000", 16}, {"20000", 17}, {"30000", 18}, {"40000", 19},
        {"44000", 23}, {"46", 25},   {"47000", 26}, {"17000", 25}, {"16", 25},  {"25", 25},   {"00", 25},
        {"AB000", 25}, {"48000", 25}, {"99000", 25}, {"", 25},
    };
    for (const auto &[code, image] : cases)
        EXPECT_EQ(treeImage(code), image) << code;
}

TEST(RecordFlagsTest, FromModeKindAndFlags)
{
    // A group code gives NTOPO 99 and a subgroup 0; with the first field false the entry also gets
    // 99 whatever its mode.
    FlagSource group{true, 0, "12000", "", "", "", ""};
    EXPECT_EQ(recordFlags(group).NTOPO, 99);
    FlagSource subgroup{true, 0, "11100", "", "", "", ""};
    EXPECT_EQ(recordFlags(subgroup).NTOPO, 0);
    FlagSource none{false, 1, "01101", "HA_FL", "", "", "1"};
    EXPECT_EQ(recordFlags(none).NTOPO, 99);

    // With kind 1, mode HA_FL and these flags the record gets NTOPO 1 with black-and-white hatch
    // and neutral flags; the last field "1" keeps the symbol, while " " sets LNOSYMBOL below.
    const RecordFlags area = recordFlags({true, 1, "01101", "HA_FL", "1", "0", "1"});
    EXPECT_EQ(area.NTOPO, 1);
    EXPECT_TRUE(area.LSWSCHRAFF);
    EXPECT_FALSE(area.LFARBSCHRAFF);
    EXPECT_TRUE(area.LSWNEUTRAL);
    EXPECT_FALSE(area.LFARBNEUTRAL);
    EXPECT_FALSE(area.LNOSYMBOL);
    EXPECT_EQ(area.LINIENTYP, 0);

    const RecordFlags both = recordFlags({true, 1, "01102", "RS_PO", "", "", " "});
    EXPECT_TRUE(both.LSWRS);
    EXPECT_TRUE(both.LFARBPO);
    EXPECT_FALSE(both.LFARBRS);
    EXPECT_TRUE(both.LNOSYMBOL);

    const RecordFlags marki6 = recordFlags({true, 2, "02101", "MARKI6", "", "", ""});
    EXPECT_TRUE(marki6.LSWRS);
    EXPECT_EQ(marki6.LINIENTYP, 4);
    EXPECT_EQ(recordFlags({true, 0, "02104", "MARKI6", "", "", ""}).LINIENTYP, 0); // only lines have one
    const RecordFlags far = recordFlags({true, 1, "01103", "KO_UM", "", "", ""});
    EXPECT_TRUE(far.LSWKO);
    EXPECT_TRUE(far.LFARBUM);
}

// The one numbering of the line representations that the window's flags and the line page
// share.
TEST(RecordFlagsTest, LineModeNumbersOfEveryLineCode)
{
    struct Case
    {
        const char *mode;
        int number;
    };
    const Case cases[] = {
        {"MARKI", 1},  {"MARKI2", 2}, {"MARKI3", 3}, {"MARKI6", 4}, {"MARKI9", 5}, {"MARK10", 6},
        {"marki ", 1}, {" mark10", 6},             // trimmed, any case
        {"", 1},       {"HA_FL", 1},               // no line code at all: the plain polyline
        {"MARKI7", 0}, {"MARK", 0},                // a code the program does not know
    };
    // lineModeNumber and the LINIENTYP of a kind-2 record must agree for every case, so both
    // follow the same numbering.
    for (const Case &c : cases) {
        EXPECT_EQ(lineModeNumber(c.mode), c.number) << c.mode;
        EXPECT_EQ(recordFlags({true, 2, "02101", c.mode, "", "", ""}).LINIENTYP, c.number) << c.mode;
    }
    EXPECT_EQ(lineModes().size(), 6);
}

// Returns "<missing>" for an absent name, "<top>" for an item whose parent index is negative, and
// the parent's name otherwise.
QString parentOf(const CatalogTreeBuilder &tree, const QString &name)
{
    const int index = tree.find(name);
    if (index < 0)
        return "<missing>";
    const int parent = tree.items().at(index).parent;
    return parent < 0 ? "<top>" : tree.items().at(parent).name;
}

TEST(CatalogTree, ParentsFollowTheCodes)
{
    CatalogTreeBuilder tree;
    for (const char *code : {"01000", "01100", "01101", "01200", "0120077", "02000", "02001", "5550001"})
        tree.add(code, QString("Objekt ") + code);
    EXPECT_EQ(parentOf(tree, "01000"), "BRNTROOT");
    EXPECT_EQ(parentOf(tree, "01100"), "01000");
    EXPECT_EQ(parentOf(tree, "01101"), "01100");
    EXPECT_EQ(parentOf(tree, "01200"), "01000");
    // The seven-character code 0120077 hangs under 01200; 5550001 below stays at top level instead
    // of going under BRNTROOT.
    EXPECT_EQ(parentOf(tree, "0120077"), "01200");
    EXPECT_EQ(parentOf(tree, "02000"), "BRNTROOT");
    EXPECT_EQ(parentOf(tree, "02001"), "02000");
    EXPECT_EQ(parentOf(tree, "5550001"), "<top>");

    // The first item is the root; each entry's text is its code, a blank and its name.
    const TreeItem &root = tree.items().first();
    EXPECT_EQ(root.text, "Festsetzungen");
    EXPECT_TRUE(root.bold);
    EXPECT_EQ(root.image, 1);
    const TreeItem &entry = tree.items().at(tree.find("01101"));
    EXPECT_EQ(entry.text, "01101 Objekt 01101");
    EXPECT_EQ(entry.image, 2);
}

TEST(CatalogTree, EntriesBeforeAnyGroupAndEmptyCodes)
{
    CatalogTreeBuilder tree;
    // An entry before any group and a subgroup without its group both hang under the root, while
    // the blank code adds no item, so the tree holds the root and two entries.
    tree.add("01010", "vorweg");
    tree.add("   ", "leer");
    tree.add("01100", "Untergruppe ohne Gruppe");
    EXPECT_EQ(tree.items().size(), 3);
    EXPECT_EQ(parentOf(tree, "01010"), "BRNTROOT");
    EXPECT_EQ(parentOf(tree, "01100"), "BRNTROOT");
}

} // namespace
