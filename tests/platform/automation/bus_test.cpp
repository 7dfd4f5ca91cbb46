// Automation across processes: the test server (testserver.cpp) runs as a process of its own
// and is called from this process through the client library and through tools/automate.

#include "platform/automation/client.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/error.h"
#include "platform/automation/peer.h"
#include "platform/automation/progid.h"
#include "platform/automation/server.h"
#include "platform/automation/servicefile.h"
#include "platform/automation/wire.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QDeadlineTimer>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/toolrun.h"
#include "support/automationerrors.h"
#include "support/eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform::automation;
using Kind = AutomationError::Kind;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "automation_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

using testsupport::ToolRun;

ToolRun automate(const QStringList &args)
{
    return testsupport::runTool(QStringLiteral(AUTOMATE), args);
}

class AutomationBus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        // A name of this test process's own, so tests can run side by side on one bus.
        m_progId = QStringLiteral("AutomationTest%1.Application.15").arg(QCoreApplication::applicationPid());
        m_server.start(QStringLiteral(TEST_SERVER), {"--progid", m_progId});
        ASSERT_TRUE(m_server.waitForStarted());
        ASSERT_TRUE(testsupport::eventually([this] {
            try {
                m_app = getActiveObject(m_progId);
                return true;
            } catch (const AutomationError &) {
                return false;
            }
        }));
    }

    void TearDown() override
    {
        m_app.reset();
        m_server.kill();
        m_server.waitForFinished();
    }

    qint64 serverCount(const char *property) { return m_app->get(property).integer(); }

    // A call on the bus as any client of the contract would make it.
    QDBusMessage busCall(const QString &path, const QString &method, const QList<QVariant> &args)
    {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        QDBusMessage message = QDBusMessage::createMethodCall(
            bus.interface()->serviceOwner(busNameForProgId(m_progId)), path, wire::interfaceName, method);
        message.setArguments(args);
        return bus.call(message);
    }

    // A call without arguments on a direct connection of its own: the answer as "s:text",
    // or the error's kind name.
    QString directCall(const QString &path, peer::Operation operation, const QString &member,
                       const std::function<void(QDataStream &)> &arguments = {}, quint32 count = 0)
    {
        QLocalSocket socket;
        socket.connectToServer(busCall(wire::rootPath, "PeerAddress", {}).arguments().value(0).toString());
        if (!socket.waitForConnected(5000))
            return "not connected";
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint8(operation) << path << member << count;
        if (arguments)
            arguments(out);
        socket.write(peer::frame(body));
        socket.flush();
        QByteArray received;
        std::optional<QByteArray> answer;
        while (!(answer = peer::takeFrame(received)) && socket.waitForReadyRead(5000))
            received += socket.readAll();
        if (!answer)
            return "no answer";
        QDataStream in(*answer);
        in.setVersion(QDataStream::Qt_6_0);
        quint8 status = 0;
        in >> status;
        if (status == 1) {
            QString name;
            in >> name;
            return AutomationError::kindName(AutomationError::kindOfErrorName(name));
        }
        const Value value = peer::readValue(in, {});
        return value.type() == ValueType::Text ? "s:" + value.text() : typeName(value.type());
    }

    QString m_progId;
    QProcess m_server;
    std::shared_ptr<Object> m_app;
};

} // namespace

TEST_F(AutomationBus, TypedValuesRoundTripThroughTheLibrary)
{
    const Value values[] = {
        Value("Grünfläche Süd\r\nzweite Zeile"), Value(""), Value(qint64(1) << 40), Value(-42),
        Value(1.5), Value(-0.1), Value(true), Value(false), Value(QDate(2026, 12, 14)), Value(QDate()),
        Value(),
    };
    for (const Value &value : values) {
        EXPECT_EQ(m_app->invoke("Echo", {value}), value) << typeName(value.type()).toStdString();
        EXPECT_EQ(m_app->invoke("TypeOf", {value}), Value(typeName(value.type())));
    }
}

