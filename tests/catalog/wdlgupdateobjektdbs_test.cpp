// The progress dialog of the profile update and the start-up check that shows it.

#include "catalog/wdlgupdateobjektdbs.h"

#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Adds a profile to the profile table of the work directory.
void listProfile(const QString &name, const QString &table)
{
    maker::dbObjProf profiles;
    // Each step is asserted, so a failed append or close ends the test at once.
    ASSERT_TRUE(profiles.APPEND());
    profiles.FIELDPUT("PNAME", name);
    profiles.FIELDPUT("DATEI", table);
    ASSERT_TRUE(profiles.CLOSE());
}

} // namespace

TEST(UpdateProgressDialog, ShowsTheProfileAndObjectAndMovesItsBars)
{
    testsupport::ensureWidgetApplication();
    catalog::WDLGUPDATEOBJEKTDBS dialog;
    EXPECT_EQ(dialog.windowTitle(), "Ich aktualisiere die Objektprofile...");
    // The progress window offers no close box.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    auto *fileText = dialog.findChild<QLabel *>("FTDATEI");
    auto *recordText = dialog.findChild<QLabel *>("FTSATZ");
    auto *fileBar = dialog.findChild<QProgressBar *>("BARDATEI");
    auto *recordBar = dialog.findChild<QProgressBar *>("BARSATZ");
    ASSERT_TRUE(fileText && recordText && fileBar && recordBar);
    EXPECT_EQ(fileText->text(), "Bearbeite Profil:");
    EXPECT_EQ(recordText->text(), "Bearbeite Objekt:");
    EXPECT_EQ(fileBar->minimum(), 1);
    EXPECT_EQ(recordBar->maximum(), 100);

    dialog.SHOW();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.isModal());
    dialog.setANZAHLDATEIEN(3);
    dialog.setANZAHLSAETZE(400);
    dialog.setDATEI("Standard");
    dialog.setSATZ("Wohnbaufläche");
    EXPECT_TRUE(dialog.UPDATEBARDATEI(2));
    EXPECT_TRUE(dialog.UPDATEBARSATZ(7));
    EXPECT_EQ(fileText->text(), "Ich bearbeite das Profil: Standard");
    EXPECT_EQ(recordText->text(), "Ich bearbeite das Objekt: Wohnbaufläche");
    // The bars show whole percentages rounded down: 2 of 3 profiles gives 66, and 7 of 400 objects
    // gives 1.
    EXPECT_EQ(fileBar->value(), 66);
    EXPECT_EQ(recordBar->value(), 1);
    dialog.ENDDIALOG(0);
    EXPECT_FALSE(dialog.isVisible());
}

TEST(UpdateProgressDialog, TheStartUpCheckClosesItsDialogWhenDone)
{
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    const QString dbk = installation.dbk() + "/";
    // The tables are read from this work directory; it is reset at the end so later tests start
    // without one.
    maker::setWorkDirectory(dbk);
    // BRNT.DBF holds the one catalogue record, code 1100; BRNT0001.DBF starts empty and is listed
    // as profile Standard.
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk + "BRNT.DBF", maker::catalogueLayout()));
    {
        maker::MYSERVER table(dbk + "BRNT.DBF");
        ASSERT_TRUE(table.APPEND());
        table.FIELDPUT("CODE_NR", "1100");
        ASSERT_TRUE(table.CLOSE());
    }
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk + "BRNT0001.DBF", maker::catalogueLayout()));
    listProfile("Standard", "BRNT0001");
    // The check runs on this file: a full run removes it, while a run that leaves a profile keeps
    // it for the next start.
    installation.writeFile("DBK/UPDATE.INI", "");

    // An empty list means every profile was updated, and the progress window is closed again.
    EXPECT_EQ(catalog::CHKUPDATEOBJEKTDBS(), QStringList());
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->isVisible()) << window->windowTitle().toStdString();
    EXPECT_FALSE(QFile::exists(dbk + "UPDATE.INI"));
    maker::MYSERVER profile(dbk + "BRNT0001.DBF");
    // The updated profile holds one record, as many as BRNT.DBF.
    EXPECT_EQ(profile.RECCOUNT(), 1u);
    maker::setWorkDirectory({});
}

TEST(UpdateProgressDialog, TheStartUpCheckNamesTheProfilesItLeft)
{
    testsupport::ensureWidgetApplication();
    platform::RecordingMessageService boxes;
    testsupport::TempInstallation installation;
    const QString dbk = installation.dbk() + "/";
    maker::setWorkDirectory(dbk);
    ASSERT_TRUE(maker::MYSERVER::CREATE(dbk + "BRNT.DBF", maker::catalogueLayout()));
    // The profile is listed, but its table BRNT0004.DBF is never created.
    listProfile("Verloren", "BRNT0004");
    installation.writeFile("DBK/UPDATE.INI", "");

    // Each entry names the table and the reason; the box also gives the profile's name before the
    // table in brackets.
    EXPECT_EQ(catalog::CHKUPDATEOBJEKTDBS(), QStringList{"BRNT0004: Die Tabelle BRNT0004.DBF fehlt."});
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].caption, "Objektprofile aktualisieren");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(boxes.boxes()[0].text, "Ich konnte nicht alle Objektprofile aktualisieren:\r\n\r\nVerloren (BRNT0004): Die "
                                     "Tabelle BRNT0004.DBF fehlt.\r\n\r\nIch versuche es beim nächsten Programmstart "
                                     "noch einmal.");
    EXPECT_TRUE(QFile::exists(dbk + "UPDATE.INI"));
    maker::setWorkDirectory({});
}
