// The application object's automation requests across processes: the test server
// (mor2000server.cpp) serves the real MOR2000 on a session bus of this test process's own; this process calls
// it through the client library and through tools/automate, and reads the program's log and
// the boxes the server recorded.

#include "core/mor2000.h"

#include "maker/catalogtables.h"
#include "maker/codetables.h"
#include "maker/myserver.h"
#include "maker/system.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/cp1252.h"
#include "platform/automation/progid.h"
#include "platform/automation/server.h"
#include "platform/automation/wire.h"
#include "support/toolrun.h"
#include "support/automationerrors.h"
#include "support/cadstandin.h"
#include "support/eventually.h"
#include "support/tempinstallation.h"
#include "support/tworoads.h"

#include <QCoreApplication>
#include <QDate>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

using namespace platform::automation;
using Kind = AutomationError::Kind;
using testsupport::Road;

namespace {

std::shared_ptr<Object> objectWhenServed(const QString &progId)
{
    std::shared_ptr<Object> object;
    testsupport::eventually([&] {
        try {
            object = getActiveObject(progId);
            return true;
        } catch (const AutomationError &) {
            return false;
        }
    });
    return object;
}

using testsupport::ToolRun;

const QString probeProgId = QStringLiteral("Mor2000Probe.Test");
const QString appProgId = QStringLiteral("Morvellian2000.Application");

class AutomationRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::usePrivateSessionBus();   // the program's real ProgIDs, beside other tests
        testsupport::ensureCoreApplication();
        m_installation.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", m_installation.root() + "/xdg");
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(QStringLiteral(TEST_SERVER),
                       QStringList{"--root", m_installation.root(), "--probe", probeProgId} + serverArguments());
        ASSERT_TRUE(m_server.waitForStarted());
        m_probe = objectWhenServed(probeProgId);
        ASSERT_TRUE(m_probe);
        m_app = getActiveObject(appProgId);
    }

    void TearDown() override
    {
        m_app.reset();
        m_probe.reset();
        m_server.kill();
        m_server.waitForFinished();
        // The next test's server takes the names over.
        EXPECT_TRUE(testsupport::eventually([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(busNameForProgId(appProgId));
        }));
    }

    virtual QStringList serverArguments() const { return {}; }

    void ready() { m_probe->invoke("STARTUPFINISHED", {}); }
    void withShell() { m_probe->invoke("SETSHELL", {true}); }
    void withFrameParts() { m_probe->invoke("SETFRAMEPARTS", {true}); }
    Value call(const QString &member, const Arguments &args = {}) { return m_app->invoke(member, args); }
    qint64 probeCount(const char *property) { return m_probe->get(property).integer(); }

    // The recorded boxes as "caption|icon|text|owner", from the given one on.
    QStringList boxes(qint64 from = 0)
    {
        QStringList result;
        for (qint64 i = from; i < probeCount("BOXCOUNT"); ++i)
            result.append(m_probe->invoke("BOX", {i}).text());
        return result;
    }

    // The messages of the log, each line without its time stamp and computer name.
    QStringList log()
    {
        QFile file(m_installation.dbk() + "/" + maker::ComputerName() + ".LOG");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        const QString prefix = maker::ComputerName() + u'\t';
        for (const QString &line : platform::fromWindows1252(file.readAll()).split("\r\n", Qt::SkipEmptyParts)) {
            const QString message = line.mid(20);   // "dd.MM.yyyy hh:mm:ss "
            EXPECT_TRUE(message.startsWith(prefix)) << line.toStdString();
            messages.append(message.mid(prefix.size()));
        }
        return messages;
    }

    ToolRun automate(const QStringList &args) { return testsupport::runTool(QStringLiteral(AUTOMATE), args); }

    testsupport::TempInstallation m_installation;
    QProcess m_server;
    std::shared_ptr<Object> m_probe;
    std::shared_ptr<Object> m_app;
};

} // namespace

TEST_F(AutomationRequests, CallsDuringStartUpWaitForItsEndThenServedUnderBothProgIds)
{
    QProcess early;
    early.start(QStringLiteral(AUTOMATE), {"Morvellian2000.Application.15", "GetSystemInfo", "s:SYS-PFAD"});
    ASSERT_TRUE(early.waitForStarted());
    EXPECT_FALSE(early.waitForFinished(1000));   // held while the start-up runs

    ready();
    ASSERT_TRUE(early.waitForFinished(30000));
    EXPECT_EQ(early.exitCode(), 0) << early.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(early.readAllStandardOutput()).trimmed(), "s:" + m_installation.root() + "/SYS/");
    EXPECT_EQ(m_app->get("Name"), Value("Morvellian2000-ActiveXServer"));
    EXPECT_EQ(getActiveObject("morvellian2000.application.15")->get("FULLNAME"),
              Value(QStringLiteral(TEST_SERVER)));
    EXPECT_EQ(automate({"Morvellian2000.Application.15", ".Application", ".NAME"}).out,
              "s:Morvellian2000-ActiveXServer\n");
    // Registered at start: the bus can start the program for a client.
    EXPECT_TRUE(QFile::exists(m_installation.root() + "/xdg/dbus-1/services/morvellian2000.application.service"));
}

TEST_F(AutomationRequests, GetSystemInfoAnswersPathsAndTheActiveProjectKey)
{
    ready();
    const QString root = m_installation.root();
    const struct
    {
        const char *key;
        QString answer;
        const char *logged;
    } cases[] = {
        {" sys-pfad ", root + "/SYS/", "SYS-PFAD"},
        {"DBK-PFAD", root + "/DBK/", "DBK-PFAD"},
        {"GFK-PFAD", root + "/GFK/", "GFK-PFAD"},
        {"Usr-Pfad", root + "/USR/", "USR-PFAD"},
        {"PRG-PFAD", root + "/PRG/", "PRG-PFAD"},
        {"DGM-PFAD", root + "/DGM/", "DGM-PFAD"},
        {"LAUFWERK", "", "LAUFWERK"},
        {"aktives-projekt", "", "AKTIVES-PROJEKT"},   // no shell, no active project
        {"Unbekannt ", "", "UNBEKANNT"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(call("GETSYSTEMINFO", {c.key}), Value(c.answer)) << c.key;
        EXPECT_EQ(log().last(), QString("ActiveX-Anfrage: GetSystemInfo ") + c.logged);
    }

    withShell();
    m_probe->invoke("SETACTIVEPROJECT", {QString::fromUtf8("Grünfläche Straße Ost")});
    EXPECT_EQ(call("GetSystemInfo", {"AKTIVES-PROJEKT"}), Value("GRUENFLAECHE_STRASSE_OST"));
    EXPECT_EQ(automate({appProgId, "GetSystemInfo", "s: sys-pfad "}).out, "s:" + root + "/SYS/\n");
}

TEST_F(AutomationRequests, ShowMessageShowsBoxesByTypeAndLogsTheRequest)
{
    ready();
    const struct
    {
        Arguments args;
        QString box;
        QString logged;
    } cases[] = {
        {{"info", "Erste Zeile|Zweite"}, "Brelvane Morvellian 5|information|Erste Zeile\r\nZweite|",
         "ShowMessage info Erste Zeile|Zweite"},
        {{"Warning", "Achtung"}, "Brelvane Morvellian 5|warning|Achtung|", "ShowMessage Warning Achtung"},
        {{" ERROR ", "Fehler"}, "Brelvane Morvellian 5|error|Fehler|", "ShowMessage  ERROR  Fehler"},
        {{"Hinweis", "x"}, QString::fromUtf8("Programmfehler|information|Messagebox vom Typ HINWEIS nicht verfügbar!|"),
         "ShowMessage Hinweis x"},
        {{}, QString::fromUtf8("Programmfehler|information|Messagebox vom Typ  nicht verfügbar!|"), "ShowMessage  "},
        {{"INFO"}, "Brelvane Morvellian 5|information||", "ShowMessage INFO "},
    };
    for (const auto &c : cases) {
        const qint64 before = probeCount("BOXCOUNT");
        EXPECT_EQ(call("SHOWMESSAGE", c.args), Value());
        EXPECT_EQ(boxes(before), QStringList{c.box});
        EXPECT_EQ(log().last(), "ActiveX-Anfrage: " + c.logged);
    }

    // The about box: an error the client sees and the log keeps while it is not there.
    const qint64 before = probeCount("BOXCOUNT");
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { call("ShowMessage", {"brnt_info", ""}); }, &message), Kind::MemberFailed);
    EXPECT_EQ(message, "Das Info-Fenster steht hier nicht zur Verfügung.");
    EXPECT_EQ(log().mid(log().size() - 2),
              (QStringList{"ActiveX-Anfrage: ShowMessage brnt_info ",
                           "ActiveX-Fehler ShowMessage (MemberFailed): Das Info-Fenster steht hier nicht zur Verfügung."}));
    withFrameParts();
    call("ShowMessage", {"BRNT_INFO", ""});
    EXPECT_EQ(probeCount("ABOUTBOXES"), 1);
    EXPECT_EQ(probeCount("BOXCOUNT"), before);

    // Client text cannot forge a log line.
    const qsizetype lines = log().size();
    call("SHOWMESSAGE", {"INFO", "a\r\n01.01.2026 00:00:00 " + maker::ComputerName() + "\tgefälscht"});
    EXPECT_EQ(log().size(), lines + 1);
    EXPECT_TRUE(log().last().startsWith("ActiveX-Anfrage: ShowMessage INFO a\\r\\n01.01.2026")) << log().last().toStdString();
}

