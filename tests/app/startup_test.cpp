// The whole start-up against a temporary installation, with the CAD stand-in and without it.

#include "app/dialogs/wdtawelcome.h"
#include "app/myshellwindow.h"
#include "core/programglobals.h"
#include "core/settingskeys.h"
#include "app/startup.h"
#include "core/errorhandler.h"
#include "core/mor2000.h"
#include "maker/myserver.h"

#include "core/openprojects.h"
#include "maker/dbautoinc.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/pm_db.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/wdtapm.h"
#include "maker/ui/mylistview.h"

#include "acad/acadglobals.h"
#include "maker/catalogtables.h"
#include "maker/dbstructure.h"
#include "maker/globalstore.h"
#include "maker/registry.h"
#include "maker/system.h"
#include "platform/cp1252.h"
#include "platform/recordingmessageservice.h"
#include "xbase/file.h"
#include "support/cadstandin.h"
#include "support/cuttexts.h"
#include "support/familylocks.h"
#include "support/recordedsounds.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QStatusBar>
#include <QTreeWidget>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <optional>

namespace {

// Settings key under which the shell's geometry is stored; the tests write X, Y, Breite, Hoehe and
// Maximiert there before a start and read Maximiert after a close.
const QString fenster = core::settingsKey("Fenster");

// Each test gets its own temporary installation and recording message service as members; start()
// builds an app::StartUp over them and runs it, and TearDown finishes it even when a test left
// early through an ASSERT.
class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        // The CAD globals are reset at both ends, so a connection made by one test never reaches
        // the next one.
        acad::globals() = acad::AcadGlobals{};
        // The maintenance test sets this environment variable to an access code; clearing it keeps
        // the maintenance item out of every other test.
        qunsetenv("Brelvane");
        // The settings file turns on logging, which logLines reads back, and the version file
        // gives the "5 050702" that the status bar and the welcome window show.
        m_installation.writeFile("DBK/Brelvane.ini", "[System]\r\nLogging=1\r\n");
        m_installation.writeFile("SYS/VERSION.DAT", "5 050702\r\n");
    }
    void TearDown() override
    {
        // m_startUp is null when a test already finished and reset it itself; otherwise finish
        // runs here, before the installation's folders go.
        if (m_startUp)
            m_startUp->finish();
        acad::globals() = acad::AcadGlobals{};
        qunsetenv("Brelvane");
    }

    // The application object of the installation, serving its requests on the private bus.
    core::MOR2000::Setup applicationSetup() const
    {
        // Points the application object's program, work and service folders into the temporary
        // installation, so the requests it answers report those folders.
        core::MOR2000::Setup setup;
        setup.programPath = m_installation.folder("PRG") + "/brelvane";
        setup.workDirectory = m_installation.dbk();
        setup.serviceDirectory = m_installation.root() + "/services";
        return setup;
    }

    // shellCreated is called with the new shell and may throw; whileBoxShown receives each
    // start-up box as a callable and must run it, which lets a test serve requests while the box
    // waits.
    bool start(std::function<void(app::MYSHELLWINDOW &)> shellCreated = {},
               std::function<void(const std::function<void()> &)> whileBoxShown = {})
    {
        app::StartUp::Setup setup;
        setup.workDirectory = m_installation.dbk();
        setup.programFolder = m_installation.folder("PRG");
        // The quit request is only counted, so a failed start leaves the test process running and
        // m_quits tells whether the program would have ended.
        setup.quit = [this] { ++m_quits; };
        setup.shellCreated = std::move(shellCreated);
        setup.whileBoxShown = std::move(whileBoxShown);
        // Empty by default; a test sets it to claim that another copy serves the CAD side.
        setup.automationServedElsewhere = m_automationServedElsewhere;
        m_startUp = std::make_unique<app::StartUp>(setup);
        // run() returns false when the start-up ended the program, while the StartUp and its shell
        // stay alive for the checks.
        return m_startUp->run();
    }

    // Valid only after start(); the failure tests use it too, to check that the shell was never
    // shown.
    app::MYSHELLWINDOW &shell() { return *m_startUp->shell(); }

    // A project table with these projects (numbers from 1000), each listed by the explorer.
    void writeProjects(const QStringList &names)
    {
        // The work directory is set only while the table is built and cleared afterwards, so the
        // start-up chooses its own.
        maker::setWorkDirectory(m_installation.dbk());
        ASSERT_TRUE(maker::MYSERVER::CREATE(m_installation.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
        maker::MYSERVER table(m_installation.dbk() + "/PROJEKTE.DBF", false);
        // Projects are ordered by upper-case name, the order the explorer lists them in.
        ASSERT_TRUE(table.CREATEORDER("PROJEKTE", {}, "UPPER(P_NAME)"));
        for (qsizetype i = 0; i < names.size(); ++i) {
            ASSERT_TRUE(table.APPEND());
            // Numbers count up from 1000 in list order, so the fourth name gets 1003 and is record
            // 4 of the table.
            ASSERT_TRUE(table.FIELDPUT("P_NR", 1000 + int(i)));
            ASSERT_TRUE(table.FIELDPUT("P_NAME", names.at(i)));
            // A target path in the installation's GFK folder is what makes the explorer list the
            // project.
            ASSERT_TRUE(table.FIELDPUT("Z_PFAD", m_installation.folder("GFK") + "/"));
        }
        ASSERT_TRUE(table.CLOSE());
        maker::setWorkDirectory({});
    }
    // The caption of the window in front of the shell's windows.
    QString frontWindow() { return shell().mdiArea()->activeSubWindow()->widget()->windowTitle(); }

    // The file menu's entries from "Projekt &schließen" on: captions, "-" for separators.
    QStringList fileMenuTail()
    {
        QStringList entries;
        bool on = false;
        for (QAction *action : shell().menuItem(7715)->menu()->actions()) {
            // Once the entry with id 7719 has been seen, on stays true, so every later entry and
            // separator is kept and all earlier ones are skipped.
            on = on || action->data().toInt() == 7719;
            if (on)
                entries << (action->isSeparator() ? QStringLiteral("-")
                                                  : QStringLiteral("%1|%2|%3|%4").arg(action->data().toInt())
                                                        .arg(action->text(), action->statusTip(), action->objectName()));
        }
        return entries;
    }

    // The log's lines without their date and time stamp.
    QStringList logLines() const
    {
        // The log is named after the computer and lies in the work directory; with no log file the
        // list is empty.
        QFile log(m_installation.dbk() + "/" + maker::ComputerName() + ".LOG");
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        // Decoded from Windows-1252 and split on CR LF with empty lines dropped; mid(20) cuts the
        // fixed-width date and time stamp, so each line starts with "<computer>\t".
        for (const QString &line : platform::fromWindows1252(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
            lines << line.mid(20);
        return lines;
    }

    testsupport::TempInstallation m_installation;
    platform::RecordingMessageService m_messages;
    std::unique_ptr<app::StartUp> m_startUp;
    int m_quits = 0;
    std::function<bool()> m_automationServedElsewhere;
};

TEST_F(StartUpTest, FirstStartWithoutCad)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(shell().isVisible());
    // Maximised while the normal geometry is 640x480 at the origin: with no stored geometry the
    // shell opens at that size and then maximises.
    EXPECT_TRUE(shell().isMaximized());
    EXPECT_EQ(shell().normalGeometry(), QRect(0, 0, 640, 480));
    EXPECT_EQ(shell().windowTitle(), "Brelvane Morvellian 5 Manager");

    // No recent projects: no items and no separator before "&Beenden".
    EXPECT_EQ(fileMenuTail(), QStringList({"7719|Projekt &schließen\tSTRG+F4||CLOSEPROJEKT", "-",
                                           "7721|&Beenden\tALT+F4|Brelvane Morvellian beenden|AUSIS"}));
    // 22848 is the maintenance item, which is absent when no access code matches.
    EXPECT_EQ(shell().menuItem(22848), nullptr);
    // 7758 stays disabled until a project is open, as the recent-items test shows.
    EXPECT_FALSE(shell().menuItem(7758)->isEnabled());
    EXPECT_EQ(shell().AKTIVESPROJEKT(), "");

    EXPECT_EQ(shell().findChild<QLabel *>("permanentText")->text(), "Brelvane Morvellian 5 Manager");
    // Name and release are empty because no CAD program was found.
    EXPECT_EQ(shell().statusItem("MAPVERSION")->text(), "CAD: , Release ");
    EXPECT_EQ(shell().statusItem("BRVERSION")->text(), "5 050702");
    EXPECT_FALSE(shell().SHELLPROGBAR()->isVisible());

    const QString dbk = m_installation.dbk() + "/";
    // A first start creates the project, counter and catalogue tables and their indexes in the
    // work directory.
    for (const char *file : {"PROJEKTE.DBF", "PROJEKTE.FPT", "PROJEKTE.CDX", "AUTOINC.DBF", "BRNT.DBF", "BRNT.CDX",
                             "FLBIL.CDX", "FLBILDEF.CDX"})
        EXPECT_TRUE(QFile::exists(dbk + file)) << file;
    const QString key = core::settingsKey();
    // The program folder is stored with a trailing slash, as the path globals are.
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, key, "WorkDir"), m_installation.folder("PRG") + "/");
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, key, "StandardProfile"), "Brelvane_Morvellian_5");
    EXPECT_EQ(maker::GetGlobal("CDBKPATH").toString(), dbk);
    EXPECT_EQ(maker::GetGlobal("CDGMPATH").toString(), m_installation.folder("DGM") + "/");

    m_startUp->finish();
    m_startUp.reset();
    const QString name = maker::ComputerName() + "\t";
    const QString root = m_installation.root();
    QStringList lines = logLines();
    // The AutoCAD start logs its own lines between the folders and "Start...".
    const qsizetype cadLines = lines.indexOf(name + "Start...") - 6;
    ASSERT_GT(cadLines, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[6].startsWith(name + "Starte AutoCAD... -Arbeitsverzeichnis: ")) << lines[6].toStdString();
    lines.remove(6, cadLines);
    EXPECT_EQ(lines.join('\n').toStdString(),
              QStringList({
                  name + "Setze Verzeichnisvariable gcDBKPath: " + dbk,
                  name + "Setze Verzeichnisvariable gcSYSPath: " + root + "/SYS/",
                  name + "Setze Verzeichnisvariable gcPRGPath: " + root + "/PRG/",
                  name + "Setze Verzeichnisvariable gcGFKPath: " + root + "/GFK/",
                  name + "Setze Verzeichnisvariable gcMNUPath: " + root + "/MNU/",
                  name + "Setze Verzeichnisvariable gcDGMPath: " + root + "/DGM/",
                  name + "Start...",
                  name + "Arbeitsverzeichnis: " + dbk + " Aktuelles Verzeichnis: " + QDir::currentPath(),
                  name + "Ende...",
                  name + QString(50, '*'),
              }).join('\n').toStdString());
    // Finishing the start-up clears the path globals again.
    EXPECT_FALSE(maker::GetGlobal("CDBKPATH").isValid());
    // Without an installed CAD program only the AutoCAD start has something to say.
    for (const auto &box : m_messages.boxes())
        EXPECT_TRUE(box.text.contains("AutoCAD")) << box.text.toStdString();
}

