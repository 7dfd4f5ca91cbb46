/*
 * Tests the project explorer window against a temporary installation and a recording shell. Each
 * test fills the project table through the fixture's addProject and builds a PROJEKTEXPLORER. It
 * then drives the tree and the list by calling the window's handlers directly, not through real
 * mouse events. What the window asks of the program shows up in FakeShell's fields, and message
 * boxes in a RecordingMessageService that must exist before the window is built. The tests cover
 * the tree and list contents, opening pages, rebuilding on the changed flag, deleting, column
 * sorting, and whether windows leave room for their texts.
 */
#include "explorerfixture.h"

#include "maker/registry.h"
#include "maker/system.h"
#include "maker/ui/mylistview.h"
#include "platform/recordingmessageservice.h"
#include "projects/explorer/projectassistant.h"
#include "projects/explorer/projectdialogs.h"
#include "projects/explorer/projectexplorer.h"
#include "projects/explorer/projecttable.h"
#include "support/cuttexts.h"

#include <QAction>
#include <QFile>
#include <QTest>
#include <QTreeWidget>

namespace {

using explorertest::ExplorerTest;
using projects::PROJEKTEXPLORER;

// Collects only the direct children's first-column texts in tree order, so nested folders or files
// below them are not included.
QStringList childTexts(const QTreeWidgetItem *item)
{
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

// Keeps the list's own order rather than sorting, so the sorting test can check the order the
// explorer produced; trimming drops any padding of the name column.
QStringList listNames(const PROJEKTEXPLORER &explorer)
{
    QStringList names;
    for (int i = 0; i < explorer.listView()->topLevelItemCount(); ++i)
        names.append(explorer.listView()->topLevelItem(i)->text(0).trimmed());
    return names;
}

// An empty subclass, so the tests run under their own suite name while using all of ExplorerTest's
// setup and helpers.
class ProjectExplorerTest : public ExplorerTest
{
};

TEST_F(ProjectExplorerTest, ShowsListedProjectsWithTheirFoldersAndOpensThem)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    // Beta's folders are not created and its creator is not this computer, which is the case the
    // explorer is expected to skip without asking.
    addProject(QStringLiteral("Beta"), QStringLiteral("beta"), {}, QStringLiteral("ANDERER-PC"), false);
    QFile letter(folder(QStringLiteral("alpha/TEXTE")) + QStringLiteral("brief.TXT"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.write("Sehr geehrte");
    letter.close();
    // Registers the pattern *.TXT for the text folder type under the current user, so that
    // brief.TXT is expected to appear in the Texte folder's list.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER,
                         QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager\\Dateityp"),
                         QStringLiteral("Texte"), QStringLiteral("*.TXT"));

    // Created before the explorer so that any box shown while the constructor builds the tree is
    // recorded; none is expected here.
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(0), QStringLiteral("Brelvane Morvellian 5-Projekte"));
    EXPECT_EQ(childTexts(root), QStringList{"Alpha"}) << "a missing folder of another computer is skipped silently";
    EXPECT_TRUE(boxes.boxes().isEmpty());
    // P_1000 is Alpha's tree name because the fixture seeds the project counter at 1000 and Alpha
    // is the first project added.
    QTreeWidgetItem *alpha = explorer.treeItem(QStringLiteral("P_1000"));
    ASSERT_NE(alpha, nullptr);
    // The six folders are expected in this fixed order; child(1) is the raster folder and child(3)
    // the text folder used below.
    EXPECT_EQ(childTexts(alpha),
              (QStringList{"Zeichnungen", "Rasterdaten", "Sachdaten", "Texte", "Tabellen", "Multimedia"}));
    EXPECT_EQ(listNames(explorer), QStringList{"Alpha"}) << "the root lists every listed project";

    // A double click on the raster folder opens the page "Raster"; a file in a folder's list
    // opens the page of the folder with that file.
    explorer.treeView()->setCurrentItem(alpha->child(1));
    // Double-clicking the raster folder asks the shell for page "Raster" with an empty file name,
    // recorded as the first opened entry.
    explorer.TREEVIEWMOUSEBUTTONDOUBLECLICK(alpha->child(1));
    explorer.treeView()->setCurrentItem(alpha->child(3));
    ASSERT_EQ(listNames(explorer), QStringList{"brief.TXT"});
    explorer.LISTVIEWMOUSEBUTTONDOUBLECLICK(explorer.listView()->topLevelItem(0));
    // Each opened entry is name, page and file, in the order DATEIPROJEKTBEARBEITEN was called.
    ASSERT_EQ(m_shell.opened.size(), 2);
    EXPECT_EQ(m_shell.opened.at(0), (QStringList{"Alpha", "Raster", ""}));
    EXPECT_EQ(m_shell.opened.at(1), (QStringList{"Alpha", "Texte", "brief.TXT"}));

    // The root's list leads to the project, which opens on its information page.
    explorer.treeView()->setCurrentItem(root);
    // With the root chosen, the list holds projects, and a left click on one entry is expected to
    // make that project the tree's current item.
    explorer.LISTVIEWMOUSEBUTTONDOWN(explorer.listView()->topLevelItem(0), Qt::LeftButton);
    EXPECT_EQ(explorer.treeView()->currentItem(), alpha);
    // The menu action is looked up by its handler name; triggering it opens the current project on
    // its information page.
    explorer.menuItem(QStringLiteral("PROJEKTOEFFNEN"))->trigger();
    ASSERT_EQ(m_shell.opened.size(), 3);
    EXPECT_EQ(m_shell.opened.at(2), (QStringList{"Alpha", "TAB_INFO", ""}));
}

TEST_F(ProjectExplorerTest, TreeItemsCarryTheirNamesValuesAndPicturesAndTheListTheProjectsFields)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    addProject(QStringLiteral("Beta"), QStringLiteral("beta"));
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    const QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
    // The root carries "PROJEKT" as its name and its caption as its value, is bold, and has no
    // icon, unlike the projects below it.
    EXPECT_EQ(root->data(0, PROJEKTEXPLORER::NameRole).toString(), QStringLiteral("PROJEKT"));
    EXPECT_EQ(root->data(0, PROJEKTEXPLORER::ValueRole).toString(), QStringLiteral("Brelvane Morvellian 5-Projekte"));
    EXPECT_TRUE(root->font(0).bold());
    EXPECT_TRUE(root->icon(0).isNull());

