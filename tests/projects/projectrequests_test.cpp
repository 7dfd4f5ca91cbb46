/*
 * Tests ProjectRequests, the object that answers the CAD side's table, window and folder requests
 * for one project, by calling its request methods in turn and checking what they return. The
 * checks also cover the rows left in the drawing's FL_Plan table, the log lines and status text it
 * reports through its hooks, the message boxes recorded by m_messages, and the AutomationError it
 * throws. The fixture adds project 1000, builds a small designation table and constructs the
 * requests object last, after the table and the hooks exist. Window hooks create plain child
 * objects of m_windows and record each call in m_windowCalls. Most tests create or open a table
 * first and then write, walk or show it.
 */
#include "projectfixture.h"

#include "platform/automation/error.h"
#include "platform/recordingmessageservice.h"
#include "projects/projectrequests.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <memory>
#include <vector>

#include <functional>

using namespace projects;
using platform::automation::AutomationError;

namespace {

// Fixture whose hooks turn every window, log and status side effect of ProjectRequests into lists
// and strings that a test can compare.
class ProjectRequestsTest : public ProjectTableTest
{
protected:
    // The order matters: the project must exist and be sought, and FESTSETZ.DBF must be created,
    // before ProjectRequests is constructed, because the requests object keeps the PM_DB and may
    // open the designation table through its hook.
    void SetUp() override
    {
        ProjectTableTest::SetUp();
        addProject(1000, "Neubaugebiet Süd");
        m_project = std::make_unique<PM_DB>();
        ASSERT_TRUE(seekProject(*m_project, "Neubaugebiet Süd"));
        createDesignationTable();
        ProjectRequests::Hooks hooks;
        hooks.log = [this](const QString &line) { m_log << line; };
        hooks.statusText = [this](const QString &text) { m_status = text; };
        hooks.openDesignationTable = [this] {
            // Each call opens a fresh handle on FESTSETZ.DBF ordered by CODE_NR, whose index
            // expression is UPPER(CODE_NR); the tests rely on a write of code "WA1" finding the
            // stored "wa1" and taking its weights 10/20/30.
            auto table = std::make_unique<maker::MYSERVER>(designationFile());
            table->SETORDER("CODE_NR");
            return table;
        };
        // Stand-ins for the windows: plain objects whose name records what was shown.
        hooks.createBalanceWindow = [this](const QString &areaTable) {
            m_windowCalls << "balance " + areaTable;
            return new QObject(&m_windows);
        };
        hooks.createObjectExplorer = [this](const QString &folder, const QString &drawing) {
            m_windowCalls << "explorer " + folder + " " + drawing;
            return new QObject(&m_windows);
        };
        // Looks up a window that another project window opened on the given area table; an
        // unregistered table yields a null QPointer.
        hooks.balanceWindowOn = [this](const QString &areaTable) { return m_otherWindows.value(areaTable); };
        hooks.setBalanceWindowVisible = [this](QObject *, bool visible) {
            m_windowCalls << (visible ? "show" : "hide");
        };
        hooks.showObjectExplorer = [this](QObject *) { m_windowCalls << "show explorer"; };
        // A copy is kept so a test can build a second ProjectRequests with the same hooks after
        // the first is destroyed.
        m_hooks = hooks;
        m_requests = std::make_unique<ProjectRequests>(*m_project, hooks);
    }

    ProjectRequests::Hooks m_hooks;
    // Balance windows on an area table that another window opened, by that table.
    QHash<QString, QPointer<QObject>> m_otherWindows;

    QObject m_windows;
    QStringList m_windowCalls;

    QString designationFile() const { return dbk() + "FESTSETZ.DBF"; }
    void createDesignationTable() const
    {
        // CODE_NR holds 20 characters and each weight field is a three-digit number.
        ASSERT_TRUE(maker::MYSERVER::CREATE(designationFile(), {{"CODE_NR", "C", 20, 0},
                                                                {"WERT1", "N", 3, 0},
                                                                {"WERT2", "N", 3, 0},
                                                                {"WERT3", "N", 3, 0}}));
        maker::MYSERVER table(designationFile());
        ASSERT_TRUE(table.CREATEORDER("CODE_NR", {}, "UPPER(CODE_NR)"));
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("CODE_NR", "wa1"));
        // The single designation record is wa1 with the weights 10, 20 and 30.
        for (const auto &[field, value] : {std::pair{"WERT1", 10}, {"WERT2", 20}, {"WERT3", 30}})
            ASSERT_TRUE(table.FIELDPUT(field, value));
        // The table is closed so that the handles opened later by the hook see the appended
        // record.
        ASSERT_TRUE(table.CLOSE());
    }

    // The designation is derived from the code, so a request for code B2 logs "Bezeichnung B2".
    static BalanceRecord record(const QString &code, const QString &handle, double value)
    {
        BalanceRecord r;
        r.code = code;
        r.designation = "Bezeichnung " + code;
        r.value = value;
        r.handle = handle;
        return r;
    }