// The first box asks the program from another process, as the CAD side may while the
// start-up waits for the user, and stays open until the answer came (at most 15 s).
class ClientCallsInTheFirstBox : public platform::MessageService
{
public:
    // The constructor installs this service and keeps the one it replaced, and the destructor puts
    // that one back, so boxes reach this class only while it lives.
    ClientCallsInTheFirstBox() : m_previous(platform::installMessageService(this)) {}
    ~ClientCallsInTheFirstBox() override { platform::installMessageService(m_previous); }

    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        // Only the first box runs the client; every later box is answered Ok at once.
        if (!box.isEmpty())
            return platform::MessageResult::Ok;
        box = request.text;
        QProcess client;
        // The nested loop ends when the client finishes or after 15000 ms, whichever comes first.
        QEventLoop loop;   // as a box's own loop
        QObject::connect(&client, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(15000, &loop, &QEventLoop::quit);
        // AUTOMATE names the client program; it asks the application object for the system
        // information entry given as its third argument.
        client.start(QStringLiteral(AUTOMATE), {"Morvellian2000.Application", "GetSystemInfo", "s:DBK-PFAD"});
        loop.exec();
        // Still running means the 15 s ran out; the client is killed and waited for before the
        // QProcess object is destroyed.
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished();
            answer = "(no answer while the box was open)";
        } else {
            // Standard output and error are joined, so an error text from the client shows in the
            // failed expectation.
            answer = QString::fromUtf8(client.readAllStandardOutput() + client.readAllStandardError()).trimmed();
        }
        return platform::MessageResult::Ok;
    }

    QString box;
    QString answer;

private:
    platform::MessageService *m_previous;
};

TEST_F(StartUpTest, ClientsAreAnsweredWhileAStartUpBoxWaitsForTheUser)
{
    core::MOR2000 application(applicationSetup());
    ClientCallsInTheFirstBox boxes;
    // Each start-up box runs inside answerRequestsWhile, so the application object serves requests
    // for as long as the box waits.
    ASSERT_TRUE(start({}, [&](const std::function<void()> &box) { application.answerRequestsWhile(box); }));
    // Without a CAD program the start-up warns of it and waits for OK.
    EXPECT_TRUE(boxes.box.startsWith("Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!"))
        << boxes.box.toStdString();
    // The answer is the work directory with a trailing slash behind the "s:" type prefix.
    EXPECT_EQ(boxes.answer, "s:" + m_installation.dbk() + "/");
}

