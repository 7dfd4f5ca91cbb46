// The frame's own commands reached through the shell's menu.

#include "app/myshellwindow.h"

#include "core/programglobals.h"
#include "core/settingskeys.h"
#include "maker/myserver.h"
#include "platform/recordingdesktopopener.h"
#include "projects/explorer/projectassistant.h"
#include "projects/explorer/projectdialogs.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/pm_db.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/ftpserver.h"
#include "support/widgetapp.h"
#include "maker/registry.h"
#include "ui/filedialog.h"
#include "ui/stddatawindow.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPrintDialog>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// SetUp points gcDBKPath, with its trailing slash, at this test's dbk folder. TearDown clears it,
// so the path does not outlive the installation.
class ShellCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        core::program().gcDBKPath = m_inst.dbk() + "/";
    }
    void TearDown() override { core::program().gcDBKPath.clear(); }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
    platform::RecordingDesktopOpener m_opener;
};

TEST_F(ShellCommands, ReorganisationClosesTheProgramsTableWindowsBeforeItErasesTheirIndexes)
{
    const QString table = m_inst.dbk() + "/ORTE.DBF";
    ASSERT_TRUE(maker::MYSERVER::CREATE(table, {{"NAME", "C", 20, 0}}));
    {
        maker::MYSERVER server(table, false);
        // The braces close this server before the shell opens the same table.
        ASSERT_TRUE(server.CREATEORDER("NAME", {}, "UPPER(NAME)"));
    }
    // The index file must exist first, so that its removal by the reorganisation can be observed.
    ASSERT_TRUE(QFile::exists(m_inst.dbk() + "/ORTE.CDX"));

    app::MYSHELLWINDOW shell;
    // DROP opens the table in one MDI subwindow, which the reorganisation must close.
    shell.DROP({table});
    ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);
    // Yes answers the reorganisation's first box. The second box is the notice checked below.
    m_messages.script({platform::MessageResult::Yes});
    shell.MENUCOMMAND("EXTRASREORGANISATION");

    EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
    EXPECT_FALSE(QFile::exists(m_inst.dbk() + "/ORTE.CDX"));
    EXPECT_TRUE(QFile::exists(m_inst.dbk() + "/REORG.TXT"));
    // Set by the reorganisation, so the following close asks no exit question.
    EXPECT_TRUE(shell.LNOEXITQUERY());
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes()[1].text, "Reorganisation abgeschlossen, das Programm wird beendet!");
}

TEST_F(ShellCommands, LawTextMenuItemsOpenTheFilesOfTheSysFolder)
{
    // Only BAUGB.CHM is written. GESETZEBAUGB opens it through the desktop opener, while
    // GESETZEBAUNVO finds no file and shows a box captioned "BauNVO" instead.
    m_inst.writeFile("SYS/BAUGB.CHM", "chm");
    app::MYSHELLWINDOW shell;
    for (const char *command : {"GESETZEBAUGB", "GESETZEBAUNVO", "SHOWLIZENZ", "ANWENDUNGEN_EDBS"})
        EXPECT_TRUE(shell.hasCommand(command)) << command;
    shell.MENUCOMMAND("GESETZEBAUGB");
    shell.MENUCOMMAND("GESETZEBAUNVO");
    EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_inst.folder("SYS") + "/BAUGB.CHM")});
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "BauNVO");
}

