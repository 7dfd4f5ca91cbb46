// The drawings page on a temporary project: listing, settings, history notes, refreshing,
// preview, and opening and creating drawings through tools/cad-standin.

#include "projects/ui/tab_zeichnungen.h"

#include "projects/dbzeichn.h"
#include "projects/folderfiles.h"
#include "projects/ui/filelistview.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "acad/ui/wdlgacadstart.h"
#include "acad/workfolder.h"
#include "balance/balancetables.h"
#include "balance/ui/wdtaflbil.h"
#include "maker/registry.h"
#include "platform/dwgfixture.h"
#include "xbase/file.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "support/cadstandin.h"
#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "support/unstorabletext.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace projects;
using platform::MessageResult;

namespace {

// Exercises the drawings page (TAB_ZEICHN) against a temporary installation whose project folder
// holds two DWG files and one DXF file. The fixture points the work directory at the
// installation's database folder, bounds lock waits and clears the CAD globals around each test.
// The page gets its project from a lambda returning a ProjectRecord. Tests drive the page through
// its named child controls and its file list. They then check the page's accessors, the values
// stored under pageKey in the registry, the history table read back through limitHistory and
// readHistory, and the boxes recorded by m_messages; DrawingsPageCadTest also checks the calls its
// CadStandin logged.
const QString pageKey = QStringLiteral("SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projektmanager");

// Collects the "args" array of one logged CadStandin call as strings. A missing entry or non-array
// value gives an empty list, because QJsonValue::toArray returns an empty array then; so
// calls("Open").value(1) on a one-call log yields an empty list rather than a crash.
QStringList argsOf(const QJsonObject &entry)
{
    QStringList args;
    for (const QJsonValue &arg : entry.value("args").toArray())
        args.append(arg.toString());
    return args;
}

// Shared fixture: each test gets its own TempInstallation and message recorder as members, so both
// live exactly as long as the test, and m_messages is where the tests read the boxes the page
// showed and script their answers.
class DrawingsPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A widget application must exist before any TAB_ZEICHN is constructed.
        testsupport::ensureWidgetApplication();
        // The installation's dbk folder is where the history tables DBZEICHN.DBF, .CDX and .FPT
        // are created, locked by the holder processes and removed again by the lock test.
        maker::setWorkDirectory(m_install.dbk());
        // The page's waits are bounded as on the program's windows' thread.
        xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
        // Clears any CAD connection left in the globals; TearDown does the same, which runs before
        // the CAD subclass's m_cad is destroyed, so goAcad never outlives its CadStandin.
        acad::globals() = acad::AcadGlobals{};
        // The project's drawing folder that page() hands to the page; the checks build expected
        // paths from it.
        m_folder = m_install.root() + QStringLiteral("/Projekt1/ZEICHN");
        // Two DWG files whose names and extensions differ in case, plus one DXF: the default *.DWG
        // filter lists both DWGs, *.DXF lists one file and *.* lists all three.
        m_install.writeFile("Projekt1/ZEICHN/PLAN1.DWG", "plan 1");
        m_install.writeFile("Projekt1/ZEICHN/Plan2.dwg", "plan 2");
        m_install.writeFile("Projekt1/ZEICHN/Lage.dxf", "0\nSECTION\n");
    }
    void TearDown() override
    {
        acad::globals() = acad::AcadGlobals{};
        // Undoes the lock-wait bound set in SetUp so later tests are not affected.
        xbase::setThreadLockWait(std::nullopt);
        maker::setWorkDirectory({});
    }

    // The page has no parent, and its getter returns a record with the given number, m_folder and
    // an empty third field, which the balance tests fill with their attribute folder. Notes are
    // keyed by the number, so page(2) sees none of project 1's notes on equally named files. The
    // lambda captures this, so the page must not outlive the fixture.
    std::unique_ptr<TAB_ZEICHN> page(double number = 1)
    {
        return std::make_unique<TAB_ZEICHN>(nullptr, [this, number] { return ProjectRecord{number, m_folder, {}}; });
    }

    // The page shown and active with every drawing listed, as where the planner types a note.
    std::unique_ptr<TAB_ZEICHN> pageListingAll()
    {
        auto tab = page();
        tab->show();
        // Only an active window gets focus-in and focus-out events from setFocus; typeNote and the
        // leave-to-save step depend on them.
        QApplication::setActiveWindow(tab.get());
        // RDBGESAMT puts the note field into whole-history mode, which historyMode reports as 2.
        control<QRadioButton>(*tab, "RDBGESAMT")->click();
        return tab;
    }

    template <typename T>
    static T *control(QWidget &page, const char *name)
    {
        // A missing control records a non-fatal failure naming it and returns nullptr.
        T *found = page.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Sends real key events after focusing the note field. Nothing is saved until focus leaves the
    // field, which the tests do by focusing the list's report view.
    static void typeNote(TAB_ZEICHN &tab, const QString &text)
    {
        auto *note = control<QPlainTextEdit>(tab, "ZINFO");
        note->setFocus();
        QTest::keyClicks(note, text);
    }

    // root() holds Projekt1 with its drawings; dbk() holds the history tables.
    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_messages;
    QString m_folder;
};

} // namespace