    // The codes, handles and weights of every record in code order.
    QStringList rows() const
    {
        QStringList result;
        // Opens its own handle on the S folder's FL_Plan table, separate from the one
        // ProjectRequests holds. Each row is formatted as, for example, "A1 3c 1/2/3 7": code,
        // trimmed handle, three weights and the area, where a double prints without trailing
        // zeros.
        balance::FLSERVER table(projectFolder(1000, "S") + "FL_Plan");
        for (table.GOTOP(); !table.ISEOF(); table.SKIP())
            result << QString("%1 %2 %3/%4/%5 %6")
                          .arg(table.FIELDGETTRIM("CODE_NR"), table.FIELDGETTRIM("OBJ_ID"))
                          .arg(table.FIELDGET("WERT1").toInt())
                          .arg(table.FIELDGET("WERT2").toInt())
                          .arg(table.FIELDGET("WERT3").toInt())
                          .arg(table.FIELDGET("FLAECHE").toDouble());
        return result;
    }

    // Records every message box so tests can check its caption and text.
    platform::RecordingMessageService m_messages;
    QStringList m_log;
    QString m_status;
    // Declared before m_requests, so it is destroyed after it; the requests object keeps a
    // reference to this project.
    std::unique_ptr<PM_DB> m_project;
    std::unique_ptr<ProjectRequests> m_requests;
};

} // namespace

TEST_F(ProjectRequestsTest, CreateWriteNumberAndReadBackAConversationWithItsLogLines)
{
    ProjectRequests &r = *m_requests;
    // The third argument is the kind of balance and the first is the drawing; the status text
    // names the table file as S folder + "FL_" + drawing.
    EXPECT_EQ(r.CREATEDB("Plan", "2", "FL"), "1");
    EXPECT_EQ(m_status, "Ich erzeuge die Datenbank " + projectFolder(1000, "S") + "FL_Plan");
    EXPECT_TRUE(r.hasDesignationTable());

    BalanceRecord withType = record("B2", "2a", 12.5);
    withType.type = "Reihenhaus";
    withType.count = 3;
    EXPECT_EQ(r.WRITEDB(withType), "1");
    EXPECT_EQ(r.WRITEDB(record("WA1", "1f", 100.25)), "1");
    EXPECT_EQ(r.WRITEDB(record("B2", "2A", 40)), "1");   // the same handle in other case: replaced
    BalanceRecord given = record("A1", "3c", 7);
    given.weight1 = 1;
    given.weight2 = 2;
    given.weight3 = 3;
    EXPECT_EQ(r.WRITEDB(given), "1");
    // Traced: B2 has no designation record, so its weights are -1; WA1 matches wa1 and takes
    // 10/20/30; A1's given weights 1/2/3 are kept. Rows come out as A1, B2, WA1.
    EXPECT_EQ(rows(), (QStringList{"A1 3c 1/2/3 7", "B2 2A -1/-1/-1 40", "WA1 1f 10/20/30 100.25"}));

    // NUMDB answers the record count, and GETLFDNUM then returns the running number of the current
    // record, 1 at the top.
    EXPECT_EQ(r.NUMDB(), 3);
    EXPECT_EQ(r.GOTOPDB(), "1");
    EXPECT_EQ(r.GETHANDLE(), "3c");
    EXPECT_EQ(r.GETLFDNUM(), 1);
    // Field names are matched regardless of case, FLAECHE is returned with two decimals, and an
    // unknown field gives nullopt instead of an empty string.
    EXPECT_EQ(r.FIELDGETDB("code_nr"), "A1");
    EXPECT_EQ(r.FIELDGETDB("FLAECHE"), "7.00");
    EXPECT_EQ(r.FIELDGETDB("NOFIELD"), std::nullopt);
    // NEXTCODEDB moves on one record and returns that record's code; past the last record it
    // returns "" and leaves the table at EOF.
    EXPECT_EQ(r.NEXTCODEDB(), "B2");
    EXPECT_EQ(r.FIELDGETDB("TYPUS"), "");   // replaced by the second write, which passed none
    EXPECT_EQ(r.GETLFDNUM(), 2);
    r.SKIPDB();
    EXPECT_EQ(r.GETHANDLE(), "1f");
    EXPECT_EQ(r.NEXTCODEDB(), "");
    EXPECT_TRUE(r.balanceTable()->ISEOF());
    // A second CLOSEDB answers "0" because nothing is open any more, and closing also drops the
    // designation table.
    EXPECT_EQ(r.CLOSEDB(), "1");
    EXPECT_EQ(r.CLOSEDB(), "0");
    EXPECT_FALSE(r.hasDesignationTable());

    // FIELDGETDB calls add no log line, and the SkipDB and CloseDB lines end with a blank where
    // the other requests have arguments or "()".
    EXPECT_EQ(m_log, (QStringList{"ActiveX-Anfrage: CreateDB Plan FL", "ActiveX-Anfrage: WriteDB B2 Bezeichnung B2 2a",
                                  "ActiveX-Anfrage: WriteDB WA1 Bezeichnung WA1 1f",
                                  "ActiveX-Anfrage: WriteDB B2 Bezeichnung B2 2A",
                                  "ActiveX-Anfrage: WriteDB A1 Bezeichnung A1 3c", "ActiveX-Anfrage: NumDB()",
                                  "ActiveX-Anfrage: GoTopDB", "ActiveX-Anfrage: GetHandle()",
                                  "ActiveX-Anfrage: GetLfdNum()", "ActiveX-Anfrage: NextCodeDB",
                                  "ActiveX-Anfrage: GetLfdNum()", "ActiveX-Anfrage: SkipDB ",
                                  "ActiveX-Anfrage: GetHandle()", "ActiveX-Anfrage: NextCodeDB",
                                  "ActiveX-Anfrage: CloseDB ", "ActiveX-Anfrage: CloseDB "}));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(ProjectRequestsTest, WithoutADesignationTableTheWeightsAreZero)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    // OPENDB later does not reopen the designation table, and it accepts the lower-case kind "fl".
    ASSERT_EQ(m_requests->CLOSEDB(), "1");   // closes the designation table too
    ASSERT_EQ(m_requests->OPENDB("Plan", "fl"), "1");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "1f", 5)), "1");
    // Without a designation table the weights are 0/0/0, whereas an unknown code with a table gets
    // -1/-1/-1.
    EXPECT_EQ(rows(), (QStringList{"WA1 1f 0/0/0 5"}));
}

