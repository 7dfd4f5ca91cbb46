// The schema balance's speed target: a drawing of 20,000 areas balanced over a schema of 200
// nodes (its nodes read from the node table, the areas placed, totalled and put in outline
// order) in under 0.3 s.

#include "balance/balanceschema.h"
#include "balance/balanceschemas.h"
#include "maker/myserver.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int kAreas = 20000;
// A sum node, 49 groups (seven under the sum, six below each of them) and 150 area types.
constexpr int kTopGroups = 7;
constexpr int kSubGroups = 6;
constexpr int kAreaTypes = 150;

QString code(int i) { return QStringLiteral("%1").arg(1000 + i * 7, 4, 10, QLatin1Char('0')); }

void BM_SchemaBalance(benchmark::State &state)
{
    QTemporaryDir folder;
    maker::setWorkDirectory(folder.path());
    balance::BalanceSchemas schemas;
    const int number = schemas.createSchema(QStringLiteral("Bench"));
    schemas.addSumNode(number, QStringLiteral("Gesamt"));
    QStringList groups;
    for (int top = 0; top < kTopGroups; ++top) {
        const QString name = QStringLiteral("Gruppe %1").arg(top);
        schemas.addGroup(number, QStringLiteral("Gesamt"), name);
        for (int sub = 0; sub < kSubGroups; ++sub) {
            groups << QStringLiteral("%1.%2").arg(name).arg(sub);
            schemas.addGroup(number, name, groups.last());
        }
    }
    for (int i = 0; i < kAreaTypes; ++i)
        schemas.addArea(number, groups.at(i % groups.size()), {code(i) + QStringLiteral(" Fläche"), code(i)});
    if (schemas.nodes(number).size() != 1 + kTopGroups * (1 + kSubGroups) + kAreaTypes) {
        state.SkipWithError("the schema could not be written");
        return;
    }

    // Every tenth area has a code the schema lacks; the list is in code order, as read.
    balance::BalanceList areas;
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

    for (auto _ : state) {
        const balance::SchemaBalance balance = balance::buildSchemaBalance(schemas.nodes(number), areas, 2);
        const QList<balance::SchemaRow> rows = balance::schemaRows(balance);
        benchmark::DoNotOptimize(rows.size());
        if (balance.missingCount != kAreas / 10)
            state.SkipWithError("wrong count of areas not covered");
    }
    maker::setWorkDirectory({});
}
BENCHMARK(BM_SchemaBalance)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