TEST_F(AutomationBus, TypedValuesRoundTripThroughTheTool)
{
    const char *words[] = {"s:Grünfläche Süd", "s:", "i:-42", "i:1099511627776", "f:1.5", "f:0.1",
                           "b:true", "b:false", "d:2026-12-14", "d:", "empty"};
    for (const char *word : words) {
        const ToolRun run = automate({m_progId, "Echo", word});
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, QString::fromUtf8(word) + "\n");
    }
    EXPECT_EQ(automate({m_progId, "TypeOf", "i:42"}).out, "s:integer\n");
    EXPECT_EQ(automate({m_progId, "TypeOf", "d:"}).out, "s:date\n");
    EXPECT_EQ(automate({m_progId, "Join", "s:a", "s:b"}).out, "s:a+b\n");
}

TEST_F(AutomationBus, MemberNamesAndProgIdIgnoreCase)
{
    EXPECT_EQ(m_app->invoke("eChO", {1}), Value(1));
    m_app->set("COUNTER", 7);
    EXPECT_EQ(m_app->get("counter"), Value(7));
    EXPECT_EQ(automate({m_progId.toUpper(), ".nAmE"}).out, "s:Testserver\n");
    EXPECT_EQ(automate({m_progId.toLower(), ".counter=", "i:9"}).out, "empty\n");
    EXPECT_EQ(getActiveObject(m_progId.toLower())->get("Counter"), Value(9));
}

TEST_F(AutomationBus, ErrorsReachTheClientAndTheServerGoesOn)
{
    struct Case
    {
        std::function<void()> call;
        Kind kind;
    };
    const Case cases[] = {
        {[&] { m_app->invoke("Nothing", {}); }, Kind::UnknownMember},
        {[&] { m_app->invoke("Name", {}); }, Kind::UnknownMember},
        {[&] { m_app->set("Name", "x"); }, Kind::UnknownMember},
        {[&] { m_app->invoke("Echo", {}); }, Kind::BadArgumentCount},
        {[&] { m_app->invoke("Join", {"a", "b", "c", "d"}); }, Kind::BadArgumentCount},
        {[&] { m_app->set("Counter", "neun"); }, Kind::BadArgument},
        {[&] { m_app->invoke("Fail", {"Tabelle kaputt"}); }, Kind::MemberFailed},
        // an object of this process cannot travel to the server
        {[&] { m_app->invoke("Echo", {Value(std::make_shared<Dispatch>())}); }, Kind::BadArgument},
    };
    for (const Case &c : cases)
        EXPECT_EQ(testsupport::errorKindOf(c.call), c.kind) << AutomationError::kindName(c.kind).toStdString();

    QString message;
    testsupport::errorKindOf([&] { m_app->invoke("Fail", {"Tabelle kaputt"}); }, &message);
    EXPECT_EQ(message, "Tabelle kaputt");
    EXPECT_EQ(m_app->get("LastError"), Value("Fail: MemberFailed: Tabelle kaputt"));   // the server is told too
    EXPECT_EQ(m_app->get("Name"), Value("Testserver"));

    const ToolRun unknown = automate({m_progId, "Nix"});
    EXPECT_EQ(unknown.exitCode, 1);
    // the tool's own message is its first line; a loaded machine may add Qt's warnings after it
    EXPECT_EQ(unknown.err.section('\n', 0, 0).toStdString(), "automate: UnknownMember: Das Objekt kennt kein Element Nix.")
        << unknown.err.toStdString();
    const ToolRun failed = automate({m_progId, "Fail", "s:Tabelle kaputt"});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err.section('\n', 0, 0).toStdString(), "automate: MemberFailed: Tabelle kaputt")
        << failed.err.toStdString();
    for (const QStringList &malformed : {QStringList{m_progId}, QStringList{m_progId, "i:1"},
                                         QStringList{m_progId, "Echo", "i:x"},
                                         QStringList{m_progId, ".Counter=", "i:1", "i:2"},
                                         QStringList{m_progId, ".Name", "i:1"}})
        EXPECT_EQ(automate(malformed).exitCode, 2) << malformed.join(' ').toStdString();
}