TEST_F(ProjectRequestsTest, WithoutAnOpenTableRequestsAnswerNothingAndWriteWarns)
{
    ProjectRequests &r = *m_requests;
    // With no table each reading request answers its empty value ("0", "", nullopt or 0) and shows
    // no box; only WRITEDB and the failed OPENDB show one.
    EXPECT_EQ(r.GOTOPDB(), "0");
    EXPECT_EQ(r.NEXTCODEDB(), "");
    EXPECT_EQ(r.FIELDGETDB("CODE_NR"), std::nullopt);
    EXPECT_EQ(r.NUMDB(), 0);
    EXPECT_EQ(r.GETHANDLE(), "");
    EXPECT_EQ(r.GETLFDNUM(), 0);
    r.SKIPDB();
    EXPECT_EQ(r.WRITEDB(record("A", "1", 1)), "0");
    EXPECT_EQ(r.OPENDB("Fehlt", "LI"), "0");
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Write");
    EXPECT_EQ(m_messages.boxes().at(0).text, "Datenbank nicht geöffnet!");
    EXPECT_EQ(m_messages.boxes().at(1).caption, "Achtung");
    // The file name in the box is the kind followed by "_" and the drawing.
    EXPECT_EQ(m_messages.boxes().at(1).text, "Datei LI_Fehlt nicht gefunden!");
}

TEST_F(ProjectRequestsTest, AnEmptyTableNumbersNothingAndAFailedWriteAnswersFailure)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "0", "FL"), "1");
    // 1, not 0: 0 tells the client that no table is open.
    EXPECT_EQ(m_requests->NUMDB(), 1);
    EXPECT_EQ(m_requests->balanceTable()->LASTREC(), 0u);
    // OBJ_ID holds at most 10 characters and this handle has 11; FLAECHE holds 12 digits with two
    // after the point, so 1e12 does not fit.
    EXPECT_EQ(m_requests->WRITEDB(record("A", "12345678901", 1)), "0");   // the handle does not fit
    EXPECT_EQ(m_requests->WRITEDB(record("A", "1", 1e12)), "0");           // nor the value
    EXPECT_EQ(m_requests->WRITEDB(record("A", "2", 1e12)), "0");
    EXPECT_EQ(rows(), QStringList{});
    // LASTREC also counts deleted records, so 0 shows that a refused write appends nothing at all.
    EXPECT_EQ(m_requests->balanceTable()->LASTREC(), 0u); // no record left behind, deleted or not
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "1", 1)), "1");
    EXPECT_EQ(rows(), QStringList{"WA1 1 10/20/30 1"});
    EXPECT_EQ(m_requests->balanceTable()->LASTREC(), 1u);

    // A code is a key: cut to its field's 20 characters two codes could merge.
    const QString longCode = QString(36, QLatin1Char('7'));
    m_log.clear();
    // Both writes are refused, whether the handle is new or already stored, and each adds two log
    // lines, the request and its reason: 4 in all, with the first reason at index 1.
    EXPECT_EQ(m_requests->WRITEDB(record(longCode, "2", 1)), "0"); // new object
    EXPECT_EQ(m_requests->WRITEDB(record(longCode, "1", 2)), "0"); // known object
    EXPECT_EQ(rows(), QStringList{"WA1 1 10/20/30 1"});
    EXPECT_EQ(m_requests->balanceTable()->LASTREC(), 1u);
    ASSERT_EQ(m_log.size(), 4);
    EXPECT_TRUE(m_log.at(1).startsWith("WriteDB nicht gespeichert: ")) << m_log.at(1).toStdString();
    EXPECT_TRUE(m_log.at(1).contains("CODE_NR")) << m_log.join("|").toStdString();
}