    // P_1001 is Beta, the second project the counter numbered.
    const QTreeWidgetItem *beta = explorer.treeItem(QStringLiteral("P_1001"));
    ASSERT_NE(beta, nullptr);
    QStringList names{beta->data(0, PROJEKTEXPLORER::NameRole).toString()};
    for (int i = 0; i < beta->childCount(); ++i)
        names.append(beta->child(i)->data(0, PROJEKTEXPLORER::NameRole).toString());
    // Folder names end in the project's position in the tree, here 2 for Beta, while their shown
    // texts stay plain (Rasterdaten shows, Raster2 is its name).
    EXPECT_EQ(names, (QStringList{"P_1001", "Zeichnungen2", "Raster2", "Sachdaten2", "Texte2", "Tabellen2", "Multimedia2"}));
    // The project and its first and last folders are checked, and each carries the project's name
    // as its value and has an icon.
    for (const QTreeWidgetItem *item : std::initializer_list<const QTreeWidgetItem *>{beta, beta->child(0), beta->child(5)}) {
        EXPECT_EQ(item->data(0, PROJEKTEXPLORER::ValueRole).toString(), QStringLiteral("Beta")) << item->text(0).toStdString();
        EXPECT_FALSE(item->icon(0).isNull()) << item->text(0).toStdString();
    }
    // Different cache keys show that the project and its folder got different pictures.
    EXPECT_NE(beta->icon(0).cacheKey(), beta->child(0)->icon(0).cacheKey()) << "a project and a folder look different";

