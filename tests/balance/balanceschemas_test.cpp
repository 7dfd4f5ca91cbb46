#include "balance/balanceschemas.h"
#include "maker/catalogtables.h"
#include "maker/dbautoinc.h"
#include "maker/myserver.h"
#include "lockedsteps.h"
#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "xbase/file.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

using namespace balance;

namespace {

class BalanceSchemasTest : public ::testing::Test
{
protected:
    void SetUp() override { maker::setWorkDirectory(m_install.dbk()); }
    void TearDown() override { maker::setWorkDirectory({}); }

    // Each node as "parent/name".
    QStringList tree(BalanceSchemas &schemas, int schema)
    {
        QStringList lines;
        for (const SchemaNode &node : schemas.nodes(schema))
            lines.append(node.parentName + u'/' + node.name);
        return lines;
    }

    testsupport::TempInstallation m_install;
};

// Gesamt > Wohnen > (1100, Sub > (1200, Tief > 1300)), Gesamt > Verkehr > 2100.
int nestedSchema(BalanceSchemas &schemas, const QString &name)
{
    const int number = schemas.createSchema(name);
    EXPECT_GT(number, 0) << schemas.error().toStdString();
    EXPECT_TRUE(schemas.addSumNode(number, " Gesamt "));
    EXPECT_TRUE(schemas.addGroup(number, "Gesamt", "Wohnen"));
    EXPECT_TRUE(schemas.addGroup(number, "Gesamt", "Verkehr"));
    EXPECT_TRUE(schemas.addArea(number, "Wohnen", {"1100 Wohngebiet", "1100"}, {}));
    EXPECT_TRUE(schemas.addGroup(number, "wohnen", "Sub"));
    EXPECT_TRUE(schemas.addArea(number, "Sub", {"1200 Mischgebiet", "1200"}, {}));
    EXPECT_TRUE(schemas.addGroup(number, "Sub", "Tief"));
    EXPECT_TRUE(schemas.addArea(number, "Tief", {"1300 Dorfgebiet", "1300"}, {}));
    EXPECT_TRUE(schemas.addArea(number, "Verkehr", {"2100 Straße", "2100"}, {}));
    return number;
}

} // namespace

TEST(BalanceSchemaNamesTest, NamesAreTrimmedNonEmptyAndUniqueIgnoringCase)
{
    const QList<SchemaName> schemas{{"Wohnen", 1}, {"Nutzung", 2}};
    const QList<SchemaNode> nodes{{"Gesamt", false, {}, "ROOT"}, {"Wohnen", false, {}, "GESAMT"},
                                  {"1100 Wohngebiet", true, "1100", "WOHNEN"}};
    struct Case
    {
        bool group;
        QString typed;
        QString name;
        bool accepted;
    };
    const QList<Case> cases{
        {false, "  Wohnen 2 ", "Wohnen 2", true}, {false, "wohnen", "wohnen", false}, {false, " Nutzung", "Nutzung", false},
        {false, "   ", "", false},                {true, " Grün ", "Grün", true},      {true, "", "", false},
        {true, "root", "root", false},            {true, " Root ", "Root", false},     {true, "GESAMT", "GESAMT", false},
        {true, "wohnen ", "wohnen", false},       {true, "1100 wohngebiet", "1100 wohngebiet", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QString error;
        const QString name =
            c.group ? checkGroupName(c.typed, nodes, &error) : checkSchemaName(c.typed, schemas, &error);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(error.isEmpty(), c.accepted) << error.toStdString();
    }
}

TEST(BalanceSchemaNamesTest, TheAreaListLosesOnlyTheSchemasAreaTypesByWholeCode)
{
    const QList<AreaType> all{{"11 Kurz", "11"}, {"1100 Wohngebiet", "1100"}, {"2100 Straße", "2100"}};
    const QList<SchemaNode> nodes{{"Gesamt", false, {}, "ROOT"}, {"11", false, {}, "GESAMT"},
                                  {"Wohnen", false, {}, "GESAMT"}, {"1100 Wohngebiet", true, " 1100 ", "WOHNEN"}};
    const QList<AreaType> left = areaTypesNotIn(all, nodes);
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].code, "11");
    EXPECT_EQ(left[1].code, "2100");
}