// A balance table linked to a share that is not there: the creation fails, the link stays a
// link, and the box says why. A link that leads somewhere keeps leading there.
TEST_F(ProjectRequestsTest, CreateOntoALinkKeepsTheLink)
{
    const QString folder = projectFolder(1000, "S");
    const QString nowhere = m_install.root() + "/nicht-verbunden/FL_Plan.DBF";
    // The table file becomes a symbolic link into a folder that does not exist.
    ASSERT_TRUE(QFile::link(nowhere, folder + "FL_Plan.DBF"));
    EXPECT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "0");
    // The failed creation does not replace the link with a plain file.
    EXPECT_TRUE(QFileInfo(folder + "FL_Plan.DBF").isSymLink());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(m_messages.boxes().first().text.endsWith(
        QString("Die Daten sind inkonsistent!\r\n(FL_Plan.DBF ist ein Verweis auf %1, doch das Verzeichnis %2 gibt es "
                "nicht.)")
            .arg(nowhere, m_install.root() + "/nicht-verbunden")))
        << m_messages.boxes().first().text.toStdString();

    const QString share = m_install.root() + "/share/";
    ASSERT_TRUE(QDir().mkpath(share));
    // The link is re-pointed at a folder that exists, so creation now writes through it into the
    // share.
    QFile::remove(folder + "FL_Plan.DBF");
    ASSERT_TRUE(QFile::link(share + "FL_Plan.DBF", folder + "FL_Plan.DBF"));
    for (int round = 1; round <= 2; ++round) {   // the second replaces the table the first made
        EXPECT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
        EXPECT_TRUE(QFileInfo(folder + "FL_Plan.DBF").isSymLink());
        EXPECT_TRUE(QFile::exists(share + "FL_Plan.DBF"));
        EXPECT_EQ(m_requests->WRITEDB(record("WA1", "1", round)), "1");
        EXPECT_EQ(m_requests->CLOSEDB(), "1");
    }
    // The successful creations add no box, so the only box is the one from the broken link.
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

TEST_F(ProjectRequestsTest, CreateAnswersFailureWhenTheTableCouldNotBeMade)
{
    // Without the S folder the table file cannot be created.
    QDir(projectFolder(1000, "S")).removeRecursively();
    EXPECT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "0");
    // No table is left current after the failure.
    EXPECT_EQ(m_requests->balanceTable(), nullptr);
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().first().caption, "Fehler beim Erzeugen der Sachdatenbank!");
}

// Only the three balance kinds make a table: "XX" is refused before anything changes.
TEST_F(ProjectRequestsTest, AKindThatIsNoBalanceKindIsRefused)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    // "FLX" and "F" check that the kind is matched in full and not by prefix.
    for (const char *kind : {"XX", "FLX", "F"}) {
        SCOPED_TRACE(kind);
        m_log.clear();
        QString message;
        try {
            m_requests->CREATEDB("Plan", "2", kind);
            ADD_FAILURE() << "accepted";
        } catch (const AutomationError &error) {
            EXPECT_EQ(error.kind(), AutomationError::Kind::BadArgument);
            message = error.message();
        }
        EXPECT_EQ(message, QString("Präfix \"%1\" ist keine Bilanzart (FL, LI oder ME).").arg(kind));
        // The request is logged before the kind is checked, so one log line is written even though
        // it is refused.
        EXPECT_EQ(m_log.size(), 1);
    }
    EXPECT_NE(m_requests->balanceTable(), nullptr);   // the table opened before stays current
    // No file other than the table made before appears in the S folder.
    EXPECT_EQ(QDir(projectFolder(1000, "S")).entryList({"*.DBF"}, QDir::Files), QStringList{"FL_Plan.DBF"});
}

