/*
 * Tests the project load and delete dialogs and the explorer's delete command against a table
 * holding Alpha and Beta, answering message boxes through a scripted RecordingMessageService. The
 * dialogs are driven by passing the item found by entry to their list handlers and then calling
 * PB_OK or a double click. Results are read from the project records, from the shell fixture's
 * openProjects, opened, chooser and changed, and from the recorded boxes. The shell's chooser
 * points to a dialog while it runs and is null again once it ends. A second fixture adds no
 * projects, to check dialogs that have nothing to offer.
 */
#include "explorerfixture.h"

#include "platform/recordingmessageservice.h"
#include "projects/explorer/projectdialogs.h"
#include "projects/explorer/projectexplorer.h"
#include "support/recordedsounds.h"

#include <QListWidget>
#include <QTreeWidget>

#include <functional>
#include <memory>

namespace {

using explorertest::ExplorerTest;
using platform::MessageResult;

// Fixture with two projects: Alpha with a two-line CRLF description, and Beta without one.
class DeleteTest : public ExplorerTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first, so the installation exists before records are added.
        ExplorerTest::SetUp();
        addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"), QStringLiteral("Erste\r\nZweite"));
        addProject(QStringLiteral("Beta"), QStringLiteral("beta"));
    }

    // Finds the first list entry whose text starts with name, or null when none does.
    static QListWidgetItem *entry(projects::WDLGPROJEKTLADEN &dialog, const QString &name)
    {
        const auto found = dialog.projectList()->findItems(name, Qt::MatchStartsWith);
        return found.isEmpty() ? nullptr : found.first();
    }
};

// The explorer matches the marked project against the shell's open projects ignoring case, so
// ALPHA blocks deleting Alpha.
TEST_F(DeleteTest, ExplorerDeletesAClosedProjectAndRefusesAnOpenOne)
{
    platform::RecordingMessageService boxes;
    projects::PROJEKTEXPLORER explorer(nullptr, m_shell);
    // P_1000 is the tree item of Alpha, the first project added, which got number 1000.
    explorer.treeView()->setCurrentItem(explorer.treeItem(QStringLiteral("P_1000")));
    m_shell.openProjects = {QStringLiteral("ALPHA")};
    explorer.PROJEKTLOESCHEN();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().first().text, QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
    EXPECT_EQ(projectRecords().size(), 2);

    m_shell.openProjects.clear();
    // One scripted Yes answers the confirmation question.
    boxes.script({MessageResult::Yes});
    explorer.PROJEKTLOESCHEN();
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes().last().text, QStringLiteral("Wollen Sie das Projekt Alpha wirklich löschen?"));
    // The keys of projectRecords are project names, so only Beta remains.
    EXPECT_EQ(projectRecords().keys(), QStringList{"Beta"});
    EXPECT_EQ(explorer.treeView()->topLevelItem(0)->childCount(), 1) << "the tree was rebuilt";
    EXPECT_TRUE(QFileInfo(folder(QStringLiteral("alpha/CAD"), false)).isDir()) << "the folders stay";
}

// A record lock held through another table handle stops the delete dialog; the refusal is the
// second box, after the confirmation, and nothing changes.
TEST_F(DeleteTest, ARefusedLockIsReportedAndNothingDeleted)
{
    auto holder = projects::openProjectTable();
    ASSERT_TRUE(projects::seekProject(*holder, QStringLiteral("Alpha")));
    // Locks the Alpha record found by seekProject, and holder keeps that lock while the dialog
    // runs.
    ASSERT_TRUE(holder->RLOCK());

    platform::RecordingMessageService boxes;
    boxes.script({MessageResult::Yes});
    projects::WDLGPROJEKTLOESCHEN dialog(nullptr, m_shell);
    dialog.LISTVIEWMOUSEBUTTONDOWN(entry(dialog, QStringLiteral("Alpha")));
    dialog.PB_OK();
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes().last().text,
              QStringLiteral("Das Projekt Alpha wird gerade an einem anderen Arbeitsplatz bearbeitet und kann nicht "
                             "gelöscht werden!"));
    EXPECT_FALSE(m_shell.changed);
    // The lock is released before the records are counted.
    holder->UNLOCK();
    EXPECT_EQ(projectRecords().size(), 2);
}