    const QTreeWidgetItem *entry = explorer.listView()->topLevelItem(0);
    ASSERT_NE(entry, nullptr);
    // Without the field's trailing blanks, which would widen the column past the list.
    EXPECT_EQ(entry->text(0), QStringLiteral("Alpha"));
    // Column 1 is the empty info, column 2 the LASTWRITE date in German form, and column 3
    // LASTTIME as stored, all from the fixture's fixed values.
    EXPECT_EQ((QStringList{entry->text(1), entry->text(2), entry->text(3)}), (QStringList{"", "01.12.2026", "10:11:12"}));
    EXPECT_FALSE(entry->icon(0).isNull());
}

TEST(GermanDate, WritesDayMonthAndYearWithLeadingZeros)
{
    // Year 999 is compared with Qt's own dd.MM.yyyy output rather than a fixed text, and a null
    // QDate must give an empty string.
    const std::pair<QDate, QString> cases[] = {
        {QDate(2026, 12, 1), "01.12.2026"}, {QDate(1999, 1, 31), "31.01.1999"},
        {QDate(999, 5, 6), QDate(999, 5, 6).toString("dd.MM.yyyy")}, {QDate(), ""},
    };
    for (const auto &[date, text] : cases)
        EXPECT_EQ(projects::germanDate(date), text) << text.toStdString();
}

TEST_F(ProjectExplorerTest, MissingFolderOnTheCreatingComputerIsAskedAbout)
{
    // The creator is this computer and the folders are missing, so the explorer asks whether to
    // delete the record instead of skipping silently.
    addProject(QStringLiteral("Gamma"), QStringLiteral("gamma"), {}, maker::ComputerName(), false);
    {
        platform::RecordingMessageService boxes;
        // No is scripted for the single expected box, which keeps the record.
        boxes.script({platform::MessageResult::No});
        PROJEKTEXPLORER explorer(nullptr, m_shell);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes().first().caption, QStringLiteral("Projektinformation"));
        EXPECT_TRUE(boxes.boxes().first().text.startsWith(
            QStringLiteral("Die Verzeichnisstruktur für das Projekt Gamma ist nicht mehr gültig!\r\n")));
        // After No, Gamma still shows in the tree, though the root's list leaves it out.
        EXPECT_EQ(childTexts(explorer.treeView()->topLevelItem(0)), QStringList{"Gamma"}) << "No keeps it in the tree";
        EXPECT_TRUE(listNames(explorer).isEmpty()) << "but not in the list of all projects";
    }
    {
        platform::RecordingMessageService boxes;
        // Yes is scripted this time, so a second explorer drops Gamma from both the tree and the
        // table.
        boxes.script({platform::MessageResult::Yes});
        PROJEKTEXPLORER explorer(nullptr, m_shell);
        EXPECT_EQ(explorer.treeView()->topLevelItem(0)->childCount(), 0);
    }
    // projectRecords skips deleted records, so an empty map means Gamma's record was marked
    // deleted.
    EXPECT_TRUE(projectRecords().isEmpty()) << "Yes deleted the record";
}

TEST_F(ProjectExplorerTest, EmptyTableShowsOnlyTheRootWithProjectCommandsOff)
{
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    EXPECT_EQ(explorer.treeView()->topLevelItemCount(), 1);
    EXPECT_EQ(explorer.treeView()->topLevelItem(0)->childCount(), 0);
    // With no projects, the commands that need one start disabled, while import stays enabled.
    for (const char *handler : {"PROJEKTOEFFNEN", "PROJEKTLOESCHEN", "EXPORTCURRENTPROJECT", "EXPORTALLPROJECTS"})
        EXPECT_FALSE(explorer.menuItem(QString::fromLatin1(handler))->isEnabled()) << handler;
    EXPECT_TRUE(explorer.menuItem(QStringLiteral("IMPORTPROJECTS"))->isEnabled());
    // Creating a new project is handed to the shell, counted by newProjectCalls.
    explorer.menuItem(QStringLiteral("DATEIPROJEKTNEU"))->trigger();
    EXPECT_EQ(m_shell.newProjectCalls, 1);
}