TEST_F(ShellCommands, TableWindowCommandsNoMenuNamesAreReachedByName)
{
    const QString table = m_inst.dbk() + "/ORTE.DBF";
    ASSERT_TRUE(maker::MYSERVER::CREATE(table, {{"NAME", "C", 20, 0}}));
    app::MYSHELLWINDOW shell;
    QList<ui::FileDialogRequest> asked;
    QString chosen = table;
    bool readOnly = true;
    // The dialog is replaced. chosen and readOnly are captured by reference, so each FILEOPEN gets
    // their values at the time of its call.
    shell.setFileDialog([&](QWidget *owner, const ui::FileDialogRequest &request) {
        EXPECT_EQ(owner, &shell);
        asked.append(request);
        return ui::FileDialogAnswer{chosen, 1, readOnly};
    });

    shell.MENUCOMMAND("FILEOPEN");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].save);
    EXPECT_TRUE(asked[0].offerReadOnly);
    EXPECT_EQ(asked[0].filters, QStringList{"dBASE-Tabellen (*.dbf *.DBF)"});
    ASSERT_EQ(shell.aChildWindows().size(), 1);
    EXPECT_EQ(shell.aChildWindows()[0]->windowTitle(), "Datenbank anzeigen: " + table);
    // Opened as the dialog's read-only choice says.
    EXPECT_FALSE(shell.aChildWindows()[0]->SERVER()->APPEND());
    // CLOSEALL comes first, so the second open leaves exactly one child window.
    shell.MENUCOMMAND("CLOSEALL");
    readOnly = false;
    shell.MENUCOMMAND("FILEOPEN");
    ASSERT_EQ(shell.aChildWindows().size(), 1);
    EXPECT_TRUE(shell.aChildWindows()[0]->SERVER()->APPEND());
    // writeFile returns the new file's path. A file that is not a table yields a box rather than a
    // window.
    chosen = m_inst.writeFile("DBK/NOTIZ.TXT", "x");
    shell.MENUCOMMAND("FILEOPEN");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].text, "Cannot open " + chosen + " - Not a DBF file");
    // An empty path means the dialog was cancelled. The box count stays at one and no window
    // opens.
    chosen.clear();   // cancelled
    shell.MENUCOMMAND("FILEOPEN");
    EXPECT_EQ(m_messages.boxes().size(), 1);

    shell.DROP({table});
    // The read-write window from the second open is still there, so the DROP makes two.
    ASSERT_EQ(shell.aChildWindows().size(), 2);
    shell.MENUCOMMAND("CLOSEALL");
    EXPECT_TRUE(shell.aChildWindows().isEmpty());
    EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
    // The tables are free again: the table opens exclusively.
    maker::MYSERVER exclusive(table, false);
    EXPECT_TRUE(exclusive.USED());
}

// Closes the modal window of type Modal that the next command shows over shell, giving its
// title.
template <typename Modal>
void closeWhenShown(const QWidget &shell, QString &title)
{
    // Runs once the command's modal window has started its own event loop. If no modal window of
    // type Modal is active, title stays empty, and the checks on it fail.
    QTimer::singleShot(0, [&shell, &title] {
        if (auto *window = qobject_cast<Modal *>(QApplication::activeModalWidget())) {
            title = window->windowTitle();
            EXPECT_EQ(window->parentWidget(), &shell);
            window->close();
        }
    });
}

TEST_F(ShellCommands, TheFileManagerAndTheLibrarysAboutBoxAreReachedByName)
{
    app::MYSHELLWINDOW shell;
    shell.MENUCOMMAND("DATEIMANAGER");
    // The file manager opens the dbk folder, written with its trailing slash.
    EXPECT_EQ(m_opener.opened, QList<QUrl>{QUrl::fromLocalFile(m_inst.dbk() + "/")});

    QString shown;
    closeWhenShown<QMessageBox>(shell, shown);
    shell.MENUCOMMAND("HELPABOUTDIALOG");
    EXPECT_FALSE(shown.isEmpty());
    // The library's about box names Qt in its title.
    EXPECT_TRUE(shown.contains("Qt")) << shown.toStdString();
}

TEST_F(ShellCommands, ThePrinterSetUpIsReachedByName)
{
    app::MYSHELLWINDOW shell;

    QString shown;
    closeWhenShown<QPrintDialog>(shell, shown);
    shell.MENUCOMMAND("FILEPRINTERSETUP");
    EXPECT_EQ(shown, "Druckereinrichtung");
}