TEST_F(AutomationRequests, CopyPutsTheTextOnTheClipboard)
{
    ready();
    const Value answer = call("COPY", {"Zeile 1|Zeile 2"});
    EXPECT_EQ(answer, Value(1));
    EXPECT_EQ(answer.type(), ValueType::Integer);
    EXPECT_EQ(m_probe->get("CLIPBOARD"), Value("Zeile 1\r\nZeile 2"));
    EXPECT_EQ(log().last(), "ActiveX-Anfrage: Copy (Clipboard)Zeile 1|Zeile 2");
    EXPECT_EQ(automate({appProgId, "Copy", "s:Neu"}).out, "i:1\n");
    EXPECT_EQ(m_probe->get("CLIPBOARD"), Value("Neu"));
}

TEST_F(AutomationRequests, ShowGesetzOpensOnlyLawTextsOfTheSysFolder)
{
    ready();
    for (const char *file : {"SYS/BAUGB.CHM", "SYS/BAUGB.HLP", "SYS/BauNVO.hlp", "SYS/NOTES.TXT", "GFK/GEHEIM.CHM"})
        m_installation.writeFile(file, "x");
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { call("SHOWGESETZ", {"BAUGB"}); }, &message), Kind::MemberFailed);
    EXPECT_EQ(message, "Das Öffnen von Hilfedateien steht hier nicht zur Verfügung.");
    EXPECT_EQ(log().first(), "ActiveX-Anfrage: ShowGesetz BAUGB");

    withFrameParts();
    const struct
    {
        const char *name;
        const char *opened;
    } found[] = {
        {"baugb", "BAUGB.CHM"},          // the .CHM file first
        {" BauNVO ", "BauNVO.hlp"},      // else the .HLP file, as it is spelled
        {"BAUGB.HLP", "BAUGB.HLP"},      // a name with extension is taken as it is
        {"baugb.chm", "BAUGB.CHM"},
    };
    QStringList opened;
    for (const auto &c : found) {
        EXPECT_EQ(call("ShowGesetz", {c.name}), Value()) << c.name;
        opened.append(c.opened);
    }
    EXPECT_EQ(m_probe->get("HELPFILES"), Value(opened.join(u'\n')));
    EXPECT_TRUE(log().contains("ActiveX-Anfrage: ShowGesetz BAUNVO"));

    const QString outside = m_installation.root() + "/GFK/GEHEIM.CHM";
    for (const QString &name : {QString("../GFK/GEHEIM.CHM"), outside, QString("..\\GFK\\GEHEIM"),
                                QString("NOTES.TXT"), QString("NOTES"), QString("GEHEIM"), QString("FEHLT.CHM"),
                                QString(""), QString(".."), QString("BAU\nGB")}) {
        EXPECT_EQ(testsupport::errorKindOf([&] { call("ShowGesetz", {name}); }), Kind::BadArgument) << name.toStdString();
        EXPECT_TRUE(log().last().startsWith("ActiveX-Fehler ShowGesetz (BadArgument): Gesetzestext „")) << name.toStdString();
    }
    EXPECT_EQ(m_probe->get("HELPFILES"), Value(opened.join(u'\n')));
    EXPECT_TRUE(log().contains("ActiveX-Anfrage: ShowGesetz ../GFK/GEHEIM.CHM"));
}

TEST_F(AutomationRequests, ImportPointsFromDbStartsOrFindsThePointImport)
{
    ready();
    const qsizetype lines = log().size();
    Value answer = call("IMPORTPOINTSFROMDB");
    EXPECT_EQ(answer, Value(0));
    EXPECT_EQ(answer.type(), ValueType::Integer);
    EXPECT_EQ(boxes(), QStringList{"Brelvane Morvellian 5 Punktimport|error|Ich habe das Programm zum "
                                   "Importieren der Punkte nicht gefunden!\r\n(DEVAVEVO.EXE fehlt!)|"});

    m_installation.writeFile("DBK/devavevo.exe", "x");
    EXPECT_EQ(call("ImportPointsFromDB"), Value(0));   // neither running nor startable: no message
    EXPECT_EQ(probeCount("BOXCOUNT"), 1);

    QProcess pointImport;
    pointImport.start(QStringLiteral(POINT_IMPORT), {"--progid", "qapoints.application"});
    ASSERT_TRUE(objectWhenServed("qapoints.application"));
    EXPECT_EQ(call("ImportPointsFromDB"), Value(1));
    EXPECT_EQ(log().size(), lines);   // not logged
    pointImport.kill();
    pointImport.waitForFinished();
}

TEST_F(AutomationRequests, StartObjVwOpensTheCatalogueThroughTheShell)
{
    ready();
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { call("STARTOBJVW", {"4711", "Seite"}); }, &message), Kind::MemberFailed);
    EXPECT_EQ(message, "Das Programmfenster steht hier nicht zur Verfügung.");

    withShell();
    const Value answer = call("StartObjVw", {"4711", "Seite"});
    ASSERT_EQ(answer.type(), ValueType::Object);
    EXPECT_EQ(answer.object()->get("NAME"), Value("Morvellian2000-ActiveXServer"));
    call("StartObjVw");
    EXPECT_EQ(m_probe->get("CATALOGUECALLS"), Value("4711|Seite\n|"));
}

TEST_F(AutomationRequests, ActiveDocumentIsReachedThroughTheApplicationWindow)
{
    ready();
    EXPECT_TRUE(m_app->get("APPLICATIONWINDOW").isEmpty());
    withShell();
    const auto shell = m_app->get("ApplicationWindow").object();
    ASSERT_TRUE(shell);
    EXPECT_TRUE(shell->get("ACTIVEDOCUMENT").isEmpty());
    EXPECT_EQ(shell->get("OPENPROJECTS").object()->get("COUNT"), Value(0));

    m_probe->invoke("OPENPROJECT", {"Bebauungsplan Nord"});
    m_probe->invoke("OPENPROJECT", {QString::fromUtf8("Grünfläche Ost")});
    EXPECT_EQ(shell->get("ACTIVEDOCUMENTNAME"), Value(QString::fromUtf8("GRÜNFLÄCHE OST")));
    EXPECT_EQ(shell->get("ActiveDocument").object()->get("CAPTION"), Value(QString::fromUtf8("Grünfläche Ost")));
    shell->set("ACTIVEDOCUMENTNAME", "Bebauungsplan Nord");
    EXPECT_EQ(automate({appProgId, ".APPLICATIONWINDOW", ".ACTIVEDOCUMENT", ".CAPTION"}).out,
              "s:Bebauungsplan Nord\n");
    const auto projects = shell->get("OPENPROJECTS").object();
    EXPECT_EQ(projects->get("COUNT"), Value(2));
    EXPECT_EQ(projects->invoke("ITEM", {"GRUENFLAECHE_OST"}).object()->get("CAPTION"),
              Value(QString::fromUtf8("Grünfläche Ost")));
    EXPECT_TRUE(projects->invoke("ITEM", {"NIRGENDWO"}).isEmpty());

    // A window that is gone is never handed out; a client still holding it gets an error.
    const auto held = shell->get("ACTIVEDOCUMENT").object();
    m_probe->invoke("CLOSEPROJECT", {"Bebauungsplan Nord", false});
    EXPECT_EQ(testsupport::errorKindOf([&] { held->get("CAPTION"); }), Kind::MemberFailed);
    EXPECT_TRUE(shell->get("ACTIVEDOCUMENT").isEmpty());
    EXPECT_EQ(projects->get("COUNT"), Value(1));
    m_probe->invoke("CLOSEPROJECT", {QString::fromUtf8("Grünfläche Ost"), true});
    EXPECT_EQ(projects->get("COUNT"), Value(0));
    EXPECT_EQ(shell->get("ACTIVEDOCUMENTNAME"), Value(""));
}

