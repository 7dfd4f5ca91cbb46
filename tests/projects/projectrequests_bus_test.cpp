// The CAD side's conversation with an open project, across processes: the test server
// (projectserver.cpp) serves the real application object and shell window on a temporary
// installation, with a project opened through the shell; this process plays the CAD-side add-on
// through tools/automate and reads the program's log, the balance tables and the boxes the
// server recorded.

#include "projectfixture.h"

#include "balance/balanceschemas.h"
#include "balance/balancetables.h"
#include "maker/catalogtables.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/peer.h"
#include "platform/automation/progid.h"
#include "platform/automation/wire.h"
#include "platform/cp1252.h"
#include "support/cadstandin.h"
#include "support/eventually.h"
#include "support/familylocks.h"
#include "support/mojibake.h"
#include "support/tworoads.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>

using namespace platform::automation;

namespace {

const QString probeProgId = QStringLiteral("ProjectsProbe.Test");
const QString appProgId = QStringLiteral("Morvellian2000.Application");

enum class Road { Bus, Direct };

// A CAD side that leaves in the middle of its call, on the road given: it speaks the automation
// contract itself, so the test decides when its connection ends.
class LeavingCaller
{
public:
    explicit LeavingCaller(Road road)
        : m_road(road), m_name(QStringLiteral("leaving-caller-%1").arg(++s_callers)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_name)),
          m_server(m_bus->interface()->serviceOwner(busNameForProgId(appProgId)))
    {
        wire::registerTypes();
        if (road == Road::Direct) {
            m_socket.connectToServer(busCall(wire::rootPath, "PeerAddress", {}).arguments().value(0).toString());
            EXPECT_TRUE(m_socket.waitForConnected(5000));
        }
    }
    ~LeavingCaller() { leave(); }

    // The object path the property holds (empty when it holds no object).
    QString objectAt(const QString &path, const QString &property)
    {
        if (m_road == Road::Bus) {
            const QDBusMessage reply = busCall(path, "GetProperty", {property});
            const wire::WireValue value = wire::wireValueOf(reply.arguments().value(0));
            return value.type == "object" ? value.payload.variant().value<QDBusObjectPath>().path() : QString();
        }
        m_socket.write(peer::frame(directCall(peer::Operation::GetProperty, path, property, {})));
        QByteArray received;
        std::optional<QByteArray> answer;
        while (!(answer = peer::takeFrame(received)) && m_socket.waitForReadyRead(5000))
            received += m_socket.readAll();
        if (!answer)
            return {};
        QDataStream in(*answer);
        in.setVersion(QDataStream::Qt_6_0);
        quint8 status = 1;
        in >> status;
        QString object;
        if (status == 0)
            peer::readValue(in, [&object](const QString &objectPath) {
                object = objectPath;
                return std::shared_ptr<Object>();
            });
        return object;
    }

    // Sends the call; its answer is never read.
    void send(const QString &path, const QString &member, const Arguments &args)
    {
        if (m_road == Road::Direct) {
            m_socket.write(peer::frame(directCall(peer::Operation::Invoke, path, member, args)));
            m_socket.flush();
            return;
        }
        QList<wire::WireValue> values;
        for (const Value &value : args)
            values.append(wire::encode(value, {}));
        QDBusMessage message = QDBusMessage::createMethodCall(m_server, path, wire::interfaceName, "Invoke");
        message.setArguments({member, wire::toArgument(values)});
        m_bus->send(message);
        m_bus->interface()->isServiceRegistered(m_server);   // a round trip: the call has left
    }

    void leave()
    {
        m_socket.abort();
        // The connection closes with its last reference.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_name);
    }

private:
    QDBusMessage busCall(const QString &path, const QString &method, const QList<QVariant> &args)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_server, path, wire::interfaceName, method);
        message.setArguments(args);
        return m_bus->call(message, QDBus::Block, 10000);
    }

    static QByteArray directCall(peer::Operation operation, const QString &path, const QString &member,
                                 const Arguments &args)
    {
        QByteArray body;
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint8(operation) << path << member << quint32(args.size());
        for (const Value &value : args)
            peer::writeValue(out, value, {});
        return body;
    }

    static inline int s_callers = 0;
    Road m_road;
    QString m_name;
    std::optional<QDBusConnection> m_bus;
    QString m_server;   // the program's unique name on the bus
    QLocalSocket m_socket;
};

class CadConversation : public ProjectTableTest
{
protected:
    void SetUp() override
    {
        testsupport::usePrivateSessionBus();
        testsupport::ensureCoreApplication();
        ProjectTableTest::SetUp();
        addProject(1000, "Neubaugebiet Süd");
        m_install.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_install.root() + "/xdg");
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(TEST_SERVER), {"--root", m_install.root(), "--probe", probeProgId});
        ASSERT_TRUE(m_server.waitForStarted());
        ASSERT_TRUE(testsupport::eventually([&] {
            try {
                m_probe = getActiveObject(probeProgId);
                return true;
            } catch (const AutomationError &) {
                return false;
            }
        }));
    }

    void TearDown() override
    {
        m_probe.reset();
        m_server.kill();
        m_server.waitForFinished();
        EXPECT_TRUE(testsupport::eventually([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(busNameForProgId(appProgId));
        }));
        ProjectTableTest::TearDown();
    }

    // One call of the add-on on the active document: the printed answer, or "error KIND".
    QString document(const QStringList &steps) { return automate(QStringList{".ApplicationWindow", ".ActiveDocument"} + steps); }
    QString automate(const QStringList &steps)
    {
        QProcess process;
        process.start(QStringLiteral(AUTOMATE), QStringList{appProgId} + steps);
        process.waitForFinished(30000);
        if (process.exitCode() != 0) {
            const QString err = QString::fromUtf8(process.readAllStandardError());
            return "error " + err.section(':', 1, 1).trimmed();
        }
        return QString::fromUtf8(process.readAllStandardOutput()).chopped(1);
    }

    // The log's messages from the project requests, without time stamp and computer name.
    QStringList requestLog() const
    {
        QFile file(m_install.dbk() + "/" + maker::ComputerName() + ".LOG");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString &line : platform::fromWindows1252(file.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
            const QString message = line.section('\t', 1);
            if (message.startsWith("ActiveX-Anfrage: "))
                messages << message;
        }
        return messages;
    }

    QProcess m_server;
    std::shared_ptr<Object> m_probe;
};

} // namespace

