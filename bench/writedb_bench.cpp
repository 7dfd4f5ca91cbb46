// The CAD side's balance export: 10,000 WRITEDB requests from this process, through the bus
// and the client library, into the shared, indexed balance table of a drawing. The program's
// side is the server process of the project tests (the real application object and shell on
// a temporary installation, with one project open).
//
// Run under a session bus: dbus-run-session -- build-bench/bench/writedb_bench

#include "maker/myserver.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "projects/pm_db.h"
#include "support/tempinstallation.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>

using namespace platform::automation;

namespace {

// Each iteration makes this many WriteDB calls, and the writes/s counter is based on the same
// number.
constexpr int kWrites = 10000;
// The same name is written to the project record and passed to OPENPROJECT.
const QString kProject = QStringLiteral("Neubaugebiet Süd");

// waitForObject polls up to 1000 times with 10 ms pauses between tries. It returns the first
// object found and ends the process with status 1 if the object never appears.
std::shared_ptr<Object> waitForObject(const QString &progId)
{
    for (int i = 0; i < 1000; ++i) {
        try {
            return getActiveObject(progId);
        } catch (const AutomationError &) {
            QThread::msleep(10);
        }
    }
    std::fprintf(stderr, "%s did not come up\n", qPrintable(progId));
    std::exit(1);
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "cannot prepare the bench: %s\n", what);
    std::exit(1);
}

// The installation with one project, and the program serving it with that project open.
class Program
{
public:
    // The constructor builds PROJEKTE.DBF with its orders and one project whose six path fields
    // name folders it creates under <root>/PROJ/. It then starts the server on the installation
    // root and opens that project through the probe object.
    Program()
    {
        maker::setWorkDirectory(m_install.dbk());
        const QString projects = m_install.dbk() + QStringLiteral("/PROJEKTE.DBF");
        if (!maker::MYSERVER::CREATE(projects, projects::PM_DB_KF::structure()))
            fail("project table");
        {
            maker::MYSERVER table(projects, false);
            for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
                table.CREATEORDER(order.name, {}, order.keyExpression);
        }
        {
            projects::PM_DB table;
            table.APPEND();
            table.FIELDPUT("P_NR", 1000);
            table.FIELDPUT("P_NAME", kProject);
            for (const char *field : {"Z_PFAD", "R_PFAD", "S_PFAD", "T_PFAD", "K_PFAD", "M_PFAD"}) {
                const QString folder = m_install.root() + QStringLiteral("/PROJ/") + QLatin1String(field) + u'/';
                QDir().mkpath(folder);
                table.FIELDPUT(field, folder);
            }
            // The record is only written when the table is closed, so a failed CLOSE means the
            // project is missing.
            if (!table.CLOSE())
                fail("project record");
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // XDG_DATA_HOME points into the temporary root, so the server's per-user data stays inside
        // the installation.
        environment.insert("XDG_DATA_HOME", m_install.root() + "/xdg");
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(PROGRAM_SERVER), {"--root", m_install.root(), "--probe", "WriteDbBench.Probe"});
        // This blocks until the server has registered the probe name given to --probe, then asks
        // it to open kProject.
        waitForObject("WriteDbBench.Probe")->invoke("OPENPROJECT", {kProject});
    }
    ~Program()
    {
        // The server is killed and awaited in the destructor body, which runs before m_install is
        // destroyed, so the process is gone before the installation is removed.
        m_server.kill();
        m_server.waitForFinished();
    }

private:
    testsupport::TempInstallation m_install;
    QProcess m_server;
};

void BM_WriteDb10000(benchmark::State &state)
{
    // The document object is looked up once, outside the timed loop.
    const std::shared_ptr<Object> document = waitForObject("Morvellian2000.Application")
                                                 ->get("ApplicationWindow").object()
                                                 ->get("ActiveDocument").object();
    int drawing = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration creates a new table named "Plan 1", "Plan 2" and so on. This step is
        // paused out, so only the writes are timed.
        if (document->invoke("CreateDB", {QStringLiteral("Plan %1").arg(++drawing), "2", "FL"}) != Value("1"))
            state.SkipWithError("CreateDB failed");
        state.ResumeTiming();
        for (int i = 0; i < kWrites; ++i) {
            const Value written = document->invoke(
                "WriteDB", {QStringLiteral("WA%1").arg(i % 37), "Allgemeines Wohngebiet", 1250.75 + i,
                            QStringLiteral("%1").arg(i, 0, 16).toUpper()});
            if (written != Value("1")) {
                state.SkipWithError("WriteDB failed");
                // Writing stops at the first failed call instead of sending the remaining writes.
                break;
            }
        }
    }
    // kIsIterationInvariantRate multiplies kWrites by the iteration count and divides by the
    // elapsed time, which gives writes per second.
    state.counters["writes/s"] = benchmark::Counter(double(kWrites), benchmark::Counter::kIsIterationInvariantRate);
}
// Real time is measured because the work happens in the server process, not in this process's CPU
// time.
BENCHMARK(BM_WriteDb10000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The Program is built before the benchmarks run and destroyed at main's return, which stops
    // the server.
    const Program program;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