TEST_F(AutomationBus, CallsWhileTheServerIsBusyWaitAndAreAnsweredWhenItIsReady)
{
    wire::registerTypes();
    m_app->invoke("BecomeBusy", {1500});
    QElapsedTimer clock;
    clock.start();
    // Three clients call at once: the tool, a client of the bus contract alone, and the library
    // on its direct road.
    QProcess tool;
    tool.start(QStringLiteral(AUTOMATE), {m_progId, "Echo", "s:vom Werkzeug"});
    ASSERT_TRUE(tool.waitForStarted());
    QDBusMessage onBus = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().interface()->serviceOwner(busNameForProgId(m_progId)), wire::rootPath,
        wire::interfaceName, "Invoke");
    onBus.setArguments({QStringLiteral("Echo"),
                        wire::toArgument(QList<wire::WireValue>{wire::encode(Value("vom Bus"), {})})});
    QDBusPendingCall busAnswer = QDBusConnection::sessionBus().asyncCall(onBus, 30000);

    EXPECT_EQ(m_app->get("Name"), Value("Testserver"));
    EXPECT_GE(clock.elapsed(), 1000);
    ASSERT_TRUE(tool.waitForFinished(30000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()).trimmed(), "s:vom Werkzeug");
    busAnswer.waitForFinished();
    ASSERT_FALSE(busAnswer.isError()) << busAnswer.error().message().toStdString();
    EXPECT_EQ(wire::decode(wire::wireValueOf(busAnswer.reply().arguments().value(0)), {}), Value("vom Bus"));
    EXPECT_EQ(m_app->get("LastError"), Value(""));
}

TEST_F(AutomationBus, ACallHeldLongerThanTheLimitIsAnsweredBusy)
{
    m_app->invoke("BecomeBusy", {9000, 300});
    EXPECT_EQ(testsupport::errorKindOf([&] { m_app->get("Name"); }), Kind::Busy);
    const ToolRun busy = automate({m_progId, ".Name"});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.err.startsWith("automate: Busy: ")) << busy.err.toStdString();
    // Once ready the server answers again; a call then waits no longer than it takes.
    EXPECT_TRUE(testsupport::eventually([&] {
        try {
            return m_app->get("Name") == Value("Testserver");
        } catch (const AutomationError &) {
            return false;
        }
    }));
}

TEST_F(AutomationBus, ReturnedObjectsCanBeCalledAndAreReleased)
{
    {
        Value item = m_app->invoke("NewItem", {"Plan"});
        ASSERT_EQ(item.type(), ValueType::Object);
        EXPECT_EQ(item.object()->get("name"), Value("Plan"));
        Value child = item.object()->invoke("Child", {"A"});
        EXPECT_EQ(child.object()->get("Name"), Value("Plan/A"));
        EXPECT_EQ(m_app->invoke("ItemName", {child}), Value("Plan/A"));   // passed back as argument

        // The root object travels as a reference too, without being exported again.
        const Value root = child.object()->get("Application");
        EXPECT_EQ(root.object()->get("Name"), Value("Testserver"));
        EXPECT_EQ(serverCount("ExportedObjects"), 2);
        EXPECT_EQ(serverCount("LiveItems"), 2);

        // The same object handed out twice is held until both references are released.
        Value childAgain = m_app->invoke("Echo", {child});
        child = Value();
        EXPECT_EQ(childAgain.object()->get("Name"), Value("Plan/A"));
        EXPECT_EQ(serverCount("LiveItems"), 2);
        childAgain = Value();
        EXPECT_EQ(serverCount("LiveItems"), 1);
        EXPECT_EQ(serverCount("ExportedObjects"), 1);
    }
    EXPECT_EQ(serverCount("ExportedObjects"), 0);
    EXPECT_EQ(serverCount("LiveItems"), 0);

    const ToolRun chained = automate({m_progId, "NewItem", "s:Plan", "Child", "s:B", ".Application", ".Name"});
    EXPECT_EQ(chained.out, "s:Testserver\n") << chained.err.toStdString();
    EXPECT_EQ(automate({m_progId, "NewItem", "s:Plan", "Child", "s:B", ".Name"}).out, "s:Plan/B\n");
    EXPECT_EQ(automate({m_progId, "NewItem", "s:Plan"}).out, "object\n");
    const ToolRun notAnObject = automate({m_progId, ".Name", ".Name"});
    EXPECT_EQ(notAnObject.exitCode, 1);
    EXPECT_TRUE(testsupport::eventually([&] { return serverCount("LiveItems") == 0; }));
    EXPECT_EQ(serverCount("ExportedObjects"), 0);
}