TEST_F(CadConversation, CreateFillNumberReadAndShowTheBalanceOfADrawing)
{
    m_probe->invoke("OPENPROJECT", {"neubaugebiet süd"});
    EXPECT_EQ(document({".TESTSTRING"}), "s:Ich bin das Projekt Neubaugebiet Süd");
    EXPECT_EQ(document({".S_PFAD"}), "s:" + projectFolder(1000, "S"));

    EXPECT_EQ(document({"CreateDB", "s:Plan 1", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1250.75", "s:1F3"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:GE", "s:Gewerbegebiet", "f:800", "s:2B", "s:Halle", "i:2", "i:1", "i:2", "i:3"}),
              "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1300", "s:1f3"}), "s:1");
    EXPECT_EQ(document({"NumDB"}), "i:2");
    EXPECT_EQ(document({"GoTopDB"}), "s:1");
    EXPECT_EQ(document({"GetHandle"}), "s:2B");
    EXPECT_EQ(document({"GetLfdNum"}), "i:1");
    EXPECT_EQ(document({"FieldGetDB", "s:BEZEICHN"}), "s:Gewerbegebiet");
    EXPECT_EQ(document({"FieldGetDB", "s:WERT3"}), "s:3");
    EXPECT_EQ(document({"FieldGetDB", "s:FEHLT"}), "empty");
    EXPECT_EQ(document({"NextCodeDB"}), "s:WA1");
    EXPECT_EQ(document({"FieldGetDB", "s:FLAECHE"}), "s:1300.00");
    EXPECT_EQ(document({"SkipDB", ".TESTSTRING"}), "s:Ich bin das Projekt Neubaugebiet Süd");
    EXPECT_EQ(document({"NextCodeDB"}), "s:");
    EXPECT_EQ(document({"ShowFlBil", "s:Plan 1"}), "i:0");
    EXPECT_EQ(document({"ShowFlBil", "s:"}), "i:0");
    EXPECT_EQ(document({"HideFlBil"}), "object");
    EXPECT_EQ(document({"RefreshFlBil"}), "object");
    EXPECT_EQ(document({"CloseDB"}), "s:1");
    EXPECT_EQ(document({"CloseDB"}), "s:0");
    EXPECT_EQ(document({"OpenDB", "s:Plan 1", "s:LI"}), "s:0");
    EXPECT_EQ(document({"OpenDB", "s:Plan 1", "s:FL"}), "s:1");
    EXPECT_EQ(document({"GetHandle"}), "s:2B");
    EXPECT_EQ(document({"CreateDB", "s:..\\Plan", "s:2", "s:FL"}), "error BadArgument");
    EXPECT_EQ(document({"CreateDB", "s:Plan", "i:2", "s:FL"}), "error BadArgument");

    // The table as the balances read it.
    balance::FLSERVER table(projectFolder(1000, "S") + "FL_Plan 1");
    ASSERT_TRUE(table.USED());
    EXPECT_EQ(table.LASTREC(), 2u);
    EXPECT_EQ(table.DBSTRUCT().at(2), (maker::StructureRow{"FLAECHE", "N", 12, 2}));

    EXPECT_EQ(requestLog(),
              (QStringList{"ActiveX-Anfrage: CreateDB Plan 1 FL",
                           "ActiveX-Anfrage: WriteDB WA1 Allgemeines Wohngebiet 1F3",
                           "ActiveX-Anfrage: WriteDB GE Gewerbegebiet 2B",
                           "ActiveX-Anfrage: WriteDB WA1 Allgemeines Wohngebiet 1f3", "ActiveX-Anfrage: NumDB()",
                           "ActiveX-Anfrage: GoTopDB", "ActiveX-Anfrage: GetHandle()", "ActiveX-Anfrage: GetLfdNum()",
                           "ActiveX-Anfrage: NextCodeDB", "ActiveX-Anfrage: SkipDB ", "ActiveX-Anfrage: NextCodeDB",
                           "ActiveX-Anfrage: ShowFlBil Plan 1", "ActiveX-Anfrage: ShowFlBil ",
                           "ActiveX-Anfrage: CloseDB ", "ActiveX-Anfrage: CloseDB ",
                           "ActiveX-Anfrage: OpenDB Plan 1 LI", "ActiveX-Anfrage: OpenDB Plan 1 FL",
                           "ActiveX-Anfrage: GetHandle()", "ActiveX-Anfrage: CreateDB ..\\Plan FL"}));
    EXPECT_EQ(m_probe->get("BOXES"), Value("Bilanz|Kein Dateiname für Bilanz angegeben!\n"
                                           "Achtung|Datei LI_Plan 1 nicht gefunden!"));
    EXPECT_EQ(m_probe->get("STATUSTEXT"), Value("Ich erzeuge die Datenbank " + projectFolder(1000, "S") + "FL_Plan 1"));
}