TEST_F(ProjectExplorerTest, AProjectTableThatCannotBeOpenedIsToldInGermanWithItsFile)
{
    // Overwrites the fixture's table with a few bytes that cannot be read as a table, so opening
    // it fails while the window is built.
    const QString damaged = m_install.writeFile("DBK/PROJEKTE.DBF", "\x03kaputt");
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].caption, "Fehler");
    // The text is built from the file's short name, the library's failure text for a corrupt file,
    // and the full path with the byte offset 0.
    EXPECT_EQ(boxes.boxes()[0].text, "Ich konnte die Datei PROJEKTE.DBF nicht öffnen!\r\n"
                                         + maker::failureText(maker::ServerError::Corrupt) + "\r\n(Datei " + damaged
                                         + ", Byte 0)");
}

TEST_F(ProjectExplorerTest, RebuildsWithinASecondOfTheChangedFlag)
{
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    addProject(QStringLiteral("Delta"), QStringLiteral("delta"));
    // Waiting 1200 ms covers more than one second, so a check that runs each second has run at
    // least once without finding the flag.
    QTest::qWait(1200);
    EXPECT_EQ(explorer.treeView()->topLevelItem(0)->childCount(), 0) << "no rebuild without the flag";
    // Setting the shell's flag is what triggers the rebuild; the explorer is expected to clear it
    // again afterwards.
    m_shell.changed = true;
    QTest::qWait(1200);
    EXPECT_EQ(childTexts(explorer.treeView()->topLevelItem(0)), QStringList{"Delta"});
    EXPECT_FALSE(m_shell.changed);
}

// The list goes with the tree whenever the tree is built again: projects made or deleted
// elsewhere (the changed flag) or here appear and go at once, and a folder that was chosen
// stays chosen with its files.
TEST_F(ProjectExplorerTest, TheListFollowsCreatedAndDeletedProjectsAtOnce)
{
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    QFile letter(folder(QStringLiteral("alpha/TEXTE")) + QStringLiteral("brief.TXT"));
    ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
    letter.close();
    maker::RegistryWrite(maker::HKEY_CURRENT_USER,
                         QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager\\Dateityp"),
                         QStringLiteral("Texte"), QStringLiteral("*.TXT"));
    platform::RecordingMessageService boxes;
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    QTreeWidget *tree = explorer.treeView();
    EXPECT_EQ(listNames(explorer), QStringList{"Alpha"});

    addProject(QStringLiteral("Delta"), QStringLiteral("delta"));
    m_shell.changed = true;
    // DISPATCH runs the change check at once instead of waiting for it, and the rebuild makes the
    // root current, so the list shows both projects.
    explorer.DISPATCH();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(listNames(explorer), (QStringList{"Alpha", "Delta"}));

    // The text folder is found by its shown text, not by position, before choosing it.
    QTreeWidgetItem *texts = nullptr;
    for (int i = 0; i < explorer.treeItem(QStringLiteral("P_1000"))->childCount(); ++i)
        if (explorer.treeItem(QStringLiteral("P_1000"))->child(i)->text(0) == QStringLiteral("Texte"))
            texts = explorer.treeItem(QStringLiteral("P_1000"))->child(i);
    ASSERT_NE(texts, nullptr);
    // With Alpha's text folder chosen, the rebuild is expected to restore that same folder and its
    // file list, not fall back to the root.
    tree->setCurrentItem(texts);
    addProject(QStringLiteral("Gamma"), QStringLiteral("gamma"));
    m_shell.changed = true;
    explorer.DISPATCH();
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Texte"));
    EXPECT_EQ(tree->currentItem()->parent()->text(0), QStringLiteral("Alpha"));
    EXPECT_EQ(listNames(explorer), QStringList{"brief.TXT"});

    // P_1001 is Delta; the scripted Yes confirms the delete, after which the root is current and
    // only Alpha and Gamma remain listed.
    tree->setCurrentItem(explorer.treeItem(QStringLiteral("P_1001")));
    boxes.script({platform::MessageResult::Yes});
    explorer.PROJEKTLOESCHEN();
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_EQ(listNames(explorer), (QStringList{"Alpha", "Gamma"}));
}