TEST_F(ProjectRequestsTest, NamesThatWouldLeaveTheAttributeFolderAreRefusedAfterTheLogLine)
{
    const QList<std::pair<QString, QString>> cases{{"../Plan", "FL"}, {"Plan", "..\\FL"}, {"a/b", "FL"}, {"", "FL"},
                                                   {"Plan", ""}};
    for (const auto &[drawing, prefix] : cases) {
        SCOPED_TRACE((drawing + " " + prefix).toStdString());
        m_log.clear();
        // Both requests log their request line before refusing the name, which gives two lines per
        // case.
        EXPECT_THROW(m_requests->CREATEDB(drawing, "2", prefix), AutomationError);
        EXPECT_THROW(m_requests->OPENDB(drawing, prefix), AutomationError);
        EXPECT_EQ(m_log.size(), 2);
    }
    // Nothing was written into the project folder by the refused names.
    EXPECT_TRUE(QDir(m_install.root() + "/PROJ/1000").entryList({"*.DBF"}, QDir::Files).isEmpty());

    // A name too long for a file name is refused at once with the reason, not by the creation's
    // box, which would hold the client until the planner answers it. 248 bytes are the most.
    const QString longest(248, u'a');
    EXPECT_EQ(m_requests->CREATEDB(longest, "2", "FL"), "1");
    // Worked sizes: 249 'a' is 249 bytes, and 125 'ä' is 250 bytes at two bytes each, so both
    // exceed 248 although 125 characters would fit.
    for (const QString &drawing : {QString(100000, u'x'), QString(249, u'a'), QString(125, u'ä')}) {
        QString reason;
        try {
            m_requests->CREATEDB(drawing, "2", "FL");
            ADD_FAILURE() << "accepted";
        } catch (const AutomationError &error) {
            EXPECT_EQ(error.kind(), AutomationError::Kind::BadArgument);
            reason = error.message();
        }
        EXPECT_EQ(reason, QString("Zeichnung: Der Name ist mit %1 Byte zu lang für einen Dateinamen (höchstens 248 Byte).")
                              .arg(drawing.toUtf8().size()));
        EXPECT_THROW(m_requests->OPENDB(drawing, "FL"), AutomationError);
        // SHOWFLBIL refuses the same names, by throwing and not by returning 0.
        EXPECT_THROW(m_requests->SHOWFLBIL(drawing), AutomationError);
    }
    EXPECT_TRUE(m_messages.boxes().isEmpty());

    // A project whose saved record has no attribute folder gets no balance table.
    ASSERT_TRUE(m_project->FIELDPUT("S_PFAD", ""));
    ASSERT_TRUE(m_project->COMMIT());
    // recordSaved makes the requests object pick up the cleared S_PFAD from the committed record.
    m_requests->recordSaved();
    EXPECT_THROW(m_requests->CREATEDB("Plan", "2", "FL"), AutomationError);
}

TEST_F(ProjectRequestsTest, ShowRequestsWantADrawingName)
{
    // An empty drawing name shows a box and does not throw; a name that leaves the folder throws
    // even in SHOWOBJLIST.
    EXPECT_EQ(m_requests->SHOWFLBIL(""), 0);
    m_requests->SHOWOBJLIST("");
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Bilanz");
    EXPECT_EQ(m_messages.boxes().at(0).text, "Kein Dateiname für Bilanz angegeben!");
    EXPECT_EQ(m_messages.boxes().at(1).caption, "Objektliste");
    EXPECT_EQ(m_messages.boxes().at(1).text, "Kein Dateiname für Objektliste angegeben!");
    // "Plan" has no table yet, so the answer is 0 again, but this time no box appears.
    EXPECT_EQ(m_requests->SHOWFLBIL("Plan"), 0);
    EXPECT_THROW(m_requests->SHOWOBJLIST("..\\x"), AutomationError);
    EXPECT_EQ(m_log, (QStringList{"ActiveX-Anfrage: ShowFlBil ", "ActiveX-Anfrage: ShowObjList ",
                                  "ActiveX-Anfrage: ShowFlBil Plan", "ActiveX-Anfrage: ShowObjList ..\\x"}));
}

TEST_F(ProjectRequestsTest, TheBalanceWindowAndExplorerAreShownKeptWeaklyAndReplaced)
{
    const QString folder = projectFolder(1000, "S");
    // No table of the drawing: nothing is shown.
    m_requests->SHOWFLBIL("Plan");
    m_requests->SHOWOBJLIST("Plan");
    m_requests->HIDEFLBIL();
    EXPECT_TRUE(m_windowCalls.isEmpty());

    // The kind "me" is accepted in lower case; the expected balance window below is given the
    // FL_Plan.DBF path.
    ASSERT_EQ(m_requests->CREATEDB("Plan", "0", "me"), "1");
    m_requests->SHOWFLBIL("Plan");
    m_requests->SHOWOBJLIST("Plan");
    m_requests->HIDEFLBIL();
    // REFRESHFLBIL shows the window that already exists and creates no new one, which is why only
    // "show" follows "hide".
    m_requests->REFRESHFLBIL();
    EXPECT_EQ(m_windowCalls, (QStringList{"balance " + folder + "FL_Plan.DBF", "show", "explorer " + folder + " Plan",
                                          "show explorer", "hide", "show"}));
    // Two windows are alive: the balance window, created first, and the object explorer.
    ASSERT_EQ(m_windows.children().size(), 2);

    // A new balance window replaces the old one; a new area table closes it.
    QPointer<QObject> first = m_windows.children().at(0);
    m_requests->SHOWFLBIL("Plan");
    EXPECT_TRUE(first.isNull());
    QPointer<QObject> second = m_windows.children().last();
    // Creating an LI table leaves the balance window open; only the FL table of the drawing closes
    // it.
    ASSERT_EQ(m_requests->CREATEDB("Plan", "0", "LI"), "1");
    EXPECT_FALSE(second.isNull());
    // The kind " fl " is trimmed and matched regardless of case, so it still names FL_Plan.DBF.
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", " fl "), "1");
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(QFile::exists(folder + "FL_Plan.DBF"));

    // A window the user closed is forgotten: hiding and showing do nothing.
    m_windowCalls.clear();
    m_requests->SHOWFLBIL("Plan");
    // Deleting the newest child stands in for the user closing the balance window; the requests
    // object's weak reference becomes null.
    delete m_windows.children().last();
    m_requests->HIDEFLBIL();
    m_requests->REFRESHFLBIL();
    EXPECT_EQ(m_windowCalls, (QStringList{"balance " + folder + "FL_Plan.DBF", "show"}));
}

