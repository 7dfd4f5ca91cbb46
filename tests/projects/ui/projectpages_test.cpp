// The drawings page and the folder pages inside the project window: one page per folder of
// the project record, and a project opened at a file opens it on its page.

#include "../projectfixture.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/ui/wdlgacadstart.h"
#include "core/openprojects.h"
#include "platform/recordingmessageservice.h"
#include "projects/folderfiles.h"
#include "projects/projectdocument.h"
#include "projects/ui/filelistview.h"
#include "projects/ui/pm_tab.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/projectwindows.h"
#include "projects/ui/tab_zeichnungen.h"
#include "projects/ui/wdtapm.h"
#include "platform/recordingdesktopopener.h"
#include "support/cadstandin.h"
#include "support/cuttexts.h"
#include "support/widgetapp.h"
#include "ui/dialogunits.h"
#include "ui/mytabcontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

using namespace projects;

namespace {

// The CAD stand-in's bus must be the one this process talks on before any test of this
// program touches the session bus.
class PrivateBus : public ::testing::Environment
{
public:
    // Checks the tab pages that ProjectWindows builds for a project window inside a QMdiArea: one
    // file-list page per folder of the project record, with drawings on tab 1 and texts on tab 4.
    // It also checks that opening a project at a file opens that file on its page. PrivateBus
    // switches the process to a private session bus once, before any test, so the program and the
    // CadStandin share it. The fixture adds project 1001 with one drawing in its Z folder and one
    // text in its T folder. attachCad connects a CadStandin only where a drawing is opened.
    void SetUp() override { testsupport::usePrivateSessionBus(); }
};
// Registering at namespace scope runs before main, and gtest takes ownership of the environment.
const ::testing::Environment *const privateBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

class ProjectPagesTest : public ProjectTableTest
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        ProjectTableTest::SetUp();
        acad::globals() = acad::AcadGlobals{};
        addProject(1001, "Altstadt");
        m_install.writeFile("PROJ/1001/Z/PLAN1.DWG", "plan");
        m_install.writeFile("PROJ/1001/T/Brief.DOC", "brief");
        m_mdi = std::make_unique<QMdiArea>();
        m_windows = std::make_unique<ProjectWindows>(
            ProjectWindows::Shell{m_mdi.get(), m_mdi.get(), &m_registry, [](const QString &) {}, [](bool) {}, {}});
    }
    void TearDown() override
    {
        // Subwindows are closed and their deferred deletes run before ProjectWindows and the area
        // are destroyed, and before the CAD globals are cleared.
        m_mdi->closeAllSubWindows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_windows.reset();
        m_mdi.reset();
        acad::globals() = acad::AcadGlobals{};
        ProjectTableTest::TearDown();
    }

    void attachCad()
    {
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
    }

    // Null when no window is open for "Altstadt" or it is not a WDTAPM, as qobject_cast returns
    // null then.
    WDTAPM *window() const { return qobject_cast<WDTAPM *>(m_windows->openProjects().windowOf("Altstadt")); }

    platform::RecordingMessageService m_messages;
    platform::RecordingDesktopOpener m_shell;
    std::unique_ptr<QMdiArea> m_mdi;
    core::OpenProjects m_registry;
    std::unique_ptr<ProjectWindows> m_windows;
    std::unique_ptr<testsupport::CadStandin> m_cad;
};

} // namespace

TEST_F(ProjectPagesTest, EachPageListsItsFolderOfTheProject)
{
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    WDTAPM *opened = window();
    ASSERT_NE(opened, nullptr);
    ui::MYTABCONTROL *tabs = opened->tabControl();
    // Seven tabs: index 1 is the drawings page, 4 the texts page and 6 multimedia.
    ASSERT_EQ(tabs->count(), 7);
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("&Zeichnungen"));
    EXPECT_EQ(tabs->tabToolTip(6), QStringLiteral("Liste der zum Projekt existierenden Multimediadateien"));
    auto *drawings = qobject_cast<TAB_ZEICHN *>(tabs->widget(1));
    ASSERT_NE(drawings, nullptr);
    EXPECT_EQ(drawings->fileList()->names(), QStringList{"PLAN1.DWG"});
    auto *texts = qobject_cast<PM_TAB *>(tabs->widget(4));
    ASSERT_NE(texts, nullptr);
    EXPECT_EQ(texts->NAME(), QStringLiteral("Texte"));
    EXPECT_EQ(texts->fileList()->names(), QStringList{"Brief.DOC"});
}

