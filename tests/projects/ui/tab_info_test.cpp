/*
 * Tests for TAB_INFO, the project information page, run against a project table seeded with two
 * records. The fixture loads the record of "Neubaugebiet Süd" into a PM_DB and builds the page on
 * it with a callback that counts closings. It also swaps the folder dialog for one that records
 * its titles and returns m_chosen. Tests drive the page through its named child widgets and
 * message boxes whose answers are scripted. They then check the file through a second PM_DB, while
 * BMV_PEER processes stand in for other programs of the family writing or locking the same table.
 */
#include "../projectfixture.h"

#include "platform/recordingmessageservice.h"
#include "projects/ui/choosefolder.h"
#include "projects/ui/tab_info.h"
#include "support/familylocks.h"
#include "support/lockboxes.h"
#include "support/unstorabletext.h"
#include "support/widgetapp.h"
#include "support/windowlockwait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

using namespace projects;
using platform::MessageResult;

namespace {

class TabInfoTest : public ProjectTableTest
{
protected:
    // The widget application must exist before any widget is built, and the base SetUp must run
    // before records are added. The ASSERT on the seek ends SetUp early, so gtest then skips the
    // test body.
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        ProjectTableTest::SetUp();
        addProject(1000, "Neubaugebiet Süd");
        addProject(1001, "Altstadt");
        m_table = std::make_unique<PM_DB>();
        ASSERT_TRUE(seekProject(*m_table, "Neubaugebiet Süd"));
        m_page = std::make_unique<TAB_INFO>(nullptr, m_table.get(), [this] { ++m_closed; });
        m_previousChooser = installFolderChooser([this](QWidget *, const QString &title) {
            m_titles << title;
            return m_chosen;
        });
    }
    void TearDown() override
    {
        installFolderChooser(m_previousChooser);
        // The page holds a raw pointer to m_table, so it goes first; reversing these two resets
        // would leave it pointing at a freed record.
        m_page.reset();
        m_table.reset();
        ProjectTableTest::TearDown();
    }

    template <typename T = QLineEdit>
    T *control(const char *name) const
    {
        // Yields nullptr when no child of type T has that object name, and callers dereference the
        // result at once.
        return m_page->formView()->findChild<T *>(name);
    }
    bool enabled(const char *button) const { return control<QPushButton>(button)->isEnabled(); }
    void click(const char *button) const { control<QPushButton>(button)->click(); }
    void type(const char *edit, const QString &text) const
    {
        // Clearing and then typing key by key makes the edit emit its change signals as a
        // planner's input would, which plain setText may not.
        control(edit)->clear();
        QTest::keyClicks(control(edit), text);
    }
    // Another program of the family saves the field of the project's record.
    void otherProgramSaves(const char *field, const QString &value) const
    {
        QProcess other;
        // The peer gets the database folder, a command, the table, record "1", the field and the
        // value. It has up to ten seconds, and its stderr is shown on a nonzero exit.
        other.start(BMV_PEER, {m_install.dbk(), "put", "PROJEKTE", "1", field, value});
        ASSERT_TRUE(other.waitForFinished(10000));
        // ASSERT in a void helper only returns from the helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    }
    // The page as the planner opens it afresh.
    void reopen()
    {
        // The page is dropped before the table it points at is replaced, then both are rebuilt
        // from the file as a fresh open would be.
        m_page.reset();
        m_table = std::make_unique<PM_DB>();
        ASSERT_TRUE(seekProject(*m_table, "Neubaugebiet Süd"));
        m_page = std::make_unique<TAB_INFO>(nullptr, m_table.get(), [this] { ++m_closed; });
    }
    // The field as the file holds it, read by another server.
    QString stored(const char *field) const
    {
        // A separate PM_DB reads what the file holds rather than the page's buffer. The fallback
        // name covers the rename test, which stores "Neubaugebiet Nord".
        PM_DB other;
        EXPECT_TRUE(seekProject(other, "Neubaugebiet Süd") || seekProject(other, "Neubaugebiet Nord"));
        return other.FIELDGETTRIM(field);
    }

    platform::RecordingMessageService m_messages;
    std::unique_ptr<PM_DB> m_table;
    std::unique_ptr<TAB_INFO> m_page;
    FolderChooser m_previousChooser;
    QString m_chosen;
    QStringList m_titles;
    int m_closed = 0;
};

} // namespace

