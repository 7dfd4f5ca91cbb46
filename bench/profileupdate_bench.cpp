// The profile update after a program update on a profile of the older numbering with 1,000,
// 5,000 and 20,000 objects that the renumbering moves on in one chain: each master object is
// the profile's object of the code before it. Two cases:
// - BM_UpdateRenumbering: the chain converts, every object is written;
// - BM_UpdateRefusalCascade: the chain ends on an object of the profile's own, so the last
//   move is refused, which refuses the move before it, and so on through the whole chain.
// Counter "first_move_s": seconds from the start of the update until its progress display
// first moved.

#include "catalog/profileupdate.h"
#include "maker/catalogtables.h"
#include "maker/myserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {

class TimedProgress : public catalog::UpdateProgress
{
public:
    TimedProgress(const QElapsedTimer &clock, double &firstMove) : m_clock(clock), m_firstMove(firstMove) {}
    void setANZAHLDATEIEN(int) override {}
    void setANZAHLSAETZE(int) override {}
    void setDATEI(const QString &) override {}
    void setSATZ(const QString &) override {}
    bool UPDATEBARDATEI(int) override { return true; }
    bool UPDATEBARSATZ(int) override
    {
        if (m_firstMove < 0)
            m_firstMove = double(m_clock.nsecsElapsed()) / 1e9;
        return true;
    }
    void SHOW() override {}

private:
    const QElapsedTimer &m_clock;
    double &m_firstMove;
};

QString code(int i)
{
    return QString::number(100000 + i);
}

// Appends a record per code with its designation; `extra` gives further fields.
void fill(const QString &file, const maker::Structure &structure, int from, int to,
          const std::function<void(maker::MYSERVER &, int)> &extra = {})
{
    maker::MYSERVER::CREATE(file, structure);
    maker::MYSERVER table(file, false);
    table.TURBOEIN();
    for (int i = from; i <= to; ++i) {
        table.APPEND(false);
        table.FIELDPUT("CODE_NR", code(i));
        table.FIELDPUT("TYPUS", "Festsetzung " + code(i));
        table.FIELDPUT("FLAECHE", 1);
        if (extra)
            extra(table, i);
    }
    table.TURBOAUS();
    table.CLOSE();
}

// The installation of a chain of n objects, made once: the master holds codes 1..n, the
// profile (without ALT_CODE) the old codes 0..n-1, and BR_CODE maps i to i-1; with
// `ownEnd` the profile also holds an object of its own under the master's code n.
QString chain(int n, bool ownEnd)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<QTemporaryDir>> made;
    auto &dir = made[{n, ownEnd}];
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>();
        const QString folder = dir->path() + "/";
        maker::setWorkDirectory(folder);
        maker::Structure older = maker::catalogueLayout();
        older.removeIf([](const maker::StructureRow &row) { return row.name == "ALT_CODE"; });
        fill(folder + "BRNT.DBF", maker::catalogueLayout(), 1, n);
        fill(folder + "BRNT0001.DBF", older, 0, ownEnd ? n : n - 1);
        maker::MYSERVER::CREATE(folder + "BR_CODE.DBF", {{"CODE_MOR", "C", 20, 0}, {"CODE_14", "C", 20, 0}});
        maker::MYSERVER codes(folder + "BR_CODE.DBF", false);
        for (int i = 1; i <= n; ++i) {
            codes.APPEND(false);
            codes.FIELDPUT("CODE_MOR", code(i));
            codes.FIELDPUT("CODE_14", code(i - 1));
        }
        codes.CLOSE();
        maker::dbObjProf profiles;
        profiles.APPEND();
        profiles.FIELDPUT("NR", 1);
        profiles.FIELDPUT("PNAME", "Standard");
        profiles.FIELDPUT("DATEI", "BRNT0001");
        profiles.CLOSE();
        QFile marker(folder + "UPDATE.INI");
        marker.open(QIODevice::WriteOnly);
    }
    return dir->path();
}

void runUpdate(benchmark::State &state, bool ownEnd)
{
    const int n = int(state.range(0));
    const QString original = chain(n, ownEnd);
    double firstMove = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir run;
        for (const QString &file : QDir(original).entryList(QDir::Files))
            QFile::copy(original + "/" + file, run.path() + "/" + file);
        maker::setWorkDirectory(run.path() + "/");
        QElapsedTimer clock;
        double moved = -1;
        state.ResumeTiming();
        clock.start();
        const catalog::ProfileUpdateResult result = catalog::updateProfilesAfterProgramUpdate(
            [&] { return std::make_unique<TimedProgress>(clock, moved); });
        state.PauseTiming();
        if (!result.complete() || (ownEnd ? result.collisions.size() != n : !result.collisions.isEmpty()))
            state.SkipWithError("the update did not end as expected");
        firstMove = moved;
        state.ResumeTiming();
    }
    state.counters["first_move_s"] = firstMove;
}

void BM_UpdateRenumbering(benchmark::State &state)
{
    runUpdate(state, false);
}
BENCHMARK(BM_UpdateRenumbering)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UpdateRefusalCascade(benchmark::State &state)
{
    runUpdate(state, true);
}
BENCHMARK(BM_UpdateRefusalCascade)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
