/*
 * Tests building a schema balance: the area items of a balance list are placed under the schema's
 * area nodes by whole trimmed code, the sums roll up through nested groups, and the result is
 * flattened into indented rows plus an info text. The helpers build a BalanceList from plain code,
 * designation and value triples with handles H1, H2, and so on, and build group and area nodes.
 * The outline helper reduces each row to its level and text, so the expected rows read like an
 * indented tree.
 */
#include "balance/balanceschema.h"

#include <gtest/gtest.h>

using namespace balance;

namespace {

struct Area
{
    QString code;
    QString designation;
    double value;
};

BalanceList areaList(const QList<Area> &areas, int decimals)
{
    BalanceList list;
    for (const Area &a : areas) {
        BalanceItem item;
        item.code = a.code;
        item.designation = a.designation;
        item.value = Decimal::fromDouble(a.value, decimals);
        // The handles are "H" plus the item's 1-based position, so the entries can be traced back
        // to the items they came from.
        item.handle = QStringLiteral("H") + QString::number(list.items.size() + 1);
        list.items.append(item);
    }
    return list;
}

// Each row as its level, a blank and its text.
QStringList outline(const SchemaBalance &balance)
{
    QStringList lines;
    for (const SchemaRow &row : schemaRows(balance))
        lines.append(QString::number(row.level) + u' ' + row.text);
    return lines;
}

SchemaNode group(const QString &name, const QString &parent)
{
    // A group node is not an area and has no code. The callers pass parent names in upper case, as
    // the rows also show group names ("GESAMT", "WOHNEN").
    return {name, false, {}, parent};
}
SchemaNode area(const QString &code, const QString &parent)
{
    // An area node is named by its code plus " Fläche" and carries the code that the items are
    // matched against.
    return {code + QStringLiteral(" Fläche"), true, code, parent};
}

// The schema here is Gesamt under ROOT, with Wohnen and Verkehr below it, area 1100 under Wohnen
// and area 2100 under Verkehr.
const QList<SchemaNode> housingAndTraffic{group("Gesamt", "ROOT"), group("Wohnen", "GESAMT"),
                                          group("Verkehr", "GESAMT"), area("1100", "WOHNEN"),
                                          area("2100", "VERKEHR")};

} // namespace