TEST_F(CadConversation, FiveThousandObjectsReachTheBalanceWindowAndTheExplorer)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    // The add-on's 5,000 writes, over the same bus from this process (one automate process per
    // call would only measure process starts).
    const std::shared_ptr<Object> project =
        getActiveObject(appProgId)->get("ApplicationWindow").object()->get("ActiveDocument").object();
    ASSERT_TRUE(project);
    for (int i = 0; i < 5000; ++i) {
        const Value written = project->invoke(
            "WRITEDB", {QString("%1").arg(i % 40, 4, 10, QChar('0')), "Bezeichnung", double(i) + 0.25,
                        QString::number(0x1000 + i, 16).toUpper()});
        ASSERT_EQ(written, Value("1")) << i;
    }
    EXPECT_EQ(document({"NumDB"}), "i:5000");
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:0", "s:ME"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:1501", "s:Baum", "i:3", "s:C1"}), "s:1");

    EXPECT_EQ(document({"ShowFlBil", "s:Plan"}), "i:0");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 5000 1"));
    EXPECT_EQ(automate({".LFLBILOPEN"}), "b:true");
    EXPECT_EQ(document({"HideFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("hidden 5000 1"));
    EXPECT_EQ(document({"RefreshFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 5000 1"));
    // A new area table closes the window; the flag goes with it.
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value(""));
    EXPECT_EQ(automate({".LFLBILOPEN"}), "b:false");

    EXPECT_EQ(document({"ShowObjList", "s:Plan"}), "object");
    EXPECT_EQ(m_probe->get("EXPLORERS"), Value("Punkte 1"));
    EXPECT_EQ(document({"ShowObjList", "s:Plan"}), "object");
    EXPECT_EQ(m_probe->get("EXPLORERS"), Value("Punkte 1"));
    EXPECT_EQ(m_probe->get("BOXES"), Value(""));
}

// The balance window's box about a table it cannot open waits for the planner while the CAD
// side's requests are answered: they all reach the one window there is, the window the
// program knows, and a new area table can be made once it is hidden or while the box waits.
TEST_F(CadConversation, RequestsWhileTheBalanceWindowsBoxWaitsReachTheOneWindow)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:0", "s:ME"}), "s:1");
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1250.75", "s:1F3"}), "s:1");
    QFile quantities(projectFolder(1000, "S") + "ME_Plan.DBF");
    ASSERT_TRUE(quantities.open(QIODevice::WriteOnly));
    quantities.write("\x03kaputt");
    quantities.close();

    m_probe->invoke("WAITFORBOXES", {});
    const auto showLater = [](QProcess &process) {
        process.start(QStringLiteral(AUTOMATE), {appProgId, ".ApplicationWindow", ".ActiveDocument", "ShowFlBil", "s:Plan"});
    };
    const auto waitingBoxes = [&] { return int(m_probe->get("WAITINGBOXES").integer()); };
    // The boxes' texts hold line breaks of their own: each box is counted by its caption.
    const QString unopened = "Brelvane - Bilanzierung|Ich kann die Tabelle ME_Plan.DBF nicht öffnen";
    const auto boxCount = [&] { return int(m_probe->get("BOXES").text().count("Brelvane - Bilanzierung|")); };
    QProcess first;
    QProcess second;
    showLater(first);
    ASSERT_TRUE(testsupport::eventually([&] { return waitingBoxes() == 1; }));
    showLater(second);
    // The second request replaced the window, and the first one's box went with it.
    ASSERT_TRUE(testsupport::eventually([&] { return boxCount() == 2 && waitingBoxes() == 1; }))
        << m_probe->get("BALANCEWINDOWS").text().toStdString();
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 1"));
    EXPECT_EQ(document({"HideFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("hidden 1"));
    EXPECT_EQ(document({"RefreshFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 1"));
    m_probe->invoke("ANSWERBOX", {});
    for (QProcess *process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->readAllStandardOutput(), "i:0\n");
    }
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 1"));
    EXPECT_EQ(document({"HideFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("hidden 1"));
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value(""));

    // The new area table is empty: the window has nothing to show, and a new area table is
    // made while its first box waits.
    QProcess third;
    showLater(third);
    ASSERT_TRUE(testsupport::eventually([&] { return waitingBoxes() == 1; }));
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(waitingBoxes(), 0);
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.readAllStandardOutput(), "i:0\n");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value(""));
    // One box per window, each gone before its next one: "Keine Bilanzdaten" never came.
    EXPECT_EQ(boxCount(), 3);
    EXPECT_EQ(m_probe->get("BOXES").text().count(unopened), 3);
}

TEST_F(CadConversation, AClosedProjectWindowIsNoLongerReached)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:0", "s:ME"}), "s:1");
    m_probe->invoke("CLOSEPROJECT", {});
    EXPECT_EQ(automate({".ApplicationWindow", ".ActiveDocument"}), "empty");
    EXPECT_EQ(automate({".ApplicationWindow", ".OpenProjects", ".Count"}), "i:0");
}

TEST_F(CadConversation, WeightsLeftOutComeFromTheCurrentProfilesDesignationTable)
{
    {
        maker::dbFestsetz designations;
        ASSERT_TRUE(designations.USED());
        ASSERT_TRUE(designations.APPEND());
        ASSERT_TRUE(designations.FIELDPUT("CODE_NR", "WA1"));
        ASSERT_TRUE(designations.FIELDPUT("WERT1", 40));
        ASSERT_TRUE(designations.FIELDPUT("WERT2", 60));
        ASSERT_TRUE(designations.FIELDPUT("WERT3", 100));
        ASSERT_TRUE(designations.CLOSE());
    }
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    ASSERT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:wa1", "s:Allgemeines Wohngebiet", "f:1250", "s:1F3"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:XX9", "s:Unbekannt", "f:10", "s:1F4"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:5", "s:1F5", "s:", "i:0", "i:1"}), "s:1");
    // Without the designation table (closed with the balance table) the weights are 0.
    EXPECT_EQ(document({"CloseDB"}), "s:1");
    EXPECT_EQ(document({"OpenDB", "s:Plan", "s:FL"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:7", "s:1F6"}), "s:1");
    EXPECT_EQ(document({"CloseDB"}), "s:1");

    balance::FLSERVER table(projectFolder(1000, "S") + "FL_Plan");
    ASSERT_TRUE(table.USED());
    ASSERT_TRUE(table.SETORDER("OBJ_ID"));
    const auto weights = [&](const char *handle) {
        EXPECT_TRUE(table.SEEK(handle)) << handle;
        return std::vector<int>{table.FIELDGET("WERT1").toInt(), table.FIELDGET("WERT2").toInt(),
                                table.FIELDGET("WERT3").toInt()};
    };
    EXPECT_EQ(weights("1F3"), (std::vector<int>{40, 60, 100}));
    EXPECT_EQ(weights("1F4"), (std::vector<int>{-1, -1, -1}));
    EXPECT_EQ(weights("1F5"), (std::vector<int>{1, 60, 100}));
    EXPECT_EQ(weights("1F6"), (std::vector<int>{0, 0, 0}));
}

TEST_F(CadConversation, ErrorsReachTheClientInReadableGerman)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const auto errorOf = [](const QStringList &request) {
        QProcess process;
        process.start(QStringLiteral(AUTOMATE), QStringList{appProgId, ".ApplicationWindow", ".ActiveDocument"} + request);
        EXPECT_TRUE(process.waitForFinished(30000));
        return QString::fromUtf8(process.readAllStandardError());
    };
    const QString error = errorOf({"CreateDB", "s:Plan", "s:2", "s:../FL"});
    EXPECT_TRUE(error.contains("Präfix \"../FL\" ist kein zulässiger Dateiname.")) << error.toStdString();
    EXPECT_EQ(testsupport::mojibakeIn(error + requestLog().join(u'\n') + m_probe->get("BOXES").text()), "");
    const QString notANumber = errorOf({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "s:viel", "s:1F3"});
    EXPECT_TRUE(notANumber.contains("Das 3. Argument ist keine Zahl: viel")) << notANumber.toStdString();

    // A drawing name too long for a file name is refused at once: no box holds the client and
    // its next requests, and the table server stays as it was.
    const QString boxesBefore = m_probe->get("BOXES").text();
    QElapsedTimer answered;
    answered.start();
    EXPECT_EQ(document({"CreateDB", "s:" + QString(100000, u'x'), "s:2", "s:FL"}), "error BadArgument");
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_LT(answered.elapsed(), 20000);
    EXPECT_EQ(m_probe->get("BOXES").text(), boxesBefore);
}

// Every request that can show a box, on both roads: the caller leaves while its box waits (as
// the CAD side does when it gives up), the planner closes the box, and the program lives on and
// answers the next caller.
TEST_F(CadConversation, ACallerLeavingWhileItsBoxWaitsBringsNothingDown)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const QString attributes = projectFolder(1000, "S");
    ASSERT_TRUE(QFile::link(attributes + "FEHLT/FL_Weg.DBF", attributes + "FL_Weg.DBF"));
    m_probe->invoke("WAITFORBOXES", {});
    const struct
    {
        bool onDocument;   // a request of the project window, else of the application object
        const char *member;
        Arguments args;
        const char *caption;
    } cases[] = {
        {false, "ShowMessage", {"info", "Hallo"}, "Brelvane Morvellian 5"},
        {false, "ShowMessage", {"Hinweis", "x"}, "Programmfehler"},
        {false, "ImportPointsFromDB", {}, "Brelvane Morvellian 5 Punktimport"},
        {true, "OpenDB", {"Fehlt", "FL"}, "Achtung"},
        {true, "WriteDB", {"WA1", "Wohngebiet", 12.5, "1F3"}, "Write"},
        {true, "ShowFlBil", {""}, "Bilanz"},
        {true, "ShowObjList", {""}, "Objektliste"},
        {true, "CreateDB", {"Weg", "2", "FL"}, "Fehler beim Erzeugen der Sachdatenbank!"},
    };
    const QString dbk = "s:" + m_install.dbk() + "/";
    for (const Road road : {Road::Bus, Road::Direct}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(road == Road::Bus ? "bus " : "direct ") + c.member);
            const QString caption = QString::fromUtf8(c.caption) + "|";
            const qsizetype shown = m_probe->get("BOXES").text().count(caption);
            LeavingCaller caller(road);
            const QString window = caller.objectAt(wire::rootPath, "ApplicationWindow");
            ASSERT_FALSE(window.isEmpty());
            caller.send(c.onDocument ? caller.objectAt(window, "ActiveDocument") : wire::rootPath, c.member, c.args);
            ASSERT_TRUE(testsupport::eventually([&] { return m_probe->get("WAITINGBOXES").integer() == 1; }));
            EXPECT_EQ(m_probe->get("BOXES").text().count(caption), shown + 1);
            caller.leave();
            // The program has seen the caller go: the objects it held are dropped.
            ASSERT_TRUE(testsupport::eventually([&] { return m_probe->get("EXPORTEDOBJECTS").integer() == 0; }));
            m_probe->invoke("ANSWERBOX", {});
            EXPECT_EQ(automate({"GetSystemInfo", "s:DBK-PFAD"}), dbk);
            EXPECT_EQ(m_probe->get("WAITINGBOXES").integer(), 0);
            ASSERT_EQ(m_server.state(), QProcess::Running);
        }
    }
}

// A data folder picked on the information page and not saved is not the project's: the CAD
// side is told the saved folder and writes its balance tables there, and after the close
// (which drops the choice) the next open of the project finds them.
TEST_F(CadConversation, AFolderPickedButNotSavedSteersNothingTheCadSideDoes)
{
    const QString picked = m_install.root() + "/ANDERS/";
    ASSERT_TRUE(QDir().mkpath(picked));
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    ASSERT_EQ(m_probe->invoke("PICKFOLDER", {"PBSUCHES_PFAD", picked}), Value(true));
    ASSERT_EQ(m_probe->invoke("PICKFOLDER", {"PBSUCHEZ_PFAD", picked}), Value(true));

    EXPECT_EQ(document({".S_PFAD"}), "s:" + projectFolder(1000, "S"));
    EXPECT_EQ(document({".Z_PFAD"}), "s:" + projectFolder(1000, "Z"));
    EXPECT_EQ(document({"CreateDB", "s:Plan7", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1250", "s:1F3"}), "s:1");
    EXPECT_EQ(document({"CloseDB"}), "s:1");
    EXPECT_TRUE(QFileInfo::exists(projectFolder(1000, "S") + "FL_Plan7.DBF"));
    EXPECT_EQ(QDir(picked).entryList(QDir::Files), QStringList{});

    m_probe->invoke("CLOSEPROJECT", {});
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({".S_PFAD"}), "s:" + projectFolder(1000, "S"));
    EXPECT_EQ(document({"OpenDB", "s:Plan7", "s:FL"}), "s:1");
    EXPECT_EQ(document({"GetHandle"}), "s:1F3");
    EXPECT_EQ(m_probe->get("BOXES"), Value(""));
}

// What the CAD side may do to a balance window while the planner has a dialog open on it,
// for every dialog the window opens and every request that replaces, hides or closes it: the
// program lives and answers, there is one balance window at most, a replaced or closed window
// takes its dialogs along (the new area table is made: nothing holds the old one), and a
// hidden window keeps the planner's dialog.
TEST_F(CadConversation, RequestsThatReplaceHideOrCloseTheBalanceWindowMeetItsOpenDialogs)
{
    for (const QString name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"}) {
        QFile shipped(QStringLiteral(BALANCE_REPORTS) + "/" + name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        m_install.writeFile("DBK/" + name, shipped.readAll());
    }
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const struct
    {
        QStringList request;
        QString answer;
        QString windowsAfter;   // BALANCEWINDOWS
        QString dialogsAfter;   // DIALOGS
    } requests[] = {
        {{"ShowFlBil", "s:Plan"}, "i:0", "visible 2", ""},
        {{"ShowFlBil", "s:Nord"}, "i:0", "visible 1", ""},
        {{"CreateDB", "s:Plan", "s:2", "s:FL"}, "s:1", "", ""},
        {{"HideFlBil"}, "object", "hidden 2", "*"},
    };
    const QMap<QString, QString> dialogs{{"preview", "platform::reports::ReportPreview"},
                                         {"schema", "platform::reports::ReportPreview"},
                                         {"print", "QPrintDialog\nplatform::reports::ReportPreview"}};
    ASSERT_EQ(document({"CreateDB", "s:Nord", "s:2", "s:FL"}), "s:1");
    ASSERT_EQ(document({"WriteDB", "s:0101", "s:Wohngebiet", "f:300", "s:N1"}), "s:1");
    for (const auto &r : requests) {
        for (auto dialog = dialogs.begin(); dialog != dialogs.end(); ++dialog) {
            SCOPED_TRACE((r.request.join(' ') + " with " + dialog.key()).toStdString());
            ASSERT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
            ASSERT_EQ(document({"WriteDB", "s:0101", "s:Wohngebiet", "f:1200", "s:1F"}), "s:1");
            ASSERT_EQ(document({"WriteDB", "s:0201", "s:Mischgebiet", "f:500", "s:2F"}), "s:1");
            ASSERT_EQ(document({"ShowFlBil", "s:Plan"}), "i:0");
            ASSERT_EQ(m_probe->invoke("DIALOG", {dialog.key()}), Value(true));
            ASSERT_TRUE(testsupport::eventually([&] { return m_probe->get("DIALOGS").text() == dialog.value(); }))
                << m_probe->get("DIALOGS").text().toStdString();

            EXPECT_EQ(document(r.request), r.answer);
            EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value(r.windowsAfter));
            EXPECT_EQ(m_probe->get("DIALOGS"), Value(r.dialogsAfter == "*" ? dialog.value() : r.dialogsAfter));
            EXPECT_EQ(document({".TESTSTRING"}), "s:Ich bin das Projekt Neubaugebiet Süd");
            m_probe->invoke("CLOSEDIALOGS", {});
        }
    }
    EXPECT_EQ(m_probe->get("BOXES"), Value(""));
}

// One object explorer at any time: requests that come while its box about a table it cannot
// open waits replace it, and the box goes with it; the project's close ends it, box and all.
TEST_F(CadConversation, RequestsWhileTheExplorersBoxWaitsLeaveOneExplorer)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:0", "s:ME"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:1501", "s:Baum", "i:3", "s:C1"}), "s:1");
    QFile lines(projectFolder(1000, "S") + "LI_Plan.DBF");
    ASSERT_TRUE(lines.open(QIODevice::WriteOnly));
    lines.write("\x03kaputt");
    lines.close();
    m_probe->invoke("WAITFORBOXES", {});
    const auto waitingBoxes = [&] { return int(m_probe->get("WAITINGBOXES").integer()); };
    const auto showLater = [](QProcess &process) {
        process.start(QStringLiteral(AUTOMATE), {appProgId, ".ApplicationWindow", ".ActiveDocument", "ShowObjList", "s:Plan"});
    };

    QProcess first;
    QProcess second;
    showLater(first);
    ASSERT_TRUE(testsupport::eventually([&] { return waitingBoxes() == 1; }));
    showLater(second);
    ASSERT_TRUE(testsupport::eventually([&] { return m_probe->get("BOXES").text().count("Brelvane-Objekte|") == 2; }));
    EXPECT_EQ(waitingBoxes(), 1);
    EXPECT_EQ(m_probe->get("EXPLORERS"), Value("Punkte 1"));
    m_probe->invoke("ANSWERBOX", {});
    for (QProcess *process : {&first, &second}) {
        ASSERT_TRUE(process->waitForFinished(30000));
        EXPECT_EQ(process->readAllStandardOutput(), "object\n");
    }
    EXPECT_EQ(m_probe->get("EXPLORERS"), Value("Punkte 1"));

    QProcess third;
    showLater(third);
    ASSERT_TRUE(testsupport::eventually([&] { return waitingBoxes() == 1; }));
    m_probe->invoke("CLOSEPROJECT", {});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(waitingBoxes(), 0);
    EXPECT_EQ(m_probe->get("EXPLORERS"), Value(""));
    EXPECT_EQ(automate({".ApplicationWindow", ".OpenProjects", ".Count"}), "i:0");
}