TEST_F(AutomationBus, ObjectsAreReleasedWhenTheirClientLeavesAndStayPrivateToIt)
{
    // A client that takes an object and ends without releasing it.
    QProcess client;
    client.start(QStringLiteral(TEST_SERVER), {"--hold-item", m_progId});
    ASSERT_TRUE(client.waitForReadyRead(10000));
    EXPECT_EQ(client.readLine(), "holding\n");
    EXPECT_EQ(serverCount("LiveItems"), 1);
    EXPECT_EQ(serverCount("ExportedObjects"), 1);

    // No other client reaches that object (the server's first) by its path: not on the bus,
    // not on a direct connection of its own.
    const QString held = QStringLiteral("/automation/object1");
    EXPECT_EQ(busCall(held, "GetProperty", {QString("Name")}).errorName(),
              AutomationError::errorName(Kind::UnknownObject));
    EXPECT_EQ(directCall(held, peer::Operation::GetProperty, "Name"), "UnknownObject");

    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(testsupport::eventually([&] { return serverCount("LiveItems") == 0; }));
    EXPECT_EQ(serverCount("ExportedObjects"), 0);
}

// A date travels on the direct road as its Julian day. A day outside the calendar would reach
// the member as an invalid date, which reads as the empty one (a field given it lost its date):
// it is refused before the member runs, as the bus refuses a date it cannot read.
TEST_F(AutomationBus, ADateOutsideTheCalendarIsRefusedOnTheDirectRoad)
{
    const auto echoDay = [this](qint64 day) {
        return directCall(wire::rootPath, peer::Operation::Invoke, "TypeOf", [day](QDataStream &out) {
            out << quint8(ValueType::Date) << day;
        }, 1);
    };
    const qint64 twoToThe62 = qint64(1) << 62;
    EXPECT_EQ(echoDay(twoToThe62), "BadArgument");
    EXPECT_EQ(echoDay(-twoToThe62), "BadArgument");
    EXPECT_EQ(echoDay(QDate(2026, 12, 14).toJulianDay()), "s:date");
    EXPECT_EQ(echoDay(QDate().toJulianDay()), "s:date") << "the empty date";
}