TEST_F(AutomationRequests, ObjectsOfAClientThatLeavesAreDropped)
{
    ready();
    withShell();
    m_probe->invoke("OPENPROJECT", {"Plan"});
    QProcess client;
    client.start(QStringLiteral(TEST_SERVER), {"--hold", appProgId, "APPLICATIONWINDOW", "ACTIVEDOCUMENT"});
    ASSERT_TRUE(client.waitForReadyRead(15000));
    EXPECT_EQ(client.readLine(), "holding\n");
    // the project window it holds; the shell it passed through is released asynchronously
    EXPECT_TRUE(testsupport::eventually([&] { return probeCount("EXPORTEDOBJECTS") == 1; }));
    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(testsupport::eventually([&] { return probeCount("EXPORTEDOBJECTS") == 0; }));
}

TEST_F(AutomationRequests, UnknownMembersAndBadArgumentsAreErrorsThatTheLogKeeps)
{
    ready();
    EXPECT_EQ(testsupport::errorKindOf([&] { call("FORMATC"); }), Kind::UnknownMember);
    EXPECT_EQ(testsupport::errorKindOf([&] { call("Copy"); }), Kind::BadArgumentCount);
    EXPECT_EQ(testsupport::errorKindOf([&] { call("GetSystemInfo", {42}); }), Kind::BadArgument);
    const QStringList last = log().mid(log().size() - 3);
    ASSERT_EQ(last.size(), 3);
    EXPECT_TRUE(last.at(0).startsWith("ActiveX-Fehler FORMATC (UnknownMember): ")) << last.at(0).toStdString();
    EXPECT_TRUE(last.at(1).startsWith("ActiveX-Fehler Copy (BadArgumentCount): ")) << last.at(1).toStdString();
    EXPECT_TRUE(last.at(2).startsWith("ActiveX-Fehler GetSystemInfo (BadArgument): ")) << last.at(2).toStdString();
    EXPECT_EQ(call("GetSystemInfo", {"DBK-PFAD"}), Value(m_installation.root() + "/DBK/"));   // goes on
}

namespace {

void addCode(maker::CodeTable &table, const QString &foreign, const QString &code, const QString &descript = {},
             const QString &specify = {})
{
    ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
    ASSERT_TRUE(table.APPEND());
    table.FIELDPUT(table.FIELDNAME(1), foreign);   // each code table begins with its foreign code
    table.FIELDPUT(maker::CodeTable::CODE_NR, code);
    table.FIELDPUT(maker::CodeTable::DESCRIPT, descript);
    table.FIELDPUT(maker::CodeTable::SPECIFY, specify);
    ASSERT_TRUE(table.COMMIT()) << table.STATUS().toStdString();
}

} // namespace

TEST_F(AutomationRequests, CodeTablesOpenCloseAndConvertCodes)
{
    maker::setWorkDirectory(m_installation.dbk());
    {
        maker::dbWSLC wslc;
        addCode(wslc, "ab12", "4711", QString::fromUtf8(" Wohnbaufläche "), "allgemein");
        addCode(wslc, "AB123", "9999");
        maker::dbNutzZuOrd arcInfo;
        addCode(arcInfo, "Arc 1", "1234");
        maker::dbStadtbau stadtbau;
        addCode(stadtbau, "ST-1", "5678");
    }
    ready();

    // A conversion opens the table, which then stays open.
    EXPECT_EQ(call("CodeWSLCToMor", {" ab12 "}), Value("4711"));
    EXPECT_EQ(log().last(), "ActiveX-Anfrage: CodeWSLCToMor  ab12 ");
    EXPECT_EQ(call("OPENWSLCDB"), Value("0"));
    EXPECT_EQ(call("CLOSEWSLCDB"), Value("1"));
    EXPECT_EQ(call("CLOSEWSLCDB"), Value("0"));
    EXPECT_EQ(call("OPENWSLCDB"), Value("1"));
    EXPECT_EQ(call("OPENWSLCDB"), Value("0"));

    const struct
    {
        const char *member;
        Arguments args;
        QString answer;
        QString logged;
    } cases[] = {
        {"CODEWSLCTOMOR", {"AB123"}, "9999", "CodeWSLCToMor AB123"},
        {"CODEWSLCTOMOR", {"AB1"}, "", "CodeWSLCToMor AB1"},   // only the whole code
        {"CODEWSLCTOMOR", {""}, "", "CodeWSLCToMor "},
        {"GETWSLCDESCRIPTION", {"ab12"}, QString::fromUtf8("Wohnbaufläche"), "GetWSLCDescription ab12"},
        {"GETWSLCSPECIFY", {"AB12"}, "allgemein", "GetWSLCSpecify AB12"},
        {"GETWSLCSPECIFY", {"ZZ"}, "", "GetWSLCSpecify ZZ"},
        {"GETWSLCFIELD", {"code_nr", "ab12"}, "4711", "GetWSLCField code_nr ab12"},
        {"GETWSLCFIELD", {"FARBE", "ab12"}, "", "GetWSLCField FARBE ab12"},
        {"CODEARCINFOTOMOR", {"arc 1"}, "1234", "CodeArcInfoToMor arc 1"},
        {"CODESTADTBAUTOMOR", {"st-1"}, "5678", "CodeStadtbauToMor st-1"},
        {"CODESTADTBAUTOMOR", {"ST-2"}, "", "CodeStadtbauToMor ST-2"},
        {"OPENARCINFODB", {}, "0", "OpenArcInfoDB()"},
        {"CLOSEARCINFODB", {}, "1", "CloseArcInfoDB()"},
        {"CLOSEARCINFODB", {}, "0", "CloseArcInfoDB()"},
        {"OPENARCINFODB", {}, "1", "OpenArcInfoDB()"},
        {"CLOSESTADTBAUDB", {}, "1", "CloseStadtbauDB"},
        {"OPENSTADTBAUDB", {}, "1", "OpenStadtbauDB"},
        {"OPENSTADTBAUDB", {}, "0", "OpenStadtbauDB"},
    };
    for (const auto &c : cases) {
        const Value answer = call(c.member, c.args);
        EXPECT_EQ(answer, Value(c.answer)) << c.member << " " << c.logged.toStdString();
        EXPECT_EQ(answer.type(), ValueType::Text);
        EXPECT_EQ(log().last(), "ActiveX-Anfrage: " + c.logged);
    }
}

TEST_F(AutomationRequests, ACodeTableThatCannotBeOpenedIsAnErrorAndStaysClosed)
{
    m_installation.writeFile("DBK/NUTZZORD.DBF", "kein dBASE");
    ready();
    EXPECT_EQ(testsupport::errorKindOf([&] { call("OPENARCINFODB"); }), Kind::MemberFailed);
    EXPECT_TRUE(log().last().startsWith("ActiveX-Fehler OPENARCINFODB (MemberFailed): Die Codetabelle lässt sich nicht öffnen. "))
        << log().last().toStdString();
    EXPECT_EQ(testsupport::errorKindOf([&] { call("CODEARCINFOTOMOR", {"1"}); }), Kind::MemberFailed);
    EXPECT_EQ(call("CLOSEARCINFODB"), Value("0"));
}

