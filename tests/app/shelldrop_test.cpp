// Tables dropped on the shell open in standard table windows inside it.

#include "app/myshellwindow.h"

#include "maker/myserver.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"
#include "ui/stddatawindow.h"

#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

namespace {

TEST(ShellDrop, TablesOpenInChildWindowsOtherFilesAreRefused)
{
    // The widget application must exist before any widget is built; the recording service keeps
    // each message box so the test can read caption and text back.
    testsupport::ensureWidgetApplication();
    testsupport::TempInstallation installation;
    platform::RecordingMessageService messages;
    const QString table = installation.dbk() + "/orte.dbf";
    ASSERT_TRUE(maker::MYSERVER::CREATE(table, {{"NAME", "C", 20, 0}}));
    const QString text = installation.writeFile("DBK/B.TXT", "x");

    app::MYSHELLWINDOW shell;
    // One drop holds a real table, a text file and a table file that does not exist: only the
    // first opens a window, and only the text file gets an error box, so the missing file is
    // passed over without a message.
    shell.DROP({table, text, installation.dbk() + "/FEHLT.DBF"});
    ASSERT_EQ(shell.aChildWindows().size(), 1);
    EXPECT_EQ(shell.aChildWindows()[0]->windowTitle(), "Datenbank anzeigen: " + table);
    EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    ASSERT_EQ(messages.boxes().size(), 1);
    EXPECT_EQ(messages.boxes()[0].caption, "File Open Error");
    EXPECT_EQ(messages.boxes()[0].text, "Cannot open " + text + " - Not a DBF file");

    // A second drop of the same table opens a second window; a closed one is forgotten.
    shell.DROP({table});
    ASSERT_EQ(shell.aChildWindows().size(), 2);
    shell.aChildWindows()[0]->FILECLOSE();
    // Flushing posted DeferredDelete events destroys windows released through deleteLater, so the
    // counts below see the closed window gone.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.aChildWindows().size(), 1);
    EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
}

} // namespace
