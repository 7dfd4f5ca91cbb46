// The catalogue tables: the current profile's designation table and the balance schema tables.

#include "maker/catalogtables.h"
#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "support/tempinstallation.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace maker;

namespace {

// Registry key under HKEY_CURRENT_USER where the tests write CurrentProfile, the value
// GetCurrentProfile reads along with the INI.
const QString settingsRoot = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5";

// Each test gets its own temporary installation as the work directory, with an INI file in it
// registered as the global OINI, so profile tables and settings never carry over from one test to
// the next.
class CatalogueTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setWorkDirectory(m_install.dbk());
        // The INI lives in the installation's dbk folder, and writes to m_ini are what
        // GetCurrentProfile sees in the profile test.
        m_ini = std::make_unique<IniFileSpec>("Brelvane.INI", m_install.dbk());
        SetGlobal("OINI", QVariant::fromValue(m_ini.get()));
    }
    void TearDown() override
    {
        // Runs while m_ini still exists, since members are destroyed only after TearDown returns,
        // so OINI never points at a destroyed INI while the globals are being undone.
        AxitGlobal();
        setWorkDirectory({});
    }
    bool exists(const QString &name) const { return QFile::exists(m_install.dbk() + "/" + name); }

    // Appends one row to the profile table: its number, its display name and the table file
    // holding its designations. A failed ASSERT here returns only from this helper, not from the
    // test.
    void addProfile(int number, const QString &name, const QString &table)
    {
        dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT("NR", number);
        profiles.FIELDPUT("PNAME", name);
        profiles.FIELDPUT("DATEI", table);
        ASSERT_TRUE(profiles.CLOSE());
    }

    testsupport::TempInstallation m_install;
    std::unique_ptr<IniFileSpec> m_ini;
};

} // namespace

TEST_F(CatalogueTableTest, TheCurrentProfileComesFromTheIniOrTheRegistryAndFallsBackToStandard)
{
    struct Case
    {
        const char *acadVersion, *iniProfile, *registryProfile;
        const char *name, *table;
    };
    // Traced: with no ACAD version the registry wins over the INI, and " Entwurf " is trimmed to
    // Entwurf (BRNT0003). With version 15 the INI's Planung wins. With version 16 the INI is
    // ignored, and an empty registry value gives Standard. An unlisted registry name is returned
    // as the name, but its table is the standard profile's BRNT0001.
    const Case cases[] = {
        {"", "", "", "Standard", "BRNT0001"},
        {"", "Planung", " Entwurf ", "Entwurf", "BRNT0003"},
        {"15", "Planung", "Entwurf", "Planung", "BRNT0002"},
        {"16", "Planung", "", "Standard", "BRNT0001"},
        {"", "", "Unbekannt", "Unbekannt", "BRNT0001"}, // not listed: the standard profile's table
    };
    addProfile(1, "Standard", "BRNT0001");
    addProfile(2, "Planung", "BRNT0002");
    addProfile(3, "Entwurf", "BRNT0003");
    // Every case writes all three sources, empty ones included, so no case inherits a value from
    // the one before.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_ini->WriteString("System", "ACADVersion", c.acadVersion);
        m_ini->WriteString("System", "Profil", c.iniProfile);
        RegistryWrite(HKEY_CURRENT_USER, settingsRoot, "CurrentProfile", c.registryProfile);
        EXPECT_EQ(GetCurrentProfile(), c.name);
        // With true the lookup answers the profile's table file name instead of its name.
        EXPECT_EQ(GetCurrentProfile(true), c.table);
    }
}

// With no profile rows the table name is plain BRNT, and opening dbFestsetz creates the DBF with
// its CDX index and FPT memo file in the catalogue layout, with CODE_NR as the active order.
TEST_F(CatalogueTableTest, WithoutAProfileTheMasterTableIsTheDesignationTable)
{
    EXPECT_EQ(GetCurrentProfile(true), "BRNT");
    dbFestsetz table;
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_TRUE(exists("BRNT.DBF"));
    EXPECT_TRUE(exists("BRNT.CDX"));
    EXPECT_TRUE(exists("BRNT.FPT"));
    EXPECT_EQ(table.DBSTRUCT(), catalogueLayout());
    EXPECT_EQ(table.ORDER(), "CODE_NR");
}

TEST_F(CatalogueTableTest, TheLayoutHoldsTheRecordsValues)
{
    const Structure &layout = catalogueLayout();
    QStringList names;
    for (const StructureRow &row : layout) {
        EXPECT_LE(row.name.size(), 10) << row.name.toStdString();
        names << row.name;
    }
    // removeDuplicates returns how many entries it dropped, so 0 means every field name is unique.
    EXPECT_EQ(names.removeDuplicates(), 0);
    const auto row = [&](const char *name) { return layout.at(names.indexOf(name)); };
    // Codes of six and more characters, the three-character layer colours, numbers such as 2.3.
    EXPECT_GE(row("CODE_NR").length, 10);
    EXPECT_EQ(row("ALT_CODE").length, row("CODE_NR").length);
    EXPECT_EQ(row("L_G_FAR"), (StructureRow{"L_G_FAR", "C", 3, 0}));
    EXPECT_EQ(row("USERMOD").type, "L");
    EXPECT_EQ(row("ST_MINBR").decimals, 2);
    EXPECT_EQ(row("RSFP1VSZ").type, "N");
}

