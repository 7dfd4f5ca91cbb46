#include "../projectfixture.h"

#include "core/logging.h"
#include "core/openprojects.h"
#include "maker/collationtext.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/cp1252.h"
#include "platform/recordingmessageservice.h"
#include "projects/projectdocument.h"
#include "projects/recentprojects.h"
#include "projects/ui/choosefolder.h"
#include "projects/ui/projectwindows.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/wdtapm.h"
#include "support/cuttexts.h"
#include "support/widgetapp.h"
#include "ui/mytabcontrol.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

using namespace projects;
using platform::automation::Value;

namespace {

class ProjectWindowsTest : public ProjectTableTest
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        ProjectTableTest::SetUp();
        addProject(1000, "Neubaugebiet Süd");
        addProject(1001, "Altstadt");
        addProject(1002, "Hausbau");
        m_install.writeFile("INI/Brelvane.INI", "[System]\r\nLogging=1\r\n");
        core::openProgramLog(maker::IniFileSpec("Brelvane.INI", m_install.folder("INI")), m_install.dbk(), "PC");
        m_mdi = std::make_unique<QMdiArea>();
        m_windows = std::make_unique<ProjectWindows>(ProjectWindows::Shell{
            m_mdi.get(), m_mdi.get(), &m_registry, [this](const QString &text) { m_status = text; },
            [this](bool enabled) { m_acadItem = enabled; }, [this] { ++m_tableChanges; }});
    }
    void TearDown() override
    {
        m_mdi->closeAllSubWindows();
        settle();
        m_windows.reset();
        m_mdi.reset();
        core::closeProgramLog();
        ProjectTableTest::TearDown();
    }

    static void settle()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    WDTAPM *window(const QString &name) const { return qobject_cast<WDTAPM *>(m_windows->openProjects().windowOf(name)); }
    QString activeCaption() const
    {
        const auto face = m_registry.ACTIVEDOCUMENT();
        return face ? face->get("TESTSTRING").text() : QString();
    }
    QStringList log() const
    {
        QFile file(m_install.dbk() + "/PC.LOG");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        for (const QString &line : platform::fromWindows1252(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
            messages << line.section('\t', 1);
        return messages;
    }

    platform::RecordingMessageService m_messages;
    std::unique_ptr<QMdiArea> m_mdi;
    core::OpenProjects m_registry;
    QString m_status;
    bool m_acadItem = false;
    int m_tableChanges = 0;   // the explorer was told to show the project table anew
    std::unique_ptr<ProjectWindows> m_windows;
};

} // namespace

TEST_F(ProjectWindowsTest, OpeningShowsTheProjectAndRegistersItEverywhere)
{
    m_windows->DATEIPROJEKTBEARBEITEN("neubaugebiet süd");
    WDTAPM *opened = window("Neubaugebiet Süd");
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->windowTitle(), "Neubaugebiet Süd");
    EXPECT_EQ(m_mdi->subWindowList().size(), 1);
    EXPECT_EQ(opened->tabControl()->ANAMESYM(),
              QStringList({"TAB_INFO", "ZEICHNUNGEN", "RASTER", "SACHDATEN", "TEXTE", "TABELLEN", "MULTIMEDIA"}));
    EXPECT_EQ(opened->tabControl()->tabText(0), "&Projektinformationen");
    EXPECT_EQ(opened->infoPage()->formView()->findChild<QLineEdit *>("S_PFAD")->text(), projectFolder(1000, "S"));

    EXPECT_EQ(readRecentProjects().first(), "neubaugebiet süd");   // as the caller passed it
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Neubaugebiet_Sued");
    EXPECT_EQ(m_registry.activeDocumentName(), "NEUBAUGEBIET SÜD");
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Neubaugebiet Süd");
    EXPECT_EQ(m_status, "1 Projekt geöffnet");
    EXPECT_TRUE(m_acadItem);
    EXPECT_EQ(log(), (QStringList{"Öffnen von NEUBAUGEBIET SÜD", "NEUBAUGEBIET SÜD erfolgreich geöffnet"}));

    // Opened again in another case: the same window, the count unchanged.
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    m_windows->DATEIPROJEKTBEARBEITEN("NEUBAUGEBIET SÜD ");
    EXPECT_EQ(m_mdi->subWindowList().size(), 2);
    EXPECT_EQ(m_status, "2 Projekte geöffnet");
    EXPECT_EQ(m_mdi->activeSubWindow()->widget(), opened);
    EXPECT_EQ(readRecentProjects(), (QStringList{"NEUBAUGEBIET SÜD ", "Altstadt", "neubaugebiet süd", "", ""}));
}