// A project closed and opened again holds the balance window it showed: the CAD side reaches
// it, replaces it and makes its area table anew; a client that kept the closed project's
// window hears in German that it is closed.
TEST_F(CadConversation, AProjectOpenedAgainHoldsItsBalanceWindow)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:0", "s:ME"}), "s:1");
    EXPECT_EQ(document({"WriteDB", "s:1501", "s:Baum", "i:3", "s:C1"}), "s:1");
    EXPECT_EQ(document({"ShowFlBil", "s:Plan"}), "i:0");
    const std::shared_ptr<Object> closed =
        getActiveObject(appProgId)->get("ApplicationWindow").object()->get("ActiveDocument").object();
    ASSERT_TRUE(closed);
    m_probe->invoke("CLOSEPROJECT", {});
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 1"));
    try {
        closed->get("TESTSTRING");
        ADD_FAILURE() << "the closed project answered";
    } catch (const AutomationError &error) {
        EXPECT_EQ(error.message(), "Das Fenster wurde geschlossen.");
    }

    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"HideFlBil"}), "object");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("hidden 1"));
    EXPECT_EQ(document({"ShowFlBil", "s:Plan"}), "i:0");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value("visible 1"));
    m_probe->invoke("CLOSEPROJECT", {});
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    EXPECT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    EXPECT_EQ(m_probe->get("BALANCEWINDOWS"), Value(""));
    EXPECT_EQ(m_probe->get("BOXES"), Value(""));
}