TEST_F(BalanceSchemasTest, TheCataloguesAreaTypesAreListedByText)
{
    {
        maker::dbFestsetz catalogue("BRNT0001");
        ASSERT_TRUE(catalogue.USED());
        const QList<std::tuple<QString, QString, int>> records{
            {"2100", "Straße", 1}, {"0900", "Baum", 0}, {"1100", "Wohngebiet", 1}, {"11", "Kurz", 1}};
        for (const auto &[code, typus, area] : records) {
            ASSERT_TRUE(catalogue.APPEND());
            catalogue.FIELDPUT("CODE_NR", code);
            catalogue.FIELDPUT("TYPUS", typus);
            catalogue.FIELDPUT("FLAECHE", double(area));
            ASSERT_TRUE(catalogue.COMMIT());
            catalogue.UNLOCK();
        }
    }
    maker::dbFestsetz catalogue("BRNT0001");
    const QList<AreaType> types = catalogueAreaTypes(catalogue);
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[0].text, "11 Kurz");
    EXPECT_EQ(types[1].text, "1100 Wohngebiet");
    EXPECT_EQ(types[1].code, "1100");
    EXPECT_EQ(types[2].text, "2100 Straße");
}

TEST_F(BalanceSchemasTest, NewSchemasTakeTheCounterAndStopAfter999)
{
    BalanceSchemas schemas;
    ASSERT_TRUE(schemas.isOpen()) << schemas.error().toStdString();
    EXPECT_EQ(schemas.createSchema("  Nutzung "), 1);
    EXPECT_EQ(schemas.createSchema("NUTZUNG"), 0);
    EXPECT_EQ(schemas.error(), "Ein Flächenbilanzschema \"NUTZUNG\" gibt es schon!");
    {
        maker::dbAutoInc counter;
        ASSERT_TRUE(counter.SEEK("BIL_NR", true));
        ASSERT_TRUE(counter.RLOCK());
        counter.FIELDPUT("COUNTER", 999.0);
        ASSERT_TRUE(counter.COMMIT());
        counter.UNLOCK();
    }
    EXPECT_EQ(schemas.createSchema("Letztes"), 999);
    EXPECT_EQ(schemas.createSchema("Zu viel"), 0);
    EXPECT_EQ(schemas.error(), "Es können keine weiteren Flächenbilanzschemata angelegt werden:\r\n"
                               "alle Nummern bis 999 sind vergeben.");
    const QList<SchemaName> names = schemas.schemas();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].name, "Letztes");
    EXPECT_EQ(names[1].name, "Nutzung");
}

TEST_F(BalanceSchemasTest, TreesAreWrittenAndNestedGroupsDeletedWithEverythingBelow)
{
    BalanceSchemas schemas;
    const int first = nestedSchema(schemas, "Erstes");
    const int second = nestedSchema(schemas, "Zweites");
    EXPECT_FALSE(schemas.addSumNode(first, "Noch eine"));
    EXPECT_FALSE(schemas.addGroup(first, "1100 Wohngebiet", "Unter Fläche"));
    EXPECT_EQ(schemas.error(), "Eine Fläche kann keine Untergruppe besitzen!");
    EXPECT_FALSE(schemas.addArea(first, "Verkehr", {"1100 Wohngebiet", "1100"}, {}));
    EXPECT_FALSE(schemas.addGroup(first, "Tief", "gesamt"));
    EXPECT_EQ(tree(schemas, first).size(), 9);

    ASSERT_TRUE(schemas.deleteNode(first, "Erstes", "wohnen"));
    EXPECT_EQ(tree(schemas, first),
              QStringList({"ROOT/Gesamt", "GESAMT/Verkehr", "VERKEHR/2100 Straße"}));
    EXPECT_EQ(tree(schemas, second).size(), 9);

    ASSERT_TRUE(schemas.deleteNode(first, "Erstes", "Gesamt"));
    EXPECT_TRUE(tree(schemas, first).isEmpty());
    ASSERT_TRUE(schemas.deleteSchema({"Zweites", second}));
    EXPECT_TRUE(tree(schemas, second).isEmpty());
    ASSERT_EQ(schemas.schemas().size(), 1);
    EXPECT_EQ(schemas.schemas()[0].name, "Erstes");
}