// A damaged settings file is told in a box before the log is open; a client answered while
// that box waits is logged all the same, in its place before the start-up's own lines.
TEST_F(StartUpTest, ClientsAnsweredBeforeTheLogOpensAreLoggedFirst)
{
    QDir().mkpath(QFileInfo(m_installation.currentUserHiveFile()).path());
    QFile hive(m_installation.currentUserHiveFile());
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    // Content that cannot be parsed, so reading the settings fails before the log is open.
    hive.write("{ kaputt");
    hive.close();
    core::MOR2000 application(applicationSetup());
    ClientCallsInTheFirstBox boxes;
    ASSERT_TRUE(start({}, [&](const std::function<void()> &box) { application.answerRequestsWhile(box); }));
    EXPECT_TRUE(boxes.box.startsWith("Die Einstellungsdatei ")) << boxes.box.toStdString();
    EXPECT_TRUE(boxes.answer.startsWith("s:")) << boxes.answer.toStdString();

    m_startUp->finish();
    m_startUp.reset();
    const QString name = maker::ComputerName() + "\t";
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 2);
    // The request answered during the box is the first log line, ahead of the first folder line.
    EXPECT_EQ(lines[0].toStdString(), (name + "ActiveX-Anfrage: GetSystemInfo DBK-PFAD").toStdString());
    EXPECT_EQ(lines[1].toStdString(),
              (name + "Setze Verzeichnisvariable gcDBKPath: " + m_installation.dbk() + "/").toStdString());
}

// Notes each text the welcome window's action line is painted with, and whether a welcome
// window still existed when the shell was shown.
class WelcomeWatcher : public QObject
{
public:
    // Installed on the application, so it sees the events of every object; it returns false and
    // never consumes one.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->objectName() == "TXT_ACTION") {
            const QString text = static_cast<QLabel *>(watched)->text();
            // On the first paint of the action line it also takes the version and the two maker
            // lines from the same window.
            if (actions.isEmpty()) {
                const QWidget *window = static_cast<QWidget *>(watched)->window();
                for (const char *line : {"FTVERSION", "FT_MAKER1", "FT_MAKER2"})
                    linesAtFirstPaint << window->findChild<QLabel *>(line)->text();
            }
            // A text equal to the last one noted is skipped, so repaints of one step count once.
            if (actions.isEmpty() || actions.last() != text)
                actions << text;
        }
        // The shell's show event records whether any welcome window is still a top-level widget at
        // that moment.
        if (event->type() == QEvent::Show && qobject_cast<app::MYSHELLWINDOW *>(watched))
            welcomeAtShellShow = welcomeExists();
        return false;
    }
    static bool welcomeExists()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<app::dialogs::WDTAWELCOME *>(widget))
                return true;
        }
        return false;
    }

    QStringList actions;
    QStringList linesAtFirstPaint;   // version and the maker's two lines
    // True by default, so a shell that was never shown fails the check.
    bool welcomeAtShellShow = true;
};

TEST_F(StartUpTest, TheWelcomeWindowTellsEachStepAndIsGoneBeforeTheShellShows)
{
    WelcomeWatcher watcher;
    // The filter is removed right after the start, so later events are not recorded.
    qApp->installEventFilter(&watcher);
    const bool started = start();
    qApp->removeEventFilter(&watcher);
    ASSERT_TRUE(started);
    // The "Ich lade" step has empty name and release here, as no CAD program is installed.
    EXPECT_EQ(watcher.actions, QStringList({"Loading...", "Ich prüfe Datenkonsistenz...", "Ich lade , Release ",
                                            "Ich prüfe die Umgebung..."}));
    EXPECT_EQ(watcher.linesAtFirstPaint,
              QStringList({"5 050702", "Talvoro Planungssoftware, Am Stadtgraben 12, 12345 Musterstadt",
                           "Telefon 01234 5678-0, www.talvoro.de"}));
    EXPECT_FALSE(watcher.welcomeAtShellShow);
    EXPECT_FALSE(WelcomeWatcher::welcomeExists());
}

// Notes, for every box of the start-up, whether a welcome window existed and whether it was
// on the screen while the box waited.
class BoxesOverTheWelcome : public platform::MessageService
{
public:
    // m_shows is declared before m_previous, so it takes the service current before this one
    // installs itself; each box is forwarded there and the recording goes on.
    BoxesOverTheWelcome() : m_shows(platform::messageService()), m_previous(platform::installMessageService(this)) {}
    ~BoxesOverTheWelcome() override { platform::installMessageService(m_previous); }
    BoxesOverTheWelcome(const BoxesOverTheWelcome &) = delete;
    BoxesOverTheWelcome &operator=(const BoxesOverTheWelcome &) = delete;

    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        QString welcome = "no welcome window";
        // Visible means the welcome window is on the screen; present but hidden means it was held
        // back for the box.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<app::dialogs::WDTAWELCOME *>(widget))
                welcome = widget->isVisible() ? "welcome shown" : "welcome held back";
        // Only the box text's first line is noted, followed by the state of the welcome window.
        boxes << request.text.section("\r\n", 0, 0) + ": " + welcome;
        return m_shows.showMessage(request);
    }

    QStringList boxes;

private:
    platform::MessageService &m_shows;
    platform::MessageService *m_previous;
};

// Without a window manager the window shown last lies on top: the welcome window steps back
// while a box of the start-up waits, so that no box is ever under it.
TEST_F(StartUpTest, NoStartUpBoxIsHiddenUnderTheWelcomeWindow)
{
    // A folder where the memo file belongs makes the project table fail after the CAD boxes, so
    // every kind of start-up box appears.
    QDir().mkpath(m_installation.dbk() + "/PROJEKTE.FPT");
    BoxesOverTheWelcome observer;
    EXPECT_FALSE(start());
    EXPECT_EQ(observer.boxes.join('\n').toStdString(),
              QStringList({"Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!: welcome held back",
                           "Ich habe keine gültige AutoCAD Map-Version gefunden!: welcome held back",
                           "Ich konnte AutoCAD Map nicht starten: welcome held back",
                           "Ich kann die Datei PROJEKTE.FPT der Projekttabelle im Verzeichnis: welcome held back"})
                  .join('\n')
                  .toStdString());
}

// A copy started while another one serves the CAD side says so at its start, above the
// welcome window; a copy that serves it says nothing of the kind.
TEST_F(StartUpTest, ASecondCopyTellsThePlannerThatTheCadSideStaysWithTheFirst)
{
    for (const bool elsewhere : {true, false}) {
        SCOPED_TRACE(elsewhere);
        m_automationServedElsewhere = [elsewhere] { return elsewhere; };
        BoxesOverTheWelcome observer;
        ASSERT_TRUE(start());
        // Only boxes that say the program is already running are kept.
        const QStringList told = observer.boxes.filter("läuft bereits");
        if (!elsewhere) {
            EXPECT_EQ(told, QStringList());
            // The false pass is the last one, so its start-up is finished by TearDown.
            continue;
        }
        EXPECT_EQ(told, QStringList({"Brelvane Morvellian 5 läuft bereits!: welcome held back"}));
        const auto box = std::find_if(m_messages.boxes().begin(), m_messages.boxes().end(),
                                      [](const platform::MessageBoxRequest &r) { return r.text.contains("läuft bereits"); });
        ASSERT_NE(box, m_messages.boxes().end());
        EXPECT_EQ(box->caption, "Brelvane Morvellian 5");
        EXPECT_EQ(box->text, "Brelvane Morvellian 5 läuft bereits!\r\n"
                             "AutoCAD arbeitet weiter mit dem zuerst gestarteten Programm, bis es beendet wird.\r\n"
                             "Erst dann übernimmt dieses Programm die Verbindung zu AutoCAD.");
        EXPECT_EQ(box->icon, platform::MessageIcon::Information);
        // Finished and reset before the next pass builds a new StartUp.
        m_startUp->finish();
        m_startUp.reset();
    }
}

