// The balances' speed targets:
//  - 5,000 WRITEDB calls of the CAD side through the session bus, answered by the project
//    requests in a server process (this program started again with --serve), under 2 s;
//  - the balance window filled from a 50,000-record area table, under 0.5 s.
// Run under a session bus (dbus-run-session) with QT_QPA_PLATFORM=offscreen.

#include "balance/balancelist.h"
#include "balance/balancetables.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/myserver.h"
#include "platform/automation/client.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/automation/server.h"
#include "projects/projectrequests.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

using namespace platform::automation;

namespace {

const QString kProgId = QStringLiteral("BalanceBench.Requests");

// The project requests' CREATEDB and WRITEDB served as the project window serves them, on a
// project record whose attribute-data folder is `folder`.
class RequestsServer : public Dispatch
{
public:
    explicit RequestsServer(const QString &folder)
        : m_project(folder + QStringLiteral("PROJEKT.DBF")), m_requests(m_project, {})
    {
        m_project.APPEND();
        m_project.FIELDPUT(QStringLiteral("S_PFAD"), folder);
        m_project.SAVERECORD();
        addMethod("CREATEDB", 3, 3, [this](const Arguments &a) {
            return Value(m_requests.CREATEDB(a.at(0).text(), a.at(1).text(), a.at(2).text()));
        });
        addMethod("WRITEDB", 4, 4, [this](const Arguments &a) {
            projects::BalanceRecord record;
            record.code = a.at(0).text();
            record.designation = a.at(1).text();
            record.value = a.at(2).number();
            record.handle = a.at(3).text();
            return Value(m_requests.WRITEDB(record));
        });
    }

private:
    maker::MYSERVER m_project;
    projects::ProjectRequests m_requests;
};

int serve(const QString &folder)
{
    maker::MYSERVER::CREATE(folder + QStringLiteral("PROJEKT.DBF"), {{"S_PFAD", "C", 200, 0}});
    Server server(std::make_shared<RequestsServer>(folder));
    if (server.publish(kProgId) != Server::Claim::Owned)
        return 1;
    return QCoreApplication::exec();
}

void BM_WriteDbThroughTheBus(benchmark::State &state)
{
    QTemporaryDir folder;
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedChannels);
    server.start(QCoreApplication::applicationFilePath(), {"--serve", folder.path() + "/"});
    std::shared_ptr<Object> requests;
    for (QDeadlineTimer deadline(10000); !requests && !deadline.hasExpired(); QThread::msleep(50)) {
        try {
            requests = getActiveObject(kProgId);
        } catch (const AutomationError &) {
        }
    }
    if (!requests) {
        state.SkipWithError("the request server did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        requests->invoke("CREATEDB", {"Plan", "2", "FL"});
        state.ResumeTiming();
        for (int i = 0; i < 5000; ++i)
            requests->invoke("WRITEDB", {QString("%1").arg(i % 40, 4, 10, QChar('0')), "Bezeichnung",
                                         double(i) + 0.25, QString::number(0x1000 + i, 16).toUpper()});
    }
    requests.reset();
    server.kill();
    server.waitForFinished();
}
BENCHMARK(BM_WriteDbThroughTheBus)->Unit(benchmark::kMillisecond)->Iterations(1);

// An indexed area table of 50,000 records in `base`.
void write50000Areas(const QString &base)
{
    balance::CREATEOBJEKTDB("Plan", "2", "FL", base);
    {
        // Written without its index, which the project window's open then builds once.
        maker::MYSERVER table(base + "FL_Plan.DBF", false);
        table.TURBOEIN();
        for (int i = 0; i < 50000; ++i) {
            table.APPEND();
            table.FIELDPUT("CODE_NR", QString("%1").arg(i % 60, 4, 10, QChar('0')));
            table.FIELDPUT("BEZEICHN", "Allgemeines Wohngebiet");
            table.FIELDPUT("FLAECHE", 100.0 + i);
            table.FIELDPUT("OBJ_ID", QString::number(0x1000 + i, 16).toUpper());
            table.FIELDPUT("LFD_NUM", i % 10000);
            table.SAVERECORD();
        }
        table.TURBOAUS();
    }
    balance::FLSERVER indexed(balance::balanceTableBase(base, "FL", "Plan"));
    indexed.CLOSE();
}

void BM_FillTheBalanceWindowFrom50000Areas(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString base = folder.path() + "/";
    write50000Areas(base);
    for (auto _ : state) {
        balance::ui::WDTAFLBIL window(nullptr, base + "FL_Plan.DBF");
        benchmark::DoNotOptimize(window.pages().size());
    }
}
BENCHMARK(BM_FillTheBalanceWindowFrom50000Areas)->Unit(benchmark::kMillisecond)->Iterations(3);

// The share of the window's time that reading the table takes.
void BM_Read50000Areas(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString base = folder.path() + "/";
    write50000Areas(base);
    for (auto _ : state) {
        maker::MYSERVER table(base + "FL_Plan.DBF");
        benchmark::DoNotOptimize(balance::readBalanceList(table, balance::BalanceKind::Areas).items.size());
    }
}
BENCHMARK(BM_Read50000Areas)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--serve"))
        return serve(arguments.at(2));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