namespace {

// How another program holds a lock of a table: the file lock and a record's lock as a program
// of ours takes them, the append lock and the index write lock as a program of the family takes
// them (classic byte-range locks at the family's offsets).
struct HeldLock
{
    const char *kind;
    std::function<std::pair<QString, QStringList>(const QString &table, const QString &index)> holder;
};

const HeldLock heldLocks[] = {
    {"file lock", [](const QString &table, const QString &) { return std::pair{QStringLiteral(LOCKHOLDER), QStringList{table, "0"}}; }},
    {"record lock", [](const QString &table, const QString &) { return std::pair{QStringLiteral(LOCKHOLDER), QStringList{table, "1"}}; }},
    {"append lock", [](const QString &table, const QString &) { return testsupport::familyLockHolder({table}); }},
    {"index write lock", [](const QString &, const QString &index) { return testsupport::familyLockHolder({index}); }},
};

QString lockedText(const char *table)
{
    return QStringLiteral("Die Tabelle %1 ist von einem anderen Programm gesperrt.").arg(table);
}

// The box of a window that another program's lock keeps from its table.
QString retryBox(const QString &caption, const char *table)
{
    return caption + u'|' + lockedText(table)
           + "\r\n\r\nSobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch einmal versuchen.";
}

} // namespace

