// The preview sub-window, the drawing table class and the pages' context menu.

#include "projects/dbzeichnung_kf.h"
#include "projects/folderfiles.h"
#include "projects/ui/filelistview.h"
#include "projects/ui/pm_tab.h"
#include "projects/ui/wsdta_vorschau.h"

#include "platform/dwgfixture.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "platform/recordingdesktopopener.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace projects;

namespace {

} // namespace

TEST(PreviewSubWindow, ShowsThePictureOrItsTextAndOpensOnDoubleClick)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation install;
    platform::RecordingDesktopOpener shell;
    using namespace dwgfixture;
    // The damaged file holds only a version text, so its preview fails, setDwgFileName throws, and
    // the no-picture label shows again.
    const QString plan = install.writeFile("Z/PLAN.DWG", drawing(HeaderForm::R2004, {{Bmp, dib8({Qt::red}, {{0}})}}));
    const QString damaged = install.writeFile("Z/KAPUTT.DWG", "AC1018");

    // The owner page supplies the folder to look in, and later the start file that a double-click
    // opens.
    PM_TAB owner(nullptr);
    owner.setPFAD(install.root() + "/Z");
    WSDTA_VORSCHAU window(&owner);
    window.show();
    EXPECT_EQ(window.FT_NOBITMAP()->text(), QStringLiteral("Bitte Zeichnung auswählen!"));
    EXPECT_TRUE(window.FT_NOBITMAP()->isVisible());

    window.setDwgFileName(plan);
    EXPECT_TRUE(window.preview()->isVisible());
    EXPECT_FALSE(window.FT_NOBITMAP()->isVisible());
    EXPECT_THROW(window.setDwgFileName(damaged), platform::PreviewError);
    EXPECT_TRUE(window.FT_NOBITMAP()->isVisible());
    window.setFT_NOBITMAPTEXT("Keine Voransicht");
    EXPECT_EQ(window.FT_NOBITMAP()->text(), QStringLiteral("Keine Voransicht"));

    // The start file is given in lower case, yet the opened path is the file as it lies on disk,
    // "PLAN.DWG" in the owner's folder.
    owner.setSTARTDATEI("plan.dwg");
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, window.rect().center());
    EXPECT_EQ(shell.openedFiles(), QStringList{install.root() + "/Z/PLAN.DWG"});
}

TEST(DrawingTableClass, OpensItsTableWithTheOrderOnlyWhenAsked)
{
    testsupport::TempInstallation install;
    maker::setWorkDirectory(install.dbk());
    // Constructing the class without a table leaves it unused and creates no file.
    EXPECT_FALSE(DBZEICHNUNG_KF().USED());   // never created by opening
    ASSERT_TRUE(DBZEICHNUNG_KF::create(DBZEICHNUNG_KF::defaultName, "DBFCDX"));
    {
        // Opened without an order number, the table has no active order, so GOTOP finds the first
        // record appended, "b.dwg".
        DBZEICHNUNG_KF table(DBZEICHNUNG_KF::defaultName, true, false, "DBFCDX");
        ASSERT_TRUE(table.USED()) << table.STATUS().toStdString();
        EXPECT_EQ(table.ORDER(), QString());
        EXPECT_TRUE(table.ORDERNAMES().contains("ACADDWG"));
        const QStringList names{"b.dwg", "A.dwg"};
        for (const QString &name : names) {
            ASSERT_TRUE(table.APPEND());
            EXPECT_TRUE(table.setPROJEKT("P1") && table.setNAME_(name) && table.setD_BEARB(QDate(2002, 3, 12)) &&
                        table.setT_BEARB("10:00:00") && table.setZINFO("Notiz " + name));
            ASSERT_TRUE(table.SAVERECORD());
        }
        table.GOTOP();
        EXPECT_EQ(table.NAME_(), QStringLiteral("b.dwg"));
    }
    // The last argument selects the first order, ACADDWG. Under it "A.dwg" comes first, and its
    // other fields read back as they were saved.
    DBZEICHNUNG_KF ordered(DBZEICHNUNG_KF::defaultName, true, false, "DBFCDX", 1);
    EXPECT_EQ(ordered.ORDER(), QStringLiteral("ACADDWG"));
    EXPECT_EQ(ordered.NAME_(), QStringLiteral("A.dwg"));
    EXPECT_EQ(ordered.ZINFO(), QStringLiteral("Notiz A.dwg"));
    EXPECT_EQ(ordered.D_BEARB(), QDate(2002, 3, 12));
    EXPECT_EQ(DBZEICHNUNG_KF::FIELDDESC().size(), 7);
    // Clears the work directory so that later tests do not keep pointing at the removed temporary
    // installation.
    maker::setWorkDirectory({});
}

TEST(PageMenu, ItsItemsRunThePagesCommandsAndOnlyTheDrawingsPageImports)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation install;
    platform::RecordingMessageService messages;
    PM_TAB page(nullptr);
    page.setNAME("Texte");
    auto *menu = page.fileList()->findChild<QMenu *>("PM_MENU");
    ASSERT_NE(menu, nullptr);
    QStringList commands;
    // Only named actions count as commands. Even though the page is named "Texte", which is not
    // the drawings page, there is no import command among them.
    for (QAction *action : menu->findChildren<QAction *>()) {
        if (!action->objectName().isEmpty())
            commands.append(action->objectName());
    }
    commands.sort();
    EXPECT_EQ(commands, QStringList({"PB_BEARBEITEN", "PB_LOESCHEN", "PB_NEU", "VIEWDETAIL", "VIEWICONS", "VIEWLIST",
                                     "VIEWSMALLICONS"}));
    // The list item sets view 3 both on the file list and in the page's view selection.
    menu->findChild<QAction *>("VIEWLIST")->trigger();
    EXPECT_EQ(page.fileList()->view(), 3);
    EXPECT_EQ(page.RBG_ANSICHT(), 3);
}