TEST_F(DeleteTest, DeleteDialogAsksOnceDeletesOneAndRefusesAnOpenProject)
{
    {
        platform::RecordingMessageService boxes;
        projects::WDLGPROJEKTLOESCHEN dialog(nullptr, m_shell);
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Projekt löschen"));
        // While it is open, the dialog registers itself as the shell's chooser.
        EXPECT_EQ(m_shell.chooser, &dialog);
        m_shell.openProjects = {QStringLiteral("ALPHA")};
        dialog.LISTVIEWMOUSEBUTTONDOWN(entry(dialog, QStringLiteral("Alpha")));
        dialog.PB_OK();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().text, QStringLiteral("Ein geöffnetes Projekt kann nicht gelöscht werden!"));
        // chooser is null again after the refusal.
        EXPECT_EQ(m_shell.chooser, nullptr);
        EXPECT_EQ(projectRecords().size(), 2);
    }
    m_shell.openProjects.clear();
    platform::RecordingMessageService boxes;
    boxes.script({MessageResult::Yes});
    projects::WDLGPROJEKTLOESCHEN dialog(nullptr, m_shell);
    dialog.LISTVIEWMOUSEBUTTONDOWN(entry(dialog, QStringLiteral("Alpha")));
    // The info field shows the stored CRLF description with LF line breaks.
    EXPECT_EQ(dialog.infoText(), QStringLiteral("Erste\nZweite"));
    // The first double click confirms and deletes; the second must not ask again.
    dialog.LISTVIEWMOUSEBUTTONDOUBLECLICK(entry(dialog, QStringLiteral("Alpha")));
    dialog.LISTVIEWMOUSEBUTTONDOUBLECLICK(entry(dialog, QStringLiteral("Alpha")));
    ASSERT_EQ(boxes.boxes().size(), 1) << "asked exactly once";
    EXPECT_EQ(boxes.boxes().first().text, QStringLiteral("Wollen Sie das Projekt Alpha wirklich löschen?"));
    EXPECT_EQ(projectRecords().keys(), QStringList{"Beta"});
    EXPECT_TRUE(m_shell.changed);
}

TEST_F(DeleteTest, LoadDialogOpensThePressedProject)
{
    platform::RecordingMessageService boxes;
    projects::WDLGPROJEKTLADEN dialog(nullptr, m_shell);
    ASSERT_EQ(dialog.projectList()->count(), 2);
    EXPECT_EQ(dialog.projectList()->item(0)->text(), QStringLiteral("Alpha")); // beside its icon, not far off
    testsupport::RecordedSounds sounds;
    dialog.LISTVIEWMOUSEBUTTONDOWN(nullptr);   // a press beside every entry only sounds
    // RecordedSounds captures the warning sound that a press beside every entry plays instead of
    // showing a box.
    EXPECT_EQ(sounds.sounds(), QStringList{"dialog-warning"});
    dialog.LISTVIEWMOUSEBUTTONDOWN(entry(dialog, QStringLiteral("Beta")));
    dialog.PB_OK();
    ASSERT_EQ(m_shell.opened.size(), 1);
    EXPECT_EQ(m_shell.opened.first().first(), QStringLiteral("Beta"));
    // hasEnded shows that PB_OK closed the dialog after opening Beta.
    EXPECT_TRUE(dialog.hasEnded());
    EXPECT_EQ(m_shell.chooser, nullptr);
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

// Adds nothing to the base fixture, so each case prepares its own table state.
class EmptyTableTest : public ExplorerTest
{
};

// Both dialogs end at once when there is nothing to choose: records marked deleted are no
// projects, and a table that cannot be opened is told as such.
TEST_F(EmptyTableTest, DialogsWithoutAProjectToChooseSayWhyAndEnd)
{
    // Shared opening of the message for the empty and the all-deleted cases; messages are compared
    // by prefix only.
    const QString none = QStringLiteral("Es wurde noch kein Projekt angelegt!\r\nBitte wählen Sie im Menü 'Projekt neu'");
    const struct
    {
        const char *name;
        // prepare runs once per case, before both dialogs are built, and its changes remain for
        // the cases after it.
        std::function<void()> prepare;
        QString text;
    } cases[] = {
        {"empty table", [] {}, none},
        {"only deleted records",
         [this] {
             addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
             deleteAllProjects();
         },
         none},
        {"damaged table", [this] { m_install.writeFile("DBK/PROJEKTE.DBF", "\x03kaputt"); },
         QStringLiteral("Ich konnte die Datei PROJEKTE.DBF nicht öffnen!\r\n")
             + maker::failureText(maker::ServerError::Corrupt)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        // Each prepared state is tried with the load dialog and then the delete dialog; both
        // report under the caption Projekt laden.
        for (bool deleting : {false, true}) {
            platform::RecordingMessageService boxes;
            // The delete dialog is held through a pointer to the load dialog type, which it
            // derives from.
            std::unique_ptr<projects::WDLGPROJEKTLADEN> dialog =
                deleting ? std::make_unique<projects::WDLGPROJEKTLOESCHEN>(nullptr, m_shell)
                         : std::make_unique<projects::WDLGPROJEKTLADEN>(nullptr, m_shell);
            // The box is shown while the dialog is being built, before any handler runs.
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes().first().caption, QStringLiteral("Projekt laden"));
            EXPECT_TRUE(boxes.boxes().first().text.startsWith(c.text)) << boxes.boxes().first().text.toStdString();
            EXPECT_TRUE(dialog->hasEnded());
            // RUN on a dialog that has already ended returns 0 straight away.
            EXPECT_EQ(dialog->RUN(), 0);
            EXPECT_EQ(m_shell.chooser, nullptr);
        }
    }
}

} // namespace