TEST_F(DrawingsPageTest, ANewUserSeesTheDrawingsInDetailsWithoutPreview)
{
    auto tab = page();
    tab->show();
    // View 4 is the details view, stored as "RB_DETAIL" (checked at the end); a new user has no
    // stored value, so showing the page writes this default.
    EXPECT_EQ(tab->RBG_ANSICHT(), 4);
    EXPECT_EQ(tab->fileList()->view(), 4);
    EXPECT_EQ(tab->TYP(), QStringLiteral("*.DWG"));
    EXPECT_EQ(tab->CB_TYP(), QStringLiteral("*.DWG"));
    EXPECT_FALSE(tab->CHKVORANSICHT());
    EXPECT_TRUE(control<QCheckBox>(*tab, "CHKVORANSICHT")->isEnabled());
    EXPECT_EQ(tab->RBGDETAIL(), 0);
    // Lage.dxf is left out by the default *.DWG filter, while both DWG spellings match.
    EXPECT_EQ(tab->fileList()->names(), QStringList({"PLAN1.DWG", "Plan2.dwg"}));
    // Nothing is selected yet, so editing and the balance button stay disabled.
    EXPECT_FALSE(control<QPushButton>(*tab, "PB_BEARBEITEN")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*tab, "PBFLAECHE")->isEnabled());
    auto *menu = tab->fileList()->findChild<QMenu *>("PM_MENU");
    ASSERT_NE(menu, nullptr);
    EXPECT_NE(menu->findChild<QAction *>("LOADDWG"), nullptr);
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, pageKey + "\\Ansicht", "Zeichnungen"),
              QStringLiteral("RB_DETAIL"));
}

TEST_F(DrawingsPageTest, TheStoredFileTypeDecidesListAndButtons)
{
    struct Case
    {
        const char *type;
        bool newEnabled, attachEnabled, previewEnabled;
        int listed;
    } const cases[] = {
        {"*.DXF", false, false, false, 1},
        {"*.*", true, true, false, 3},
        {"*.TCD", true, false, false, 0},
    };
    // Each case stores the file type and the view name before building a new page, which reads
    // both when shown. In every row here the preview checkbox ends up disabled; on the default
    // *.DWG it is enabled.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, pageKey + "\\Dateityp", "Zeichnungen", c.type);
        // Stored in lower case, rb_liste still selects view 3, so the view name is matched without
        // regard to case.
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, pageKey + "\\Ansicht", "Zeichnungen", "rb_liste");
        auto tab = page();
        tab->show();
        EXPECT_EQ(tab->TYP(), QString::fromLatin1(c.type));
        EXPECT_EQ(tab->RBG_ANSICHT(), 3);
        EXPECT_EQ(control<QPushButton>(*tab, "PB_NEU")->isEnabled(), c.newEnabled);
        EXPECT_EQ(control<QPushButton>(*tab, "PBZUORDNEN")->isEnabled(), c.attachEnabled);
        EXPECT_EQ(control<QCheckBox>(*tab, "CHKVORANSICHT")->isEnabled(), c.previewEnabled);
        EXPECT_EQ(tab->fileList()->count(), c.listed);
    }
}