// Every record a delete takes is locked before the first goes: a lock on the last of them
// (the sum node, deleted after all below it) stops the delete with nothing deleted.
TEST_F(BalanceSchemasTest, ARecordLockAnotherHoldsStopsTheDeleteBeforeAnythingGoes)
{
    BalanceSchemas schemas;
    const int number = nestedSchema(schemas, "Nutzung");
    maker::dbFlBilDef other;
    const QList<SchemaNode> nodes = schemas.nodes(number);
    ASSERT_TRUE(other.GOTO(nodes.first().record));   // the sum node
    ASSERT_TRUE(other.RLOCK());

    const QString locked = "Die Tabelle FLBILDEF.DBF ist von einem anderen Programm gesperrt.";
    EXPECT_FALSE(schemas.deleteNode(number, "Nutzung", "Gesamt"));
    EXPECT_EQ(schemas.lockedOut(), locked);
    EXPECT_EQ(tree(schemas, number).size(), 9);
    EXPECT_FALSE(schemas.deleteSchema({"Nutzung", number}));
    EXPECT_EQ(schemas.lockedOut(), locked);
    EXPECT_EQ(schemas.schemas().size(), 1);
    EXPECT_EQ(tree(schemas, number).size(), 9);

    // A failure of another kind is no lock.
    EXPECT_FALSE(schemas.addGroup(number, "Gesamt", "wohnen"));
    EXPECT_TRUE(schemas.lockedOut().isEmpty());

    other.UNLOCK();
    EXPECT_TRUE(schemas.deleteSchema({"Nutzung", number}));
    EXPECT_TRUE(schemas.lockedOut().isEmpty());
    EXPECT_TRUE(schemas.schemas().isEmpty());
    EXPECT_TRUE(tree(schemas, number).isEmpty());
}

// A name the tables cannot store is refused with the reason, and the refused append leaves
// no record behind (before, unlocking wrote it half filled).
TEST_F(BalanceSchemasTest, ANameTheTableCannotHoldLeavesNoRecord)
{
    BalanceSchemas schemas;
    ASSERT_TRUE(schemas.isOpen()) << schemas.error().toStdString();
    EXPECT_EQ(schemas.createSchema("Łódź"), 0);
    EXPECT_TRUE(schemas.error().startsWith("Ich konnte das Flächenbilanzschema nicht speichern:\r\n"));
    EXPECT_TRUE(schemas.schemas().isEmpty());

    const int number = schemas.createSchema("Nutzung");
    ASSERT_GT(number, 0);
    ASSERT_TRUE(schemas.addSumNode(number, "Gesamt"));
    EXPECT_FALSE(schemas.addGroup(number, "Gesamt", "Łódź"));
    EXPECT_TRUE(schemas.error().startsWith("Ich konnte den Eintrag nicht speichern:\r\n"));
    EXPECT_EQ(tree(schemas, number), QStringList{"ROOT/Gesamt"});

    BalanceSchemas reopened;
    ASSERT_EQ(reopened.schemas().size(), 1);
    EXPECT_EQ(tree(reopened, number), QStringList{"ROOT/Gesamt"});
}