TEST_F(AutomationRequests, CreateDbAndOpenDbGiveTablesWithDatesAndLogicalsAsTexts)
{
    ready();
    const qsizetype lines = log().size();
    const Value created = call("CREATEDB", {"Flaechen.dbf", "CODE_NR-C-10-0;FLAECHE-N-12-3;datum-d-8-0;OK-L-1-0"});
    EXPECT_EQ(created, Value(1));
    EXPECT_EQ(created.type(), ValueType::Integer);
    {
        maker::MYSERVER check(m_installation.dbk() + "/Flaechen.dbf");
        ASSERT_TRUE(check.USED()) << check.STATUS().toStdString();
        EXPECT_EQ(check.DBSTRUCT(), (maker::Structure{{"CODE_NR", "C", 10, 0}, {"FLAECHE", "N", 12, 3},
                                                      {"DATUM", "D", 8, 0}, {"OK", "L", 1, 0}}));
    }
    for (const char *structure : {"NAME-Q-10-0", "NAME-C-zehn-0", "", "NAME-C-10-0;NAME-C-10-0"})
        EXPECT_EQ(call("CREATEDB", {"Falsch.dbf", structure}), Value(0)) << structure;

    const auto table = call("OPENDB", {m_installation.dbk() + "/FLAECHEN"}).object();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->invoke("APPEND", {}), Value(true));
    const Value self = table->invoke("FIELDPUT", {"CODE_NR", "4711"});
    EXPECT_EQ(self.object()->get("RECNO"), Value(1));
    table->invoke("FieldPut", {"DATUM", "24.12.2026"});
    table->invoke("FieldPut", {"OK", "1"});
    table->invoke("FieldPut", {"FLAECHE", 12.5});
    EXPECT_EQ(table->invoke("COMMIT", {}), Value(true));
    EXPECT_EQ(table->invoke("FIELDGET", {"DATUM"}), Value("24.12.2026"));
    EXPECT_EQ(table->invoke("FIELDGET", {"OK"}), Value("1"));
    EXPECT_EQ(table->invoke("FIELDGET", {"FLAECHE"}), Value(12.5));
    EXPECT_EQ(table->invoke("FIELDGET", {"code_nr"}).text().trimmed(), "4711");
    // A client's logical value is stored as such; any text but "1" is false, not an error. A
    // value another field cannot hold is refused with its reason and the field keeps what it held.
    table->invoke("FieldPut", {"OK", false});
    EXPECT_EQ(table->invoke("FIELDGET", {"OK"}), Value("0"));
    table->invoke("FieldPut", {"OK", true});
    EXPECT_EQ(table->invoke("FIELDGET", {"OK"}), Value("1"));
    EXPECT_EQ(table->invoke("FieldPut", {"OK", "T"}).object()->get("RECNO"), Value(1));
    EXPECT_EQ(table->invoke("FIELDGET", {"OK"}), Value("0"));
    table->invoke("FieldPut", {"OK", "1"});
    QString reason;
    EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("FieldPut", {"DATUM", qint64(3)}); }, &reason),
              Kind::BadArgument);
    EXPECT_EQ(reason, "Das Datumsfeld DATUM nimmt ein Datum oder einen Text wie „24.12.2026“ (leer: kein Datum), "
                      "nicht die Zahl 3.");
    EXPECT_EQ(table->invoke("FIELDGET", {"OK"}), Value("1"));
    EXPECT_EQ(table->invoke("FIELDGET", {"DATUM"}), Value("24.12.2026"));
    // A date value (a client with a date type) is stored as that date, not as the empty one.
    table->invoke("FieldPut", {"DATUM", QDate(2026, 12, 14)});
    EXPECT_EQ(table->invoke("COMMIT", {}), Value(true));
    EXPECT_EQ(table->invoke("FIELDGET", {"DATUM"}), Value("14.12.2026"));
    EXPECT_EQ(testsupport::errorKindOf([&] { table->invoke("FIELDGET", {"NIX"}); }), Kind::MemberFailed);
    EXPECT_EQ(table->invoke("GOTOP", {}), Value(true));
    EXPECT_EQ(table->get("EOF"), Value(false));
    EXPECT_EQ(table->invoke("SKIP", {}), Value(true));
    EXPECT_EQ(table->get("EOF"), Value(true));

    EXPECT_EQ(testsupport::errorKindOf([&] { call("OPENDB", {"FEHLT"}); }), Kind::MemberFailed);
    // The errors are logged; the requests themselves are not.
    const QStringList logged = log().mid(lines);
    ASSERT_EQ(logged.size(), 3) << logged.join('\n').toStdString();
    EXPECT_TRUE(logged.at(0).startsWith("ActiveX-Fehler FieldPut (BadArgument): Das Datumsfeld DATUM"));
    EXPECT_TRUE(logged.at(1).startsWith("ActiveX-Fehler FIELDGET (MemberFailed): Die Tabelle hat kein Feld NIX."));
    EXPECT_TRUE(logged.at(2).startsWith("ActiveX-Fehler OPENDB (MemberFailed): Die Tabelle „FEHLT“ lässt sich nicht öffnen. Im Arbeitsverzeichnis gibt es sie nicht."));
}

// A memo that cannot be read (its block lies outside the memo file, as a memo file put back
// from before it leaves it) fails FIELDGET with the reason, as a bad FIELDPUT fails; it is
// no empty text. The next field read answers again.
TEST_F(AutomationRequests, FieldGetOfAMemoOutsideItsMemoFileFailsWithTheReason)
{
    ready();
    const QString table = m_installation.dbk() + "/NOTIZEN.DBF";
    ASSERT_TRUE(maker::MYSERVER::CREATE(table, {{"CODE_NR", "C", 10, 0}, {"NOTIZ", "M", 10, 0}}));
    QFile memo(m_installation.dbk() + "/NOTIZEN.FPT");
    ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
    const QByteArray emptyMemoFile = memo.readAll();
    memo.close();
    {
        maker::MYSERVER writer(table);
        ASSERT_TRUE(writer.APPEND());
        ASSERT_TRUE(writer.FIELDPUT("CODE_NR", "4711"));
        ASSERT_TRUE(writer.FIELDPUT("NOTIZ", "Grünfläche am Bach"));
        ASSERT_TRUE(writer.COMMIT()) << writer.STATUS().toStdString();
    }
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    memo.write(emptyMemoFile);
    memo.close();

    const auto server = call("OPENDB", {table}).object();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->invoke("GOTOP", {}), Value(true));
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { server->invoke("FIELDGET", {"NOTIZ"}); }, &message), Kind::MemberFailed);
    EXPECT_EQ(message, "Das Feld NOTIZ lässt sich nicht lesen: Die Tabelle, ihr Memo oder ihr Index ist beschädigt.");
    EXPECT_EQ(server->invoke("FIELDGET", {"CODE_NR"}).text().trimmed(), "4711");
}

TEST_F(AutomationRequests, OpenDbRefusesNamesAFileSystemCannotTakeAndBoundsTablesPerClient)
{
    ready();
    ASSERT_EQ(call("CREATEDB", {"A", "NR-N-5-0"}), Value(1));
    for (const QString &name : {QString("A") + QChar(u'\0') + "B", QString(), QString("   ")}) {
        QString message;
        EXPECT_EQ(testsupport::errorKindOf([&] { call("OPENDB", {name}); }, &message), Kind::BadArgument)
            << name.toStdString();
        EXPECT_TRUE(message.endsWith("ist kein Tabellenname.")) << message.toStdString();
    }
    EXPECT_EQ(probeCount("EXPORTEDOBJECTS"), 0);

    // One client cannot take all the server's file handles.
    QList<Value> tables;
    for (int i = 0; i < platform::automation::Server::maxObjectsPerClient; ++i)
        tables.append(call("OPENDB", {"A"}));
    QString message;
    EXPECT_EQ(testsupport::errorKindOf([&] { call("OPENDB", {"A"}); }, &message), Kind::MemberFailed);
    EXPECT_TRUE(message.contains("zuerst welche freigeben")) << message.toStdString();
    EXPECT_EQ(probeCount("EXPORTEDOBJECTS"), platform::automation::Server::maxObjectsPerClient);
    tables.removeLast();
    EXPECT_EQ(call("OPENDB", {"A"}).object()->get("USED"), Value(true));
}

// Clients of a start-up that takes longer than they wait.
class ImpatientClients : public AutomationRequests
{
protected:
    QStringList serverArguments() const override { return {"--hold-limit", "100"}; }
};