TEST_F(DrawingsPageTest, NotesAreKeptPerProjectAndDrawing)
{
    {
        auto tab = page(1);
        tab->show();
        QApplication::setActiveWindow(tab.get());
        control<QRadioButton>(*tab, "RDBGESAMT")->click();
        // Whole-history mode follows the RDBGESAMT click.
        EXPECT_EQ(tab->historyMode(), 2);
        ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
        EXPECT_EQ(tab->historyList()->topLevelItemCount(), 1);   // today's state of the file
        EXPECT_EQ(control<QLabel>(*tab, "FTNAME")->text(), QStringLiteral("PLAN1.DWG"));
        typeNote(*tab, "Bebauungsplan Nord");
        tab->fileList()->report()->setFocus();   // leaving the note saves it
    }
    {
        auto other = page(2);   // another project with a drawing of the same name
        other->show();
        ASSERT_TRUE(other->fileList()->select("PLAN1.DWG"));
        // Same file name, different project number: no note is found.
        EXPECT_EQ(other->ZINFO(), QString());
    }
    // A fresh page for project 1 must read the note from the history table, which shows it was
    // stored rather than kept in the widget.
    auto tab = page(1);
    tab->show();
    QApplication::setActiveWindow(tab.get());
    ASSERT_TRUE(tab->fileList()->select("Plan2.dwg"));
    // Switching selection replaces the field's text, so PLAN1's note does not carry over to
    // Plan2.dwg.
    EXPECT_EQ(tab->ZINFO(), QString());
    ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
    EXPECT_EQ(tab->ZINFO(), QStringLiteral("Bebauungsplan Nord"));

    // "Detailinfo": the field stays empty until a date is clicked, which shows that day's note.
    control<QRadioButton>(*tab, "RDBDETAIL")->click();
    EXPECT_EQ(tab->ZINFO(), QString());
    QTreeWidgetItem *day = tab->historyList()->topLevelItem(0);
    ASSERT_NE(day, nullptr);
    // Emitting itemPressed on the first date acts as a click on it; that day has no note yet, so
    // the field stays empty.
    emit tab->historyList()->itemPressed(day, 0);
    EXPECT_EQ(tab->ZINFO(), QString());
    typeNote(*tab, "Baugrenze");
    tab->fileList()->report()->setFocus();
    // Detail mode is remembered as 1 under TabZeichnung\Detailinfo.
    EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, pageKey + "\\TabZeichnung", "Detailinfo"), 1);

    dbZeichn history;
    limitHistory(history, 1, QStringLiteral("PLAN1.DWG"));
    // Reading the table directly: limitHistory narrows dbZeichn to project 1 and PLAN1.DWG.
    // value() throws if readHistory found nothing, which fails the test.
    const DrawingHistory found = readHistory(history, 1, QStringLiteral("PLAN1.DWG")).value();
    // Still one change record after both notes, and it holds the day's detail note "Baugrenze" in
    // ZINFO.
    ASSERT_EQ(found.changes.size(), 1);
    EXPECT_TRUE(found.changes[0].hasNote);
    ASSERT_TRUE(history.GOTO(found.changes[0].record));
    EXPECT_EQ(history.FIELDGET("ZINFO").toString(), QStringLiteral("Baugrenze"));
}