// Another program holds each kind of lock of each table a window or a request of the CAD side
// reads, for as long as it likes. Every step answers within a moment: a request is refused
// at once with the German reason, a client's table answers false with it in STATUS, a window
// names the table with "Wiederholen" (tried again, here answered once) and "Abbrechen". A
// lock the step does not need lets it pass. Nothing the client was told failed is written
// later: after the locks are gone the project table holds exactly the appends answered true.
TEST_F(CadConversation, NoLockAnotherProgramHoldsStopsAWindowOrARequestForMoreThanAMoment)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    ASSERT_EQ(document({"CreateDB", "s:Plan", "s:2", "s:FL"}), "s:1");
    ASSERT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1250.75", "s:1F3"}), "s:1");
    ASSERT_EQ(document({"CloseDB"}), "s:1");
    const std::shared_ptr<Object> application = getActiveObject(appProgId);
    const std::shared_ptr<Object> project = application->get("ApplicationWindow").object()->get("ActiveDocument").object();
    ASSERT_TRUE(project);
    {
        // A record in each table for the record lock.
        maker::dbFestsetz master(QStringLiteral("BRNT"));
        ASSERT_TRUE(master.APPEND() && master.FIELDPUT("CODE_NR", "01000") && master.FIELDPUT("TYPUS", "Wohnen"));
        ASSERT_TRUE(master.CLOSE());
        balance::BalanceSchemas schemas;   // a schema with its sum node, which the editor reads
        const int schema = schemas.createSchema("Nord");
        ASSERT_GT(schema, 0) << schemas.error().toStdString();
        ASSERT_TRUE(schemas.addSumNode(schema, "Gesamt")) << schemas.error().toStdString();
    }

    // What the step showed: a request's answer or refusal, a client table's answer and STATUS.
    const auto outcome = [](const std::function<Value()> &step) -> QString {
        try {
            const Value answer = step();
            switch (answer.type()) {
            case ValueType::Object: return QStringLiteral("object");
            case ValueType::Integer: return QString::number(answer.integer());
            default: return answer.text();
            }
        } catch (const AutomationError &error) {
            return "refused: " + error.message();
        }
    };
    const auto clientTable = [&] { return application->invoke("OPENDB", {"PROJEKTE"}).object(); };
    const auto clientStep = [&](const QString &member, const std::function<void(Object &)> &before = {}) {
        return [&, member, before] {
            const std::shared_ptr<Object> table = clientTable();
            if (before)
                before(*table);
            return std::function<Value()>([table, member] {
                const Value answer = table->invoke(member, {});
                return answer.logical() ? Value("true") : Value("false: " + table->get("STATUS").text());
            });
        };
    };
    int appended = 0;
    // Another copy of the program has the table open and has just added a record: what this
    // program holds of the index is no longer current, and reading it takes the index lock.
    int projectsAddedElsewhere = 0;
    int codes = 0;
    const auto otherCopy = [&](const QString &table) {
        auto other = std::make_unique<maker::MYSERVER>(table);
        EXPECT_TRUE(other->APPEND()) << other->STATUS().toStdString();
        if (other->FIELDPOS("CODE_NR") > 0)
            other->FIELDPUT("CODE_NR", QString("03%1").arg(++codes, 3, 10, QChar('0')));
        EXPECT_TRUE(other->COMMIT() && other->UNLOCK()) << other->STATUS().toStdString();
        if (table == dbk() + "PROJEKTE.DBF")
            ++projectsAddedElsewhere;
        return other;
    };
    const QString projects = dbk() + "PROJEKTE.DBF";
    const QString areas = projectFolder(1000, "S") + "FL_Plan.DBF";
    const QString gone = "refused: " + lockedText("PROJEKTE.DBF");
    struct Case
    {
        const char *step;
        QString table;
        // Made before the lock is taken (a client table already open), run while it is held.
        std::function<std::function<Value()>()> prepare;
        QString whenLocked[4];   // by kind of lock: file, record, append, index write
    };
    const QString ok = QStringLiteral("true");
    const QString refusedProjects = "false: " + lockedText("PROJEKTE.DBF");
    const Case requests[] = {
        // Opening a table another copy has changed compares the index with the table under the
        // append lock and the index lock.
        {"OPENDB PROJEKTE", projects, [&] { return std::function<Value()>([&] { return application->invoke("OPENDB", {"PROJEKTE"}); }); },
         {"object", "object", gone, gone}},
        {"GOTOP", projects, clientStep("GOTOP"), {ok, ok, ok, refusedProjects}},
        {"COMMIT", projects, clientStep("COMMIT", [](Object &t) {
             t.invoke("GOTO", {qint64(1)});
             t.invoke("FIELDPUT", {"INFO_1", "geändert"});
         }),
         {refusedProjects, refusedProjects, refusedProjects, refusedProjects}},
        {"APPEND", projects, clientStep("APPEND"), {refusedProjects, ok, refusedProjects, refusedProjects}},
        {"ShowFlBil", areas, [&] { return std::function<Value()>([&] { return project->invoke("SHOWFLBIL", {"Plan"}); }); },
         {"0", "0", "refused: " + lockedText("FL_Plan.DBF"), "refused: " + lockedText("FL_Plan.DBF")}},
        // The object list opens its tables read-only: no append lock.
        {"ShowObjList", areas, [&] { return std::function<Value()>([&] { return project->invoke("SHOWOBJLIST", {"Plan"}); }); },
         {"object", "object", "object", "refused: " + lockedText("FL_Plan.DBF")}},
    };
    const auto hold = [](const std::pair<QString, QStringList> &holder, QProcess &process) {
        process.start(holder.first, holder.second);
        return process.waitForReadyRead(10000) && process.readLine().trimmed() == "locked";
    };
    const auto indexOf = [](const QString &table) { return table.chopped(4) + ".CDX"; };
    for (const Case &c : requests) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(std::string(c.step) + " under the " + heldLocks[kind].kind);
            const std::function<Value()> step = c.prepare();
            const auto other = otherCopy(c.table);
            QProcess holder;
            ASSERT_TRUE(hold(heldLocks[kind].holder(c.table, indexOf(c.table)), holder))
                << holder.readAllStandardError().toStdString();
            QElapsedTimer answering;
            answering.start();
            const QString shown = outcome(step);
            // Each wait lasts a quarter of a second at most; the rest is room for a loaded machine.
            EXPECT_LT(answering.elapsed(), 2000);
            EXPECT_EQ(shown.toStdString(), c.whenLocked[kind].toStdString());
            if (QString(c.step) == "APPEND" && shown == ok)
                ++appended;
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
        }
    }
    EXPECT_EQ(m_probe->get("BOXES"), Value(""));
    {
        maker::MYSERVER table(projects);
        EXPECT_EQ(table.RECCOUNT(), 1u + quint32(appended + projectsAddedElsewhere));
    }

    // The planner's windows, each opened with the lock held: a window the lock keeps from its
    // table names it twice (the box answered Wiederholen, then Abbrechen) and stays closed.
    m_probe->invoke("CLOSEPROJECT", {});
    const QString brnt = dbk() + "BRNT.DBF";
    const struct
    {
        const char *window;
        QString table;
        QString opened;
        QString box;
        bool keptOut[4];   // by kind of lock: file, record, append, index write
    } windows[] = {
        {"recent", projects, "projects::WDTAPM", retryBox("Projekt laden", "PROJEKTE.DBF"), {false, false, true, true}},
        {"master", brnt, "catalog::WDTAFESTSETZ", retryBox("Brelvane Morvellian 5 - Objekte vewalten", "BRNT.DBF"),
         {false, false, true, true}},
        {"schema", dbk() + "FLBILDEF.DBF", "balance::ui::WDTAFLBILDEF", retryBox("Flächenbilanz", "FLBILDEF.DBF"),
         {false, false, true, true}},
        {"catalogue", brnt, "catalog::WDTAOBJVERW", retryBox("Objektverwaltung starten", "BRNT.DBF"),
         {false, false, true, true}},
    };
    for (const auto &w : windows) {
        for (int kind = 0; kind < 4; ++kind) {
            SCOPED_TRACE(std::string(w.window) + " under the " + heldLocks[kind].kind);
            const auto other = otherCopy(w.table);
            QProcess holder;
            ASSERT_TRUE(hold(heldLocks[kind].holder(w.table, indexOf(w.table)), holder))
                << holder.readAllStandardError().toStdString();
            const QString before = m_probe->get("BOXES").text();
            QElapsedTimer answering;
            answering.start();
            const QString opened = m_probe->invoke("WINDOW", {w.window, "RC"}).text();
            EXPECT_LT(answering.elapsed(), 3000);
            QString boxes = m_probe->get("BOXES").text().mid(before.size());
            if (boxes.startsWith(u'\n'))
                boxes.remove(0, 1);
            const bool keptOut = w.keptOut[kind];
            EXPECT_EQ(opened.toStdString(), (keptOut ? QString() : w.opened).toStdString());
            EXPECT_EQ(boxes.toStdString(), (keptOut ? w.box + u'\n' + w.box : QString()).toStdString());
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
        }
        // Once the lock is gone the window opens.
        EXPECT_EQ(m_probe->invoke("WINDOW", {w.window, ""}).text(), w.opened) << w.window;
    }
}