TEST_F(StartUpTest, WithCadStoredGeometryAndRecentProjects)
{
    // The CAD program installed (its setup's keys) and registered; the start-up starts it.
    const QString autodesk = "Software\\Autodesk\\AutoCAD";
    // These keys name a version and product in the way the start-up looks for them; the CAD
    // program itself is started on demand by the test support.
    maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk, "CurVer", "R15.0");
    maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0", "CurVer", "ACAD-5001:407");
    maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0\\ACAD-5001:407", "ProductName",
                         "AutoCAD Map 2000i");
    testsupport::CadStandin cad({}, testsupport::CadStandin::Start::OnDemand);
    // Stored at (-20, 15) with 300x200: the shell opens at (0, 15) with 640x480, so x is moved
    // onto the screen and the size raised to that minimum.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Breite", 300);
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Hoehe", 200);
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "X", -20);
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Y", 15);
    const QString projekte = core::settingsKey("Projekte");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, projekte, "2", "Am Mühlbach");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, projekte, "4", "Markt & Hof");   // "&" shown, no shortcut

    ASSERT_TRUE(start());
    EXPECT_EQ(shell().normalGeometry(), QRect(0, 15, 640, 480));
    // The recent project in settings place n gets id n+1 and caption "&n name", so place 4 becomes
    // id 5, with a name's "&" doubled.
    EXPECT_EQ(fileMenuTail(), QStringList({"7719|Projekt &schließen\tSTRG+F4||CLOSEPROJEKT", "-",
                                           "3|&2 Am Mühlbach|Projekt Am Mühlbach öffnen|OPENPROJECT2",
                                           "5|&4 Markt && Hof|Projekt Markt & Hof öffnen|OPENPROJECT4", "-",
                                           "7721|&Beenden\tALT+F4|Brelvane Morvellian beenden|AUSIS"}));
    EXPECT_EQ(shell().MENUGETID("OPENPROJECT4"), 5);
    EXPECT_EQ(shell().statusItem("MAPVERSION")->text(), "CAD: AutoCAD Map 2000i, Release 15.06");
    ASSERT_TRUE(acad::globals().goAcad != nullptr);   // started, and restarted once for its support path
    // The one Quit at start belongs to the restart for the support path.
    EXPECT_EQ(cad.calls("Quit").size(), 1);
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "AutoCAD Support-Pfad");

    // No exit settings: no question, and AutoCAD is quit with the program.
    EXPECT_TRUE(shell().close());
    // Closing the shell with no exit settings quits the CAD program a second time and asks
    // nothing.
    EXPECT_EQ(cad.calls("Quit").size(), 2);
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

TEST_F(StartUpTest, MaintenanceItemOnlyForTheExactAccessCode)
{
    struct Case
    {
        const char *setting;       // the stored access code; nullptr: none (default KVRM58)
        const char *environment;   // nullptr: unset
        bool item;
    };
    // The item appears only on an exact match: lower case or a trailing space fails, and a stored
    // code replaces the default, so the default no longer works.
    const Case cases[]{
        {nullptr, nullptr, false}, {nullptr, "KVRM58", true}, {nullptr, "kvrm58", false},
        {nullptr, "KVRM58 ", false}, {"XQ7731", "XQ7731", true}, {"XQ7731", "KVRM58", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting ? c.setting : "-") + " / " + (c.environment ? c.environment : "-"));
        // Each case has its own installation, so a code stored in one case never reaches the next.
        testsupport::TempInstallation installation;
        installation.writeFile("SYS/VERSION.DAT", "5 050702\r\n");
        if (c.setting)
            maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Extras"), "Wartungszugang", c.setting);
        if (c.environment)
            qputenv("Brelvane", c.environment);
        else
            qunsetenv("Brelvane");
        app::StartUp::Setup setup;
        setup.workDirectory = installation.dbk();
        app::StartUp startUp(setup);
        ASSERT_TRUE(startUp.run());
        QAction *item = startUp.shell()->menuItem(22848);
        EXPECT_EQ(item != nullptr, c.item);
        if (item) {
            const QList<QAction *> actions = startUp.shell()->menuItem(7722)->menu()->actions();
            // The item is placed first in the object management menu, directly before 7723.
            EXPECT_EQ(actions.indexOf(item), 0);
            EXPECT_EQ(actions.value(1), startUp.shell()->menuItem(7723));
            EXPECT_EQ(item->text(), "Festsetzungen überarbeiten");
            EXPECT_EQ(item->objectName(), "EXTRASFESTSETZUNGEN");
        }
        startUp.finish();
    }
}

TEST_F(StartUpTest, AProjectTableThatCannotBeMadeEndsTheProgram)
{
    // A folder in the way of the memo file: the table cannot be created.
    QDir().mkpath(m_installation.dbk() + "/PROJEKTE.FPT");
    // The failure plays the warning sound once.
    testsupport::RecordedSounds sounds;
    EXPECT_FALSE(start());
    EXPECT_EQ(sounds.sounds(), QStringList{"dialog-warning"});
    EXPECT_FALSE(shell().isVisible());
    // One failed start asks to quit once.
    EXPECT_EQ(m_quits, 1);
    ASSERT_FALSE(m_messages.boxes().isEmpty());
    const auto &box = m_messages.boxes().back();
    EXPECT_EQ(box.icon, platform::MessageIcon::Error);
    EXPECT_EQ(box.text, "Ich kann die Datei PROJEKTE.FPT der Projekttabelle im Verzeichnis\r\n" + m_installation.dbk() +
                            "/\r\nnicht anlegen!\r\n(An der Stelle der Datei PROJEKTE.FPT steht ein Verzeichnis.)");
}

// A folder in the index's place: each start names the index and the reason, leaves no table
// behind that a later start would open without its index, and ends.
TEST_F(StartUpTest, AFolderInTheProjectIndexsPlaceIsNamedAtEveryStart)
{
    QDir().mkpath(m_installation.dbk() + "/PROJEKTE.CDX");
    // m_quits grows by one at each start, so after the second start it is 2.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(this->start());
        EXPECT_EQ(m_quits, start);
        ASSERT_FALSE(m_messages.boxes().isEmpty());
        EXPECT_EQ(m_messages.boxes().back().text,
                  "Ich kann die Datei PROJEKTE.CDX der Projekttabelle im Verzeichnis\r\n" + m_installation.dbk() +
                      "/\r\nnicht anlegen!\r\n(An der Stelle der Datei PROJEKTE.CDX steht ein Verzeichnis.)");
        // Neither the table nor its memo file is left behind, so the next start meets the same
        // situation again.
        EXPECT_FALSE(QFileInfo::exists(m_installation.dbk() + "/PROJEKTE.DBF"));
        EXPECT_FALSE(QFileInfo::exists(m_installation.dbk() + "/PROJEKTE.FPT"));
        m_startUp->finish();
        m_startUp.reset();
    }
}