// One balance window per drawing, and the project opened again holds the window it showed
// before it was closed.
TEST_F(ProjectRequestsTest, ABalanceWindowIsOnePerDrawingAndOutlivesItsProjectWindow)
{
    const QString folder = projectFolder(1000, "S");
    ASSERT_EQ(m_requests->CREATEDB("Plan", "0", "ME"), "1");
    ASSERT_EQ(m_requests->CREATEDB("Nord", "0", "ME"), "1");
    // Both a show request and a creation of the drawing's FL table must close another window on
    // that table.
    const QList<std::pair<QString, std::function<void()>>> requests{
        {"ShowFlBil", [&] { m_requests->SHOWFLBIL("Plan"); }},
        {"CreateDB FL", [&] { ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1"); }},
    };
    for (const auto &[request, send] : requests) {
        SCOPED_TRACE(request.toStdString());
        QPointer<QObject> planners = new QObject(&m_windows);
        QPointer<QObject> otherDrawing = new QObject(&m_windows);
        // A window is registered on Plan's table and one on Nord's table, as if opened by another
        // project window.
        m_otherWindows = {{folder + "FL_Plan.DBF", planners}, {folder + "FL_Nord.DBF", otherDrawing}};
        send();
        EXPECT_TRUE(planners.isNull());
        EXPECT_FALSE(otherDrawing.isNull());
        // Deleted so that the next round starts with no other windows open.
        delete otherDrawing;
    }

    m_requests->SHOWFLBIL("Nord");
    QPointer<QObject> shown = m_windows.children().last();
    // Destroying the requests object does not delete the window it showed.
    m_requests.reset();   // the project window closes; its balance window stays open
    ASSERT_FALSE(shown.isNull());
    m_windowCalls.clear();
    // At this point both entries in m_otherWindows point to deleted objects, yet the reopened
    // object still hides the Nord window that the destroyed one showed.
    ProjectRequests reopened(*m_project, m_hooks);
    reopened.HIDEFLBIL();
    EXPECT_EQ(m_windowCalls, QStringList{"hide"});
    reopened.SHOWFLBIL("Plan");
    // Showing Plan's balance replaces the window kept from before the reopening.
    EXPECT_TRUE(shown.isNull());
}

// A saved change of the attribute-data folder: the table the CAD side has open in the old
// folder takes nothing more. The table of its name in the new folder takes its place; without
// one no table is open, and nothing is written anywhere.
TEST_F(ProjectRequestsTest, AfterASavedFolderChangeNothingIsWrittenInTheOldFolder)
{
    const QString oldFolder = projectFolder(1000, "S");
    const QString newFolder = m_install.root() + "/NEU/S/";
    ASSERT_TRUE(QDir().mkpath(newFolder));
    const auto saveAttributeFolder = [this](const QString &folder) {
        ASSERT_TRUE(m_project->FIELDPUT("S_PFAD", folder));
        ASSERT_TRUE(m_project->COMMIT());
        m_requests->recordSaved();
    };
    const auto countIn = [](const QString &folder) {
        balance::FLSERVER table(folder + "FL_Plan");
        // Gives -1 when the table cannot be opened in that folder, otherwise its record count,
        // deleted records included.
        return table.USED() ? int(table.LASTREC()) : -1;
    };

    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    ASSERT_EQ(m_requests->WRITEDB(record("WA1", "1", 1)), "1");
    ASSERT_NO_FATAL_FAILURE(saveAttributeFolder(newFolder));
    // The new folder has no FL_Plan table, so no table is current after the save.
    EXPECT_EQ(m_requests->balanceTable(), nullptr) << "the new folder has no such table";
    // The CAD side never closed the table: each request on it is refused at once with the
    // reason, and no box waits for the planner.
    const qsizetype boxes = m_messages.boxes().size();
    const QString reason = "Die Tabelle FL_Plan ist nicht mehr geöffnet: Das Programm hat sie geschlossen, weil das "
                           "Verzeichnis für Sachdaten des Projekts geändert wurde.";
    const std::pair<QString, std::function<void()>> onTheTable[] = {
        {"WriteDB", [&] { m_requests->WRITEDB(record("WA1", "2", 2)); }},
        {"GoTopDB", [&] { m_requests->GOTOPDB(); }},
        {"SkipDB", [&] { m_requests->SKIPDB(); }},
        {"NextCodeDB", [&] { m_requests->NEXTCODEDB(); }},
        {"FieldGetDB", [&] { m_requests->FIELDGETDB("CODE_NR"); }},
        {"NumDB", [&] { m_requests->NUMDB(); }},
        {"GetHandle", [&] { m_requests->GETHANDLE(); }},
        {"GetLfdNum", [&] { m_requests->GETLFDNUM(); }},
    };
    for (const auto &[request, call] : onTheTable) {
        try {
            call();
            ADD_FAILURE() << request.toStdString() << " answered";
        } catch (const AutomationError &error) {
            EXPECT_EQ(error.message(), reason);
            // The log line names the refused request, so each of the eight requests must log under
            // its own name.
            EXPECT_EQ(m_log.last(), request + " nicht ausgeführt: " + reason);
        }
    }
    // The refusals show no boxes.
    EXPECT_EQ(m_messages.boxes().size(), boxes);
    // Once the CAD side closes or opens a table itself, a missing table is the usual case again.
    EXPECT_EQ(m_requests->CLOSEDB(), "0");
    EXPECT_EQ(m_requests->GOTOPDB(), "0");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "2", 2)), "0");
    ASSERT_EQ(m_messages.boxes().size(), boxes + 1);
    EXPECT_EQ(m_messages.boxes().last().text, "Datenbank nicht geöffnet!");
    // The new folder still has no FL_Plan, so opening fails.
    EXPECT_EQ(m_requests->OPENDB("Plan", "FL"), "0");
    // Only the write of handle 1 reached the old folder; the refused write of handle 2 left
    // nothing there.
    EXPECT_EQ(countIn(oldFolder), 1);

    // The table made in the new folder is the one that follows the next change back and forth.
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    ASSERT_EQ(m_requests->WRITEDB(record("WA1", "3", 3)), "1");
    ASSERT_NO_FATAL_FAILURE(saveAttributeFolder(oldFolder));
    // The old folder has its own FL_Plan, so after switching back that table becomes current in
    // place of the new folder's.
    ASSERT_NE(m_requests->balanceTable(), nullptr);
    EXPECT_EQ(m_requests->balanceTable()->FILESPEC(), oldFolder + "FL_Plan.DBF");
    ASSERT_EQ(m_requests->WRITEDB(record("WA1", "4", 4)), "1");
    EXPECT_EQ(m_requests->CLOSEDB(), "1");
    EXPECT_EQ(countIn(oldFolder), 2);
    // The handles 1 and 4 are in the old folder and handle 3 is in the new one.
    EXPECT_EQ(countIn(newFolder), 1);
}