namespace {

// Every file of a folder with its bytes.
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        QFile bytes(file.filePath());
        files.insert(file.fileName(), bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray("unreadable"));
    }
    return files;
}

// The project window the CAD side reaches through the application window, on the road given.
testsupport::CalledObject activeDocument(testsupport::Road road)
{
    const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
    return testsupport::propertyObject(testsupport::propertyObject(app, "APPLICATIONWINDOW"), "ACTIVEDOCUMENT");
}

} // namespace

// OPENDB's "0" tells the CAD side that a balance table is missing, and it may create the table
// anew over one that could be mended: only a table that is not there is answered so, on both
// roads. A damaged one (cut short, empty, not a table), in any spelling of the drawing's name,
// is refused with what the table layer found; while the program has no file descriptor left,
// every table is refused with that reason. No table stays open after a refusal, no box waits,
// and nothing in the folder is made or changed.
TEST_F(CadConversation, OpenDbTellsMissingOnlyOfABalanceTableThatIsNotThere)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const QString folder = projectFolder(1000, "S");
    ASSERT_EQ(document({"CreateDB", "s:Ganz", "s:2", "s:FL"}), "s:1");
    ASSERT_EQ(document({"CloseDB"}), "s:1");
    ASSERT_TRUE(maker::MYSERVER::CREATE(folder + "FL_Kurz.DBF", {{"CODE_NR", "C", 10, 0}}));
    ASSERT_TRUE(QFile::resize(folder + "FL_Kurz.DBF", 10));
    m_install.writeFile("PROJ/1000/S/FL_Leer.dbf", "");
    m_install.writeFile("PROJ/1000/S/LI_Muell.DBF", QByteArray("Das ist keine Tabelle.\r\n").repeated(40));
    const QString damaged = "Die Tabelle, ihr Memo oder ihr Index ist beschädigt.\r\n(Datei " + folder;
    const QString tooMany = "Es sind zu viele Dateien geöffnet.";
    const struct
    {
        QString drawing;
        QString kind;
        QString answer;   // the refusal begins so; "s:0" the answer that the table is missing
    } sound[] = {
        {"kurz", "FL", "Die Tabelle FL_kurz.DBF lässt sich nicht öffnen. " + damaged + "FL_Kurz.DBF, Byte "},
        {"LEER", "fl", "Die Tabelle FL_LEER.DBF lässt sich nicht öffnen. " + damaged + "FL_Leer.dbf, Byte "},
        {"Muell", "LI", "Die Tabelle LI_Muell.DBF lässt sich nicht öffnen. " + damaged + "LI_Muell.DBF, Byte "},
        {"Fehlt", "FL", "s:0"},
    }, outOfFiles[] = {
        {"Ganz", "FL", "Die Tabelle FL_Ganz.DBF lässt sich nicht öffnen. " + tooMany},
        {"ganz", "FL", "Die Tabelle FL_ganz.DBF lässt sich nicht öffnen. " + tooMany},
        {"Fehlt", "FL", "Die Tabelle FL_Fehlt.DBF lässt sich nicht öffnen. " + tooMany},
    };
    // `openBefore`: a table is open before each case; neither a refusal nor the answer that a
    // table is missing leaves it open (the CAD side's next writes must not go to it).
    const auto check = [&](const testsupport::CalledObject &document, const auto &cases, bool openBefore) {
        for (const auto &c : cases) {
            if (openBefore) {
                ASSERT_EQ(testsupport::answerOf(document, "OpenDB", {"Ganz", "FL"}), "beantwortet");
            }
            Value value;
            QString answer = testsupport::answerOf(document, "OpenDB", {c.drawing, c.kind}, nullptr, false, &value);
            if (answer == "beantwortet")
                answer = "s:" + value.text();
            EXPECT_TRUE(answer.startsWith(c.answer)) << c.drawing.toStdString() << ": " << answer.toStdString();
            testsupport::answerOf(document, "GoTopDB", {}, nullptr, false, &value);
            EXPECT_EQ(value, Value("0")) << c.drawing.toStdString();
        }
        testsupport::answerOf(document, "CloseDB", {});
    };
    // The sound table's index is made anew at each open; every other file must stay as it was.
    const auto othersIn = [&] {
        QMap<QString, QByteArray> files = filesIn(folder);
        files.removeIf([](QMap<QString, QByteArray>::iterator file) { return file.key().startsWith("FL_Ganz."); });
        return files;
    };
    const QString missingBox = "Achtung|Datei FL_Fehlt nicht gefunden!";
    for (const testsupport::Road road : {testsupport::Road::Bus, testsupport::Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const testsupport::CalledObject document = activeDocument(road);
        ASSERT_FALSE(document.path.isEmpty() && !document.object);
        const QMap<QString, QByteArray> before = othersIn();
        check(document, sound, true);
        // With no table open, none of the program's descriptors comes free during the requests.
        m_probe->invoke("USEUPFILES", {true});
        check(document, outOfFiles, false);
        m_probe->invoke("USEUPFILES", {false});
        EXPECT_EQ(othersIn(), before);
        EXPECT_EQ(m_probe->get("BOXES").text(), road == testsupport::Road::Bus ? missingBox : missingBox + "\n" + missingBox);
        EXPECT_EQ(testsupport::answerOf(document, "OpenDB", {"ganz", "fl"}), "beantwortet");
    }
}