TEST_F(DrawingsPageTest, AFolderChangeWaitsWhileANoteIsTyped)
{
    auto tab = pageListingAll();
    ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
    auto *note = control<QPlainTextEdit>(*tab, "ZINFO");
    typeNote(*tab, "Entwurf");
    // The note has focus and unsaved text when the folder gains a file.
    ASSERT_TRUE(note->hasFocus());

    m_install.writeFile("Projekt1/ZEICHN/Plan3.DWG", "plan 3");
    // Gives the page time to notice Plan3.DWG; while the note has focus, the list must not be
    // reloaded over the typed text or take the focus away.
    QTest::qWait(600);
    EXPECT_TRUE(note->hasFocus());
    EXPECT_FALSE(tab->fileList()->names().contains("Plan3.DWG"));
    // Typing continues after the held-back refresh, so the saved note must include this text.
    QTest::keyClicks(note, " 2");

    tab->fileList()->report()->setFocus();
    // Leaving the note lets the held-back refresh run, and Plan3.DWG appears within two seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->fileList()->names().contains("Plan3.DWG"); }, 2000));
    EXPECT_EQ(tab->ZINFO(), QStringLiteral("Entwurf 2"));   // still the note that was typed
    dbZeichn history;
    limitHistory(history, 1, QStringLiteral("PLAN1.DWG"));
    // noteRecord is the record that holds the whole-history note.
    ASSERT_TRUE(history.GOTO(readHistory(history, 1, QStringLiteral("PLAN1.DWG"))->noteRecord));
    EXPECT_EQ(history.FIELDGET("ZINFO").toString(), QStringLiteral("Entwurf 2"));
}

// Another program holds the history's file lock, or its index write lock and append lock (as
// the xBase family takes them, with classic byte-range locks) for as long as it likes: the page
// shows its drawings at once and adds their history with the first refresh after the lock is
// gone.
TEST_F(DrawingsPageTest, AHistoryLockedByAnotherProgramDoesNotHoldThePage)
{
    const QString table = QDir(m_install.dbk()).filePath("DBZEICHN.DBF");
    const QString index = QDir(m_install.dbk()).filePath("DBZEICHN.CDX");
    // Each case names the lock and the program with arguments that takes it: LOCKHOLDER on the
    // table with the extra argument "0", or familyLockHolder on the index and table.
    const struct
    {
        const char *lock;
        std::pair<QString, QStringList> holder;
    } cases[] = {
        {"file lock", {QStringLiteral(LOCKHOLDER), {table, "0"}}},
        {"index write lock and append lock", testsupport::familyLockHolder({index, table})},
    };
    // round gives each case a new drawing name (Plan3.DWG, then Plan4.DWG) so that the refresh
    // after the release always has a change to notice.
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lock);
        ++round;
        // Must succeed each round; the previous round removed all three history files at its end,
        // and the holder needs a table to lock.
        ASSERT_TRUE(CHKZEICHNUNGSDB());
        QProcess holder;
        holder.start(c.holder.first, c.holder.second);
        ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
        // The holder prints "locked" once it holds the lock; if it never does, its stderr is
        // shown.
        ASSERT_EQ(holder.readLine().trimmed(), "locked");

        // The timer spans construction, showing and selecting, none of which may wait out the
        // holder.
        QElapsedTimer showing;
        showing.start();
        auto tab = page();
        tab->show();
        EXPECT_LT(showing.elapsed(), 2000);   // before: ten seconds for each drawing, or the whole hold
        EXPECT_TRUE(tab->fileList()->names().contains("PLAN1.DWG"));
        ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
        // With the history locked, the page lists the drawing but shows no history entry for it.
        EXPECT_EQ(tab->historyList()->topLevelItemCount(), 0);
        EXPECT_LT(showing.elapsed(), 3000);

        holder.closeWriteChannel();
        // Closing the holder's stdin lets it release the lock and exit.
        ASSERT_TRUE(holder.waitForFinished(10000));
        const QString newDrawing = QStringLiteral("Plan%1.DWG").arg(round + 2);
        m_install.writeFile("Projekt1/ZEICHN/" + newDrawing, "plan");
        // Writing the new file triggers a refresh, and that refresh reads the now unlocked
        // history, so PLAN1.DWG shows its one entry.
        EXPECT_TRUE(QTest::qWaitFor([&] { return tab->fileList()->names().contains(newDrawing); }, 5000));
        ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
        EXPECT_EQ(tab->historyList()->topLevelItemCount(), 1);
        // The page is destroyed before its files are removed, and the history files go so the next
        // round starts without tables.
        tab.reset();
        QFile::remove(m_install.root() + "/Projekt1/ZEICHN/" + newDrawing);
        for (const char *file : {"DBZEICHN.DBF", "DBZEICHN.CDX", "DBZEICHN.FPT"})
            QFile::remove(QDir(m_install.dbk()).filePath(file));
    }
}

