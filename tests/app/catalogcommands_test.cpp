// The shell's catalogue commands: the menu item and the application object's request open the
// catalogue window at the record and page asked for; "&Sicherheit" opens the password dialog.

#include "app/myshellwindow.h"

#include "catalog/accesslock.h"
#include "catalog/catalogrecord.h"
#include "catalog/wdtafestsetz.h"
#include "catalog/wdtaobjektprofil.h"
#include "catalog/wdtaobjverw.h"
#include "core/applicationwindow.h"
#include "platform/recordingmessageservice.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class CatalogCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        maker::setWorkDirectory(m_inst.dbk() + "/");
        catalog::dbObjVerw table;
        for (const char *code : {"01000", "01100", "01101", "02000"}) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", code);
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<catalog::WDTAOBJVERW *>(window))
                delete window;
        maker::setWorkDirectory({});
    }
    static catalog::WDTAOBJVERW *openCatalogue()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *catalogue = qobject_cast<catalog::WDTAOBJVERW *>(window); catalogue && catalogue->isVisible())
                return catalogue;
        return nullptr;
    }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
};

TEST_F(CatalogCommands, MenuAndRequestOpenTheCatalogueAtRecordAndPage)
{
    app::MYSHELLWINDOW shell;
    shell.MENUCOMMAND("EXTRASOBJEKTVERWALTUNG");
    catalog::WDTAOBJVERW *window = openCatalogue();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table()->FIELDGETTRIM("CODE_NR"), "01000");
    EXPECT_EQ(window->CURRENTTAB(), 1);
    EXPECT_EQ(window->parentWidget(), &shell);
    delete window;

    shell.applicationWindow()->EXTRASOBJEKTVERWALTUNG("01101", "INFO");
    window = openCatalogue();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->table()->FIELDGETTRIM("CODE_NR"), "01101");
    EXPECT_EQ(window->CURRENTTAB(), 11);
    EXPECT_TRUE(window->openedAtCode());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(CatalogCommands, SecurityItemOpensThePasswordDialog)
{
    app::MYSHELLWINDOW shell;
    bool shown = false;
    QTimer::singleShot(0, [&] {
        QWidget *dialog = QApplication::activeModalWidget();
        shown = dialog && dialog->windowTitle() == "Objektverwaltung - Sicherheit";
        if (dialog)
            dialog->close();
    });
    shell.MENUCOMMAND("OBJVERWSECURITY");
    EXPECT_TRUE(shown);
    EXPECT_EQ(catalog::storedPassword(), "");
}

} // namespace

TEST_F(CatalogCommands, MasterTableItemOpensAViewEachTimeAndTheProfileItemTheManager)
{
    app::MYSHELLWINDOW shell;
    shell.MENUCOMMAND("EXTRASFESTSETZUNGEN");
    shell.MENUCOMMAND("EXTRASFESTSETZUNGEN");
    const QList<ui::STDDATAWINDOW *> views = shell.aChildWindows();
    ASSERT_EQ(views.size(), 2);
    for (ui::STDDATAWINDOW *view : views) {
        EXPECT_NE(qobject_cast<catalog::WDTAFESTSETZ *>(view), nullptr);
        EXPECT_EQ(view->windowTitle(), "Brelvane Morvellian 5 - Objekte vewalten");
        EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Browse);
        EXPECT_EQ(view->SERVER()->RECCOUNT(), 4u);
    }

    {
        maker::dbObjProf profiles;
        ASSERT_TRUE(profiles.APPEND());
        profiles.FIELDPUT("PNAME", "Standard");
        profiles.FIELDPUT("DATEI", "BRNT");
        ASSERT_TRUE(profiles.COMMIT());
        profiles.UNLOCK();
    }
    shell.MENUCOMMAND("OBJEKTPROFILE");
    catalog::WDTAOBJEKTPROFIL *manager = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<catalog::WDTAOBJEKTPROFIL *>(window); found && found->isVisible())
            manager = found;
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->parentWidget(), &shell);
    EXPECT_EQ(manager->currentProfile(), "Standard");
    manager->PBOK();
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}