TEST_F(ImpatientClients, ABusyAnswerIsLoggedOncePerClient)
{
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(testsupport::errorKindOf([&] { m_app->get("NAME"); }), Kind::Busy);
    for (int i = 0; i < 2; ++i) {
        const ToolRun busy = automate({appProgId, ".NAME"});   // two more clients
        EXPECT_EQ(busy.exitCode, 1);
        EXPECT_TRUE(busy.err.startsWith("automate: Busy: ")) << busy.err.toStdString();
    }
    ready();
    EXPECT_EQ(m_app->get("NAME"), Value("Morvellian2000-ActiveXServer"));
    const QStringList busy = log().filter("(Busy)");
    ASSERT_EQ(busy.size(), 3) << log().join('\n').toStdString();
    EXPECT_EQ(busy.front(), "ActiveX-Fehler NAME (Busy): Das Programm startet noch und nimmt noch keine Aufrufe an.");
}

TEST_F(AutomationRequests, CreateDbMakesOnlyTheClientsOwnTablesInTheWorkDirectory)
{
    maker::setWorkDirectory(m_installation.dbk());
    {
        maker::dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        ASSERT_TRUE(profiles.FIELDPUT("PNAME", "Bebauungsplan"));
        ASSERT_TRUE(profiles.FIELDPUT("DATEI", "BPLAN7"));
        ASSERT_TRUE(profiles.CLOSE());
    }
    maker::setWorkDirectory({});
    const QString outside = m_installation.writeFile("notizen.txt", "Notizen");
    for (const char *table : {"AUTOINC", "PROJEKTE", "DBZEICHN", "BRNT", "BPLAN7", "NUTZZORD", "FLBILDEF"})
        m_installation.writeFile(QString("DBK/%1.DBF").arg(table), "bleibt");
    ready();
    const QString refused[] = {"autoinc", "Projekte.DBF", "dbzeichn.dbf", "BRNT", "bplan7.DBF", "NutzZOrd", "FLBILDEF",
                               "FLBIL", "OBJPROF", "../Fremd", "SYS/Fremd", "a\\b", outside, "Liste.txt",
                               "Fremd\n", "", ".."};
    for (const QString &name : refused)
        EXPECT_EQ(testsupport::errorKindOf([&] { call("CREATEDB", {name, "NR-N-5-0"}); }), Kind::BadArgument)
            << name.toStdString();
    for (const char *table : {"AUTOINC", "PROJEKTE", "DBZEICHN", "BRNT", "BPLAN7", "NUTZZORD", "FLBILDEF"}) {
        QFile file(m_installation.dbk() + QString("/%1.DBF").arg(table));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << table;
        EXPECT_EQ(file.readAll(), "bleibt") << table;
    }
    QFile notes(outside);
    ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
    EXPECT_EQ(notes.readAll(), "Notizen");
    EXPECT_FALSE(QFile::exists(m_installation.root() + "/Fremd.DBF"));
    EXPECT_FALSE(QFile::exists(m_installation.folder("SYS") + "/Fremd.DBF"));
    EXPECT_FALSE(QFile::exists(m_installation.dbk() + "/FLBIL.DBF"));

    EXPECT_EQ(call("CREATEDB", {"Bplan7 Punkte.dbf", "NR-N-5-0"}), Value(1));
    EXPECT_TRUE(QFile::exists(m_installation.dbk() + "/Bplan7 Punkte.dbf"));
}

TEST_F(AutomationRequests, ATableOfAClientThatLeavesIsClosed)
{
    ready();
    ASSERT_EQ(call("CREATEDB", {"PUNKTE", "NR-N-5-0"}), Value(1));
    const QString file = m_installation.dbk() + "/PUNKTE.DBF";
    QProcess client;
    client.start(QStringLiteral(TEST_SERVER), {"--hold", appProgId, "OPENDB:" + file});
    ASSERT_TRUE(client.waitForReadyRead(15000));
    EXPECT_EQ(client.readLine(), "holding\n");
    EXPECT_EQ(probeCount("EXPORTEDOBJECTS"), 1);
    EXPECT_FALSE(maker::MYSERVER(file, false).USED());   // the client's server holds it open

    client.kill();
    client.waitForFinished();
    EXPECT_TRUE(testsupport::eventually([&] { return probeCount("EXPORTEDOBJECTS") == 0; }));
    EXPECT_TRUE(testsupport::eventually([&] { return maker::MYSERVER(file, false).USED(); }));
}

// Another copy of the program holding the bus names, as a connection of this process's own.
class OtherCopy
{
public:
    explicit OtherCopy(const QStringList &progIds) : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other copy"))
    {
        for (const QString &id : progIds)
            EXPECT_EQ(m_bus.interface()->registerService(busNameForProgId(id)).value(),
                      QDBusConnectionInterface::ServiceRegistered);
    }
    ~OtherCopy() { end(); }
    void end()
    {
        if (m_bus.isConnected())
            QDBusConnection::disconnectFromBus(m_bus.name());
        m_bus = QDBusConnection(QStringLiteral("ended"));
    }

private:
    QDBusConnection m_bus;
};

// An application object of its own on the private bus, started as the planner starts the
// program or (with "/Automation") as the bus starts it for a client; notes the warnings.
struct CopyUnderTest
{
    explicit CopyUnderTest(const QStringList &arguments)
    {
        warnings().clear();
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtWarningMsg)
                warnings().append(text);
        });
        core::MOR2000::Setup setup;
        setup.arguments = arguments;
        setup.programPath = services.filePath("brelvane");
        setup.workDirectory = services.path();
        setup.serviceDirectory = services.path();
        setup.bus = bus;
        application = std::make_unique<core::MOR2000>(std::move(setup));
    }
    ~CopyUnderTest()
    {
        application.reset();
        qInstallMessageHandler(previous);
        QDBusConnection::disconnectFromBus(bus.name());
    }
    static QStringList &warnings()
    {
        static QStringList noted;
        return noted;
    }
    QString ownerOf(const QString &progId) const { return bus.interface()->serviceOwner(busNameForProgId(progId)); }

    QTemporaryDir services;
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "copy under test");
    QtMessageHandler previous = nullptr;
    std::unique_ptr<core::MOR2000> application;
};