TEST_F(ShellCommands, TestRunsTheUpdateCheckWithoutTheNothingFoundBox)
{
    const QString serverFolder = m_inst.root() + "/server/morve5/";
    ASSERT_TRUE(QDir().mkpath(serverFolder));
    // Files written here are served by the FTP server started below, from its root folder.
    const auto publish = [&](const QString &name, const QByteArray &bytes) {
        QFile file(serverFolder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The server's version.dat entry differs from the SYS/VERSION.DAT written below, so the check
    // offers the service pack. The offer is answered No.
    publish("version.dat", "5 150802");
    publish("sp150802.exe", QByteArray(3000, 'p'));
    testsupport::FtpServer server(m_inst.root() + "/server", "ruz38k5", "quenbrital");
    ASSERT_NE(server.port(), 0) << server.startError().toStdString();
    // The FTPIP registry value points the update check at this server's address.
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5", "FTPIP",
                                     server.address()));
    m_inst.writeFile("SYS/VERSION.DAT", "5 050702");
    app::MYSHELLWINDOW shell;
    m_messages.script({platform::MessageResult::No});
    shell.MENUCOMMAND("TEST");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Brelvane Morvellian 5 Servicepack");

    publish("version.dat", "5 050702");   // nothing newer: no word
    shell.MENUCOMMAND("TEST");
    // The count is unchanged: the second check stays silent instead of showing the nothing-found
    // box.
    EXPECT_EQ(m_messages.boxes().size(), 1);
}

} // namespace

TEST_F(ShellCommands, TheDeleteItemOpensTheDeleteDialogByItsClassName)
{
    // The dialog reads PROJEKTE.DBF from the work directory, which is set back to empty at the
    // end.
    maker::setWorkDirectory(m_inst.dbk());
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_inst.dbk() + "/PROJEKTE.DBF", {{"P_NAME", "C", 20, 0}}));
    app::MYSHELLWINDOW shell;
    EXPECT_TRUE(shell.hasCommand("WDLGPROJEKTLOESCHEN"));
    shell.MENUCOMMAND("WDLGPROJEKTLOESCHEN");   // an empty project table: the dialog says so and ends
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Projekt laden");
    EXPECT_EQ(m_messages.boxes()[0].text, "Es wurde noch kein Projekt angelegt!\r\nBitte wählen Sie im Menü 'Projekt neu'");
    // The dialog ended at its box, so the shell holds no project-loading window.
    EXPECT_EQ(shell.NPROJEKTLADEN(), nullptr);
    maker::setWorkDirectory({});
}

// "&Beenden" answered "Nein" leaves the program as it was: the explorer still open in its
// window, and no second one beside it; "Ja" closes the explorer's window with it.
TEST_F(ShellCommands, ExitDeclinedKeepsTheExplorerAsItWas)
{
    maker::setWorkDirectory(m_inst.dbk());
    // The table gets the full project structure and every order that INDEXLIST names, as the
    // explorer needs.
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_inst.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
    {
        maker::MYSERVER table(m_inst.dbk() + "/PROJEKTE.DBF", false);
        for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
            ASSERT_TRUE(table.CREATEORDER(order.name, {}, order.keyExpression));
    }
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Extras"), "Allgemein-Beenden_Bestätigen", 1);
    {
        app::MYSHELLWINDOW shell;
        int quits = 0;
        shell.setQuitHandler([&] { ++quits; });
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        const auto explorers = shell.findChildren<projects::PROJEKTEXPLORER *>();
        ASSERT_EQ(explorers.size(), 1);
        const QPointer<projects::PROJEKTEXPLORER> explorer = explorers.front();
        ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);

        m_messages.script({platform::MessageResult::No});
        shell.MENUCOMMAND("AUSIS");
        // Runs pending deleteLater calls at once, so any window scheduled for deletion is gone
        // before the checks, and the QPointer reflects that.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(m_messages.boxes().size(), 1);
        EXPECT_EQ(m_messages.boxes()[0].text, "Das Programm wird beendet!");
        EXPECT_TRUE(m_messages.boxes()[0].keepAbove) << "windows the CAD side opens meanwhile must not cover it";
        EXPECT_EQ(quits, 0);
        ASSERT_TRUE(explorer);
        EXPECT_FALSE(explorer->isHidden());
        EXPECT_EQ(shell.NPROJEKTLADEN(), explorer.data());
        ASSERT_EQ(shell.mdiArea()->subWindowList().size(), 1);
        EXPECT_EQ(shell.mdiArea()->subWindowList().front()->widget(), explorer.data());
        // Asking for the explorer again while one is open creates no second explorer or subwindow.
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        EXPECT_EQ(shell.findChildren<projects::PROJEKTEXPLORER *>().size(), 1);
        EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);

        m_messages.script({platform::MessageResult::Yes});
        shell.MENUCOMMAND("AUSIS");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(quits, 1);
        // With Yes, the explorer was deleted, and the QPointer has become null.
        EXPECT_FALSE(explorer);
        EXPECT_TRUE(shell.mdiArea()->subWindowList().isEmpty());
        EXPECT_EQ(shell.NPROJEKTLADEN(), nullptr);
    }
    maker::setWorkDirectory({});
}