TEST_F(ProjectRequestsTest, FolderFieldsAreTheRecordsWithoutTrailingBlanks)
{
    // The expected paths carry no trailing blanks, so the field values are trimmed when read.
    EXPECT_EQ(m_requests->folder("Z_PFAD"), projectFolder(1000, "Z"));
    EXPECT_EQ(m_requests->folder("M_PFAD"), projectFolder(1000, "M"));
}

TEST_F(ProjectRequestsTest, HandlesAreStoredAndSoughtTrimmedAndAnEmptyHandleNamesNoObject)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "", 1)), "1");
    // An empty handle names no object, so two writes with it make two records instead of one
    // replacing the other.
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "", 2)), "1");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", " 1f", 3)), "1");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", " 1f", 4)), "1");
    EXPECT_EQ(m_requests->WRITEDB(record("WA1", "1F ", 5)), "1");
    // " 1f" is stored as "1f" and is replaced by its second write; "1F " trims to "1F", matches
    // regardless of case, and replaces it again, leaving value 5. An empty handle shows as a
    // double blank in the row.
    EXPECT_EQ(rows(), (QStringList{"WA1  10/20/30 1", "WA1  10/20/30 2", "WA1 1F 10/20/30 5"}));
}

TEST_F(ProjectRequestsTest, ARefusedWriteLogsItsReasonInGerman)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    struct Case
    {
        BalanceRecord record;
        QString reason;
    };
    BalanceRecord polish = record("WA1", "2", 1);
    // The designation holds characters that Windows-1252 cannot encode.
    polish.designation = "Łąka";
    const QList<Case> cases{
        {record("WA1", "12345678901", 1),
         "Der Text \"12345678901\" ist länger als die 10 Zeichen des Feldes OBJ_ID."},
        {record("WA1", "1", 1e12), "Die Zahl 1000000000000 passt nicht in das Feld FLAECHE (12 Stellen, davon 2 nach dem Komma)."},
        {polish, "Das Zeichen „Ł“ lässt sich im Feld BEZEICHN in dieser Tabelle nicht speichern (sie ist in Windows-1252 geschrieben)."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason.toStdString());
        m_log.clear();
        EXPECT_EQ(m_requests->WRITEDB(c.record), "0");
        // The two log lines are the request and its German reason.
        ASSERT_EQ(m_log.size(), 2);
        EXPECT_EQ(m_log.at(1), "WriteDB nicht gespeichert: " + c.reason);
    }
    // None of the refused writes left a record behind.
    EXPECT_EQ(m_requests->balanceTable()->LASTREC(), 0u);
}