TEST_F(AutomationBus, TheDirectSocketIsTheServersAndOnlyItsUsersToReach)
{
    const QDBusMessage reply = busCall(wire::rootPath, "PeerAddress", {});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    const QFileInfo socket(reply.arguments().value(0).toString());
    EXPECT_TRUE(socket.fileName().startsWith("brelvane-automation-")) << socket.filePath().toStdString();
    EXPECT_EQ(socket.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(directCall(wire::rootPath, peer::Operation::GetProperty, "Name"), "s:Testserver");
    // Bytes that are no call end the connection, and the server goes on.
    QLocalSocket garbage;
    garbage.connectToServer(socket.filePath());
    ASSERT_TRUE(garbage.waitForConnected(5000));
    garbage.write(QByteArray("\xff\xff\xff\xffkein Aufruf", 16));
    garbage.flush();
    EXPECT_FALSE(garbage.waitForReadyRead(5000));
    EXPECT_EQ(garbage.state(), QLocalSocket::UnconnectedState);
    EXPECT_EQ(m_app->get("Name"), Value("Testserver"));
}

TEST_F(AutomationBus, AClientOfTheBusContractAloneIsServed)
{
    const auto text = [](const QString &t) {
        return QVariant::fromValue(wire::WireValue{"text", QDBusVariant(t)});
    };
    wire::registerTypes();
    const QDBusMessage echo =
        busCall(wire::rootPath, "Invoke", {QString("Echo"), QVariant::fromValue(QList<wire::WireValue>{
                                                                 text("Süd").value<wire::WireValue>()})});
    ASSERT_EQ(echo.type(), QDBusMessage::ReplyMessage) << echo.errorMessage().toStdString();
    EXPECT_EQ(wire::decode(wire::wireValueOf(echo.arguments().value(0)), {}), Value("Süd"));

    const QDBusMessage item = busCall(wire::rootPath, "Invoke", {QString("NewItem"), QVariant::fromValue(QList<wire::WireValue>{
                                                                    text("Plan").value<wire::WireValue>()})});
    ASSERT_EQ(item.type(), QDBusMessage::ReplyMessage) << item.errorMessage().toStdString();
    const wire::WireValue object = wire::wireValueOf(item.arguments().value(0));
    ASSERT_EQ(object.type, "object");
    const QString path = object.payload.variant().value<QDBusObjectPath>().path();
    const QDBusMessage name = busCall(path, "GetProperty", {QString("Name")});
    EXPECT_EQ(wire::decode(wire::wireValueOf(name.arguments().value(0)), {}), Value("Plan"));
    EXPECT_EQ(serverCount("LiveItems"), 1);
    EXPECT_EQ(busCall(path, "Release", {}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(serverCount("LiveItems"), 0);
}

// What only the bus carries as text (a date, a value's type name, an object's path) is quoted
// cut in the refusal, as boxes and log lines show it: never the whole megabyte back.
TEST_F(AutomationBus, ARefusalQuotesAMegabyteOfTheBusCut)
{
    wire::registerTypes();
    const QString huge(1 << 20, u'9');
    const QString cut = QString(2000, u'9') + "… (1048576 Zeichen)";
    const auto echo = [&](const QString &type, const QString &payload) {
        return busCall(wire::rootPath, "Invoke",
                       {QString("Echo"), QVariant::fromValue(QList<wire::WireValue>{{type, QDBusVariant(payload)}})})
            .errorMessage();
    };
    EXPECT_EQ(echo("date", huge), "Der Text „" + cut + "“ ist kein Datum der Form JJJJ-MM-TT.");
    EXPECT_EQ(echo(huge, ""), "Ungültiger Automationswert: Den Typ „" + cut + "“ gibt es nicht.");
    const QString path = "/automation/object" + huge.left(huge.size() - 18);
    EXPECT_EQ(busCall(path, "GetProperty", {QString("Name")}).errorMessage(),
              "Das Objekt /automation/object" + cut.mid(18) + " gehört nicht zu diesem Aufrufer.");
}

// The server answers every path of its connection itself, yet the paths it serves are still
// described to the bus's tools, and the bus's own ping still answers.
TEST_F(AutomationBus, TheServedTreeIsDescribedAndPingedAsBefore)
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString owner = bus.interface()->serviceOwner(busNameForProgId(m_progId));
    const auto ask = [&](const QString &path, const QString &interface, const QString &member) {
        return bus.call(QDBusMessage::createMethodCall(owner, path, interface, member));
    };
    const QString introspectable = "org.freedesktop.DBus.Introspectable";
    const QDBusMessage top = ask("/", introspectable, "Introspect");
    ASSERT_EQ(top.type(), QDBusMessage::ReplyMessage) << top.errorMessage().toStdString();
    EXPECT_TRUE(top.arguments().value(0).toString().contains("<node name=\"automation\"/>"));
    const QDBusMessage root = ask(wire::rootPath, introspectable, "Introspect");
    ASSERT_EQ(root.type(), QDBusMessage::ReplyMessage) << root.errorMessage().toStdString();
    EXPECT_TRUE(root.arguments().value(0).toString().contains("<interface name=\"" + wire::interfaceName + "\">"));
    EXPECT_EQ(ask("/irgendwo", "org.freedesktop.DBus.Peer", "Ping").type(), QDBusMessage::ReplyMessage);
}

TEST_F(AutomationBus, TextHoldingNulTravelsWholeOrIsRefused)
{
    const QString withNul = QString("a") + QChar(u'\0') + "b";
    EXPECT_EQ(m_app->invoke("Echo", {withNul}), Value(withNul));   // the direct road carries it

    // A server without a direct socket is called on the bus, where a string ends at its NUL.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", "/nirgends/kein-ordner");
    QProcess busOnly;
    busOnly.setProcessEnvironment(environment);
    const QString progId = m_progId + "Bus";
    busOnly.start(QStringLiteral(TEST_SERVER), {"--progid", progId});
    ASSERT_TRUE(busOnly.waitForStarted());
    std::shared_ptr<Object> app;
    ASSERT_TRUE(testsupport::eventually([&] {
        try {
            app = getActiveObject(progId);
            return true;
        } catch (const AutomationError &) {
            return false;
        }
    }));
    EXPECT_EQ(app->invoke("Echo", {"Süd"}), Value("Süd"));
    EXPECT_EQ(app->invoke("NewItem", {"Plan"}).object()->get("Name"), Value("Plan"));
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { app->invoke("Echo", {withNul}); }, &message), Kind::BadArgument);
    EXPECT_EQ(message, "Ein Text mit dem Zeichen NUL lässt sich nicht übergeben.");
    EXPECT_EQ(app->get("LiveItems"), Value(0));
    app.reset();
    busOnly.kill();
    busOnly.waitForFinished();
}

