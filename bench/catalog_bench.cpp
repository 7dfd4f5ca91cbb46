// The catalogue on a catalogue of 5,000 objects: building its tree from the table (aim under
// 0.1 s) and opening the catalogue window on it (aim under 0.3 s). Run with
// QT_QPA_PLATFORM=offscreen.

#include "catalog/catalogrecord.h"
#include "catalog/catalogtree.h"
#include "catalog/wdtaobjverw.h"
#include "maker/myserver.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// 5,000 objects in 20 groups of 10 subgroups of 24 entries, with a long code under every
// tenth entry.
QTemporaryDir &catalogue()
{
    // Built once on first call and kept until the program exits, so every benchmark reuses the
    // same folder and its table. The count caps the loops at 5,000: 19 groups fill 4,978, and
    // group 20 stops inside its first subgroup after entry 19.
    static QTemporaryDir dir = [] {
        QTemporaryDir made;
        // The work directory is set before the table is constructed and never reset afterwards, so
        // later benchmarks still work in this folder.
        maker::setWorkDirectory(made.path() + "/");
        catalog::dbObjVerw table;
        table.FLOCK();
        table.TURBOEIN();
        int count = 0;
        const auto add = [&](const QString &code) {
            table.APPEND(false);
            table.FIELDPUT("CODE_NR", code);
            table.FIELDPUT("TYPUS", "Festsetzung " + code);
            // Only group and subgroup headings end in "00" (for example "01000" and "01100"), so
            // they get 0; entries and long codes get 1.
            table.FIELDPUT("FLAECHE", code.endsWith("00") ? 0 : 1);
            ++count;
        };
        for (int group = 1; group <= 20 && count < 5000; ++group) {
            add(QString("%1000").arg(group, 2, 10, QChar('0')));
            for (int sub = 1; sub <= 9 && count < 5000; ++sub) {
                add(QString("%1%200").arg(group, 2, 10, QChar('0')).arg(sub));
                for (int entry = 1; entry <= 26 && count < 5000; ++entry) {
                    const QString code = QString("%1%2%3").arg(group, 2, 10, QChar('0')).arg(sub).arg(entry, 2, 10, QChar('0'));
                    add(code);
                    if (entry % 10 == 0 && count < 5000)
                        add(code + "01");
                }
            }
        }
        table.TURBOAUS();
        table.UNLOCK();
        table.CLOSE();
        return made;
    }();
    return dir;
}

void BM_BuildTree(benchmark::State &state)
{
    // Called for its side effect, so the one-time build runs outside the timed loop.
    catalogue();
    catalog::dbObjVerw table;
    for (auto _ : state) {
        // TURBOEIN and TURBOAUS surround every build, so the timing includes them.
        table.TURBOEIN();
        const QList<catalog::TreeItem> items = catalog::buildCatalogTree(table);
        table.TURBOAUS();
        benchmark::DoNotOptimize(items.size());
        state.counters["items"] = double(items.size());
    }
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

void BM_OpenWindow(benchmark::State &state)
{
    catalogue();
    for (auto _ : state) {
        // The window is both built and destroyed inside each timed iteration.
        catalog::WDTAOBJVERW window(nullptr, {}, {}, nullptr, catalog::CatalogDialogs::standard());
        benchmark::DoNotOptimize(window.CURRENTTAB());
    }
}
BENCHMARK(BM_OpenWindow)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // An existing platform setting is kept; this must run before QApplication reads it.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
