// The schema balance's speed target: a drawing of 20,000 areas balanced over a schema of 200
// nodes in under 0.3 s: the nodes read from the node table, the areas placed, totalled and
// put in outline order; and the same with the schema page's tree built from it.
// Run with QT_QPA_PLATFORM=offscreen.

#include "balance/balanceschema.h"
#include "balance/balanceschemas.h"
#include "balance/ui/wdtaflbilschema.h"
#include "maker/myserver.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kAreas = 20000;
// A sum node, 49 groups (seven under the sum, six below each of them) and 150 area types.
constexpr int kTopGroups = 7;
constexpr int kSubGroups = 6;
constexpr int kAreaTypes = 150;

QString code(int i) { return QStringLiteral("%1").arg(1000 + i * 7, 4, 10, QLatin1Char('0')); }

// A work directory holding the schema, and the areas of the drawing in code order (every
// tenth with a code the schema lacks).
struct Drawing
{
    QTemporaryDir folder;
    int schema = 0;
    balance::BalanceList areas;

    Drawing()
    {
        maker::setWorkDirectory(folder.path());
        balance::BalanceSchemas schemas;
        schema = schemas.createSchema(QStringLiteral("Bench"));
        schemas.addSumNode(schema, QStringLiteral("Gesamt"));
        QStringList groups;
        for (int top = 0; top < kTopGroups; ++top) {
            const QString name = QStringLiteral("Gruppe %1").arg(top);
            schemas.addGroup(schema, QStringLiteral("Gesamt"), name);
            for (int sub = 0; sub < kSubGroups; ++sub) {
                groups << QStringLiteral("%1.%2").arg(name).arg(sub);
                schemas.addGroup(schema, name, groups.last());
            }
        }
        for (int i = 0; i < kAreaTypes; ++i)
            schemas.addArea(schema, groups.at(i % groups.size()), {code(i) + QStringLiteral(" Fläche"), code(i)}, {});
        if (schemas.nodes(schema).size() != 1 + kTopGroups * (1 + kSubGroups) + kAreaTypes)
            schema = 0;

        for (int i = 0; i < kAreas; ++i) {
            balance::BalanceItem item;
            item.code = i % 10 == 9 ? QStringLiteral("9999") : code(i % kAreaTypes);
            item.designation = QStringLiteral("Fläche %1").arg(i);
            item.value = balance::Decimal::fromDouble(100.25 + i % 1000, 2);
            item.handle = QString::number(0x2A0 + i, 16).toUpper();
            areas.items.append(item);
        }
        std::sort(areas.items.begin(), areas.items.end(),
                  [](const balance::BalanceItem &a, const balance::BalanceItem &b) { return a.code < b.code; });
    }
    ~Drawing() { maker::setWorkDirectory({}); }
};

void BM_SchemaBalance(benchmark::State &state)
{
    Drawing drawing;
    if (drawing.schema == 0) {
        state.SkipWithError("the schema could not be written");
        return;
    }
    balance::BalanceSchemas schemas;
    for (auto _ : state) {
        const balance::SchemaBalance balance =
            balance::buildSchemaBalance(schemas.nodes(drawing.schema), drawing.areas, 2);
        const QList<balance::SchemaRow> rows = balance::schemaRows(balance);
        benchmark::DoNotOptimize(rows.size());
        if (balance.missingCount != kAreas / 10)
            state.SkipWithError("wrong count of areas not covered");
    }
}
BENCHMARK(BM_SchemaBalance)->Unit(benchmark::kMillisecond);

void BM_SchemaPage(benchmark::State &state)
{
    Drawing drawing;
    if (drawing.schema == 0) {
        state.SkipWithError("the schema could not be written");
        return;
    }
    balance::ui::WDTAFLBILSCHEMA page(nullptr);
    for (auto _ : state) {
        page.setAreas(drawing.areas);
        if (page.rows().size() != kAreas - kAreas / 10 + 1 + kTopGroups * (1 + kSubGroups))
            state.SkipWithError("wrong count of rows");
    }
}
BENCHMARK(BM_SchemaPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