TEST(SchemaBalanceTest, PlacesAreasUnderTheirGroupsAndTotalsThem)
{
    // The rows give the expected outline, and the info gives the expected count of all areas and
    // of the areas the schema does not cover.
    struct Case
    {
        const char *what;
        QList<SchemaNode> nodes;
        QList<Area> areas;
        int decimals;
        QStringList rows;
        QString info;
    };
    // Later siblings are shown first: VERKEHR comes before WOHNEN, and Wohnen B before Wohnen A.
    // An uncovered area such as 9900 counts in the info text but not in GESAMT (500 + 300 = 800).
    // The code "11" is not matched by prefix, while " 1100 " matches once trimmed. A circular pair
    // A/B, a missing parent, and an area node used as a parent each leave their areas uncovered.
    // With two decimals the nested sums are 0.30, then 0.50, then 0.60.
    const QList<Case> cases{
        {"covered",
         housingAndTraffic,
         {{"1100", "Wohnen A", 500}, {"1100", "Wohnen B", 200}, {"2100", "Straße", 300}},
         0,
         {"1 GESAMT    (1000 m²)", "2 VERKEHR    (300 m²)", "3 Straße    (300 m²)", "2 WOHNEN    (700 m²)",
          "3 Wohnen B    (200 m²)", "3 Wohnen A    (500 m²)"},
         "3 Flächen vorhanden"},
        {"not covered",
         housingAndTraffic,
         {{"1100", "Wohnen A", 500}, {"2100", "Straße", 300}, {"9900", "Acker", 50}},
         0,
         {"1 GESAMT    (800 m²)", "2 VERKEHR    (300 m²)", "3 Straße    (300 m²)", "2 WOHNEN    (500 m²)",
          "3 Wohnen A    (500 m²)"},
         "3 Flächen vorhanden, 1 Flächen nicht im Schema enthalten!"},
        {"a code that only begins an area type's code is not covered",
         housingAndTraffic,
         {{"11", "Kurz", 10}, {" 1100 ", "Wohnen", 20}},
         0,
         {"1 GESAMT    (20 m²)", "2 WOHNEN    (20 m²)", "3 Wohnen    (20 m²)"},
         "2 Flächen vorhanden, 1 Flächen nicht im Schema enthalten!"},
        {"a leaf named like a group has no children",
         housingAndTraffic,
         {{"1100", "VERKEHR", 5}, {"2100", "Weg", 7}},
         0,
         {"1 GESAMT    (12 m²)", "2 VERKEHR    (7 m²)", "3 Weg    (7 m²)", "2 WOHNEN    (5 m²)",
          "3 VERKEHR    (5 m²)"},
         "2 Flächen vorhanden"},
        {"a circular or dangling chain and an area as parent cover nothing",
         {group("Gesamt", "ROOT"), group("A", "B"), group("B", "A"), area("3000", "A"), area("4000", "NIRGENDS"),
          group("Wohnen", "GESAMT"), area("1100", "WOHNEN"), area("5000", "1100 FLÄCHE")},
         {{"1100", "Haus", 1}, {"3000", "Kreis", 2}, {"4000", "Lose", 3}, {"5000", "Unter", 4}},
         0,
         {"1 GESAMT    (1 m²)", "2 WOHNEN    (1 m²)", "3 Haus    (1 m²)"},
         "4 Flächen vorhanden, 3 Flächen nicht im Schema enthalten!"},
        {"groups nested three deep total everything below them",
         {group("Gesamt", "ROOT"), group("Eins", "GESAMT"), group("Zwei", "EINS"), group("Drei", "ZWEI"),
          area("1", "EINS"), area("2", "ZWEI"), area("3", "DREI")},
         {{"3", "c", 0.3}, {"1", "a", 0.1}, {"2", "b", 0.2}},
         2,
         {"1 GESAMT    (0.60 m²)", "2 EINS    (0.60 m²)", "3 ZWEI    (0.50 m²)", "4 DREI    (0.30 m²)",
          "5 c    (0.30 m²)", "4 b    (0.20 m²)", "3 a    (0.10 m²)"},
         "3 Flächen vorhanden"},
        // The groups are listed as the walk over the entries first needs them: Wohnen, Grün and
        // Gewerbe for the areas, Bauen only when the walk reaches Wohnen's entry; so Bauen is
        // the later sibling of Grün and is shown first.
        {"a group of groups beside a group of areas",
         {group("Gesamt", "ROOT"), group("Bauen", "GESAMT"), group("Grün", "GESAMT"), group("Wohnen", "BAUEN"),
          group("Gewerbe", "BAUEN"), area("1100", "WOHNEN"), area("1200", "GEWERBE"), area("9100", "GRÜN")},
         {{"1100", "Haus", 10}, {"9100", "Park", 5}, {"1200", "Halle", 20}},
         0,
         {"1 GESAMT    (35 m²)", "2 BAUEN    (30 m²)", "3 GEWERBE    (20 m²)", "4 Halle    (20 m²)",
          "3 WOHNEN    (10 m²)", "4 Haus    (10 m²)", "2 GRÜN    (5 m²)", "3 Park    (5 m²)"},
         "3 Flächen vorhanden"},
        {"a schema without nodes covers nothing", {}, {{"1100", "Haus", 1}}, 0, {},
         "1 Flächen vorhanden, 1 Flächen nicht im Schema enthalten!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The decimals are used both for rounding the item values and for the texts of the sums.
        const SchemaBalance balance = buildSchemaBalance(c.nodes, areaList(c.areas, c.decimals), c.decimals);
        EXPECT_EQ(outline(balance), c.rows);
        EXPECT_EQ(schemaInfoText(balance), c.info);
    }
}

TEST(SchemaBalanceTest, EntriesKeepLeavesThenGroupsThenTheSumWithHandles)
{
    // Only the covered areas 1100 and 2100 are given, so the entries are the two leaves, the two
    // groups and the sum.
    const SchemaBalance balance = buildSchemaBalance(
        housingAndTraffic, areaList({{"1100", "Wohnen A", 500}, {"2100", "Straße", 300}}, 0), 0);
    ASSERT_EQ(balance.entries.size(), 5);
    // Leaves come first in item order and keep the item's handle and its parent group's name.
    EXPECT_EQ(balance.entries[0].handle, "H1");
    EXPECT_EQ(balance.entries[0].parent, "WOHNEN");
    EXPECT_EQ(balance.entries[2].name, "WOHNEN");
    EXPECT_EQ(balance.entries[3].name, "VERKEHR");
    // The sum node comes last, with ROOT as its parent.
    EXPECT_EQ(balance.entries[4].parent, "ROOT");
    const QList<SchemaRow> rows = schemaRows(balance);
    // The rows run GESAMT, VERKEHR, Straße: the leaf row carries its item's handle, while a group
    // row has none.
    EXPECT_EQ(rows[2].handle, "H2");
    EXPECT_TRUE(rows[2].isLeaf);
    EXPECT_TRUE(rows[1].handle.isEmpty());
}
