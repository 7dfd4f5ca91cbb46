// Every window and dialog the program opens, on the demo installation and with the shell at
// the size it first opens with: no text is cut, whether a label, button, tab, column header or
// the name of a list or tree item.

#include "app/dialogs/wdtawelcome.h"
#include "app/myshellwindow.h"
#include "app/startup.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/ui/filelistview.h"
#include "projects/ui/tab_zeichnungen.h"

#include "platform/recordingmessageservice.h"
#include "support/cadstandin.h"
#include "support/cuttexts.h"
#include "support/tempinstallation.h"
#include "support/toolrun.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

class DemoWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        testsupport::usePrivateSessionBus();
        const testsupport::ToolRun demo = testsupport::runTool(QStringLiteral(DEMO_INSTALLATION), {m_inst.root()});
        ASSERT_EQ(demo.exitCode, 0) << demo.err.toStdString();
        app::StartUp::Setup setup;
        setup.workDirectory = m_inst.dbk();
        setup.programFolder = m_inst.folder("PRG");
        setup.quit = [] {};
        m_startUp = std::make_unique<app::StartUp>(setup);
        ASSERT_TRUE(m_startUp->run());
    }
    void TearDown() override
    {
        if (m_startUp)
            m_startUp->finish();
    }

    app::MYSHELLWINDOW &shell() { return *m_startUp->shell(); }

    // The shell's windows and the program's other top-level windows now shown.
    QSet<QWidget *> shownWindows() const
    {
        QSet<QWidget *> windows;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible())
                windows.insert(window);
        }
        for (QMdiSubWindow *sub : m_startUp->shell()->mdiArea()->subWindowList())
            windows.insert(sub);
        return windows;
    }

    void check(QWidget &window, const QString &what)
    {
        const std::string cut = testsupport::cutTexts(window);
        if (!cut.empty())
            m_cut << what + QStringLiteral(": ") + QString::fromStdString(cut);
        ++m_checked;
    }

    // Runs a command: each modal dialog it shows is checked and closed, and each window it
    // leaves open is checked and, unless asked to keep it, closed.
    QList<QWidget *> walk(const QString &what, const std::function<void()> &command, bool keep = false)
    {
        const QSet<QWidget *> before = shownWindows();
        QSet<QWidget *> seen;
        QTimer modal;
        modal.setInterval(20);
        QObject::connect(&modal, &QTimer::timeout, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            if (!dialog || seen.contains(dialog))
                return;
            seen.insert(dialog);
            check(*dialog, what + QStringLiteral(" / ") + dialog->windowTitle());
            dialog->close();
        });
        modal.start();
        command();
        modal.stop();
        QList<QWidget *> opened;
        for (QWidget *window : shownWindows() - before) {
            check(*window, what + QStringLiteral(" / ") + window->windowTitle());
            opened << window;
        }
        if (!keep) {
            for (QWidget *window : opened)
                window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return opened;
    }

    testsupport::TempInstallation m_inst;
    platform::RecordingMessageService m_messages;
    std::unique_ptr<app::StartUp> m_startUp;
    QStringList m_cut;
    int m_checked = 0;
};

} // namespace

TEST_F(DemoWindows, NoWindowOrDialogCutsAText)
{
    check(shell(), QStringLiteral("Hauptfenster"));

    // The explorer the start-up opened: all projects, then each project and its folders.
    projects::PROJEKTEXPLORER *explorer = nullptr;
    for (QMdiSubWindow *sub : shell().mdiArea()->subWindowList())
        explorer = explorer ? explorer : qobject_cast<projects::PROJEKTEXPLORER *>(sub->widget());
    ASSERT_NE(explorer, nullptr);
    QTreeWidgetItem *root = explorer->treeView()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    check(*explorer->parentWidget(), QStringLiteral("Projekt-Explorer"));
    for (int i = 0; i < root->childCount(); ++i) {
        explorer->treeView()->setCurrentItem(root->child(i));
        check(*explorer->parentWidget(), QStringLiteral("Projekt-Explorer ") + root->child(i)->text(0));
    }
    QStringList projectNames;
    for (int i = 0; i < root->childCount(); ++i)
        projectNames << root->child(i)->text(0);

    // Each project window with its seven pages; from the first, the balance of its drawing
    // with its print previews, and the new-drawing dialog.
    for (const QString &name : projectNames) {
        const QList<QWidget *> windows = walk(name, [&] { shell().DATEIPROJEKTBEARBEITEN(name); }, true);
        ASSERT_EQ(windows.size(), 1) << name.toStdString();
        auto *drawings = windows[0]->findChild<projects::TAB_ZEICHN *>();
        ASSERT_NE(drawings, nullptr);
        if (drawings->fileList()->select(QStringLiteral("BPLAN12.DWG"))) {
            const QList<QWidget *> balance = walk(QStringLiteral("Bilanz"), [&] { drawings->PBFLAECHE(); }, true);
            ASSERT_EQ(balance.size(), 1);
            for (QPushButton *print : balance[0]->findChildren<QPushButton *>(QStringLiteral("PBDRUCKEN")))
                walk(QStringLiteral("Druckvorschau"), [&] { print->click(); });
            balance[0]->close();
            walk(QStringLiteral("Neue Zeichnung"), [&] { drawings->PB_NEU(); });
        }
        windows[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The load dialog opens only while no explorer is open (it is the other way to choose).
    explorer->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const char *command : {"DATEIPROJEKTOEFFNEN", "WDLGPROJEKTLOESCHEN", "DATEIPROJEKTNEU", "EXTRASVOREINSTELLUNGEN",
                                "DUNX_INFO", "SHOWLIZENZ", "EXTRASOBJEKTVERWALTUNG", "OBJEKTPROFILE", "OBJVERWSECURITY",
                                "EXTRASFESTSETZUNGEN", "EXTRASFLBIL"})
        walk(QString::fromLatin1(command), [&] { shell().MENUCOMMAND(QString::fromLatin1(command)); });

    app::dialogs::WDTAWELCOME welcome(nullptr, m_inst.dbk() + "/", QStringLiteral("5 141226"));
    check(welcome, QStringLiteral("Willkommen"));

    EXPECT_GE(m_checked, 26);
    EXPECT_EQ(m_cut.join(QStringLiteral("\n")).toStdString(), "");
}