bool eventuallyWithEvents(const std::function<bool()> &condition)
{
    const QDeadlineTimer deadline(15000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// A copy the planner starts while another one serves waits for the names and has them as
// soon as that copy ends: the CAD side's next call never finds the names free (which would
// start yet another copy).
TEST(SecondCopy, ACopyThePlannerStartsWaitsForTheNamesAndTakesThemWhenTheFirstEnds)
{
    testsupport::usePrivateSessionBus();
    testsupport::ensureCoreApplication();
    OtherCopy first({core::MOR2000::versionedProgId, core::MOR2000::progId});
    CopyUnderTest second({});
    EXPECT_TRUE(second.application->automationServedElsewhere());
    EXPECT_FALSE(second.application->activationNotNeeded());
    EXPECT_EQ(CopyUnderTest::warnings().filter("cannot serve"), QStringList());

    first.end();
    EXPECT_TRUE(eventuallyWithEvents([&] { return !second.application->automationServedElsewhere(); }));
    for (const QString &id : {core::MOR2000::versionedProgId, core::MOR2000::progId})
        EXPECT_EQ(second.ownerOf(id), second.bus.baseService()) << id.toStdString();
}

// The bus starts the program for a client when no copy holds the names; a copy that started
// at the same moment may take them first and answers that client: the one the bus started
// is not needed. Holding only one of the names is no such copy: the program serves the other
// and says who holds the one it could not have.
TEST(SecondCopy, ACopyTheBusStartedIsNotNeededWhenAnotherCopyHasTheNames)
{
    testsupport::usePrivateSessionBus();
    testsupport::ensureCoreApplication();
    {
        OtherCopy first({core::MOR2000::versionedProgId, core::MOR2000::progId});
        CopyUnderTest started({"/Automation"});
        EXPECT_TRUE(started.application->activationNotNeeded());
        EXPECT_EQ(CopyUnderTest::warnings().filter("cannot serve"), QStringList());
    }
    {
        OtherCopy holder({core::MOR2000::progId});
        CopyUnderTest started({"/Automation"});
        EXPECT_FALSE(started.application->activationNotNeeded());
        EXPECT_EQ(started.ownerOf(core::MOR2000::versionedProgId), started.bus.baseService());
        const QStringList notServed = CopyUnderTest::warnings().filter("cannot serve");
        ASSERT_EQ(notServed.size(), 1) << CopyUnderTest::warnings().join('\n').toStdString();
        EXPECT_TRUE(notServed.front().startsWith(QString("cannot serve Morvellian2000.Application: process %1 (")
                                                     .arg(QCoreApplication::applicationPid())))
            << notServed.front().toStdString();
        EXPECT_TRUE(notServed.front().contains("core_bus_tests")) << notServed.front().toStdString();
        EXPECT_TRUE(notServed.front().endsWith(") serves it; clients are answered there"))
            << notServed.front().toStdString();
    }
}

// Every answer a caller gets is German and names the value as the caller sent it, on the bus
// (a client of the contract alone) and on the direct road (the client library): unknown
// member, wrong number of arguments, a missing table, a missing law text, a field change at
// the end of a table, a date no table can store, and a field of a closed table.
TEST_F(AutomationRequests, EveryAnswerIsGermanWithTheValueAsSent)
{
    ready();
    const QString answered = "beantwortet";
    const QDate late(10000, 1, 1);
    const QDate early(-44, 3, 15);
    for (const Road road : {Road::Bus, Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const bool onBus = road == Road::Bus;
        const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
        testsupport::CalledObject table;
        const QString name = onBus ? "TERMINB" : "TERMIND";
        // A date travels on the bus as a text "yyyy-MM-dd", which a year of five digits does not fit.
        const QString lateRefused = onBus ? "Der Text „10000-01-01“ ist kein Datum der Form JJJJ-MM-TT."
                                          : "Das Datumsfeld D1 nimmt Daten der Jahre 1 bis 9999, nicht das Datum 01.01.10000.";
        const struct
        {
            bool onTable;
            QString member;
            Arguments args;
            QString answer;
        } steps[] = {
            {false, "GibtEsNicht", {}, "Das Objekt kennt kein Element GibtEsNicht."},
            {false, "OpenDb", {}, "OpenDb erwartet 1 Argument, erhielt aber 0."},
            {false, "ShowMessage", {"info", "a", "b"}, "ShowMessage erwartet 0 bis 2 Argumente, erhielt aber 3."},
            {false, "OpenDB", {"Fehlt"}, "Die Tabelle „Fehlt“ lässt sich nicht öffnen. Im Arbeitsverzeichnis gibt es sie nicht."},
            {false, "ShowGesetz", {"NICHTDA"}, "Gesetzestext „NICHTDA“ abgelehnt: Im SYS-Verzeichnis gibt es keine solche Datei."},
            {false, "CreateDB", {name, "NAME-C-10-0;D1-D-8-0"}, answered},
            {false, "OpenDB", {name}, answered},
            {true, "FieldPut", {"Name", "x"},
             "Die Tabelle steht hinter ihrem letzten Datensatz: Dort gibt es kein Feld Name zu ändern."},
            {true, "Append", {}, answered},
            {true, "FieldPut", {"D1", late}, lateRefused},
            {true, "FieldPut", {"D1", early}, "Das Datumsfeld D1 nimmt Daten der Jahre 1 bis 9999, nicht das Datum 15.03.-44."},
            {true, "FieldGet", {"Nix"}, "Die Tabelle hat kein Feld Nix."},
            {true, "Close", {}, answered},
            {true, "FieldGet", {"NAME"}, "Die Tabelle ist geschlossen; ihr Feld NAME lässt sich nicht erreichen."},
        };
        for (const auto &step : steps)
            EXPECT_EQ(testsupport::answerOf(step.onTable ? table : app, step.member, step.args, &table), step.answer)
                << step.member.toStdString();
    }
}

// One argument of a megabyte in any text position is answered, and what the program shows or
// logs of it is cut: a box would take minutes to lay it out, and the log would hold it all.
TEST_F(AutomationRequests, AMegabyteArgumentIsCutInBoxesAndLogLines)
{
    ready();
    withShell();
    const QString huge(1 << 20, u'A');
    const struct
    {
        QString member;
        Arguments args;
    } calls[] = {
        {"ShowMessage", {huge, "Text"}},   {"ShowMessage", {"info", huge}},  {"ShowMessage", {"error", huge + "|" + huge}},
        {"GetSystemInfo", {huge}},        {"ShowGesetz", {huge}},           {"Copy", {huge}},
        {"CodeWSLCToMor", {huge}},        {"GetWSLCField", {huge, "1"}},    {"GetWSLCField", {"CODE_NR", huge}},
        {"OpenDB", {huge}},               {"CreateDB", {huge, "A-C-1-0"}},  {"CreateDB", {"Gross", huge}},
        {"StartObjVw", {huge, huge}},     {huge, {}},
    };
    // A text cut keeps 2000 characters and says how long it was.
    const qsizetype longest = 2000 + QString("… (%1 Zeichen)").arg(2 * huge.size() + 1).size();
    for (const auto &c : calls) {
        SCOPED_TRACE(c.member.left(20).toStdString());
        const qint64 boxesBefore = probeCount("BOXCOUNT");
        try {
            call(c.member, c.args);
        } catch (const AutomationError &) {
            // refused at once: as good an answer as any
        }
        for (const QString &line : log())
            EXPECT_LE(line.size(), longest) << line.left(80).toStdString();
        for (const QString &box : boxes(boxesBefore))
            EXPECT_LE(box.size(), 100 + longest) << box.left(80).toStdString();
    }
    EXPECT_EQ(boxes().size(), 3);   // the three messages, the first one of a type there is none of
    EXPECT_TRUE(boxes().at(0).startsWith("Programmfehler|information|Messagebox vom Typ AAAA"));
}

namespace {

// Every file of a folder with its bytes, the program's log left out (it grows with each request).
QMap<QString, QByteArray> filesIn(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        if (file.suffix().compare("LOG", Qt::CaseInsensitive) == 0)
            continue;
        QFile bytes(file.filePath());
        files.insert(file.fileName(), bytes.open(QIODevice::ReadOnly) ? bytes.readAll() : QByteArray("unreadable"));
    }
    return files;
}

} // namespace

// A CAD side told that a table is missing may create it anew, over one that could be mended:
// OPENDB tells so only of a table that is not there, on both roads. A damaged one (cut short,
// empty, not a table at all), in any spelling of its name, is refused with what the table layer
// found; while the program has no file descriptor left, every table is refused with that reason
// (whether one whose name is spelled otherwise is there cannot be told then). Nothing in the
// work directory is made or changed.
TEST_F(AutomationRequests, OpenDbTellsMissingOnlyOfATableThatIsNotThere)
{
    ready();
    const QString dbk = m_installation.dbk();
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk + "/GANZ.DBF", {{"CODE_NR", "C", 10, 0}}));
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk + "/KURZ.DBF", {{"CODE_NR", "C", 10, 0}}));
    ASSERT_TRUE(QFile::resize(dbk + "/KURZ.DBF", 10));
    m_installation.writeFile("DBK/Leer.dbf", "");
    m_installation.writeFile("DBK/Muell.dbf", QByteArray("Das ist keine Tabelle.\r\n").repeated(40));
    const QString damaged = "Die Tabelle, ihr Memo oder ihr Index ist beschädigt.\r\n(Datei " + dbk;
    const QString tooMany = "Es sind zu viele Dateien geöffnet.";
    const struct
    {
        QString name;
        QString answer;   // what the answer begins with, after "Die Tabelle „name“ lässt sich nicht öffnen. "
    } sound[] = {
        {"kurz", damaged + "/KURZ.DBF, Byte "},
        {"LEER.DBF", damaged + "/Leer.dbf, Byte "},
        {dbk + "/MUELL", damaged + "/Muell.dbf, Byte "},
        {"Fehlt", "Im Arbeitsverzeichnis gibt es sie nicht."},
    }, outOfFiles[] = {
        {"GANZ.DBF", tooMany},
        {"ganz", tooMany},
        {"Fehlt", tooMany},
    };
    const auto check = [&](const testsupport::CalledObject &app, const auto &cases) {
        for (const auto &c : cases) {
            const QString answer = testsupport::answerOf(app, "OpenDB", {c.name});
            EXPECT_TRUE(answer.startsWith("Die Tabelle „" + c.name + "“ lässt sich nicht öffnen. " + c.answer))
                << c.name.toStdString() << ": " << answer.toStdString();
        }
    };
    const testsupport::CalledObject roads[] = {testsupport::rootObject(Road::Bus, appProgId),
                                               testsupport::rootObject(Road::Direct, appProgId)};
    for (const testsupport::CalledObject &app : roads) {
        SCOPED_TRACE(testsupport::roadName(app.road));
        const QMap<QString, QByteArray> before = filesIn(dbk);
        check(app, sound);
        m_probe->invoke("USEUPFILES", {true});
        check(app, outOfFiles);
        m_probe->invoke("USEUPFILES", {false});
        EXPECT_EQ(filesIn(dbk), before) << QStringList(filesIn(dbk).keys()).join(' ').toStdString();
        EXPECT_EQ(testsupport::answerOf(app, "OpenDB", {"ganz"}), "beantwortet");
    }
}

