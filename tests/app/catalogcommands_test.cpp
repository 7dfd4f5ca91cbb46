// The shell's catalogue commands: the menu item and the application object's request open the
// catalogue window at the record and page asked for; "&Sicherheit" opens the password dialog.

#include "app/myshellwindow.h"

#include "catalog/accesslock.h"
#include "catalog/catalogrecord.h"
#include "catalog/wdtafestsetz.h"
#include "catalog/wdtaobjektprofil.h"
#include "catalog/wdtaobjverw.h"
#include "core/applicationwindow.h"
#include "core/programglobals.h"
#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/pm_db.h"
#include "projects/reorg.h"
#include "projects/ui/tab_info.h"
#include "projects/ui/wdtapm.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The answers to an exit's save question: "Abbrechen" stops the exit, "Ja" saves, "Nein"
// drops the edit, and both end the program.
struct ExitAnswer
{
    platform::MessageResult answer;
    bool ends;
    bool saved;
};
const ExitAnswer exitAnswers[] = {
    {platform::MessageResult::Cancel, false, false},
    {platform::MessageResult::Yes, true, true},
    {platform::MessageResult::No, true, false},
};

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

    // The project table the project explorer lists.
    void createProjectTable() const
    {
        ASSERT_TRUE(maker::MYSERVER::CREATE(m_inst.dbk() + "/PROJEKTE.DBF", projects::PM_DB_KF::structure()));
        maker::MYSERVER table(m_inst.dbk() + "/PROJEKTE.DBF", false);
        for (const projects::OrderSpec &order : projects::PM_DB_KF::INDEXLIST())
            ASSERT_TRUE(table.CREATEORDER(order.name, {}, order.keyExpression));
    }
    // TYPUS of a code as the file holds it.
    template <typename Table>
    static QString stored(Table &&table, const QString &code)
    {
        for (table.GOTOP(); !table.ISEOF(); table.SKIP())
            if (table.FIELDGETTRIM("CODE_NR") == code)
                return table.FIELDGETTRIM("TYPUS");
        return "<none>";
    }
    static bool anyWindowVisible()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                return true;
        return false;
    }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
};

// A shown shell whose end is counted, for the exit's cases.
struct EndingShell
{
    EndingShell()
    {
        shell.setQuitHandler([this] { ++quits; });
        shell.show();
    }
    app::MYSHELLWINDOW shell;
    int quits = 0;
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

// "&Beenden" with an unsaved edit in a catalogue window asks its save question once, before
// anything closes: "Abbrechen" leaves the shell, the explorer and the catalogue window as they
// were, the edit still pending; "Ja" and "Nein" end the program with no window left open that
// the end of the event loop could ask again.
TEST_F(CatalogCommands, TheExitAsksTheCataloguesSaveQuestionOnceAndItsCancelStopsIt)
{
    createProjectTable();
    for (const ExitAnswer &c : exitAnswers) {
        SCOPED_TRACE(int(c.answer));
        platform::RecordingMessageService messages;
        EndingShell ending;
        app::MYSHELLWINDOW &shell = ending.shell;
        const int &quits = ending.quits;
        shell.MENUCOMMAND("DATEIPROJEKTEXPLORER");
        const QPointer<QWidget> explorer = shell.NPROJEKTLADEN();
        ASSERT_TRUE(explorer);
        shell.MENUCOMMAND("EXTRASOBJEKTVERWALTUNG");
        const QPointer<catalog::WDTAOBJVERW> catalogue = openCatalogue();
        ASSERT_TRUE(catalogue);
        const QString edit = QString("geändert %1").arg(int(c.answer));
        catalogue->table()->FIELDPUT("TYPUS", edit);

        messages.script({c.answer});
        shell.MENUCOMMAND("AUSIS");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_EQ(messages.boxes()[0].text, "Soll ich die geänderten Daten speichern?");
        EXPECT_EQ(quits, c.ends ? 1 : 0);
        EXPECT_EQ(shell.isVisible(), !c.ends);
        EXPECT_EQ(!explorer.isNull(), !c.ends);
        EXPECT_EQ(!catalogue.isNull(), !c.ends);
        EXPECT_EQ(anyWindowVisible(), !c.ends);
        EXPECT_EQ(stored(catalog::dbObjVerw(), "01000") == edit, c.saved);
        if (!c.ends) {
            EXPECT_TRUE(catalogue->isVisible());
            EXPECT_TRUE(catalogue->table()->CHANGED());
            EXPECT_EQ(shell.mdiArea()->subWindowList().size(), 1);
            delete catalogue.data();
        }
    }
}

// "&Beenden" with an unsaved edit on a project window's information page offers it as the
// catalogue's edits are offered: "Abbrechen" stops the exit with the edit pending, "Ja" writes
// it, "Nein" drops it, and both end the program.
TEST_F(CatalogCommands, TheExitOffersTheProjectInformationEditsAndItsCancelStopsIt)
{
    createProjectTable();
    {
        projects::PM_DB table;
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("P_NR", 7));
        ASSERT_TRUE(table.FIELDPUT("P_NAME", "Altstadt"));
        ASSERT_TRUE(table.FIELDPUT("INFO", "wie geplant"));
        ASSERT_TRUE(table.COMMIT());
    }
    const auto storedInfo = [] {
        projects::PM_DB table;
        table.GOTOP();
        return table.FIELDGETTRIM("INFO");
    };
    for (const ExitAnswer &c : exitAnswers) {
        SCOPED_TRACE(int(c.answer));
        platform::RecordingMessageService messages;
        EndingShell ending;
        app::MYSHELLWINDOW &shell = ending.shell;
        const int &quits = ending.quits;
        shell.DATEIPROJEKTBEARBEITEN("Altstadt");
        QMdiSubWindow *sub = shell.mdiArea()->activeSubWindow();
        const QPointer<projects::WDTAPM> project = sub ? qobject_cast<projects::WDTAPM *>(sub->widget()) : nullptr;
        ASSERT_TRUE(project);
        const QString before = storedInfo();
        const QString edit = QString("geändert %1").arg(int(c.answer));
        project->infoPage()->findChild<QPlainTextEdit *>("INFO")->setPlainText(edit);

        messages.script({c.answer});
        shell.MENUCOMMAND("AUSIS");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_EQ(messages.boxes()[0].caption, "Projektänderungen");
        EXPECT_EQ(messages.boxes()[0].text, "Soll ich die geänderten Projektinformationen von Altstadt speichern?");
        EXPECT_EQ(messages.boxes()[0].buttons, platform::MessageButtons::YesNoCancel);
        EXPECT_EQ(quits, c.ends ? 1 : 0);
        EXPECT_EQ(shell.isVisible(), !c.ends);
        EXPECT_EQ(storedInfo(), c.saved ? edit : before);
        if (!c.ends) {
            EXPECT_EQ(project->infoPage()->findChild<QPlainTextEdit *>("INFO")->toPlainText(), edit);
            delete sub;
        }
    }
}