TEST_F(ProjectWindowsTest, AProjectNotInTheTableWarnsAndLeavesTheActiveProjectAlone)
{
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    m_windows->DATEIPROJEKTBEARBEITEN("Haus");   // only the beginning of "Hausbau"
    settle();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().first().caption, "Projekt laden");
    EXPECT_EQ(m_messages.boxes().first().text, "HAUS nicht gefunden!");
    EXPECT_EQ(m_mdi->subWindowList().size(), 1);
    EXPECT_EQ(m_registry.count(), 1);
    EXPECT_EQ(readRecentProjects().first(), "Haus");
    EXPECT_EQ(m_status, "1 Projekt geöffnet");
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Altstadt");
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Altstadt");
    // The log tells the failure, not a success.
    EXPECT_TRUE(log().contains("HAUS nicht gefunden!")) << log().join('\n').toStdString();
    EXPECT_FALSE(log().contains("HAUS erfolgreich geöffnet"));
    // The window on no project goes at once, and its line names the project asked for.
    EXPECT_EQ(log().last(), "HAUS geschlossen!");
}

TEST_F(ProjectWindowsTest, CloseProjectClosesTheWindowActivatedLastAndTheLastOneDisablesAutoCad)
{
    m_windows->DATEIPROJEKTBEARBEITEN("Neubaugebiet Süd");
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    m_mdi->setActiveSubWindow(m_mdi->subWindowList().first());
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Neubaugebiet_Sued");

    m_windows->CLOSEPROJEKT();
    settle();
    EXPECT_FALSE(m_windows->ISOPENPROJEKT("Neubaugebiet Süd"));
    EXPECT_EQ(m_mdi->subWindowList().size(), 1);
    EXPECT_TRUE(m_acadItem);
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Altstadt");   // never a closed window
    EXPECT_EQ(log().last(), "Neubaugebiet Süd geschlossen!");

    m_windows->CLOSEPROJEKT();
    settle();
    EXPECT_EQ(m_windows->openProjects().count(), 0);
    EXPECT_EQ(m_status, "0 Projekte geöffnet");   // the count stays true after a close
    EXPECT_FALSE(m_acadItem);
    EXPECT_EQ(m_registry.activeDocumentName(), "");
    EXPECT_EQ(m_registry.count(), 0);
    m_windows->CLOSEPROJEKT();   // none open: nothing happens
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

// "Plan A" and "Plan_A" give the same key: the CAD side's requests for the second would go
// to the first. The second is refused, naming the first, until that one is closed.
TEST_F(ProjectWindowsTest, AProjectWhoseKeyAnOpenProjectHasIsRefusedNamingIt)
{
    addProject(1003, "Plan A");
    addProject(1004, "Plan_A");
    m_windows->DATEIPROJEKTBEARBEITEN("Plan A");
    m_windows->DATEIPROJEKTBEARBEITEN("plan_a ");
    settle();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Projekt laden");
    EXPECT_EQ(m_messages.boxes()[0].text, "Ich kann das Projekt plan_a nicht öffnen:\r\n"
                                          "AutoCAD könnte es nicht vom geöffneten Projekt Plan A unterscheiden.\r\n"
                                          "Bitte schließen Sie zuerst das Projekt Plan A!");
    EXPECT_EQ(m_mdi->subWindowList().size(), 1);
    EXPECT_EQ(m_registry.count(), 1);
    EXPECT_FALSE(m_windows->ISOPENPROJEKT("PLAN_A"));
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Plan A");
    EXPECT_EQ(m_status, "1 Projekt geöffnet");

    m_windows->CLOSEPROJEKT();
    settle();
    m_windows->DATEIPROJEKTBEARBEITEN("Plan_A");
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Plan_A");
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

// A name saved on the information page is the project's name everywhere at once: caption,
// open-project list (the explorer's and the delete dialog's guard, a second open), the key for
// the CAD side and the active project that "Projekt schließen" closes.
TEST_F(ProjectWindowsTest, ARenameSavedOnTheInformationPageIsFollowedEverywhere)
{
    m_windows->DATEIPROJEKTBEARBEITEN("Hausbau");
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    WDTAPM *renamed = window("Altstadt");
    ASSERT_NE(renamed, nullptr);
    const auto rename = [](WDTAPM *project, const QString &name) {
        auto *edit = project->infoPage()->formView()->findChild<QLineEdit *>("P_NAME");
        edit->clear();
        QTest::keyClicks(edit, name);
        project->infoPage()->PB_CHANGEINFO();
    };
    rename(renamed, "Altstadt Nord");

    EXPECT_EQ(m_tableChanges, 1);
    EXPECT_EQ(renamed->windowTitle(), "Altstadt Nord");
    EXPECT_TRUE(m_windows->ISOPENPROJEKT(maker::collationUpper("Altstadt Nord")));
    EXPECT_FALSE(m_windows->ISOPENPROJEKT(maker::collationUpper("Altstadt")));
    EXPECT_EQ(m_registry.activeDocumentName(), "ALTSTADT NORD");
    EXPECT_EQ(activeCaption(), "Ich bin das Projekt Altstadt Nord");
    EXPECT_EQ(m_registry.item("ALTSTADT"), nullptr);
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Altstadt_Nord");

    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt Nord");
    EXPECT_EQ(m_mdi->subWindowList().size(), 2);
    EXPECT_EQ(m_mdi->activeSubWindow()->widget(), renamed);

    // The other project cannot take a name the CAD side would not tell apart from it.
    WDTAPM *other = window("Hausbau");
    m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(other->parentWidget()));
    rename(other, "Altstadt_Nord");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Projektänderungen");
    EXPECT_EQ(m_messages.boxes()[0].text, "Ich kann den Projektnamen Altstadt_Nord nicht speichern:\r\n"
                                          "AutoCAD könnte es nicht vom geöffneten Projekt Altstadt Nord unterscheiden.\r\n"
                                          "Bitte geben Sie einen anderen Projektnamen ein!");
    EXPECT_EQ(other->windowTitle(), "Hausbau");
    EXPECT_TRUE(m_windows->ISOPENPROJEKT("HAUSBAU"));
    EXPECT_EQ(m_tableChanges, 1);

    m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(renamed->parentWidget()));
    m_windows->CLOSEPROJEKT();
    settle();
    EXPECT_FALSE(m_windows->ISOPENPROJEKT(maker::collationUpper("Altstadt Nord")));
    EXPECT_EQ(m_windows->openProjects().count(), 1);
    EXPECT_EQ(log().last(), "Altstadt Nord geschlossen!");
}