// An answer quotes a value the caller sent as a box or a log line shows it: 2,000 characters
// and its length, on both roads, never the whole megabyte back.
TEST_F(AutomationRequests, AnAnswerQuotesAMegabyteArgumentCut)
{
    ready();
    const QString huge(1 << 20, u'A');
    const QString cut = QString(2000, u'A') + "… (1048576 Zeichen)";
    for (const Road road : {Road::Bus, Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const QString table = road == Road::Bus ? "LANGB" : "LANGD";
        const struct
        {
            bool onTable;
            QString member;
            Arguments args;
            QString answer;
        } calls[] = {
        {false, "OpenDB", {huge}, "Die Tabelle „" + cut + "“ lässt sich nicht öffnen. Im Arbeitsverzeichnis gibt es sie nicht."},
        {false, "CreateDB", {"x/" + huge.mid(2), "A-C-1-0"}, "„x/" + cut.mid(2) + "“ ist kein Tabellenname im Arbeitsverzeichnis."},
        {false, "ShowGesetz", {huge}, "Gesetzestext „" + cut + "“ abgelehnt: Im SYS-Verzeichnis gibt es keine solche Datei."},
        {false, huge, {}, "Das Objekt kennt kein Element " + cut + "."},
        {false, "CreateDB", {table, "NAME-C-10-0"}, "beantwortet"},
        {false, "OpenDB", {table}, "beantwortet"},
        {true, "Append", {}, "beantwortet"},
        {true, "FieldGet", {huge}, "Die Tabelle hat kein Feld " + cut + "."},
        {true, "FieldPut", {"NAME", huge}, "Das Zeichenfeld NAME (10 Zeichen) ist zu kurz für den Text „" + cut + "“."},
    };
        const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
        testsupport::CalledObject opened;
        for (const auto &c : calls)
            EXPECT_EQ(testsupport::answerOf(c.onTable ? opened : app, c.member, c.args, &opened), c.answer)
                << c.member.left(20).toStdString();
    }
}

// Every object path the bus delivers to the program is answered in German, the path cut as any
// value a caller sent: outside the program's tree as inside it, whatever interface the call
// names. The program goes on answering.
TEST_F(AutomationRequests, ACallOnAPathTheProgramDoesNotServeIsAnsweredInGermanWithThePathCut)
{
    ready();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QString owner = bus.interface()->serviceOwner(busNameForProgId(appProgId));
    const QString huge = "/a" + QString(200 * 1024, u'b');
    const QString unknown = "Das Objekt " + huge.left(2000) + "… (204802 Zeichen) gehört nicht zu diesem Aufrufer.";
    const QString properties = "org.freedesktop.DBus.Properties";
    const struct
    {
        QString path, interface, member;
        Kind kind;
        QString message;
    } calls[] = {
        {huge, wire::interfaceName, "GetProperty", Kind::UnknownObject, unknown},
        {huge, {}, "GetProperty", Kind::UnknownObject, unknown},
        {huge, properties, "GetAll", Kind::UnknownObject, unknown},
        {huge, "org.freedesktop.DBus.Introspectable", "Introspect", Kind::UnknownObject, unknown},
        {"/", wire::interfaceName, "GetProperty", Kind::UnknownObject, "Das Objekt / gehört nicht zu diesem Aufrufer."},
        {"/org/Fremd", "org.Fremd", "Frage", Kind::UnknownObject, "Das Objekt /org/Fremd gehört nicht zu diesem Aufrufer."},
        {wire::rootPath, properties, "GetAll", Kind::UnknownMember,
         "Die Automationsschnittstelle kennt keinen Aufruf org.freedesktop.DBus.Properties.GetAll."},
    };
    for (const auto &c : calls) {
        SCOPED_TRACE((c.path.left(20) + " " + c.interface + "." + c.member).toStdString());
        QDBusMessage message = QDBusMessage::createMethodCall(owner, c.path, c.interface, c.member);
        if (c.member != "Introspect")
            message.setArguments({QStringLiteral("NAME")});
        const QDBusMessage reply = bus.call(message);
        EXPECT_EQ(reply.errorName(), AutomationError::errorName(c.kind));
        EXPECT_EQ(reply.errorMessage(), c.message);
    }
    EXPECT_EQ(m_app->get("NAME"), Value("Morvellian2000-ActiveXServer"));
}

namespace {

// The address of the direct road that the program names on the bus.
QString peerAddress()
{
    const QString owner = QDBusConnection::sessionBus().interface()->serviceOwner(busNameForProgId(appProgId));
    const QDBusMessage ask = QDBusMessage::createMethodCall(owner, wire::rootPath, wire::interfaceName, "PeerAddress");
    return QDBusConnection::sessionBus().call(ask).arguments().value(0).toString();
}

} // namespace

// With no file descriptor left the program keeps answering on both roads. A new caller on the
// direct road is refused with the reason, and the road stays open under the same address, taking
// callers again once descriptors are free. A request that would show a box or a window, which
// could not be painted now, is refused with the reason and logged, and nothing is shown.
TEST_F(AutomationRequests, WithNoDescriptorLeftNewCallersAndWindowsAreRefusedUntilSomeAreFree)
{
    ready();
    withShell();
    withFrameParts();
    const Value sysFolder(m_installation.root() + "/SYS/");
    EXPECT_EQ(call("GetSystemInfo", {"SYS-PFAD"}), sysFolder);   // the direct road, connected before
    const QString address = peerAddress();
    ASSERT_FALSE(address.isEmpty());
    const QString tooMany = "Es sind zu viele Dateien geöffnet.";
    const QStringList newCaller{appProgId, "GetSystemInfo", "s:SYS-PFAD"};
    const struct
    {
        const char *member;
        Arguments args;
        QString window;
    } windows[] = {
        {"ShowMessage", {"INFO", "Zeile 1|Zeile 2"}, "Die Meldung „Brelvane Morvellian 5: Zeile 1 Zeile 2“"},
        {"ImportPointsFromDB", {}, "Die Meldung „Brelvane Morvellian 5 Punktimport: Ich habe das Programm zum Importieren "
                                   "der Punkte nicht gefunden! (DEVAVEVO.EXE fehlt!)“"},
        {"ShowMessage", {"BRNT_INFO", ""}, "Das Info-Fenster"},
        {"StartObjVw", {"1234", "2"}, "Die Objektverwaltung"},
    };

    m_probe->invoke("USEUPFILES", {true});
    for (int caller = 0; caller < 3; ++caller)
        EXPECT_EQ(automate(newCaller).err,
                  "automate: Busy: Das Programm kann gerade keinen weiteren Aufrufer annehmen: " + tooMany + "\n");
    for (const Road road : {Road::Bus, Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
        for (const auto &w : windows) {
            const QString refusal = w.window + " lässt sich jetzt nicht anzeigen: " + tooMany;
            EXPECT_EQ(testsupport::answerOf(app, w.member, w.args), refusal);
            EXPECT_EQ(log().last(), "ActiveX-Fehler " + QString(w.member) + " (MemberFailed): " + refusal);
        }
        EXPECT_EQ(testsupport::answerOf(app, "GetSystemInfo", {"SYS-PFAD"}), "beantwortet");
    }
    EXPECT_EQ(probeCount("BOXCOUNT"), 0);
    EXPECT_EQ(probeCount("ABOUTBOXES"), 0);
    EXPECT_EQ(m_probe->get("CATALOGUECALLS"), Value(""));
    EXPECT_EQ(peerAddress(), address);
    EXPECT_TRUE(QFileInfo::exists(address));

    m_probe->invoke("USEUPFILES", {false});
    EXPECT_EQ(automate(newCaller).out, "s:" + sysFolder.text() + "\n");
    for (const Road road : {Road::Bus, Road::Direct})
        EXPECT_EQ(testsupport::answerOf(testsupport::rootObject(road, appProgId), "ShowMessage", {"INFO", "Hallo"}), "beantwortet");
    EXPECT_EQ(probeCount("BOXCOUNT"), 2);
    EXPECT_EQ(peerAddress(), address);
}

// A code table the program makes while descriptors run short is made whole or not at all: with
// none free, and with as few free as leave it part of the way, the request is refused with the
// reason, leaving the table with its index or nothing of it; with enough, it is answered.
TEST_F(AutomationRequests, ACodeTableIsMadeWholeOrNotAtAllWhileDescriptorsRunShort)
{
    ready();
    const QString dbk = m_installation.dbk();
    const struct
    {
        Road road;
        const char *member;
        Arguments args;
        QString table;
    } requests[] = {
        {Road::Direct, "OpenWSLCDB", {}, "WSLC"},
        {Road::Bus, "CodeStadtbauToMor", {"ST-1"}, "STADTBAU"},
    };
    EXPECT_EQ(call("GetSystemInfo", {"SYS-PFAD"}), Value(m_installation.root() + "/SYS/"));   // the direct road
    for (const auto &r : requests) {
        SCOPED_TRACE(r.member);
        const QStringList whole{r.table + ".CDX", r.table + ".DBF"};
        // The table's files and whatever was made for it, but the record undo file an open makes.
        const auto tableFiles = [&] {
            QStringList files = QDir(dbk).entryList({r.table + ".*"}, QDir::Files);
            files.removeAll(r.table + ".UND");
            return files;
        };
        const testsupport::CalledObject app = testsupport::rootObject(r.road, appProgId);
        int refusedWithNothingMade = 0;
        for (qint64 free = 0; free < 16; ++free) {
            m_probe->invoke("USEUPFILES", {true, free});
            const QString answer = testsupport::answerOf(app, r.member, r.args);
            m_probe->invoke("USEUPFILES", {false});
            if (answer == "beantwortet")
                break;
            EXPECT_EQ(answer, "Die Codetabelle lässt sich nicht öffnen. Es sind zu viele Dateien geöffnet.")
                << free << ": " << answer.toStdString();
            const QStringList files = tableFiles();
            EXPECT_TRUE(files.isEmpty() || files == whole) << free << ": " << files.join(' ').toStdString();
            refusedWithNothingMade += files.isEmpty() ? 1 : 0;
        }
        EXPECT_GE(refusedWithNothingMade, 2);   // nothing could be made; the table could, its index not
        EXPECT_EQ(tableFiles(), whole) << tableFiles().join(' ').toStdString();
    }
}

// A text with a character Windows-1252 lacks (≥, ≤, an emoji), with Windows-1252 text around
// it, is refused by FIELDPUT on both roads in German with the character whole, and nothing of
// it reaches the table or its memo file: the memo keeps what it held. A text the code page holds
// is stored as its bytes.
TEST_F(AutomationRequests, FieldPutRefusesACharacterTheTableCannotHoldAndLeavesTheFilesAlone)
{
    ready();
    const QString dbk = m_installation.dbk();
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString refusal = "Das Zeichen „%2“ lässt sich im Feld %1 in dieser Tabelle nicht speichern (sie ist in "
                            "Windows-1252 geschrieben).";
    for (const Road road : {Road::Bus, Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const QString table = road == Road::Bus ? "MEMOB" : "MEMOD";
        const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
        testsupport::CalledObject opened;
        ASSERT_EQ(testsupport::answerOf(app, "CreateDB", {table, "NAME-C-10-0;INFO-M-10-0"}), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(app, "OpenDB", {table}, &opened), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(opened, "Append", {}), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(opened, "FieldPut", {"INFO", "Größe"}), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(opened, "Commit", {}), "beantwortet");
        const QMap<QString, QByteArray> before = filesIn(dbk);
        const struct
        {
            QString field;
            QString text;
            QString character;
        } refused[] = {
            {"INFO", "x ≥ y", "≥"},
            {"INFO", "GRZ ≤ 0,4 und mehr", "≤"},
            {"INFO", "Eins\r\nC ≥ D", "≥"},
            {"INFO", "Straße " + emoji + " Süd", emoji},
            {"INFO", emoji.repeated(300000), emoji},
            {"NAME", "x" + emoji, emoji},
            {"NAME", "Ä≤", "≤"},
        };
        for (const auto &c : refused) {
            EXPECT_EQ(testsupport::answerOf(opened, "FieldPut", {c.field, c.text}), refusal.arg(c.field, c.character))
                << c.text.left(20).toStdString();
            EXPECT_EQ(testsupport::answerOf(opened, "Commit", {}), "beantwortet");
        }
        EXPECT_EQ(filesIn(dbk), before);
        Value stored;
        testsupport::answerOf(opened, "FieldGet", {"INFO"}, nullptr, false, &stored);
        EXPECT_EQ(stored, Value("Größe"));

        // The same texts without the character go in, as Windows-1252 bytes.
        ASSERT_EQ(testsupport::answerOf(opened, "FieldPut", {"INFO", "GRZ 0,4 für Straße"}), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(opened, "Commit", {}), "beantwortet");
        EXPECT_TRUE(filesIn(dbk).value(table + ".FPT").contains(platform::toWindows1252(u"GRZ 0,4 für Straße")));
        ASSERT_EQ(testsupport::answerOf(opened, "Close", {}), "beantwortet");
    }
}

// A value quoted cut in an answer is cut between two characters and its length counted in
// characters, on both roads: 300,000 emoji are 300,000 characters, never half of one.
TEST_F(AutomationRequests, AnAnswerQuotesEmojiCutWholeAndCountedInCharacters)
{
    ready();
    const QString emoji = QString::fromUtf8("\U0001F600");
    for (const Road road : {Road::Bus, Road::Direct}) {
        SCOPED_TRACE(testsupport::roadName(road));
        const QString table = road == Road::Bus ? "EMOJIB" : "EMOJID";
        const testsupport::CalledObject app = testsupport::rootObject(road, appProgId);
        testsupport::CalledObject opened;
        ASSERT_EQ(testsupport::answerOf(app, "CreateDB", {table, "NAME-C-10-0"}), "beantwortet");
        ASSERT_EQ(testsupport::answerOf(app, "OpenDB", {table}, &opened), "beantwortet");
        const struct
        {
            QString name;
            QString quoted;
        } cases[] = {
            {emoji.repeated(300000), emoji.repeated(1000) + "… (300000 Zeichen)"},
            {"x" + emoji.repeated(300000), "x" + emoji.repeated(999) + "… (300001 Zeichen)"},   // not half of the 1000th
        };
        for (const auto &c : cases) {
            EXPECT_EQ(testsupport::answerOf(opened, "FieldGet", {c.name}), "Die Tabelle hat kein Feld " + c.quoted + ".");
            EXPECT_EQ(testsupport::answerOf(app, "OpenDB", {c.name}),
                      "Die Tabelle „" + c.quoted + "“ lässt sich nicht öffnen. Im Arbeitsverzeichnis gibt es sie nicht.");
        }
        // Half a character from the caller is never quoted back: the direct road refuses it as
        // it arrives; the bus cannot carry it and delivers a whole character in its place.
        const QString half = "x" + emoji.left(1);
        const auto halfCharacterAt = [](const QString &text) -> qsizetype {
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                    ++i;
                else if (text.at(i).isSurrogate())
                    return i;
            }
            return -1;
        };
        for (const QString &answer : {testsupport::answerOf(opened, "FieldPut", {"NAME", half}),
                                      testsupport::answerOf(opened, "FieldGet", {half}),
                                      testsupport::answerOf(app, half, {})}) {
            EXPECT_EQ(halfCharacterAt(answer), -1) << answer.toStdString();
            if (road == Road::Direct) {
                EXPECT_EQ(answer, "Ungültiger Automationswert: Ein Text enthält ein halbes Zeichen (die 2. von 2 UTF-16-Einheiten).");
            }
        }
    }
}