// Another program holds each kind of lock of either schema table while the editor's changes
// run, as in an open editor (the tables opened before the lock was taken). A change that needs
// the lock is refused within a moment with the German reason naming the table, and leaves
// both tables as they were, field by field: no schema without the nodes it had (the nodes
// written back when the schema's record cannot go, a new schema's sum taken out again), no
// node made twice, no part of a tree deleted. The same change passes once the lock is gone. A lock a change does not need lets
// it pass.
TEST_F(BalanceSchemasTest, ALockAnotherProgramHoldsStopsAChangeWithinAMomentAndLeavesTheTablesAsTheyWere)
{
    const struct
    {
        const char *change;
        std::function<bool(BalanceSchemas &, int nested, int empty)> run;
        // Which locks stop it, by table (FLBIL, FLBILDEF) and kind: file, record 1, append, index write.
        const char *stoppedBy[2];
    } changes[] = {
        {"new schema", [](BalanceSchemas &s, int, int) { return s.createSchema("Neu") != 0; }, {"x.xx", "...."}},
        // Every lock either table's write needs refuses it before anything is written.
        {"new schema with its sum", [](BalanceSchemas &s, int, int) { return s.createSchema("Neu", "Summe") != 0; },
         {"x.xx", "x.xx"}},
        {"sum node", [](BalanceSchemas &s, int, int empty) { return s.addSumNode(empty, "Summe"); }, {"....", "x.xx"}},
        {"group", [](BalanceSchemas &s, int nested, int) { return s.addGroup(nested, "Gesamt", "Grün"); }, {"....", "x.xx"}},
        {"area", [](BalanceSchemas &s, int nested, int) { return s.addArea(nested, "Verkehr", {"2200 Weg", "2200"}, {}); },
         {"....", "x.xx"}},
        // Record 1 of the node table is the sum node, the last of the tree to go.
        {"delete tree", [](BalanceSchemas &s, int nested, int) { return s.deleteNode(nested, "Nutzung", "Gesamt"); },
         {"....", "xxxx"}},
        // Record 1 of the schema table is the schema.
        {"delete schema", [](BalanceSchemas &s, int nested, int) { return s.deleteSchema({"Nutzung", nested}); },
         {"xxxx", "xxxx"}},
    };
    const char *kinds[] = {"file lock", "record lock", "append lock", "index write lock"};
    const auto holderOf = [](const QString &table, int kind) {
        if (kind < 2)
            return std::pair{QStringLiteral(LOCKHOLDER), QStringList{table, kind == 0 ? "0" : "1"}};
        return testsupport::familyLockHolder({kind == 2 ? table : table.chopped(4) + ".CDX"});
    };
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    for (const auto &change : changes) {
        for (const char *table : {"FLBIL", "FLBILDEF"}) {
            for (int kind = 0; kind < 4; ++kind) {
                SCOPED_TRACE(std::string(change.change) + ", " + table + ": " + kinds[kind]);
                testsupport::TempInstallation install;
                maker::setWorkDirectory(install.dbk());
                BalanceSchemas schemas;
                const int nested = nestedSchema(schemas, "Nutzung");
                const int empty = schemas.createSchema("Leer");
                ASSERT_GT(empty, 0);
                const QStringList before = testsupport::schemaTablesOnDisk();

                QProcess holder;
                const auto [program, arguments] = holderOf(install.dbk() + "/" + table + ".DBF", kind);
                holder.start(program, arguments);
                ASSERT_TRUE(holder.waitForReadyRead(10000) && holder.readLine().trimmed() == "locked")
                    << holder.readAllStandardError().toStdString();
                QElapsedTimer answering;
                answering.start();
                const bool passed = change.run(schemas, nested, empty);
                // Each wait lasts a quarter of a second at most; the rest is room for a loaded machine.
                EXPECT_LT(answering.elapsed(), 2000);
                const bool stopped = change.stoppedBy[QString(table) == "FLBIL" ? 0 : 1][kind] == 'x';
                EXPECT_EQ(passed, !stopped) << schemas.error().toStdString();
                holder.closeWriteChannel();
                ASSERT_TRUE(holder.waitForFinished(10000));
                if (!stopped)
                    continue;
                EXPECT_EQ(schemas.lockedOut().toStdString(),
                          QString("Die Tabelle %1.DBF ist von einem anderen Programm gesperrt.").arg(table).toStdString());
                EXPECT_EQ(testsupport::schemaTablesOnDisk(), before);
                EXPECT_TRUE(change.run(schemas, nested, empty)) << schemas.error().toStdString();
                EXPECT_TRUE(schemas.lockedOut().isEmpty());
            }
        }
    }
    xbase::setThreadLockWait(std::nullopt);
}