// A name typed into the information page but not saved, or refused when saved, is no name of
// the project yet: activation, the CAD side's active document (and with it the folder its
// balance tables go to) and "Projekt schließen" keep to the saved name.
TEST_F(ProjectWindowsTest, ANameTypedButNotSavedSteersNothing)
{
    addProject(1003, "Plan A");
    for (const bool trySave : {false, true}) {
        SCOPED_TRACE(trySave ? "refused save" : "not saved");
        m_windows->DATEIPROJEKTBEARBEITEN("Plan A");
        m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
        WDTAPM *altstadt = window("Altstadt");
        ASSERT_NE(altstadt, nullptr);
        auto *edit = altstadt->infoPage()->formView()->findChild<QLineEdit *>("P_NAME");
        edit->clear();
        QTest::keyClicks(edit, trySave ? "Plan_A" : "Plan A");
        if (trySave) {
            altstadt->infoPage()->PB_CHANGEINFO();
            ASSERT_EQ(m_messages.boxes().size(), 1);   // the CAD side could not tell it from Plan A
        }
        m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(window("Plan A")->parentWidget()));
        m_mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(altstadt->parentWidget()));

        EXPECT_EQ(m_registry.activeDocumentName(), "ALTSTADT");
        EXPECT_EQ(activeCaption(), "Ich bin das Projekt Altstadt");
        ASSERT_NE(m_registry.ACTIVEDOCUMENT(), nullptr);
        EXPECT_EQ(m_registry.ACTIVEDOCUMENT()->get("S_PFAD").text(), projectFolder(1001, "S"));
        EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Altstadt");

        m_windows->CLOSEPROJEKT();
        settle();
        EXPECT_FALSE(m_windows->ISOPENPROJEKT("ALTSTADT"));
        EXPECT_TRUE(m_windows->ISOPENPROJEKT("PLAN A"));
        EXPECT_EQ(log().last(), "Altstadt geschlossen!");
        PM_DB stored;   // nor did the close write the name past the save's checks
        EXPECT_TRUE(seekProject(stored, "Altstadt"));
        m_mdi->closeAllSubWindows();
        settle();
    }
}