TEST_F(StartUpTest, AnErrorThatEscapesAStepIsReportedAndEndsTheProgram)
{
    // The error log goes to the work directory only for this start and is switched back off
    // afterwards.
    core::setErrorLogFolder(m_installation.dbk());
    bool started = true;
    // The application object fails to take the shell over.
    EXPECT_NO_THROW(started = start([](app::MYSHELLWINDOW &) { throw std::runtime_error("Anwendungsfenster fehlt"); }));
    core::setErrorLogFolder({});
    EXPECT_FALSE(started);
    EXPECT_EQ(m_quits, 1);
    EXPECT_FALSE(shell().isVisible());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].text, "Anwendungsfenster fehlt");
    EXPECT_EQ(m_messages.boxes()[0].icon, platform::MessageIcon::Error);
    QFile errors(m_installation.dbk() + "/KFERROR.LOG");
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    EXPECT_TRUE(errors.readAll().endsWith("\tAnwendungsfenster fehlt\r\n"));
}

TEST_F(StartUpTest, ADamagedCatalogueTableIsLoggedAndTheStartGoesOn)
{
    // A file that is no valid table; the start goes on without that catalogue and still builds the
    // other indexes.
    const QString damaged = m_installation.writeFile("DBK/BRNT.DBF", "\x03no table");
    core::setErrorLogFolder(m_installation.dbk());
    ASSERT_TRUE(start());
    core::setErrorLogFolder({});
    EXPECT_TRUE(shell().isVisible());
    EXPECT_TRUE(QFile::exists(m_installation.dbk() + "/FLBILDEF.CDX"));
    m_startUp->finish();
    m_startUp.reset();
    const QStringList failures = logLines().filter("Ich kann die Tabelle BRNT.DBF nicht öffnen: ");
    EXPECT_EQ(failures.size(), 1) << logLines().join('\n').toStdString();
    // Shown as every table error of the start-up is: the default handler's error box.
    const auto boxes = m_messages.boxes();
    const auto box = std::find_if(boxes.begin(), boxes.end(), [](const auto &b) {
        return b.text.startsWith("Ich kann die Tabelle BRNT.DBF nicht öffnen: ");
    });
    ASSERT_NE(box, boxes.end());
    EXPECT_EQ(box->icon, platform::MessageIcon::Error);
    // The planner reads why in German, with the file; the error log keeps the same words.
    const QString reason = maker::failureText(maker::ServerError::Corrupt) + "\r\n(Datei " + damaged + ", Byte 0)";
    EXPECT_EQ(box->text, "Ich kann die Tabelle BRNT.DBF nicht öffnen: " + reason);
    QFile errors(m_installation.dbk() + "/KFERROR.LOG");
    ASSERT_TRUE(errors.open(QIODevice::ReadOnly));
    // In the error log, CR LF inside the text is written as the four characters backslash-r
    // backslash-n, so each entry stays on one line.
    EXPECT_TRUE(QString::fromLatin1(errors.readAll())
                    .endsWith("\tIch kann die Tabelle BRNT.DBF nicht öffnen: " + QString(reason).replace("\r\n", "\\r\\n")
                              + "\r\n"));
    // The damaged file is left exactly as it was found.
    QFile table(damaged);
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    EXPECT_EQ(table.readAll(), "\x03no table");
}

TEST_F(StartUpTest, ADamagedOrUnwritableSettingsFileIsToldOnce)
{
    // Only boxes captioned "Einstellungen" are counted, so the CAD warnings of the same start do
    // not interfere.
    const auto settingsBoxes = [this] {
        QStringList texts;
        for (const auto &box : m_messages.boxes())
            if (box.caption == "Einstellungen")
                texts << box.text;
        return texts;
    };
    QDir().mkpath(QFileInfo(m_installation.currentUserHiveFile()).path());
    QFile hive(m_installation.currentUserHiveFile());
    ASSERT_TRUE(hive.open(QIODevice::WriteOnly));
    hive.write("{ kaputt");
    hive.close();
    ASSERT_TRUE(start());
    ASSERT_EQ(settingsBoxes().size(), 1);
    EXPECT_TRUE(settingsBoxes().front().startsWith("Die Einstellungsdatei " + m_installation.currentUserHiveFile() +
                                                   " ist beschädigt"))
        << settingsBoxes().front().toStdString();
    EXPECT_EQ(m_messages.boxes().back().icon, platform::MessageIcon::Warning);
    m_startUp->finish();
    m_startUp.reset();

    // A hive that cannot be written (a folder stands in its way).
    QFile::remove(m_installation.currentUserHiveFile());
    // A folder at the settings file's path makes writing fail on this second start.
    QDir().mkpath(m_installation.currentUserHiveFile());
    ASSERT_TRUE(start());
    // m_messages keeps the boxes of both starts, so the second start adds exactly one.
    ASSERT_EQ(settingsBoxes().size(), 2);
    EXPECT_TRUE(settingsBoxes().back().contains(m_installation.currentUserHiveFile())) << settingsBoxes().back().toStdString();
}

TEST_F(StartUpTest, ATableUpgradeShowsItsProgressInTheDialogAndTheStatusBar)
{
    ASSERT_TRUE(start());
    // Setting null returns the installed progress, and setting that back restores it, so the
    // current object is read without being changed.
    maker::UpgradeProgress *progress = maker::setUpgradeProgress(nullptr);
    maker::setUpgradeProgress(progress);
    ASSERT_NE(progress, nullptr);
    const auto dialog = [] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->inherits("catalog::WDLGUPDATEOBJEKTDBS") && window->isVisible())
                return window;
        return static_cast<QWidget *>(nullptr);
    };
    // Two fields and ten records: record 5 of 10 puts the record bar at 50.
    progress->begin(2, 10);
    ASSERT_NE(dialog(), nullptr);
    progress->fieldStarted(1, "ORT");
    progress->recordStarted(5, "Ich aktualisiere Feld   1 von   2, Satz      5 von     10");
    EXPECT_EQ(dialog()->findChild<QLabel *>("FTDATEI")->text(), "Ich bearbeite das Profil: ORT");
    EXPECT_EQ(dialog()->findChild<QLabel *>("FTSATZ")->text(), "Ich bearbeite das Objekt: 5");
    EXPECT_EQ(dialog()->findChild<QProgressBar *>("BARSATZ")->value(), 50);
    EXPECT_EQ(shell().statusBar()->currentMessage(), "Ich aktualisiere Feld   1 von   2, Satz      5 von     10");
    progress->end();
    // end() closes the dialog, so no visible one remains.
    EXPECT_EQ(dialog(), nullptr);
}

// Records the boxes through `recording` and answers Abbrechen where a box offers Wiederholen.
class GivingUpAtALock : public platform::MessageService
{
public:
    explicit GivingUpAtALock(platform::MessageService &recording)
        : m_recording(recording), m_previous(platform::installMessageService(this))
    {
    }
    ~GivingUpAtALock() override { platform::installMessageService(m_previous); }
    GivingUpAtALock(const GivingUpAtALock &) = delete;
    GivingUpAtALock &operator=(const GivingUpAtALock &) = delete;

    platform::MessageResult present(const platform::MessageBoxRequest &request) override
    {
        // Each box is still recorded through the given service; only the answer to a
        // Wiederholen/Abbrechen box is replaced by Cancel.
        const platform::MessageResult answer = m_recording.showMessage(request);
        return request.buttons == platform::MessageButtons::RetryCancel ? platform::MessageResult::Cancel : answer;
    }

private:
    platform::MessageService &m_recording;
    platform::MessageService *m_previous;
};