TEST_F(ShellCommands, OneProjectExplorerAtATimeAndTheAssistantsCaption)
{
    maker::setWorkDirectory(m_inst.dbk());
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_inst.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
    {
        maker::MYSERVER table(m_inst.dbk() + "/PROJEKTE.DBF", false);
        for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
            ASSERT_TRUE(table.CREATEORDER(order.name, {}, order.keyExpression));
    }
    {
        app::MYSHELLWINDOW shell;
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        ASSERT_EQ(shell.findChildren<projects::PROJEKTEXPLORER *>().size(), 1);
        // The explorer count stays at one even though the shell's pointer to it was cleared.
        shell.setNPROJEKTLADEN(nullptr);   // as the delete dialog leaves it when it closes
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        EXPECT_EQ(shell.findChildren<projects::PROJEKTEXPLORER *>().size(), 1);

        shell.MENUCOMMAND("DATEIPROJEKTNEU");
        const auto assistants = shell.findChildren<projects::WDTAPROJEKTNEU *>();
        ASSERT_EQ(assistants.size(), 1);
        EXPECT_EQ(assistants.front()->windowTitle(), "Brelvane Morvellian 5 Projekt-Assistent");
    }
    maker::setWorkDirectory({});
}

// "Projekt löschen" offers the project chosen in the explorer, not the first of the list.
TEST_F(ShellCommands, TheDeleteDialogChoosesTheProjectChosenInTheExplorer)
{
    maker::setWorkDirectory(m_inst.dbk());
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_inst.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
    {
        maker::MYSERVER table(m_inst.dbk() + "/PROJEKTE.DBF", false);
        for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
            ASSERT_TRUE(table.CREATEORDER(order.name, {}, order.keyExpression));
        int number = 0;
        // The projects are numbered 1 to 3 in this order, so P_2 is Hausbau.
        for (const char *name : {"Altstadt", "Hausbau", "Neubaugebiet"}) {
            const QString folder = m_inst.root() + "/PROJ/" + name + "/";
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_TRUE(table.APPEND() && table.FIELDPUT("P_NR", ++number) && table.FIELDPUT("P_NAME", name) &&
                        table.FIELDPUT("Z_PFAD", folder) && table.FIELDPUT("INFO", QString("Info ") + name) &&
                        table.COMMIT());
        }
    }
    {
        app::MYSHELLWINDOW shell;
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        auto *explorer = shell.findChild<projects::PROJEKTEXPLORER *>();
        ASSERT_NE(explorer, nullptr);
        // Selects the second project, so the dialog's choice differs from the first row of the
        // list.
        explorer->treeView()->setCurrentItem(explorer->treeItem("P_2"));
        ASSERT_EQ(explorer->currentProject(), "Hausbau");

        QString chosen, info;
        // Runs once the dialog's event loop has started, with the shell as context. It reads the
        // dialog's choice, scripts No for the confirmation, and presses OK.
        QTimer::singleShot(0, &shell, [&] {
            auto *dialog = shell.findChild<projects::WDLGPROJEKTLOESCHEN *>();
            if (!dialog)
                return;
            const QListWidgetItem *current = dialog->projectList()->currentItem();
            // Empty when the current item is not selected, so a list that only has a current item
            // does not count as a choice.
            chosen = current && current->isSelected() ? current->text() : QString();
            info = dialog->infoText();
            m_messages.script({platform::MessageResult::No});
            dialog->PB_OK();   // asks for the chosen project
        });
        shell.MENUCOMMAND("WDLGPROJEKTLOESCHEN");
        EXPECT_EQ(chosen, "Hausbau");
        EXPECT_EQ(info, "Info Hausbau");
        ASSERT_FALSE(m_messages.boxes().isEmpty());
        // The confirmation names the chosen project. Answered No, it deletes nothing.
        EXPECT_EQ(m_messages.boxes().last().text, "Wollen Sie das Projekt Hausbau wirklich löschen?");
    }
    maker::setWorkDirectory({});
}