// A folder picked with "..." is the project's, and the CAD side's, only once the record is
// saved.
TEST_F(ProjectWindowsTest, AFolderPickedReachesTheCadSideOnlyWhenSaved)
{
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    WDTAPM *altstadt = window("Altstadt");
    ASSERT_NE(altstadt, nullptr);
    const QString picked = m_install.root() + "/ANDERS/";
    const FolderChooser previous = installFolderChooser([&picked](QWidget *, const QString &) { return picked; });
    altstadt->infoPage()->PBSUCHES_PFAD();
    installFolderChooser(previous);
    const auto cadSide = [this] { return m_registry.ACTIVEDOCUMENT()->get("S_PFAD").text(); };
    ASSERT_NE(m_registry.ACTIVEDOCUMENT(), nullptr);
    EXPECT_EQ(altstadt->infoPage()->formView()->findChild<QLineEdit *>("S_PFAD")->text(), picked);
    EXPECT_EQ(cadSide(), projectFolder(1001, "S"));

    altstadt->infoPage()->PB_CHANGEINFO();   // writes the whole record, the folder with it
    EXPECT_EQ(cadSide(), picked);
}

// A project stored with leading blanks (tables carried over from the old program) opens by
// its stored spelling and by the trimmed one the explorer shows.
TEST_F(ProjectWindowsTest, AProjectStoredWithLeadingBlanksOpensByEitherSpelling)
{
    addProject(1003, "  Altbau");
    m_windows->DATEIPROJEKTBEARBEITEN("  Altbau");
    m_windows->DATEIPROJEKTBEARBEITEN("Altbau");
    settle();
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_EQ(m_mdi->subWindowList().size(), 1);
    EXPECT_TRUE(m_windows->ISOPENPROJEKT("ALTBAU"));
    EXPECT_EQ(m_status, "1 Projekt geöffnet");
}

// Each recent item opens the project it names, whatever the openings in between made of the
// list; a place without item opens nothing.
TEST_F(ProjectWindowsTest, RecentItemsOpenTheProjectTheyName)
{
    m_windows->setRecentItems({"Altstadt", "Hausbau", "", "", ""});
    writeRecentProjects({"Altstadt", "Hausbau", "", "", ""});
    m_windows->OPENPROJECT(2);
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Hausbau");
    EXPECT_EQ(readRecentProjects(), (QStringList{"Hausbau", "Altstadt", "", "", ""}));
    m_windows->OPENPROJECT(1);
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Altstadt");
    m_windows->OPENPROJECT(2);
    EXPECT_EQ(m_windows->AKTIVESPROJEKT(), "Hausbau");
    m_windows->OPENPROJECT(5);
    settle();
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_EQ(m_mdi->subWindowList().size(), 2);
    EXPECT_EQ(readRecentProjects(), (QStringList{"Hausbau", "Altstadt", "", "", ""}));
}

TEST_F(ProjectWindowsTest, TheProjectWindowOpensWithRoomForItsTabsAndTexts)
{
    m_mdi->resize(1024, 768);
    m_windows->DATEIPROJEKTBEARBEITEN("Neubaugebiet Süd");
    ASSERT_NE(window("Neubaugebiet Süd"), nullptr);
    EXPECT_EQ(testsupport::cutTexts(*m_mdi), "");
}
