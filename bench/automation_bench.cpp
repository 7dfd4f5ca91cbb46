// The bare automation round trip from one process to another: a property read answered by a
// server process, once as a client of the bus contract alone makes it (a blocking call through
// the bus daemon, as the client library did before it had the direct road), once through the
// client library (the server's direct socket).
//
// Run under a session bus: dbus-run-session -- build-bench/bench/automation_bench
// The same program serves when started with --serve PROGID.

#include "platform/automation/client.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/progid.h"
#include "platform/automation/server.h"
#include "platform/automation/wire.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <limits>

using namespace platform::automation;

namespace {

class Bare : public Dispatch
{
public:
    Bare() { addProperty("Name", [] { return Value("Bank"); }); }
};

int serve(const QString &progId)
{
    Server server(std::make_shared<Bare>());
    if (server.publish(progId) != Server::Claim::Owned)
        return 1;
    return QCoreApplication::exec();
}

QString progId()
{
    return QStringLiteral("AutomationBench%1.Application").arg(QCoreApplication::applicationPid());
}

// The server process, started once for all benchmarks.
class ServerProcess
{
public:
    ServerProcess()
    {
        m_process.start(QCoreApplication::applicationFilePath(), {"--serve", progId()});
        for (int i = 0; i < 500; ++i) {
            if (QDBusConnection::sessionBus().interface()->isServiceRegistered(busNameForProgId(progId())))
                return;
            QThread::msleep(10);
        }
        std::fprintf(stderr, "the bench server did not come up\n");
        std::exit(1);
    }
    ~ServerProcess()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

void BM_RoundTripBusContract(benchmark::State &state)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString owner = bus.interface()->serviceOwner(busNameForProgId(progId()));
    wire::registerTypes();
    for (auto _ : state) {
        QDBusMessage message = QDBusMessage::createMethodCall(owner, wire::rootPath, wire::interfaceName,
                                                              QStringLiteral("GetProperty"));
        message.setAutoStartService(false);
        message.setArguments({QStringLiteral("Name")});
        const QDBusMessage reply = bus.call(message, QDBus::Block, std::numeric_limits<int>::max());
        const Value value = wire::decode(wire::wireValueOf(reply.arguments().value(0)), {});
        if (value != Value("Bank"))
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RoundTripBusContract)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

void BM_RoundTripLibrary(benchmark::State &state)
{
    const std::shared_ptr<Object> app = getActiveObject(progId());
    for (auto _ : state) {
        const Value value = app->get(QStringLiteral("Name"));
        if (value != Value("Bank"))
            state.SkipWithError("wrong answer");
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_RoundTripLibrary)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--serve") == 0)
        return serve(QString::fromLocal8Bit(argv[2]));
    const ServerProcess server;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