// A delivered profile table with a different structure is opened unchanged, not rebuilt and not
// replaced by BRNT.DBF. Its three records are kept, and an index is built on it.
TEST_F(CatalogueTableTest, AnExistingProfileTableIsOpenedAsItIsAndFoundByUpperCaseCode)
{
    addProfile(2, "Planung", "BRNT0002");
    RegistryWrite(HKEY_CURRENT_USER, settingsRoot, "CurrentProfile", "Planung");
    // A delivered table with a field of its own and no index yet.
    Structure delivered{{"CODE_NR", "C", 20, 0}, {"TYPUS", "C", 120, 0}, {"WERT1", "N", 3, 0}, {"EIGENES", "C", 5, 0}};
    ASSERT_TRUE(MYSERVER::CREATE(m_install.dbk() + "/BRNT0002.DBF", delivered));
    {
        MYSERVER plain(m_install.dbk() + "/BRNT0002.DBF");
        for (const char *code : {"12000", "1100a", "1100"}) {
            ASSERT_TRUE(plain.APPEND());
            plain.FIELDPUT("CODE_NR", code);
            plain.FIELDPUT("WERT1", 7);
        }
        ASSERT_TRUE(plain.CLOSE());
    }
    dbFestsetz table;
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    EXPECT_FALSE(exists("BRNT.DBF"));
    EXPECT_EQ(table.DBSTRUCT(), delivered);
    EXPECT_EQ(table.RECCOUNT(), 3u);
    // "1100A" lands on "1100a", not on "1100" or "12000", so the key compares codes in upper case.
    ASSERT_TRUE(table.SEEK("1100A", true));
    EXPECT_EQ(table.FIELDGETTRIM("CODE_NR"), "1100a");
    EXPECT_EQ(table.FIELDGET("WERT1").toDouble(), 7.0);
    EXPECT_FALSE(table.SEEK("99", true));
}

TEST_F(CatalogueTableTest, BalanceSchemaTablesAreCreatedWithOrdersThatBeginWithTheSchemaNumber)
{
    {
        dbFlBil schemas;
        ASSERT_TRUE(schemas.USED()) << schemas.STATUS().toStdString();
        EXPECT_EQ(schemas.ORDER(), "FLBILN");
        ASSERT_TRUE(schemas.APPEND());
        schemas.FIELDPUT("NAME", "Bebauungsplan Nord");
        schemas.FIELDPUT("BIL_NR", 7);
        ASSERT_TRUE(schemas.SAVERECORD());
        // The FLBILN order matches the upper-cased name, so the mixed-case NAME is found by
        // "BEBAUUNGSPLAN NORD".
        ASSERT_TRUE(schemas.SEEK("BEBAUUNGSPLAN NORD"));
        EXPECT_EQ(schemas.FIELDGET("BIL_NR").toInt(), 7);
    }
    EXPECT_TRUE(exists("FLBIL.CDX"));

    dbFlBilDef nodes;
    ASSERT_TRUE(nodes.USED()) << nodes.STATUS().toStdString();
    EXPECT_EQ(nodes.ORDER(), "EBENE");
    struct Node
    {
        int schema, art, level;
        const char *name, *code, *parent;
    };
    // Written out of order on purpose: a level 2 node before its level 1 sum node, and a schema 12
    // node in between.
    const Node written[] = {
        {7, 0, 2, "Wohnen", "", "GESAMT"},
        {12, 0, 1, "Andere", "", "ROOT"},
        {7, 1, 2, "1100 Wohnbaufläche", "1100", "WOHNEN"},
        {7, 0, 1, "Gesamt", "", "ROOT"},
    };
    for (const Node &n : written) {
        ASSERT_TRUE(nodes.APPEND());
        nodes.FIELDPUT("BIL_NR", n.schema);
        nodes.FIELDPUT("ART", n.art);
        nodes.FIELDPUT("EBENE", n.level);
        nodes.FIELDPUT("NAME", n.name);
        nodes.FIELDPUT("CODE_NR", n.code);
        nodes.FIELDPUT("PARENTNAME", n.parent);
        ASSERT_TRUE(nodes.SAVERECORD());
    }
    // Schema 7 in the order EBENE: its sum node, then the others in the order of their records.
    ASSERT_TRUE(nodes.SEEK("  7"));
    QStringList walked;
    for (; !nodes.ISEOF() && nodes.FIELDGET("BIL_NR").toInt() == 7; nodes.SKIP())
        walked << nodes.FIELDGETTRIM("NAME");
    EXPECT_EQ(walked, QStringList({"Gesamt", "Wohnen", "1100 Wohnbaufläche"}));

    ASSERT_TRUE(nodes.SETORDER("NAME"));
    // The NAME order is schema number then upper-cased name. WOHNEN exists only under schema 7, so
    // the schema 12 key misses.
    EXPECT_TRUE(nodes.SEEK("  7WOHNEN"));
    EXPECT_FALSE(nodes.SEEK(" 12WOHNEN"));
    ASSERT_TRUE(nodes.SETORDER("CODE"));
    // The CODE order is schema, then the code padded to ten characters ("1100" and six spaces),
    // then the parent name.
    ASSERT_TRUE(nodes.SEEK("  71100      WOHNEN"));
    EXPECT_EQ(nodes.FIELDGET("ART").toInt(), 1);
    ASSERT_TRUE(nodes.SETORDER("PARENTNAME"));
    // The PARENTNAME order finds a child by schema and parent. GESAMT's child is Wohnen.
    ASSERT_TRUE(nodes.SEEK("  7GESAMT"));
    EXPECT_EQ(nodes.FIELDGETTRIM("NAME"), "Wohnen");
}