// Another program holds the history's append lock (every write of a shared table takes it) when
// the planner leaves the note he typed: the box names the table, Wiederholen tries again,
// Abbrechen drops the note, and the field shows what the history holds. Once the lock is gone
// the note is written.
TEST_F(DrawingsPageTest, ANoteAnotherProgramsLockKeepsOutIsOfferedAgainOrDropped)
{
    const QString table = QDir(m_install.dbk()).filePath("DBZEICHN.DBF");
    auto tab = pageListingAll();
    ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
    // Reads the whole-history note back from the table; an empty string stands for no history, no
    // note record or a failed GOTO.
    const auto storedNote = [] {
        dbZeichn history;
        limitHistory(history, 1, QStringLiteral("PLAN1.DWG"));
        const std::optional<DrawingHistory> read = readHistory(history, 1, QStringLiteral("PLAN1.DWG"));
        return read && read->noteRecord > 0 && history.GOTO(read->noteRecord) ? history.FIELDGET("ZINFO").toString()
                                                                              : QString();
    };

    typeNote(*tab, "Entwurf");
    // Only the table is locked, and only after "Entwurf" was typed, so the failure comes when the
    // note is left.
    const std::pair<QString, QStringList> lock = testsupport::familyLockHolder({table});
    QProcess holder;
    holder.start(lock.first, lock.second);
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    // Retry meets the same lock and shows the same box again; Cancel then drops the note.
    m_messages.script({MessageResult::Retry, MessageResult::Cancel});
    QElapsedTimer leaving;
    leaving.start();
    tab->fileList()->report()->setFocus();
    // Both boxes come within two seconds, so each attempt fails at once rather than waiting out
    // the lock.
    EXPECT_LT(leaving.elapsed(), 2000);
    const QString box = QStringLiteral("Die Tabelle DBZEICHN.DBF ist von einem anderen Programm gesperrt.\r\n\r\n"
                                       "Sobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch "
                                       "einmal versuchen.");
    ASSERT_EQ(m_messages.boxes().size(), 2);
    for (const platform::MessageBoxRequest &shown : m_messages.boxes()) {
        EXPECT_EQ(shown.caption, QStringLiteral("Zeichnungen"));
        EXPECT_EQ(shown.text, box);
    }
    EXPECT_EQ(tab->ZINFO(), QString()) << "the field shows what the history holds";
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    // After the release the table still holds no note, because Cancel dropped it.
    EXPECT_EQ(storedNote(), QString());

    typeNote(*tab, "Entwurf 2");
    tab->fileList()->report()->setFocus();
    // No new box: with the lock gone, the second note is saved the first time the field is left.
    EXPECT_EQ(m_messages.boxes().size(), 2);
    EXPECT_EQ(storedNote(), QStringLiteral("Entwurf 2"));
}