TEST_F(AutomationBus, OneClientHoldsABoundedNumberOfObjects)
{
    QList<Value> items;
    for (int i = 0; i < Server::maxObjectsPerClient; ++i)
        items.append(m_app->invoke("NewItem", {QString::number(i)}));
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { m_app->invoke("NewItem", {"zu viel"}); }, &message), Kind::MemberFailed);
    EXPECT_TRUE(message.contains("hält schon 256 Objekte")) << message.toStdString();
    EXPECT_EQ(serverCount("LiveItems"), Server::maxObjectsPerClient);   // the refused one is gone
    // The same object again costs nothing; another client has its own allowance.
    EXPECT_EQ(m_app->invoke("Echo", {items.front()}).object()->get("Name"), Value("0"));
    EXPECT_EQ(automate({m_progId, "NewItem", "s:anderer", ".Name"}).out, "s:anderer\n");
    items.removeLast();
    EXPECT_EQ(m_app->invoke("NewItem", {"wieder"}).object()->get("Name"), Value("wieder"));
}

TEST_F(AutomationBus, ClientErrorsForMissingAndVanishedServers)
{
    const QString nobody = QStringLiteral("Nobody%1.Application").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(testsupport::errorKindOf([&] { getActiveObject(nobody); }), Kind::NotRunning);
    EXPECT_EQ(testsupport::errorKindOf([&] { getOrStartObject(nobody); }), Kind::CannotStart);
    const ToolRun run = automate({nobody, ".Name"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith("automate: CannotStart: ")) << run.err.toStdString();

    m_server.kill();
    m_server.waitForFinished();
    EXPECT_EQ(testsupport::errorKindOf([&] { m_app->get("Name"); }), Kind::ServerGone);
}

// Processes that keep the processors busy for as long as the object lives.
class BusyProcesses
{
public:
    explicit BusyProcesses(int count)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (child > 0)
                m_children.push_back(child);
        }
    }
    ~BusyProcesses()
    {
        for (const pid_t child : m_children) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    std::size_t size() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

// A caller on the direct road as a client of another language makes it: a plain socket,
// connected without waiting (a full listen queue refuses it at once).
int connectAtOnce(const QByteArray &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// Asks the connected caller's server for its name and answers what came back: the name, or
// "" when no whole answer came within ten seconds.
QString askName(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const timeval tenSeconds{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tenSeconds, sizeof tenSeconds);
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << quint8(peer::Operation::GetProperty) << QString(wire::rootPath) << QString("Name") << quint32(0);
    const QByteArray call = peer::frame(body);
    if (::write(fd, call.constData(), size_t(call.size())) != call.size())
        return {};
    QByteArray received;
    std::optional<QByteArray> answer;
    char chunk[4096];
    while (!(answer = peer::takeFrame(received))) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return {};
        received.append(chunk, n);
    }
    QDataStream in(*answer);
    in.setVersion(QDataStream::Qt_6_0);
    quint8 status = 1;
    in >> status;
    return status == 0 ? peer::readValue(in, {}).text() : QString();
}

// 250 callers connect to the direct road at the same moment while ten processes keep the
// processors busy and the server gets no processor at all (stopped): each waits in the
// socket's queue, none is refused, and every one is answered once the server runs again.
TEST_F(AutomationBus, TheDirectRoadTakesManyCallersConnectingAtOnceUnderLoad)
{
    const QByteArray address =
        QFile::encodeName(busCall(wire::rootPath, "PeerAddress", {}).arguments().value(0).toString());
    ASSERT_FALSE(address.isEmpty());
    const BusyProcesses load(10);
    ASSERT_EQ(load.size(), 10u);

    constexpr int callers = 250;
    std::vector<int> connected;
    ASSERT_EQ(::kill(pid_t(m_server.processId()), SIGSTOP), 0);
    for (int i = 0; i < callers; ++i)
        if (const int fd = connectAtOnce(address); fd >= 0)
            connected.push_back(fd);
    ASSERT_EQ(::kill(pid_t(m_server.processId()), SIGCONT), 0);
    EXPECT_EQ(connected.size(), std::size_t(callers));

    int answered = 0;
    for (const int fd : connected) {
        answered += askName(fd) == "Testserver" ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(answered, callers);
}

// Makes a file look a day old.
void backdate(const QString &path)
{
    const timespec dayAgo{::time(nullptr) - 86400, 0};
    const timespec times[2] = {dayAgo, dayAgo};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// A socket file made a day ago, as a server killed by a signal leaves it.
void leaveSocketBehind(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(fd);
    backdate(path);
}

TEST(AutomationSockets, SocketsLeftByServersKilledBySignalsAreRemovedAtTheNextStart)
{
    ensureApplication();
    QTemporaryDir runtime;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_RUNTIME_DIR", runtime.path());
    const auto sockets = [&] {
        return QDir(runtime.path()).entryList({"brelvane-automation-*"}, QDir::System | QDir::Files);
    };
    const QString pid = QString::number(QCoreApplication::applicationPid());

    QProcess killed;
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(TEST_SERVER), {"--progid", "StaleSocketA" + pid + ".Application"});
    ASSERT_TRUE(testsupport::eventually([&] { return sockets().size() == 1; }));
    const QString leftBehind = sockets().front();
    killed.kill();
    killed.waitForFinished();
    ASSERT_EQ(sockets(), QStringList{leftBehind});
    // A process id given to another process since: this test's own, on a socket older than it.
    const QString reused = peer::socketName(QCoreApplication::applicationPid(), 0x1234);
    leaveSocketBehind(runtime.filePath(reused));
    // Names that are not a server's socket stay whatever they are.
    QFile notes(runtime.filePath("brelvane-automation-notizen"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    QProcess next;
    next.setProcessEnvironment(environment);
    next.start(QStringLiteral(TEST_SERVER), {"--progid", "StaleSocketB" + pid + ".Application"});
    EXPECT_TRUE(testsupport::eventually([&] {
        const QStringList now = sockets();
        return now.size() == 2 && !now.contains(leftBehind) && !now.contains(reused);
    })) << sockets().join(' ').toStdString();
    EXPECT_TRUE(sockets().contains("brelvane-automation-notizen"));

    // The socket of a server that runs is left alone, also when the clock was set forward
    // since it was made (a resumed virtual machine): it then looks older than its process.
    const QStringList before = sockets();
    for (const QString &name : before)
        backdate(runtime.filePath(name));
    QProcess another;
    another.setProcessEnvironment(environment);
    another.start(QStringLiteral(TEST_SERVER), {"--progid", "StaleSocketC" + pid + ".Application"});
    EXPECT_TRUE(testsupport::eventually([&] { return sockets().size() == 3; })) << sockets().join(' ').toStdString();
    for (const QString &name : before)
        EXPECT_TRUE(sockets().contains(name)) << name.toStdString();
    for (QProcess *server : {&next, &another}) {
        server->kill();
        server->waitForFinished();
    }
}

TEST(AutomationActivation, ServiceFileStartsTheServerOnDemand)
{
    ensureApplication();
    QTemporaryDir dir;
    const QString services = dir.path() + "/services";
    ASSERT_TRUE(QDir().mkpath(services));   // the bus watches the folders that exist when it starts
    // The command's path holds a blank, a quote and a backslash, which the file must escape.
    const QString oddFolder = dir.path() + "/mit Blank 'q' \\x";
    ASSERT_TRUE(QDir().mkpath(oddFolder));
    const QString serverLink = oddFolder + "/test server";
    ASSERT_TRUE(QFile::link(QStringLiteral(TEST_SERVER), serverLink));

    QFile config(dir.path() + "/bus.conf");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral(
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                     "<servicedir>%2</servicedir>"
                     "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                     .arg(dir.path(), services)
                     .toUtf8());
    config.close();

    // A bus of this test's own, so that it reads service files from the temporary folder.
    QProcess daemon;
    daemon.start("dbus-daemon", {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon.waitForReadyRead(10000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    const QDBusConnection bus = QDBusConnection::connectToBus(address, "activation-bus");
    ASSERT_TRUE(bus.isConnected());

    const QString progId = "Morvellian2000.Application.15";
    EXPECT_EQ(testsupport::errorKindOf([&] { getOrStartObject(progId, bus); }), Kind::CannotStart);
    ASSERT_TRUE(writeServiceFile(progId, {serverLink, "--progid", progId}, services));
    EXPECT_EQ(testsupport::errorKindOf([&] { getActiveObject(progId, bus); }), Kind::NotRunning);
    // The bus notices the new file shortly after it is written.
    std::shared_ptr<Object> started;
    EXPECT_TRUE(testsupport::eventually([&] {
        try {
            started = getOrStartObject(progId, bus);
            return true;
        } catch (const AutomationError &) {
            return false;
        }
    }));
    {
        const auto app = std::exchange(started, nullptr);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->get("Name"), Value("Testserver"));
        EXPECT_EQ(getOrStartObject(progId, bus)->invoke("Echo", {1}), Value(1));   // the running one
        app->invoke("Quit", {});
    }
    EXPECT_TRUE(testsupport::eventually([&] { return !bus.interface()->isServiceRegistered("morvellian2000.application._15"); }));

    ASSERT_TRUE(removeServiceFile(progId, services));
    EXPECT_TRUE(testsupport::eventually([&] {
        try {
            getOrStartObject(progId, bus)->invoke("Quit", {});
            return false;
        } catch (const AutomationError &error) {
            return error.kind() == Kind::CannotStart;
        }
    }));

    QDBusConnection::disconnectFromBus("activation-bus");
    daemon.kill();
    daemon.waitForFinished();
}