TEST_F(ProjectExplorerTest, ClickingAColumnTwiceReversesTheOrderAndTheMark)
{
    addProject(QStringLiteral("Beta"), QStringLiteral("beta"));
    addProject(QStringLiteral("Alpha"), QStringLiteral("alpha"));
    PROJEKTEXPLORER explorer(nullptr, m_shell);
    // The first click sorts ascending and marks the caption with ">"; a second click on the same
    // column reverses the order and the mark to "<".
    explorer.LISTVIEWCOLUMNCLICK(QStringLiteral("P_NAME"));
    EXPECT_EQ(listNames(explorer), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(explorer.listView()->CAPTION(QStringLiteral("P_NAME")), QStringLiteral("Name >"));
    explorer.LISTVIEWCOLUMNCLICK(QStringLiteral("P_NAME"));
    EXPECT_EQ(listNames(explorer), (QStringList{"Beta", "Alpha"}));
    EXPECT_EQ(explorer.listView()->CAPTION(QStringLiteral("P_NAME")), QStringLiteral("Name <"));
    // Clicking another column removes the mark from the first, so only one caption carries a mark
    // at a time.
    explorer.LISTVIEWCOLUMNCLICK(QStringLiteral("Datum"));
    EXPECT_EQ(explorer.listView()->CAPTION(QStringLiteral("P_NAME")), QStringLiteral("Name")) << "only one mark";
    EXPECT_EQ(explorer.listView()->CAPTION(QStringLiteral("Datum")), QStringLiteral("Geändert am >"));
}

} // namespace

TEST_F(ProjectExplorerTest, ExplorerAndProjectDialogsOpenWithRoomForTheirTexts)
{
    // A long name with umlauts and a long file name in the drawings folder give the windows texts
    // that need room.
    addProject(QStringLiteral("Bebauungsplan Nr. 12 Am Mühlbach"), QStringLiteral("muehlbach"));
    QFile plan(folder(QStringLiteral("muehlbach/CAD")) + QStringLiteral("Übersichtsplan Mühlbach 2026.DWG"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.close();
    platform::RecordingMessageService boxes;

    PROJEKTEXPLORER explorer(nullptr, m_shell);
    // The tree takes a third of the window's width, the list the rest.
    EXPECT_NEAR(explorer.PANEWIDTH(1), explorer.width() / 3, explorer.width() / 20);
    // The list pane gets more than half the window's width.
    EXPECT_GT(explorer.PANEWIDTH(2), explorer.width() / 2);
    // Checked with the root chosen (all projects), then with Alpha's drawings folder, whose list
    // holds the long file name.
    EXPECT_EQ(testsupport::cutTexts(explorer), "") << "all projects";
    QTreeWidgetItem *project = explorer.treeItem(QStringLiteral("P_1000"));
    ASSERT_NE(project, nullptr);
    QTreeWidgetItem *drawings = project->child(0);
    ASSERT_EQ(drawings->data(0, PROJEKTEXPLORER::NameRole).toString(), QStringLiteral("Zeichnungen1"));
    explorer.treeView()->setCurrentItem(drawings);
    EXPECT_EQ(testsupport::cutTexts(explorer), "") << "the drawings of a project";

    // The load dialog and the new-project assistant are checked the same way; the assistant gets
    // the work directory and the installation's root.
    projects::WDLGPROJEKTLADEN load(nullptr, m_shell);
    EXPECT_EQ(testsupport::cutTexts(load), "");
    projects::WDTAPROJEKTNEU assistant(nullptr, m_shell, m_install.dbk(), m_install.root());
    EXPECT_EQ(testsupport::cutTexts(assistant), "");
}