TEST_F(DrawingsPageTest, ThePreviewShowsTheSelectedDrawingAndReportsADamagedOne)
{
    using namespace dwgfixture;
    // PLAN1.DWG gets a valid R2000 header with a bitmap preview built by dwgfixture; Plan2.dwg is
    // a short text with nothing after its version string.
    m_install.writeFile("Projekt1/ZEICHN/PLAN1.DWG",
                        drawing(HeaderForm::R2000, {{Bmp, dib8({Qt::red, Qt::blue}, {{0, 1}})}}));
    m_install.writeFile("Projekt1/ZEICHN/Plan2.dwg", "AC1015 but nothing else");
    auto tab = page();
    tab->show();
    auto *preview = tab->OCXPREVIEW();
    ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
    EXPECT_FALSE(preview->hasPreview());   // preview off

    // Checking the box shows the preview of the current selection at once and stores Voransicht as
    // 1.
    control<QCheckBox>(*tab, "CHKVORANSICHT")->click();
    EXPECT_TRUE(preview->hasPreview());
    EXPECT_EQ(maker::RegistryReadInt(maker::HKEY_CURRENT_USER, pageKey + "\\TabZeichnung", "Voransicht"), 1);

    ASSERT_TRUE(tab->fileList()->select("Plan2.dwg"));
    // The damaged file clears the preview and is reported in exactly one box.
    EXPECT_FALSE(preview->hasPreview());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, QStringLiteral("Systemmeldung"));
    EXPECT_EQ(m_messages.boxes()[0].text, QStringLiteral("Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!"));
}

TEST_F(DrawingsPageTest, AnEmptyDrawingFolderListsNothingAndOpensNothing)
{
    const QString saved = QDir::currentPath();
    // The record's drawing folder is empty while the current directory is m_folder. The three
    // files there must not be listed or deleted.
    QDir::setCurrent(m_folder);
    TAB_ZEICHN tab(nullptr, [] { return ProjectRecord{1, QString(), {}}; });
    tab.show();
    EXPECT_EQ(tab.fileList()->count(), 0);
    tab.PB_LOESCHEN();
    // The directory is restored before the checks so later tests run where they started.
    QDir::setCurrent(saved);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    // All three files in m_folder are still there after PB_LOESCHEN with nothing listed.
    EXPECT_EQ(QDir(m_folder).entryList(QDir::Files).size(), 3);
}

// Adds a CadStandin and makes it the CAD application the page talks to.
class DrawingsPageCadTest : public DrawingsPageTest
{
protected:
    void SetUp() override
    {
        DrawingsPageTest::SetUp();
        // The private session bus is set before the CadStandin is created on it.
        testsupport::usePrivateSessionBus();
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        // The version comes from the CadStandin's ACADVER variable, so the globals hold whatever
        // it reports.
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
        // The start folder is the dbk folder, which currentWorkFolder must report after the
        // drawings are opened.
        acad::globals().environment.startFolder = m_install.dbk();
    }

    std::unique_ptr<testsupport::CadStandin> m_cad;
};