TEST_F(StartUpTest, AProjectTableThatCannotBeOpenedIsShownInABox)
{
    ASSERT_TRUE(start());
    m_startUp->finish();
    m_startUp.reset();
    // Another program holds the project table exclusively.
    maker::MYSERVER holder(m_installation.dbk() + "/PROJEKTE.DBF", false);
    ASSERT_TRUE(holder.USED());
    const qsizetype before = m_messages.boxes().size();
    {
        // The explorer offers Wiederholen for as long as the table is held: the planner gives up.
        GivingUpAtALock givingUp(m_messages);
        // The result of start is not checked; only the boxes it shows matter.
        start();
    }
    QStringList texts;
    for (const auto &box : m_messages.boxes().mid(before))
        texts << box.caption + "|" + box.text;
    EXPECT_EQ(texts.filter("PROJEKTE.DBF").size(), 1) << texts.join('\n').toStdString();
}

TEST_F(StartUpTest, AnInstalledProgramUpdateIsTakenIntoTheProfiles)
{
    // An empty UPDATE.INI marks an installed update, which the start takes up and then deletes.
    m_installation.writeFile("DBK/UPDATE.INI", "");
    maker::setWorkDirectory(m_installation.dbk());
    // The update delivered its master catalogue.
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_installation.dbk() + "/BRNT.DBF", maker::catalogueLayout()));
    {
        maker::dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT("PNAME", "Standard");
        // The profile names its own table, which does not exist yet.
        profiles.FIELDPUT("DATEI", "BRNT0001");
        ASSERT_TRUE(profiles.CLOSE());
    }
    ASSERT_TRUE(start());
    EXPECT_TRUE(shell().isVisible());
    // The designation check made the profile's table, the update indexed it.
    EXPECT_TRUE(QFile::exists(m_installation.dbk() + "/BRNT0001.CDX"));
    EXPECT_FALSE(QFile::exists(m_installation.dbk() + "/UPDATE.INI"));
    QFile reorg(m_installation.dbk() + "/REORG.TXT");
    ASSERT_TRUE(reorg.open(QIODevice::ReadOnly));
    // The update leaves a reorganisation request with the two index patterns.
    EXPECT_EQ(reorg.readAll(), "DBK\\*.NTX\r\nDBK\\*.CDX\r\n");
}

// A window that notes, when it goes, whether the program-wide objects were still there.
class WatchingWindow : public QWidget
{
public:
    explicit WatchingWindow(std::optional<bool> &globalsAtEnd) : m_globalsAtEnd(globalsAtEnd) {}
    // The destructor records whether the ini object was still set when the window was destroyed.
    ~WatchingWindow() override { m_globalsAtEnd = core::program().goIni != nullptr; }

private:
    std::optional<bool> &m_globalsAtEnd;
};

TEST_F(StartUpTest, ProgramWideObjectsOutliveEveryWindow)
{
    ASSERT_TRUE(start());
    std::optional<bool> globalsAtEnd;
    // The MDI area owns the window, so it is destroyed with the shell during finish and reset.
    shell().mdiArea()->addSubWindow(new WatchingWindow(globalsAtEnd))->show();
    EXPECT_TRUE(shell().close());
    // Closing the shell keeps the program-wide objects; only finishing the start-up releases them.
    EXPECT_TRUE(core::program().goIni != nullptr);   // the close released nothing
    m_startUp->finish();
    m_startUp.reset();
    ASSERT_TRUE(globalsAtEnd.has_value());
    EXPECT_TRUE(*globalsAtEnd);
    EXPECT_EQ(core::program().goIni, nullptr);
}

} // namespace