// The exit writes a row edited in the master table view as closing the view does: while
// another program holds the row's lock, "Abbrechen" stops the exit with the view and its edit
// as they were, "Ohne Speichern schließen" lets it end without writing.
TEST_F(CatalogCommands, TheExitWritesTheMasterViewsEditedRowOrStopsWhileItIsLockedElsewhere)
{
    using platform::MessageResult;
    const struct
    {
        bool lockedElsewhere;
        MessageResult answer;   // to the refused lock
        bool ends;
        bool saved;
    } cases[] = {
        {false, MessageResult::Ok, true, true},
        {true, MessageResult::Cancel, false, false},
        {true, MessageResult::CloseUnsaved, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        platform::RecordingMessageService messages;
        app::MYSHELLWINDOW shell;
        int quits = 0;
        shell.setQuitHandler([&] { ++quits; });
        shell.MENUCOMMAND("EXTRASFESTSETZUNGEN");
        ASSERT_EQ(shell.aChildWindows().size(), 1);
        const QPointer<ui::STDDATAWINDOW> view = shell.aChildWindows().front();
        ASSERT_TRUE(view->SERVER()->GOTOP());
        QProcess holder;
        if (c.lockedElsewhere) {
            holder.start(LOCKHOLDER, {m_inst.dbk() + "/BRNT.DBF", QString::number(view->SERVER()->RECNO())});
            ASSERT_TRUE(holder.waitForReadyRead(10000));
            ASSERT_EQ(holder.readLine().trimmed(), "locked");
            messages.script({c.answer});
        }
        const QString edit = QString("nachher %1").arg(int(c.answer));
        view->SERVER()->FIELDPUT("TYPUS", edit);

        shell.MENUCOMMAND("AUSIS");
        EXPECT_EQ(quits, c.ends ? 1 : 0);
        EXPECT_EQ(messages.boxes().size(), c.lockedElsewhere ? 1 : 0);
        EXPECT_EQ(messages.unscripted(), 0);
        if (c.lockedElsewhere) {
            holder.closeWriteChannel();
            ASSERT_TRUE(holder.waitForFinished(10000));
        }
        EXPECT_EQ(stored(maker::MYSERVER("BRNT", true, true), "01000") == edit, c.saved);
        if (!c.ends) {
            ASSERT_TRUE(view);
            EXPECT_TRUE(view->SERVER()->CHANGED());
            view->SERVER()->REFRESH();
        }
    }
}

// The exit meets a row of the master table view that another program changed since the view
// read it: "Ja" reads the row again, dropping the edit, and the program ends, as nothing is
// left to save; "Nein" keeps the edit to be looked at and stops the exit. Either way nothing
// of the other program's change is overwritten.
TEST_F(CatalogCommands, TheExitGoesOnOnceTheMasterViewReadAgainARowChangedElsewhere)
{
    using platform::MessageResult;
    const struct
    {
        MessageResult answer; // to the offer to read the row again
        bool ends;
    } cases[] = {{MessageResult::Yes, true}, {MessageResult::No, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.answer));
        platform::RecordingMessageService messages;
        EndingShell ending;
        app::MYSHELLWINDOW &shell = ending.shell;
        const int &quits = ending.quits;
        shell.MENUCOMMAND("EXTRASFESTSETZUNGEN");
        ASSERT_EQ(shell.aChildWindows().size(), 1);
        const QPointer<ui::STDDATAWINDOW> view = shell.aChildWindows().front();
        ASSERT_TRUE(view->SERVER()->GOTOP());
        const quint32 row = view->SERVER()->RECNO();
        view->SERVER()->FIELDPUT("TYPUS", "hier geändert");
        const QString elsewhere = QString("anderswo geändert %1").arg(int(c.answer));
        QProcess other;
        other.start(BMV_PEER, {m_inst.dbk(), "put", "BRNT", QString::number(row), "TYPUS", elsewhere});
        ASSERT_TRUE(other.waitForFinished(10000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();

        messages.script({c.answer});
        shell.MENUCOMMAND("AUSIS");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_TRUE(messages.boxes()[0].text.endsWith("Soll ich das Objekt neu laden? Ihre Änderungen gehen dabei verloren."))
            << messages.boxes()[0].text.toStdString();
        EXPECT_EQ(messages.unscripted(), 0);
        EXPECT_EQ(quits, c.ends ? 1 : 0);
        EXPECT_EQ(anyWindowVisible(), !c.ends);
        maker::MYSERVER file("BRNT", true, true);
        ASSERT_TRUE(file.GOTO(row));
        EXPECT_EQ(file.FIELDGETTRIM("TYPUS"), elsewhere);
        if (!c.ends) {
            ASSERT_TRUE(view);
            EXPECT_EQ(view->SERVER()->FIELDGETTRIM("TYPUS"), "hier geändert");
            view->SERVER()->REFRESH();
            delete view.data();
        }
    }
}

// After the data reorganisation erased every index file, the next opening of a catalogue
// table makes its index again with the catalogue's orders, CODE_NR first: the master table
// view lists its objects in code order, not in the order they were added.
TEST_F(CatalogCommands, AfterTheReorganisationTheMasterViewShowsTheCodeOrderAgain)
{
    {
        maker::MYSERVER master("BRNT", true, false);
        ASSERT_TRUE(master.APPEND());
        master.FIELDPUT("CODE_NR", "00500");
        ASSERT_TRUE(master.COMMIT() && master.UNLOCK());
    }
    core::program().gcDBKPath = m_inst.dbk() + "/";
    {
        platform::RecordingMessageService messages;
        messages.script({platform::MessageResult::Yes});
        app::MYSHELLWINDOW shell;
        shell.setQuitHandler([] {});
        shell.MENUCOMMAND("EXTRASREORGANISATION");
        ASSERT_EQ(messages.boxes().size(), 2);
    }
    ASSERT_FALSE(QFile::exists(m_inst.dbk() + "/BRNT.CDX"));
    projects::CHKREORG(m_inst.dbk() + "/"); // the next start
    core::program().gcDBKPath.clear();

    app::MYSHELLWINDOW shell;
    shell.MENUCOMMAND("EXTRASFESTSETZUNGEN");
    ASSERT_EQ(shell.aChildWindows().size(), 1);
    const QPointer<ui::STDDATAWINDOW> view = shell.aChildWindows().front();
    QStringList shown;
    for (view->SERVER()->GOTOP(); !view->SERVER()->ISEOF(); view->SERVER()->SKIP())
        shown << view->SERVER()->FIELDGETTRIM("CODE_NR");
    EXPECT_EQ(shown, QStringList({"00500", "01000", "01100", "01101", "02000"}));
    auto *grid = view->findChild<QTableView *>();
    ASSERT_NE(grid, nullptr);
    const int code = view->SERVER()->FIELDPOS("CODE_NR") - 1;
    EXPECT_EQ(grid->model()->index(0, code).data().toString().trimmed(), "00500");
    EXPECT_EQ(grid->model()->index(4, code).data().toString().trimmed(), "02000");
    EXPECT_EQ(maker::MYSERVER("BRNT", true, true).ORDERNAMES(), QStringList({"CODE_NR", "ALT_CODE"}));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}