TEST_F(DrawingsPageCadTest, ADoubleClickedDrawingOpensAndTheStartFileWins)
{
    QStringList logged;
    // Captures the log so the single open message can be checked.
    acad::globals().environment.logging = [&](const QString &line) { logged.append(line); };
    auto tab = page();
    tab->show();
    ASSERT_TRUE(tab->fileList()->select("Plan2.dwg"));
    // The double-click opens the selected drawing by its full path and sends the command line "br
    // ".
    emit tab->fileList()->doubleClicked("Plan2.dwg");
    ASSERT_EQ(m_cad->calls("Open").size(), 1);
    EXPECT_EQ(argsOf(m_cad->calls("Open")[0]), QStringList{m_folder + "/Plan2.dwg"});
    EXPECT_EQ(m_cad->commandLines().last(), QStringLiteral("br "));
    EXPECT_EQ(logged, QStringList{"Öffnen von " + m_folder + "/Plan2.dwg"});

    // Given in lower case, the start file is matched to PLAN1.DWG on disk, and the next edit opens
    // it instead of the selection.
    tab->setSTARTDATEI("plan1.dwg");
    tab->PB_BEARBEITEN();
    EXPECT_EQ(argsOf(m_cad->calls("Open").value(1)), QStringList{m_folder + "/PLAN1.DWG"});
    tab->PB_BEARBEITEN();   // the start file was used once: the selection again, already open
    // No second open: Plan2.dwg is already open and becomes the active document again.
    EXPECT_EQ(m_cad->calls("Open").size(), 2);
    EXPECT_EQ(m_cad->application()->get("ActiveDocument").object()->get("FullName").text(), m_folder + "/Plan2.dwg");
    EXPECT_EQ(acad::currentWorkFolder(), m_install.dbk());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(DrawingsPageCadTest, ANewDrawingFromAPrototype)
{
    const QString prototype = m_install.writeFile("SYS/plan.dwt", "template");
    auto tab = page();
    tab->show();
    // The start dialog is modal, so its answers are queued on a zero-delay timer that runs inside
    // the dialog's event loop, which the click below starts.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<acad::WDLGACADSTART *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->ZEICHNUNGSNAME(), QStringLiteral("ZEICHNG"));
        dialog->setZEICHNUNGSNAME("Plan9");
        dialog->setPROTOTYP(prototype);
        dialog->PB_OK();
    });
    control<QPushButton>(*tab, "PB_NEU")->click();
    EXPECT_EQ(argsOf(m_cad->calls("Add").value(0)), QStringList{prototype});
    // The chosen name Plan9 is saved in the project folder with an upper-case .DWG extension.
    EXPECT_EQ(argsOf(m_cad->calls("SaveAs").value(0)), QStringList{m_folder + "/Plan9.DWG"});
    EXPECT_EQ(m_cad->commandLines().mid(m_cad->commandLines().size() - 2), QStringList({"br ", "global "}));
    // After creating the drawing, the page's list includes the new file.
    EXPECT_TRUE(tab->fileList()->names().contains("Plan9.DWG"));
}

TEST_F(DrawingsPageCadTest, ImportingIntoTheDrawingFolderAsksBeforeOverwriting)
{
    const QString other = m_install.writeFile("Ablage/PLAN1.DWG", "fremd");
    const QString fresh = m_install.writeFile("Ablage/Neu.dwg", "neu");
    auto tab = page();
    tab->show();
    // One scripted No declines the overwrite question for PLAN1.DWG.
    m_messages.script({MessageResult::No});
    // Neu.dwg has no namesake in the folder and is copied without a question, while PLAN1.DWG
    // keeps its own content.
    tab->IMPORTDWG({other, fresh});
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(tab->fileList()->names().contains("Neu.dwg"));
    QFile kept(m_folder + "/PLAN1.DWG");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "plan 1");
}