TEST_F(TabInfoTest, ShowsTheRecordWithBothSaveButtonsOff)
{
    EXPECT_EQ(control("P_NAME")->text(), "Neubaugebiet Süd");
    // Expected values come from the record that addProject writes for number 1000.
    EXPECT_EQ(control("FIRSTWRITE")->text(), "14.12.2026");
    EXPECT_EQ(control("FIRSTTIME")->text(), "15:40:00");
    EXPECT_EQ(control("M_PFAD")->text(), projectFolder(1000, "M"));
    EXPECT_TRUE(control("Z_PFAD")->isReadOnly());
    EXPECT_FALSE(control("P_NAME")->isReadOnly());
    EXPECT_FALSE(enabled("PB_CHANGE"));
    EXPECT_FALSE(enabled("PB_CHANGEINFO"));
    EXPECT_EQ(control<QPushButton>("PBSUCHEK_PFAD")->toolTip(), "Verzeichnis für Tabellen ändern");
}

TEST_F(TabInfoTest, AChosenFolderIsSavedWithTheDescriptionWithoutQuestions)
{
    m_chosen = m_install.root() + "/NEU/Z";
    click("PBSUCHEZ_PFAD");
    EXPECT_EQ(m_titles, QStringList{"Bitte Verzeichnis wählen"});
    // The page appends a slash to the chosen folder, and the file keeps the old folder until a
    // save.
    EXPECT_EQ(control("Z_PFAD")->text(), m_chosen + "/");
    EXPECT_TRUE(enabled("PB_CHANGE"));
    // Picking a folder enables only PB_CHANGE; PB_CHANGEINFO waits for the description to change.
    EXPECT_EQ(stored("Z_PFAD"), projectFolder(1000, "Z"));   // not written yet

    control<QPlainTextEdit>("INFO")->setPlainText("Bebauungsplan mit Ausgleichsflächen");
    EXPECT_TRUE(enabled("PB_CHANGEINFO"));
    click("PB_CHANGEINFO");
    EXPECT_FALSE(enabled("PB_CHANGEINFO"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_EQ(stored("Z_PFAD"), m_chosen + "/");
    EXPECT_EQ(stored("INFO"), "Bebauungsplan mit Ausgleichsflächen");

    // With an empty return the R folder keeps its stored value.
    m_chosen.clear();   // a cancelled dialog changes nothing
    click("PBSUCHER_PFAD");
    EXPECT_EQ(control("R_PFAD")->text(), projectFolder(1000, "R"));
}

// Two copies of the program on one project: the save writes back only what this page
// changed, so the other copy's new data folder stays; a field both changed is not
// overwritten, and the planner may read the record again.
TEST_F(TabInfoTest, ASaveKeepsWhatAnotherCopySavedAndRefusesAFieldBothChanged)
{
    const auto otherCopySaves = [this](const char *field, const QString &value) { otherProgramSaves(field, value); };
    const QString elsewhere = m_install.root() + "/ANDERS/S/";
    ASSERT_NO_FATAL_FAILURE(otherCopySaves("S_PFAD", elsewhere));
    control<QPlainTextEdit>("INFO")->setPlainText("Beschreibung von hier");
    click("PB_CHANGEINFO");
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_EQ(stored("INFO"), "Beschreibung von hier");
    EXPECT_EQ(stored("S_PFAD"), elsewhere) << "the other copy's folder is not undone";
    EXPECT_EQ(control("S_PFAD")->text(), elsewhere) << "the page shows it";

    // Both change the description: nothing is written until the planner reads it again.
    control<QPlainTextEdit>("INFO")->setPlainText("noch einmal von hier");
    ASSERT_NO_FATAL_FAILURE(otherCopySaves("INFO", "von dort"));
    // The first click answers No to the reload question and leaves both texts as they were. The
    // second click answers Yes, which replaces the page's description with the stored one.
    m_messages.script({MessageResult::No, MessageResult::Yes});
    click("PB_CHANGEINFO");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Änderungen speichern");
    EXPECT_EQ(m_messages.boxes()[0].text,
              "Das Projekt Neubaugebiet Süd wurde inzwischen in einem anderen Programm geändert.\r\nIch habe Ihre "
              "Änderungen nicht gespeichert, damit nichts überschrieben wird.\r\n\r\nSoll ich das Projekt neu "
              "laden? Ihre Änderungen gehen dabei verloren.");
    EXPECT_EQ(stored("INFO"), "von dort");
    EXPECT_EQ(control<QPlainTextEdit>("INFO")->toPlainText(), "noch einmal von hier");
    click("PB_CHANGEINFO");
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(control<QPlainTextEdit>("INFO")->toPlainText(), "von dort");
    EXPECT_EQ(stored("INFO"), "von dort");
    // Even after the reload the peer's folder written earlier is still in the file.
    EXPECT_EQ(stored("S_PFAD"), elsewhere);
}

// The family's other programs write a description's line breaks as CR LF: they show as lines,
// and what the planner saves keeps them and has CR LF for the line breaks typed as well.
TEST_F(TabInfoTest, TheDescriptionsLineBreaksStayCrLfWhenThePlannerSavesIt)
{
    ASSERT_NO_FATAL_FAILURE(otherProgramSaves("INFO", "Ausgleich\r\nNord"));
    ASSERT_NO_FATAL_FAILURE(reopen());
    auto *description = control<QPlainTextEdit>("INFO");
    // The file's CR LF shows as a single line break in the edit; one more Return and the word are
    // added at the end.
    EXPECT_EQ(description->toPlainText(), "Ausgleich\nNord");
    description->moveCursor(QTextCursor::End);
    QTest::keyClick(description, Qt::Key_Return);
    QTest::keyClicks(description, "Wald");
    click("PB_CHANGEINFO");
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_EQ(stored("INFO"), "Ausgleich\r\nNord\r\nWald");
}

// Typed a character at a time, a description the project table cannot store is refused
// whole: the file keeps every byte, the page keeps the typed text and the unsaved mark, and
// the text changed into one the table holds is saved; so with a name.
TEST_F(TabInfoTest, TextTheTableCannotStoreIsRefusedWholeAndStaysToBeChanged)
{
    const QString file = m_table->FILESPEC();
    auto *description = control<QPlainTextEdit>("INFO");
    // Each case is typed a character at a time so that per-keystroke handling is exercised. The
    // file's bytes are taken before each save to prove the refusal wrote nothing at all.
    for (const testsupport::UnstorableCase &c : testsupport::unstorableCases()) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray before = testsupport::tableFileBytes(file);
        const qsizetype boxes = m_messages.boxes().size();
        description->clear();
        testsupport::typeByCharacter(*description, c.text);
        click("PB_CHANGEINFO");
        EXPECT_EQ(testsupport::tableFileBytes(file), before);
        EXPECT_EQ(description->toPlainText(), c.text);
        EXPECT_TRUE(enabled("PB_CHANGEINFO"));
        // Exactly one more box per case, so a refusal never stacks a second message.
        ASSERT_EQ(m_messages.boxes().size(), boxes + 1);
        EXPECT_EQ(m_messages.boxes().last().caption, "Projektänderungen");
        EXPECT_EQ(m_messages.boxes().last().text, testsupport::unstorableRefusal(c.character, "INFO"));
    }

    control("P_NAME")->clear();
    testsupport::typeByCharacter(*control("P_NAME"), "Süd ≥ 2");
    // Leaving the field is simulated by the signal alone; the typed name must survive it
    // unchanged.
    emit control("P_NAME")->editingFinished(); // left, the edit keeps what the planner typed
    click("PB_CHANGEINFO");
    EXPECT_EQ(control("P_NAME")->text(), "Süd ≥ 2");
    EXPECT_EQ(m_messages.boxes().last().text, testsupport::unstorableRefusal("≥", "P_NAME"));
    EXPECT_EQ(stored("P_NAME"), "Neubaugebiet Süd");

    control("P_NAME")->clear();
    testsupport::typeByCharacter(*control("P_NAME"), "Neubaugebiet Süd");
    description->clear();
    // These characters the table can store, so the save succeeds without a box, and the LF typed
    // is stored as CR LF.
    testsupport::typeByCharacter(*description, "Grünfläche mindestens 2\nGRZ 0,4");
    const qsizetype boxes = m_messages.boxes().size();
    click("PB_CHANGEINFO");
    EXPECT_EQ(m_messages.boxes().size(), boxes);
    EXPECT_EQ(stored("INFO"), "Grünfläche mindestens 2\r\nGRZ 0,4");
    ASSERT_NO_FATAL_FAILURE(reopen());
    EXPECT_EQ(control<QPlainTextEdit>("INFO")->toPlainText(), "Grünfläche mindestens 2\nGRZ 0,4");
}

// The first click answers No to the folder warning. The page then falls back to the stored record,
// dropping both the new T folder and the description, and PB_CHANGE is disabled again.
TEST_F(TabInfoTest, SavingTheFoldersAsksTwiceAndNoDropsEveryUnsavedChange)
{
    m_chosen = m_install.root() + "/NEU/T";
    click("PBSUCHET_PFAD");
    control<QPlainTextEdit>("INFO")->setPlainText("ungespeichert");
    m_messages.script({MessageResult::No});
    click("PB_CHANGE");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Projektänderungen");
    EXPECT_EQ(m_messages.boxes().at(0).text,
              "Eine Änderung der Projektverzeichnisse führt möglicherweise dazu, daß Ihre bisher erzeugten Daten "
              "nicht mehr gefunden werden!\r\nWollen Sie die Änderungen trotzdem speichern?");
    EXPECT_EQ(control("T_PFAD")->text(), projectFolder(1000, "T"));
    EXPECT_EQ(control<QPlainTextEdit>("INFO")->toPlainText(), "");
    EXPECT_FALSE(enabled("PB_CHANGE"));

    click("PBSUCHET_PFAD");
    // Yes to the warning and Yes to the close question: the folder is written and the close
    // callback runs once.
    m_messages.script({MessageResult::Yes, MessageResult::Yes});
    click("PB_CHANGE");
    ASSERT_EQ(m_messages.boxes().size(), 3);
    EXPECT_EQ(m_messages.boxes().at(2).text, "Die Änderungen in der Projektverzeichnis-Struktur werden erst beim "
                                             "nächsten Öffnen des Projektes wirksam!\r\nSoll ich das Projekt jetzt "
                                             "schliessen?");
    EXPECT_EQ(stored("T_PFAD"), m_chosen + "/");
    EXPECT_EQ(m_closed, 1);
}

TEST_F(TabInfoTest, ANewBaseFolderMovesEveryFolderAndIsSavedAtOnce)
{
    m_chosen = "/mnt/neu";
    click("PBCHANGEDIR");
    // The expected folder keeps the project folder from the position of the root's second slash
    // on. For a root of /tmp/inst that is position 4, so /tmp is what gives way to /mnt/neu.
    const QString below = projectFolder(1000, "S").mid(m_install.root().indexOf('/', 1));
    EXPECT_EQ(stored("S_PFAD"), "/mnt/neu" + below);
    EXPECT_EQ(control("S_PFAD")->text(), "/mnt/neu" + below);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(TabInfoTest, ARenameIsStoredTrimmedAndRefusedForANameInUse)
{
    // Blanks around a name and its case do not hide that Altstadt exists. Box 0 is the folder
    // warning answered Yes, and box 1 is the refusal.
    type("P_NAME", " ALTSTADT ");
    m_messages.script({MessageResult::Yes});
    click("PB_CHANGE");
    ASSERT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(m_messages.boxes().at(1).text, "Das Projekt >ALTSTADT< existiert bereits! Wählen Sie im Menü 'Projekt "
                                             "öffnen' oder geben Sie einen anderen Projektnamen ein!");
    EXPECT_EQ(stored("P_NAME"), "Neubaugebiet Süd");

    type("P_NAME", "  Neubaugebiet Nord ");
    // Yes stores the trimmed name, and No to the close question leaves m_closed at zero.
    m_messages.script({MessageResult::Yes, MessageResult::No});
    click("PB_CHANGE");
    EXPECT_EQ(stored("P_NAME"), "Neubaugebiet Nord");
    EXPECT_EQ(m_closed, 0);
}

// Another program has just given a project the name the planner types, and holds the index
// write lock of the project table: the name cannot be checked. The planner is told so, with
// Wiederholen and Abbrechen; given up, nothing is written and his edit stays; tried again once
// the other program let go, the name is found taken and refused — never saved twice.
TEST_F(TabInfoTest, ANameAnotherProgramsLockKeepsFromBeingCheckedIsAskedAgainNeverTakenForFree)
{
    const testsupport::WindowLockWait bound;
    const QString lockBox = QStringLiteral("Die Tabelle PROJEKTE.DBF ist von einem anderen Programm gesperrt.\r\n\r\n"
                                           "Sobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ "
                                           "noch einmal versuchen.");
    for (const bool giveUp : {true, false}) {
        SCOPED_TRACE(giveUp ? "given up" : "let go at the box");
        const QString name = giveUp ? QStringLiteral("Neubaugebiet Ost") : QStringLiteral("Neubaugebiet West");
        QProcess other;
        // The peer gives the second record the name first, so the name is taken before the lock is
        // held.
        other.start(BMV_PEER, {m_install.dbk(), "put", "PROJEKTE", "2", "P_NAME", name});
        ASSERT_TRUE(other.waitForFinished(10000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
        type("P_NAME", name);
        testsupport::BoxHook boxes;
        QProcess holder;
        // The holder reports "locked" once it holds the index file, and only then is the save
        // clicked.
        const auto lock = testsupport::familyLockHolder({QDir(m_install.dbk()).filePath("PROJEKTE.CDX")});
        holder.start(lock.first, lock.second);
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
        // Yes answers the folder warning; answerLockBoxes answers the lock boxes that follow,
        // giving up or not as the case says.
        boxes.script({MessageResult::Yes});   // the folders question
        testsupport::answerLockBoxes(boxes, holder, giveUp);
        QElapsedTimer answering;
        answering.start();
        click("PB_CHANGE");
        // The whole exchange must end within two seconds, so the save waits on the planner's
        // answer rather than on the lock.
        EXPECT_LT(answering.elapsed(), 2000);
        holder.closeWriteChannel();
        holder.waitForFinished(10000);

        QStringList shown;
        // Box 0, the folder warning, is skipped.
        for (const platform::MessageBoxRequest &box : boxes.boxes().mid(1))
            shown << box.caption + u'|' + box.text;
        // Given up, the planner sees two lock boxes. Let go, one lock box is followed by the
        // refusal of the now taken name.
        QStringList expected(giveUp ? 2 : 1, QStringLiteral("Projektänderungen|") + lockBox);
        if (!giveUp)
            expected << QStringLiteral("Projektänderungen|Das Projekt >") + name
                            + QStringLiteral("< existiert bereits! Wählen Sie im Menü 'Projekt öffnen' oder geben Sie "
                                             "einen anderen Projektnamen ein!");
        EXPECT_EQ(shown.join(u'\n').toStdString(), expected.join(u'\n').toStdString());
        // In neither case does the stored name change.
        EXPECT_EQ(stored("P_NAME"), "Neubaugebiet Süd");
        EXPECT_EQ(control("P_NAME")->text(), name) << "the planner's edit stays";
    }
}

// A project named by blanks alone could be found, opened and deleted nowhere.
TEST_F(TabInfoTest, ANameOfBlanksIsRefused)
{
    // Both save paths must refuse a name of blanks, each with the same caption and text.
    for (const bool folders : {true, false}) {
        SCOPED_TRACE(folders ? "PB_CHANGE" : "PB_CHANGEINFO");
        type("P_NAME", "   ");
        const qsizetype before = m_messages.boxes().size();
        if (folders) {
            m_messages.script({MessageResult::Yes});
            click("PB_CHANGE");
        } else {
            // The slot is called directly instead of clicked, since PB_CHANGEINFO need not be
            // enabled after only the name changed.
            m_page->PB_CHANGEINFO();
        }
        ASSERT_FALSE(m_messages.boxes().isEmpty());
        EXPECT_EQ(m_messages.boxes().last().caption, "Projektänderungen");
        EXPECT_EQ(m_messages.boxes().last().text,
                  "Bitte geben Sie einen Namen für das Projekt ein!\r\nEin Name aus Leerzeichen ergibt kein Projekt.");
        EXPECT_GT(m_messages.boxes().size(), before);
        EXPECT_EQ(stored("P_NAME"), "Neubaugebiet Süd");
    }
}
