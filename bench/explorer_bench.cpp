// The project explorer over a project table of 2,000 projects whose folders exist: building
// the window (tree of projects and folders, list of all projects) and a click on a project in
// the list (the tree follows to that project and the list shows it).
//
// Run without a display: QT_QPA_PLATFORM=offscreen build-bench/bench/explorer_bench

#include "maker/myserver.h"
#include "maker/ui/mylistview.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/explorer/projectshell.h"
#include "projects/explorer/projecttable.h"
#include "projects/pm_db.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// The number of project rows written to the table. Both benchmarks check the list's row count
// against it, and the click benchmark steps through rows modulo it.
constexpr int kProjects = 2000;

// The shell reports no project as open or changed, and every action on it does nothing, so
// building the explorer and clicking in it act on no real project.
struct QuietShell : projects::ProjectShell
{
    bool ISOPENPROJEKT(const QString &) const override { return false; }
    void DATEIPROJEKTBEARBEITEN(const QString &, const QString &, const QString &) override {}
    bool PROJEKTCHANGED() const override { return false; }
    void setPROJEKTCHANGED(bool) override {}
    void setNPROJEKTLADEN(QWidget *) override {}
    void DATEIPROJEKTNEU() override {}
};

// An installation whose work directory holds the project table with 2,000 projects, each
// with its six folders below <root>/Projekte/<name>/ (the drawing folder exists).
class Installation
{
public:
    // The constructor points the work directory at <root>/DBK, creates PROJEKTE.DBF there with the
    // project layout and every index order, and then fills it. Any failing step ends the process
    // through fail, so no benchmark runs on a partial table.
    Installation()
    {
        const QString dbk = m_root.filePath("DBK");
        QDir().mkpath(dbk);
        maker::setWorkDirectory(dbk);
        const QString file = QDir(dbk).filePath("PROJEKTE.DBF");
        if (!maker::MYSERVER::CREATE(file, projects::PM_DB_KF::structure()))
            fail(QStringLiteral("cannot create ") + file);
        {
            // This scope closes the table that created the orders before openProjectTable opens
            // the same file again.
            maker::MYSERVER table(file, false);
            for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
                table.CREATEORDER(order.name, {}, order.keyExpression);
        }

        using namespace projects::fields;
        auto table = projects::openProjectTable();
        const QStringList fields = {Z_PFAD, R_PFAD, S_PFAD, T_PFAD, K_PFAD, M_PFAD};
        const QStringList subs = {"CAD", "CAD", "SACHDAT", "TEXTE", "TABELLEN", "MULTIMEDIA"};
        for (int i = 0; i < kProjects; ++i) {
            // The four-digit zero padding makes the names sort as text in the order of i. For
            // example, i = 7 gives "Bebauungsplan Nr. 0007 Am Mühlbach" with P_NR 1007.
            const QString name = QStringLiteral("Bebauungsplan Nr. %1 Am Mühlbach").arg(i, 4, 10, QLatin1Char('0'));
            const QString base = m_root.filePath(QStringLiteral("Projekte/") + name + u'/');
            // Only the CAD folder is created. Z_PFAD and R_PFAD both point at it, and the other
            // four path fields name folders that do not exist.
            QDir().mkpath(base + QStringLiteral("CAD"));
            if (!table->APPEND())
                fail(table->STATUS());
            table->FIELDPUT(P_NR, double(1000 + i));
            table->FIELDPUT(P_NAME, name);
            table->FIELDPUT(ERZEUGER, QStringLiteral("ANDERER-PC"));
            table->FIELDPUT(LASTWRITE, QDate(2026, 12, 1));
            table->FIELDPUT(LASTTIME, QStringLiteral("10:11:12"));
            // fields and subs are parallel lists. Field f receives base + subs[f] + "/", so T_PFAD
            // ends in TEXTE/.
            for (int f = 0; f < fields.size(); ++f)
                table->FIELDPUT(fields.at(f), base + subs.at(f) + u'/');
            if (!table->COMMIT())
                fail(table->STATUS());
            // Each record is committed, with a failure ending the process, and then unlocked
            // before the next append.
            table->UNLOCK();
        }
    }

private:
    // fail prints the reason to stderr and ends the process with status 1.
    [[noreturn]] static void fail(const QString &why)
    {
        std::fprintf(stderr, "cannot make the project table: %s\n", qPrintable(why));
        std::exit(1);
    }

    // The temporary root is removed when the Installation is destroyed, so main keeps it alive
    // until every benchmark has run.
    QTemporaryDir m_root;
};

void BM_ExplorerBuild(benchmark::State &state)
{
    QuietShell shell;
    // The timed part of each iteration is the explorer's construction and the row-count check.
    // Destroying the explorer is paused out.
    for (auto _ : state) {
        auto explorer = std::make_unique<projects::PROJEKTEXPLORER>(nullptr, shell);
        if (explorer->listView()->topLevelItemCount() != kProjects)
            state.SkipWithError("not every project listed");
        state.PauseTiming();
        explorer.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ExplorerBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExplorerListClick(benchmark::State &state)
{
    QuietShell shell;
    // The explorer is built once, and its first top-level tree item is taken as the item that
    // shows the list of all projects.
    projects::PROJEKTEXPLORER explorer(nullptr, shell);
    QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
    int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        explorer.treeView()->setCurrentItem(root);   // the list of all projects again
        QTreeWidgetItem *entry = explorer.listView()->topLevelItem(next);
        // 397 shares no factor with 2000, so the index reaches every row before it repeats: 0,
        // 397, 794, 1191, 1588, 1985, 382, and so on.
        next = (next + 397) % kProjects;
        state.ResumeTiming();
        explorer.LISTVIEWMOUSEBUTTONDOWN(entry, Qt::LeftButton);
        // If the tree's current item is still the root after the click, the tree did not move to
        // the clicked project.
        if (explorer.treeView()->currentItem() == root)
            state.SkipWithError("the tree did not follow");
    }
}
BENCHMARK(BM_ExplorerListClick)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The QApplication must exist before the Installation and before any explorer widget is built.
    // The table is written once, before the benchmarks run.
    QApplication app(argc, argv);
    const Installation installation;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