TEST_F(DrawingsPageTest, TheBalanceButtonOpensTheSelectedDrawingsBalance)
{
    const QString attributes = m_install.root() + "/Projekt1/SACHDATEN/";
    QDir().mkpath(attributes);
    // Creates the FL_PLAN1 table in the attribute folder, tied to drawing PLAN1.
    ASSERT_TRUE(balance::CREATEOBJEKTDB("PLAN1", "2", "FL", attributes));
    {
        // One record gives the balance window something to show; the block closes the table before
        // the page opens it.
        balance::FLSERVER table(attributes + "FL_PLAN1");
        ASSERT_TRUE(table.APPEND());
        ASSERT_TRUE(table.FIELDPUT("CODE_NR", "0101"));
        ASSERT_TRUE(table.FIELDPUT("OBJ_ID", "1A"));
        ASSERT_TRUE(table.SAVERECORD());
    }
    TAB_ZEICHN tab(nullptr, [&] { return ProjectRecord{1, m_folder, attributes}; });
    tab.show();
    auto *button = control<QPushButton>(tab, "PBFLAECHE");
    ASSERT_TRUE(tab.fileList()->select("Plan2.dwg"));
    // Plan2.dwg has no FL_ table, so the button follows the selection and stays disabled.
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(tab.fileList()->select("PLAN1.DWG"));
    ASSERT_TRUE(button->isEnabled());

    button->click();
    balance::ui::WDTAFLBIL *window = nullptr;
    // Finds the balance window among the top-level widgets; if there is more than one, the last is
    // kept.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<balance::ui::WDTAFLBIL *>(widget))
            window = found;
    }
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->DATEINAME(), attributes + "FL_PLAN1.DBF");
    EXPECT_FALSE(window->ONTOP());
    EXPECT_TRUE(window->zoomBox()->isHidden());
    EXPECT_EQ(window->pages().size(), 1);
    window->close();
    // Runs the pending deferred deletes so the closed window is gone before the fixture's
    // installation is removed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DrawingsPageTest, TheBalanceOfADrawingNamedWithSharpSIsFound)
{
    m_install.writeFile("Projekt1/ZEICHN/Hauptstraße.dwg", "plan");
    const QString attributes = m_install.root() + "/Projekt1/SACHDATEN/";
    QDir().mkpath(attributes);
    // The table name keeps the ß; the enabled button shows the page finds the table for
    // Hauptstraße.dwg with that spelling.
    ASSERT_TRUE(balance::CREATEOBJEKTDB("Hauptstraße", "2", "FL", attributes));
    TAB_ZEICHN tab(nullptr, [&] { return ProjectRecord{1, m_folder, attributes}; });
    tab.show();
    ASSERT_TRUE(tab.fileList()->select("Hauptstraße.dwg"));
    EXPECT_TRUE(control<QPushButton>(tab, "PBFLAECHE")->isEnabled());
}

// Typed a character at a time, a note the history cannot store is refused whole when the
// planner leaves it: the history's files keep every byte, and the field keeps the note and the
// focus, so the list is not read again over it. A note it holds is saved when left.
TEST_F(DrawingsPageTest, ANoteTheHistoryCannotStoreIsRefusedWholeAndStaysToBeChanged)
{
    const QString table = QDir(m_install.dbk()).filePath("DBZEICHN.DBF");
    auto tab = pageListingAll();
    ASSERT_TRUE(tab->fileList()->select("PLAN1.DWG"));
    auto *note = control<QPlainTextEdit>(*tab, "ZINFO");
    // Every refused note must leave the table file byte for byte as it was.
    const QByteArray before = testsupport::tableFileBytes(table);
    for (const testsupport::UnstorableCase &c : testsupport::unstorableCases()) {
        SCOPED_TRACE(c.text.toStdString());
        note->setFocus();
        note->clear();
        testsupport::typeByCharacter(*note, c.text);
        const qsizetype boxes = m_messages.boxes().size();
        // Leaving must show exactly one box naming the offending character and ZINFO, while the
        // text and the focus stay in the note.
        tab->fileList()->report()->setFocus();
        EXPECT_EQ(testsupport::tableFileBytes(table), before);
        EXPECT_EQ(tab->ZINFO(), c.text);
        EXPECT_TRUE(note->hasFocus());
        ASSERT_EQ(m_messages.boxes().size(), boxes + 1);
        EXPECT_EQ(m_messages.boxes().last().caption, QStringLiteral("Zeichnungen"));
        EXPECT_EQ(m_messages.boxes().last().text, testsupport::unstorableRefusal(c.character, "ZINFO"));
    }

    note->clear();
    // This note contains only characters the table can store, umlauts included, so it is saved
    // without a box.
    testsupport::typeByCharacter(*note, QStringLiteral("Grünfläche mindestens 2"));
    const qsizetype boxes = m_messages.boxes().size();
    tab->fileList()->report()->setFocus();
    EXPECT_EQ(m_messages.boxes().size(), boxes);
    dbZeichn history;
    limitHistory(history, 1, QStringLiteral("PLAN1.DWG"));
    ASSERT_TRUE(history.GOTO(readHistory(history, 1, QStringLiteral("PLAN1.DWG"))->noteRecord));
    EXPECT_EQ(history.FIELDGET("ZINFO").toString(), QStringLiteral("Grünfläche mindestens 2"));
}