TEST_F(StartUpTest, ReorganisesFirstThenRecentItemsOpenAndCloseProjects)
{
    {
        maker::setWorkDirectory(m_installation.dbk());
        ASSERT_TRUE(maker::MYSERVER::CREATE(m_installation.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
        maker::MYSERVER table(m_installation.dbk() + "/PROJEKTE.DBF", false);
        ASSERT_TRUE(table.CREATEORDER("PROJEKTE", {}, "UPPER(P_NAME)"));
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("P_NR", 1234));
        ASSERT_TRUE(table.FIELDPUT("P_NAME", "Grünfläche Ost"));
        ASSERT_TRUE(table.FIELDPUT("S_PFAD", m_installation.root() + "/SD/"));
        ASSERT_TRUE(table.FIELDPUT("Z_PFAD", m_installation.folder("GFK") + "/"));   // the explorer lists it
        ASSERT_TRUE(table.CLOSE());
        maker::setWorkDirectory({});
    }
    // A pending reorganisation of the index files, which the start carries out first and then
    // deletes.
    m_installation.writeFile("DBK/REORG.TXT", "DBK\\*.CDX\r\n");
    // The project is recent in place 1, so its item has id 2.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Projekte"), "1", "Grünfläche Ost");

    ASSERT_TRUE(start());
    const qsizetype boxesOfTheStart = m_messages.boxes().size();   // no CAD program here
    ASSERT_EQ(shell().mdiArea()->subWindowList().size(), 1);      // the project explorer
    EXPECT_EQ(shell().NPROJEKTLADEN(), shell().mdiArea()->subWindowList().first()->widget());
    EXPECT_FALSE(QFile::exists(m_installation.dbk() + "/REORG.TXT"));
    // NEWID gives one more than the highest project number: 1234 + 1.
    EXPECT_EQ(core::program().goAutoInc->NEWID("P_NR"), 1235);   // past the highest project number

    QAction *recent = shell().menuItem(2);
    ASSERT_NE(recent, nullptr);
    EXPECT_TRUE(recent->isEnabled());
    recent->trigger();
    ASSERT_EQ(shell().mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(shell().mdiArea()->activeSubWindow()->widget()->windowTitle(), "Grünfläche Ost");
    // The active project name swaps umlauts for two letters and spaces for underscores, while the
    // document name is the upper-case table name.
    EXPECT_EQ(shell().AKTIVESPROJEKT(), "Gruenflaeche_Ost");
    EXPECT_EQ(shell().OPENPROJECTS().activeDocumentName(), "GRÜNFLÄCHE OST");
    EXPECT_EQ(shell().statusBar()->currentMessage(), "1 Projekt geöffnet");
    EXPECT_TRUE(shell().menuItem(7758)->isEnabled());   // opening a project enables "&AutoCAD anzeigen"

    shell().menuItem(7719)->trigger();   // "Projekt &schließen"
    // The project window is deleted by posted events; flushing them lets the count fall back to
    // the explorer alone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell().mdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(shell().OPENPROJECTS().count(), 0);
    EXPECT_EQ(m_messages.boxes().size(), boxesOfTheStart);   // no "Projekt laden" warning
    EXPECT_TRUE(logLines().contains(maker::ComputerName() + "\tGrünfläche Ost geschlossen!"));

    // The explorer opens it again through the shell; the explorer item gives it the focus.
    auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(shell().NPROJEKTLADEN());
    ASSERT_NE(explorer, nullptr);
    ASSERT_NE(explorer->treeItem("P_1234"), nullptr);
    // The explorer's item key is "P_" followed by the project number; opening acts on the current
    // item.
    explorer->treeView()->setCurrentItem(explorer->treeItem("P_1234"));
    explorer->menuItem("PROJEKTOEFFNEN")->trigger();
    EXPECT_TRUE(shell().ISOPENPROJEKT("GRÜNFLÄCHE OST"));
    EXPECT_EQ(shell().OPENPROJECTS().count(), 1);
    // 7716 brings the existing explorer to the front without opening a second one.
    shell().menuItem(7716)->trigger();
    EXPECT_EQ(shell().mdiArea()->subWindowList().size(), 2);
    EXPECT_EQ(shell().mdiArea()->activeSubWindow()->widget(), explorer);
}

// A project renamed in its window while the explorer is open: the explorer's tree and list
// show the new name, as they show created and deleted projects, and opening the project from
// the explorer reaches its open window.
TEST_F(StartUpTest, ARenameSavedInTheProjectWindowReachesTheOpenExplorer)
{
    {
        maker::setWorkDirectory(m_installation.dbk());
        ASSERT_TRUE(maker::MYSERVER::CREATE(m_installation.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
        maker::MYSERVER table(m_installation.dbk() + "/PROJEKTE.DBF", false);
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("P_NR", 1234));
        ASSERT_TRUE(table.FIELDPUT("P_NAME", "Marktplatz"));
        ASSERT_TRUE(table.FIELDPUT("Z_PFAD", m_installation.folder("GFK") + "/"));
        ASSERT_TRUE(table.CLOSE());
        maker::setWorkDirectory({});
    }
    ASSERT_TRUE(start());
    const qsizetype boxesOfTheStart = m_messages.boxes().size();
    auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(shell().NPROJEKTLADEN());
    ASSERT_NE(explorer, nullptr);
    shell().DATEIPROJEKTBEARBEITEN("Marktplatz");
    auto *window = qobject_cast<projects::WDTAPM *>(shell().mdiArea()->activeSubWindow()->widget());
    ASSERT_NE(window, nullptr);
    auto *name = window->infoPage()->formView()->findChild<QLineEdit *>("P_NAME");
    name->clear();
    // The new name is typed into the info page's name field, and PB_CHANGEINFO saves it.
    QTest::keyClicks(name, "Marktplatz Nord");
    window->infoPage()->PB_CHANGEINFO();

    const auto projectItem = [&] { return explorer->treeItem("P_1234"); };
    // The explorer picks up the rename with a delay, so the test waits up to 5 s for the new
    // caption.
    ASSERT_TRUE(QTest::qWaitFor([&] { return projectItem() && projectItem()->text(0) == "Marktplatz Nord"; }, 5000));
    // Selecting the top-level item fills the list view with the projects below it.
    explorer->treeView()->setCurrentItem(explorer->treeView()->topLevelItem(0));
    QStringList listed;
    for (int i = 0; i < explorer->listView()->topLevelItemCount(); ++i)
        listed << explorer->listView()->topLevelItem(i)->text(0);
    EXPECT_EQ(listed, QStringList{"Marktplatz Nord"});

    explorer->treeView()->setCurrentItem(projectItem());
    explorer->menuItem("PROJEKTOEFFNEN")->trigger();
    // The project is found under its new name, so no "nicht gefunden!" box appears.
    EXPECT_EQ(m_messages.boxes().size(), boxesOfTheStart);   // no "nicht gefunden!"
    EXPECT_EQ(shell().OPENPROJECTS().count(), 1);
    EXPECT_EQ(shell().mdiArea()->subWindowList().size(), 2);   // the explorer and the one project window
}

TEST_F(StartUpTest, TheShellKeepsItsNormalSizeAndFitsItsStatusBarAt640By480)
{
    // Maximiert=0 keeps the shell at its normal 640x480 size.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Maximiert", 0);
    ASSERT_TRUE(start());
    EXPECT_FALSE(shell().isMaximized());
    EXPECT_EQ(shell().geometry().size(), QSize(640, 480));
    EXPECT_EQ(testsupport::cutTexts(shell()), "");
    // At 640 pixels the CAD item gets less than the 380 it has when there is room.
    EXPECT_LT(shell().statusItem("MAPVERSION")->width(), 380) << "the items give up room at 640 pixels";
    // The explorer takes the room the shell has, its tree a third of it.
    auto *explorer = shell().findChild<projects::PROJEKTEXPLORER *>();
    ASSERT_NE(explorer, nullptr);
    const QSize room = shell().findChild<QMdiArea *>()->viewport()->size();
    EXPECT_EQ(explorer->parentWidget()->size(), room);
    // The tree pane is about a third of the explorer's width, within 8 pixels.
    EXPECT_NEAR(explorer->PANEWIDTH(1), explorer->width() / 3, 8);

    shell().resize(1280, 800);
    // Processing events lets the layout and the explorer react to the new size before measuring.
    QApplication::processEvents();
    EXPECT_EQ(shell().statusItem("MAPVERSION")->width(), 380);
    EXPECT_EQ(shell().statusItem("BRVERSION")->width(), 125);
    // The shell grew after the explorer opened (as when a window manager maximises it): the
    // explorer, not yet moved by the user, is placed again in the middle of the new room.
    QWidget *window = explorer->parentWidget();
    const QSize grown = shell().findChild<QMdiArea *>()->viewport()->size();
    ASSERT_GT(grown.width(), room.width());
    // The explorer window is centred again in the grown area, within 1 pixel.
    EXPECT_NEAR(window->geometry().center().x(), QRect(QPoint(), grown).center().x(), 1);
    EXPECT_GT(window->x(), 0);
    EXPECT_NEAR(explorer->PANEWIDTH(1), explorer->width() / 3, 8);
    // Moved by the user, it stays where the user put it.
    window->move(5, 5);
    shell().resize(1200, 780);
    QApplication::processEvents();
    EXPECT_EQ(window->pos(), QPoint(5, 5));

    shell().showMaximized();
    // Closing while maximised stores Maximiert as "1".
    EXPECT_TRUE(shell().close());
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, fenster, "Maximiert"), "1");
}

// Whatever order the projects were opened in before, each recent-project item opens the project
// its caption names; an item whose project was deleted meanwhile says that it is not found.
TEST_F(StartUpTest, EachRecentItemOpensTheProjectItsCaptionNames)
{
    const QStringList names{"Flächennutzungsplan Änderung 3", "Bebauungsplan Nr. 12 Am Mühlbach", "Markt & Hof",
                            "Altbau Süd"};
    writeProjects(names);
    const QString projekte = core::settingsKey("Projekte");
    for (int place = 1; place <= 4; ++place)
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, projekte, QString::number(place), names.at(place - 1));
    ASSERT_TRUE(start());
    const qsizetype boxesOfTheStart = m_messages.boxes().size();
    // mid(3) drops the "&n " prefix, which is three characters for places 1 to 4, and "&&" turns
    // back into "&": "&4 Markt && Hof" gives "Markt & Hof".
    const auto captionName = [&](int place) { return shell().menuItem(place + 1)->text().mid(3).replace("&&", "&"); };
    for (int place = 1; place <= 4; ++place)
        ASSERT_EQ(captionName(place), names.at(place - 1));

    // Each order opens projects by list index before the items are triggered, so each item must
    // find its project whatever windows are already open.
    for (const QList<int> &order : QList<QList<int>>{{1}, {2, 1}, {0, 2}, {2, 0, 1}}) {
        SCOPED_TRACE(::testing::PrintToString(order));
        for (const int project : order)
            shell().DATEIPROJEKTBEARBEITEN(names.at(project));   // as the explorer opens it
        // Items 1 to 3 are triggered back and forth; each must bring the window named in its
        // caption to the front.
        for (const int place : {1, 2, 3, 2, 1, 3}) {
            shell().menuItem(place + 1)->trigger();
            EXPECT_EQ(frontWindow().toStdString(), captionName(place).toStdString()) << "item " << place;
        }
    }
    EXPECT_EQ(m_messages.boxes().size(), boxesOfTheStart);

    {
        maker::MYSERVER table(m_installation.dbk() + "/PROJEKTE.DBF");
        // Record 4 is the fourth name, "Altbau Süd" (number 1003), which item 5 opens.
        table.GOTO(4);
        ASSERT_TRUE(table.DELETERECORD() && table.COMMIT() && table.UNLOCK()) << table.STATUS().toStdString();
    }
    shell().menuItem(5)->trigger();
    ASSERT_EQ(m_messages.boxes().size(), boxesOfTheStart + 1);
    EXPECT_EQ(m_messages.boxes().last().caption, "Projekt laden");
    EXPECT_EQ(m_messages.boxes().last().text, "ALTBAU SÜD nicht gefunden!");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Projects 0, 1 and 2 were opened above and stay open; the deleted one never opened.
    EXPECT_EQ(shell().OPENPROJECTS().count(), 3);
}