TEST_F(ProjectRequestsTest, ANumberingThatDoesNotFitIsRefusedAndNumbersNothing)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "0", "ME"), "1");
    balance::FLSERVER &table = *m_requests->balanceTable();
    // The records are appended directly under a file lock, bypassing WRITEDB, so that the table
    // quickly reaches 10000 records.
    ASSERT_TRUE(table.FLOCK());
    table.TURBOEIN();
    for (int n = 1; n <= 10000; ++n) {
        ASSERT_TRUE(table.APPEND(false));
        // Codes repeat in steps of 7, and handles are distinct hexadecimal numbers.
        ASSERT_TRUE(table.FIELDPUT("CODE_NR", QString::number(n % 7)));
        ASSERT_TRUE(table.FIELDPUT("OBJ_ID", QString::number(n, 16)));
    }
    table.TURBOAUS();
    ASSERT_TRUE(table.UNLOCK());

    m_log.clear();
    try {
        m_requests->NUMDB();
        ADD_FAILURE() << "NUMDB answered although LFD_NUM holds four digits";
    } catch (const AutomationError &e) {
        EXPECT_EQ(e.kind(), AutomationError::Kind::MemberFailed);
        EXPECT_TRUE(e.message().startsWith("Die 10000 Datensätze lassen sich nicht durchnummerieren.")) << e.message().toStdString();
        // The request line comes first and the failure line second, with the exception message
        // repeated after "nicht ausgeführt: ".
        ASSERT_EQ(m_log.size(), 2);
        EXPECT_EQ(m_log.at(1), "NumDB nicht ausgeführt: " + e.message());
    }
    // Numbering is all or nothing: after the refusal every LFD_NUM is still 0.
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        ASSERT_EQ(table.FIELDGET("LFD_NUM").toInt(), 0) << table.RECNO();
}

// Two copies of the program write the same 150 objects into one drawing's area table at the
// same moment (the CAD side of each writing the same handles in the same order): each handle
// ends with one record, and every request answers "1".
TEST_F(ProjectRequestsTest, TwoCopiesWritingTheSameObjectsAtOnceLeaveOneRecordEach)
{
    ASSERT_EQ(m_requests->CREATEDB("Plan", "2", "FL"), "1");
    // Closed so that this process holds no handle on the table while the two copies write to it.
    ASSERT_EQ(m_requests->CLOSEDB(), "1");
    constexpr int kObjects = 150;
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 2; ++i) {
        auto &copy = copies.emplace_back(std::make_unique<QProcess>());
        // Each copy gets the database folder, the project name, the drawing and the object count.
        copy->start(QStringLiteral(BMV_WRITEDB_PEER),
                    {m_install.dbk(), "Neubaugebiet Süd", "Plan", QString::number(kObjects)});
        ASSERT_TRUE(copy->waitForReadyRead(30000)) << copy->readAllStandardError().toStdString();
        // Each copy reports "ready" before either is told to start, so that both begin writing as
        // close together as possible.
        ASSERT_EQ(copy->readLine().trimmed(), "ready");
    }
    for (auto &copy : copies) {
        copy->write("go\n");
        ASSERT_TRUE(copy->waitForBytesWritten(30000)); // else sent only once the first copy is waited for
    }
    for (auto &copy : copies) {
        ASSERT_TRUE(copy->waitForFinished(120000));
        EXPECT_EQ(copy->exitCode(), 0) << copy->readAllStandardError().toStdString();
        // Each copy reports that all 150 of its writes answered success.
        EXPECT_EQ(copy->readAllStandardOutput().trimmed(), QByteArray("written ") + QByteArray::number(kObjects));
    }
    QMap<QString, int> recordsOf;
    balance::FLSERVER table(projectFolder(1000, "S") + "FL_Plan");
    for (table.GOTOP(); !table.ISEOF(); table.SKIP())
        ++recordsOf[table.FIELDGETTRIM("OBJ_ID")];
    // There must be exactly 150 distinct handles, and the loop below checks that each has a single
    // record.
    EXPECT_EQ(recordsOf.size(), kObjects);
    for (auto it = recordsOf.begin(); it != recordsOf.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key().toStdString();
    // LASTREC counts deleted records too, so 150 shows that no extra record was appended and later
    // deleted.
    EXPECT_EQ(table.LASTREC(), quint32(kObjects));
}