// A saved change of folders reaches the pages at once, as it reaches "Neu erstellen", the
// history and the CAD side: they list the new folders.
TEST_F(ProjectPagesTest, AfterASavedFolderChangeThePagesListTheNewFolders)
{
    m_install.writeFile("NEU/Z/NEUPLAN.DWG", "plan");
    m_install.writeFile("NEU/T/Neu.DOC", "brief");
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt");
    WDTAPM *opened = window();
    ASSERT_NE(opened, nullptr);
    auto *drawings = qobject_cast<TAB_ZEICHN *>(opened->tabControl()->widget(1));
    auto *texts = qobject_cast<PM_TAB *>(opened->tabControl()->widget(4));
    ASSERT_NE(drawings, nullptr);
    ASSERT_NE(texts, nullptr);
    ASSERT_EQ(drawings->fileList()->names(), QStringList{"PLAN1.DWG"});

    ASSERT_NE(opened->infoPage()->SERVER(), nullptr);
    // Points the record's Z and T paths at the NEU folder, whose files differ from those of
    // project 1001; PB_CHANGE then saves the record.
    maker::MYSERVER &record = *opened->infoPage()->SERVER();
    ASSERT_TRUE(record.FIELDPUT("Z_PFAD", m_install.root() + "/NEU/Z/"));
    ASSERT_TRUE(record.FIELDPUT("T_PFAD", m_install.root() + "/NEU/T/"));
    // Two scripted answers for the boxes PB_CHANGE shows.
    m_messages.script({platform::MessageResult::Yes, platform::MessageResult::No});
    opened->infoPage()->PB_CHANGE();
    EXPECT_EQ(drawings->fileList()->names(), QStringList{"NEUPLAN.DWG"});
    EXPECT_EQ(texts->fileList()->names(), QStringList{"Neu.DOC"});
    // The page keeps listing the new folder when it is shown again.
    drawings->refresh();
    EXPECT_EQ(drawings->fileList()->names(), QStringList{"NEUPLAN.DWG"});
}

TEST_F(ProjectPagesTest, OpenedAtADrawingTheDrawingOpensInAutoCad)
{
    attachCad();
    // The page name and file are given in other cases than on disk, yet the drawings tab becomes
    // current and PLAN1.DWG is opened.
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt", "zeichnungen", "plan1.dwg");
    WDTAPM *opened = window();
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(qobject_cast<TAB_ZEICHN *>(opened->tabControl()->currentWidget()), nullptr);
    const auto calls = m_cad->calls("Open");
    ASSERT_EQ(calls.size(), 1);
    // projectFolder ends with a separator, so the file name is appended directly.
    EXPECT_EQ(calls[0].value("args").toArray().first().toString(), projectFolder(1001, "Z") + "PLAN1.DWG");

    // The new-drawing dialog leaves its choice in the project's document.
    const QString prototype = m_install.writeFile("SYS/plan.dwt", "template");
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<acad::WDLGACADSTART *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The dialog is 244 dialog units wide for its font, and cutTexts reports no cut-off text.
        EXPECT_EQ(dialog->width(), ui::dialogUnitsToPixels(dialog->font(), {244, 116}).width());
        EXPECT_EQ(testsupport::cutTexts(*dialog), "");
        dialog->setZEICHNUNGSNAME("Plan2");
        dialog->setPROTOTYP(prototype);
        dialog->PB_OK();
    });
    opened->tabControl()->currentWidget()->findChild<QPushButton *>("PB_NEU")->click();
    EXPECT_TRUE(opened->document().LPROTOTYP);
    EXPECT_EQ(opened->document().CZEICHNUNG, QStringLiteral("Plan2"));
    EXPECT_EQ(m_cad->calls("Add").value(0).value("args").toArray().first().toString(), prototype);
}

TEST_F(ProjectPagesTest, OpenedAtATextTheDesktopOpensIt)
{
    // The upper-case page name and lower-case file name still find Brief.DOC, which goes to the
    // desktop opener without a box.
    m_windows->DATEIPROJEKTBEARBEITEN("Altstadt", "TEXTE", "brief.doc");
    EXPECT_EQ(m_shell.openedFiles(), QStringList{projectFolder(1001, "T") + "Brief.DOC"});
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}