// Tiling the explorer and two project windows leaves the shell on the screen: windows that do
// not fit are reached by scrolling, the shell keeps its size.
TEST_F(StartUpTest, TilingKeepsTheShellOnTheScreen)
{
    writeProjects({"Marktplatz", "Am Mühlbach"});
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Maximiert", 0);
    ASSERT_TRUE(start());
    shell().DATEIPROJEKTBEARBEITEN("Marktplatz");
    shell().DATEIPROJEKTBEARBEITEN("Am Mühlbach");
    ASSERT_EQ(shell().mdiArea()->subWindowList().size(), 3);
    // The available area of the shell's screen, without panels.
    const QRect screen = shell().screen()->availableGeometry();
    const QSize before = shell().size();

    // Tiling the explorer and two project windows must neither grow nor move the shell off the
    // screen.
    shell().menuItem(7756)->trigger();   // "&Nebeneinander"
    QApplication::processEvents();
    EXPECT_TRUE(screen.contains(shell().geometry())) << shell().geometry().height() << " > " << screen.height();
    EXPECT_EQ(shell().size(), before);
}

// The geometry stored at the last end is fitted to the screen: a size larger than the screen is
// cut to it, a place off it is moved back onto it.
TEST_F(StartUpTest, AStoredGeometryLargerThanOrOffTheScreenIsFittedToIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        QRect stored;
        QRect opened;
    } cases[] = {
        {{0, 0, screen.width() + 600, screen.height() + 400}, screen},
        {{screen.width() + 100, screen.height() + 50, 640, 480},
         {screen.right() + 1 - 640, screen.bottom() + 1 - 480, 640, 480}},
        {{100, 40, 640, screen.height() + 255}, {100, 0, 640, screen.height()}},
        {{10, 20, 640, 480}, {10, 20, 640, 480}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "X", c.stored.x());
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Y", c.stored.y());
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Breite", c.stored.width());
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, fenster, "Hoehe", c.stored.height());
        ASSERT_TRUE(start());
        EXPECT_EQ(shell().normalGeometry(), c.opened);
        m_startUp->finish();
        m_startUp.reset();
    }
}

// The planner gives up at the lock box while another program holds the project table's index:
// the project that never opened is not logged as closed, and "&Projektexplorer" lists the
// projects again once the lock is gone.
TEST_F(StartUpTest, AfterAbbrechenUnderALockNothingIsLoggedClosedAndTheExplorerListsAgain)
{
    writeProjects({"Marktplatz"});
    ASSERT_TRUE(start());
    auto *explorer = qobject_cast<projects::PROJEKTEXPLORER *>(shell().NPROJEKTLADEN());
    ASSERT_NE(explorer, nullptr);
    // Lock waits are shortened to the window wait time, so a held lock soon leads to the box; the
    // setting is undone at the end.
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    const QString projects = m_installation.dbk() + "/PROJEKTE.DBF";
    {   // another copy of the program adds a project: what this one holds of the index is old
        // A second table object adds "Nachbar", so the explorer later lists two projects.
        maker::MYSERVER other(projects);
        ASSERT_TRUE(other.APPEND() && other.FIELDPUT("P_NAME", "Nachbar") &&
                    other.FIELDPUT("Z_PFAD", m_installation.folder("GFK") + "/") && other.COMMIT() && other.UNLOCK());
    }
    QProcess holder;
    // The helper process locks the index, prints "locked" and is stopped by closing its input
    // below.
    const auto lockHolder = testsupport::familyLockHolder({m_installation.dbk() + "/PROJEKTE.CDX"});
    holder.start(lockHolder.first, lockHolder.second);
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    const qsizetype boxesBefore = m_messages.boxes().size();

    // The next box is answered Cancel, which gives up at the lock.
    m_messages.script({platform::MessageResult::Cancel});
    shell().DATEIPROJEKTBEARBEITEN("Marktplatz");
    ASSERT_EQ(m_messages.boxes().size(), boxesBefore + 1);
    EXPECT_EQ(m_messages.boxes().last().caption, "Projekt laden");
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell().OPENPROJECTS().count(), 0);
    const QStringList log = logLines();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) { return line.contains("MARKTPLATZ nicht geöffnet: "); }))
        << log.join('\n').toStdString();
    // A project that never opened must not be logged as closed.
    EXPECT_FALSE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) { return line.endsWith(" geschlossen!"); }))
        << log.join('\n').toStdString();

    m_messages.script({platform::MessageResult::Cancel});
    // Marking projects changed makes DISPATCH reload the explorer; the scripted Cancel leaves its
    // list incomplete, as the title says.
    shell().setPROJEKTCHANGED(true);
    explorer->DISPATCH();
    ASSERT_EQ(explorer->windowTitle(), "Projekt-Explorer (Liste unvollständig)");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));

    shell().menuItem(7716)->trigger();   // "&Projektexplorer\tSTRG+P"
    EXPECT_EQ(shell().NPROJEKTLADEN(), explorer);
    EXPECT_EQ(explorer->windowTitle(), "Projekt-Explorer");
    ASSERT_NE(explorer->treeView()->topLevelItem(0), nullptr);
    // With the lock gone, 7716 reloads the list: Marktplatz and Nachbar.
    EXPECT_EQ(explorer->treeView()->topLevelItem(0)->childCount(), 2);
    // Only the two boxes given up at produced messages; the reload after the lock showed none.
    EXPECT_EQ(m_messages.boxes().size(), boxesBefore + 2);   // the two given up, no more
    xbase::setThreadLockWait(std::nullopt);
}