// After the answer that a drawing's balance table is missing, the CAD side's next write reaches
// no table: not the one opened before, which is another drawing's balance.
TEST_F(CadConversation, AWriteAfterOpeningAMissingTableGoesToNoOtherDrawingsBalance)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    ASSERT_EQ(document({"CreateDB", "s:Plan 1", "s:2", "s:FL"}), "s:1");
    ASSERT_EQ(document({"WriteDB", "s:WA1", "s:Allgemeines Wohngebiet", "f:1250.75", "s:1F3"}), "s:1");
    EXPECT_EQ(document({"OpenDB", "s:Plan 2", "s:FL"}), "s:0");
    EXPECT_EQ(document({"WriteDB", "s:GE", "s:Gewerbegebiet", "f:800", "s:2B"}), "s:0");
    EXPECT_EQ(document({"GoTopDB"}), "s:0");
    EXPECT_EQ(m_probe->get("BOXES"), Value("Achtung|Datei FL_Plan 2 nicht gefunden!\n"
                                           "Write|Datenbank nicht geöffnet!"));
    balance::FLSERVER table(projectFolder(1000, "S") + "FL_Plan 1");
    ASSERT_TRUE(table.USED());
    ASSERT_EQ(table.LASTREC(), 1u);
    EXPECT_EQ(table.FIELDGETTRIM("OBJ_ID"), "1F3");
}

// The one request of the project window that quotes a value the caller sent quotes it cut, as a
// box or a log line shows it, on both roads.
TEST_F(CadConversation, AnAnswerQuotesAMegabyteArgumentCut)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const QString huge(1 << 20, u'7');
    const QString emoji = QString::fromUtf8("\U0001F600");
    for (const testsupport::Road road : {testsupport::Road::Bus, testsupport::Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        EXPECT_EQ(testsupport::answerOf(activeDocument(road), "WriteDB", {"WA1", "Wohngebiet", huge + "x", "1F3"}),
                  "Das 3. Argument ist keine Zahl: " + QString(2000, u'7') + "… (1048577 Zeichen)");
        // Cut between two characters and counted in characters, never half an emoji.
        EXPECT_EQ(testsupport::answerOf(activeDocument(road), "WriteDB",
                                        {"WA1", "Wohngebiet", "x" + emoji.repeated(300000), "1F3"}),
                  "Das 3. Argument ist keine Zahl: x" + emoji.repeated(999) + "… (300001 Zeichen)");
    }
}

// A designation with a character the balance table (Windows-1252) lacks is not written, on
// both roads: WriteDB answers "0" and no byte of the table changes, while the same object
// without that character is written.
TEST_F(CadConversation, WriteDbOfACharacterTheBalanceTableLacksChangesNothing)
{
    m_probe->invoke("OPENPROJECT", {"Neubaugebiet Süd"});
    const QString folder = projectFolder(1000, "S");
    const QString emoji = QString::fromUtf8("\U0001F600");
    for (const testsupport::Road road : {testsupport::Road::Bus, testsupport::Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const testsupport::CalledObject document = activeDocument(road);
        const QString drawing = road == testsupport::Road::Bus ? "Bus" : "Direkt";
        Value answer;
        ASSERT_EQ(testsupport::answerOf(document, "CreateDB", {drawing, "2", "FL"}, nullptr, false, &answer), "beantwortet");
        ASSERT_EQ(answer, Value("1"));
        ASSERT_EQ(testsupport::answerOf(document, "WriteDB", {"WA1", "Größe 1", 10.0, "1F3"}, nullptr, false, &answer),
                  "beantwortet");
        ASSERT_EQ(answer, Value("1"));
        const QMap<QString, QByteArray> before = filesIn(folder);
        for (const QString &designation : {QString("GRZ ≤ 0,4 für Süd"), QString("Größe ≥ 2"), "Straße " + emoji}) {
            for (const QString &handle : {QString("1F3"), QString("2A")}) {   // the object written, a new one
                EXPECT_EQ(testsupport::answerOf(document, "WriteDB", {"WA1", designation, 20.0, handle}, nullptr, false, &answer),
                          "beantwortet");
                EXPECT_EQ(answer, Value("0")) << designation.toStdString();
            }
        }
        EXPECT_EQ(filesIn(folder), before);
        ASSERT_EQ(testsupport::answerOf(document, "WriteDB", {"WA1", "Größe 2", 20.0, "2A"}, nullptr, false, &answer),
                  "beantwortet");
        EXPECT_EQ(answer, Value("1"));
        EXPECT_NE(filesIn(folder), before);
        ASSERT_EQ(testsupport::answerOf(document, "CloseDB", {}, nullptr, false, &answer), "beantwortet");
    }
}
