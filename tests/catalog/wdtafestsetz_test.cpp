// The master catalogue table view: edits written under the record's lock on a view switch, a
// move (menu or grid) and the close; a second program holding the lock keeps the window open
// with the edits, unless the planner closes it without saving.

#include "catalog/wdtafestsetz.h"

#include "maker/catalogtables.h"
#include "platform/recordingmessageservice.h"
#include "support/familylocks.h"
#include "support/tempinstallation.h"
#include "support/unstorabletext.h"
#include "support/windowlockwait.h"
#include "support/widgetapp.h"
#include "ui/standardshellmenu.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace catalog;
using platform::MessageResult;

namespace {

class MasterTableViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        maker::setWorkDirectory(m_install.dbk() + "/");
        maker::dbFestsetz table(QStringLiteral("BRNT"));
        for (const char *code : {"01000", "01101", "02001"}) {
            ASSERT_TRUE(table.APPEND());
            table.FIELDPUT("CODE_NR", code);
            table.FIELDPUT("TYPUS", "vorher");
            ASSERT_TRUE(table.COMMIT());
        }
        table.UNLOCK();
    }
    void TearDown() override { maker::setWorkDirectory({}); }

    // TYPUS of a code as another program reads it from the file.
    QString stored(const QString &code)
    {
        maker::MYSERVER other("BRNT", true, true);
        other.SETORDER("CODE_NR");
        return other.SEEK(code, true) ? other.FIELDGETTRIM("TYPUS") : QString("<none>");
    }

    // The view on the table, shown, while a second program holds record 1's lock (01000).
    void openTableWhileLockedElsewhere(QPointer<WDTAFESTSETZ> &view, QProcess &holder)
    {
        view = WDTAFESTSETZ::open(nullptr);
        ASSERT_NE(view, nullptr);
        view->VIEWTABLE();
        view->show();
        holder.start(LOCKHOLDER, {m_install.dbk() + "/BRNT.DBF", "1"});
        ASSERT_TRUE(holder.waitForReadyRead(10000));
        ASSERT_EQ(holder.readLine().trimmed(), "locked");
    }

    testsupport::TempInstallation m_install;
    platform::RecordingMessageService m_boxes;
};

} // namespace

TEST_F(MasterTableViewTest, WritesOnSwitchAndMoveAndKeepsTheRecordLockedAfterASwitch)
{
    QPointer<WDTAFESTSETZ> view = WDTAFESTSETZ::open(nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->windowTitle(), "Brelvane Morvellian 5 - Objekte vewalten");
    EXPECT_FALSE(view->menu()->action(15215)->isEnabled()) << "&Elemente anzeigen";
    view->VIEWFORM();
    view->SERVER()->FIELDPUT("TYPUS", "im Formular geändert");
    view->VIEWTABLE();
    EXPECT_EQ(stored("01000"), "im Formular geändert");
    EXPECT_TRUE(view->SERVER()->ISLOCKED()) << "the lock stays until another record is locked";
    view->SKIPNEXT();
    view->SERVER()->FIELDPUT("TYPUS", "beim Blättern");
    view->SKIPNEXT();
    EXPECT_EQ(stored("01101"), "beim Blättern");
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "closed and deleted";
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

// Text its field cannot store, typed into the form, is written neither by a move, nor by a
// switch of the view, nor by the close or the program's end: each is refused with the box
// naming the character, the window stays with the planner's text, the table as it was.
TEST_F(MasterTableViewTest, TextTheTableCannotStoreIsRefusedWithTheWindowKeptAndNothingWritten)
{
    QPointer<WDTAFESTSETZ> view = WDTAFESTSETZ::open(nullptr);
    ASSERT_NE(view, nullptr);
    view->VIEWFORM();
    view->show();
    auto *typus = view->findChild<QLineEdit *>("TYPUS");
    ASSERT_NE(typus, nullptr);
    const QByteArray before = testsupport::tableFileBytes(m_install.dbk() + "/BRNT.DBF");
    testsupport::typeByCharacter(*typus, " ≥ 2");
    view->SKIPNEXT();
    view->VIEWTABLE();
    EXPECT_FALSE(view->offerPendingEdits());
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(view.isNull());
    ASSERT_EQ(m_boxes.boxes().size(), 4);
    for (const auto &box : m_boxes.boxes()) {
        EXPECT_EQ(box.caption, "Brelvane Morvellian 5 - Objekte vewalten");
        EXPECT_EQ(box.text, testsupport::unstorableRefusal("≥", "TYPUS"));
    }
    EXPECT_EQ(typus->text(), "vorher ≥ 2");
    EXPECT_EQ(view->SERVER()->RECNO(), 1u);
    EXPECT_EQ(testsupport::tableFileBytes(m_install.dbk() + "/BRNT.DBF"), before);

    typus->selectAll();
    typus->del();
    testsupport::typeByCharacter(*typus, "vorher, 2 Geschosse");
    view->SKIPNEXT();
    EXPECT_EQ(stored("01000"), "vorher, 2 Geschosse");
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(m_boxes.boxes().size(), 4);
}

TEST_F(MasterTableViewTest, ALockHeldElsewhereKeepsTheEditsAndTheWindowUntilItIsFree)
{
    QPointer<WDTAFESTSETZ> view;
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(openTableWhileLockedElsewhere(view, holder));

    view->SERVER()->FIELDPUT("TYPUS", "gesperrt geändert");
    m_boxes.script({MessageResult::Cancel, MessageResult::Retry, MessageResult::Cancel, MessageResult::Cancel});
    view->VIEWFORM();
    EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Browse) << "no switch without the write";
    view->SKIPNEXT();
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("CODE_NR"), "01000") << "no move without the write";
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isVisible()) << "the window stays open with the edits";
    ASSERT_EQ(m_boxes.boxes().size(), 4);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Änderungen speichern");
    EXPECT_EQ(m_boxes.boxes().first().text, "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
    EXPECT_EQ(stored("01000"), "vorher");
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("TYPUS"), "gesperrt geändert");

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(stored("01000"), "gesperrt geändert");
    EXPECT_EQ(m_boxes.boxes().size(), 4);
}

TEST_F(MasterTableViewTest, WhileAnotherProgramHoldsTheLockTheWindowClosesWithoutSavingOnRequest)
{
    QPointer<WDTAFESTSETZ> view;
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(openTableWhileLockedElsewhere(view, holder));

    view->SERVER()->FIELDPUT("TYPUS", "nie gespeichert");
    m_boxes.script({MessageResult::Retry, MessageResult::CloseUnsaved});
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull()) << "closed without saving";
    ASSERT_EQ(m_boxes.boxes().size(), 2) << "one box per try";
    for (const platform::MessageBoxRequest &box : m_boxes.boxes()) {
        EXPECT_EQ(box.caption, "Änderungen speichern");
        EXPECT_EQ(box.text, "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
        EXPECT_EQ(box.buttons, platform::MessageButtons::RetryCloseUnsavedCancel);
    }
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(stored("01000"), "vorher") << "the dropped edits are written by nothing afterwards";
}

// Another program of the family holds the index's write lock after a third one added a record:
// a move and a save each name the table with "Wiederholen" and "Abbrechen" within a moment,
// the window stays on its record with the edits, and they are written once the lock is gone.
TEST_F(MasterTableViewTest, AnIndexLockHeldElsewhereIsNamedOnAMoveAndASaveAndLosesNothing)
{
    const testsupport::WindowLockWait bounded;
    QPointer<WDTAFESTSETZ> view = WDTAFESTSETZ::open(nullptr);
    ASSERT_NE(view, nullptr);
    view->VIEWTABLE();
    view->show();
    {
        maker::dbFestsetz other(QStringLiteral("BRNT"));
        ASSERT_TRUE(other.APPEND() && other.FIELDPUT("CODE_NR", "03000") && other.COMMIT() && other.UNLOCK());
    }
    const auto [program, arguments] = testsupport::familyLockHolder({m_install.dbk() + "/BRNT.CDX"});
    QProcess holder;
    holder.start(program, arguments);
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");
    const QString locked = "Die Tabelle BRNT.DBF ist von einem anderen Programm gesperrt."
                           "\r\n\r\nSobald das andere Programm sie freigibt, können Sie es mit „Wiederholen“ noch einmal versuchen.";
    const auto answeredTwice = [&](const std::function<void()> &step, const QString &caption, const QString &text) {
        m_boxes.script({MessageResult::Retry, MessageResult::Cancel});
        const qsizetype first = m_boxes.boxes().size();
        QElapsedTimer answering;
        answering.start();
        step();
        EXPECT_LT(answering.elapsed(), 2000);
        ASSERT_EQ(m_boxes.boxes().size(), first + 2);
        for (const platform::MessageBoxRequest &box : m_boxes.boxes().mid(first)) {
            EXPECT_EQ(box.caption, caption);
            EXPECT_EQ(box.text, text);
            EXPECT_EQ(box.buttons, platform::MessageButtons::RetryCancel);
        }
    };

    answeredTwice([&] { view->SKIPNEXT(); }, "Brelvane Morvellian 5 - Objekte vewalten", locked);
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("CODE_NR"), "01000") << "the window stays on its record";
    EXPECT_FALSE(view->SERVER()->ISEOF()) << "an edit now is one of the record";

    view->SERVER()->FIELDPUT("TYPUS", "gesperrt geändert");
    answeredTwice([&] { view->VIEWFORM(); }, "Änderungen speichern", "Daten nicht gespeichert!\r\n" + locked);
    EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Browse) << "no switch without the write";
    m_boxes.script({MessageResult::Cancel});
    view->close();
    ASSERT_FALSE(view.isNull());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(m_boxes.boxes().last().buttons, platform::MessageButtons::RetryCloseUnsavedCancel);
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("TYPUS"), "gesperrt geändert");

    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(stored("01000"), "vorher") << "nothing written while the lock was held";
    view->SKIPNEXT();
    EXPECT_EQ(stored("01000"), "gesperrt geändert");
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("CODE_NR"), "01101");
    view->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view.isNull());
    EXPECT_EQ(m_boxes.unscripted(), 0);
}

// Only the fields changed here are written back: what another program wrote meanwhile to
// other fields of the record stays. A field both changed is not overwritten: the planner is
// offered to read the record again.
TEST_F(MasterTableViewTest, ARecordAnotherProgramChangedIsNotOverwrittenAndCanBeReadAgain)
{
    QPointer<WDTAFESTSETZ> view = WDTAFESTSETZ::open(nullptr);
    ASSERT_NE(view, nullptr);
    view->VIEWTABLE();
    const auto otherProgramPuts = [this](const char *field, const char *value) {
        QProcess other;
        other.start(BMV_PEER, {m_install.dbk(), "put", "BRNT", "1", field, value});
        ASSERT_TRUE(other.waitForFinished(10000));
        ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    };
    const auto befehl = [this] {
        maker::MYSERVER file("BRNT", true, true);
        return file.FIELDGETTRIM("BEFEHL");
    };

    // The other program writes the field edited here.
    view->SERVER()->FIELDPUT("TYPUS", "hier geändert");
    ASSERT_NO_FATAL_FAILURE(otherProgramPuts("TYPUS", "dort geändert"));
    const QString offer = "Das Objekt 01000 wurde inzwischen in einem anderen Programm geändert.\r\nIch habe Ihre "
                          "Änderungen nicht gespeichert, damit nichts überschrieben wird.\r\n\r\nSoll ich das Objekt "
                          "neu laden? Ihre Änderungen gehen dabei verloren.";
    m_boxes.script({MessageResult::No, MessageResult::Yes});
    view->VIEWFORM();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Änderungen speichern");
    EXPECT_EQ(m_boxes.boxes()[0].text, offer);
    EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Browse) << "no switch without the write";
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("TYPUS"), "hier geändert") << "the edits stay to be looked at";
    EXPECT_EQ(stored("01000"), "dort geändert");

    // Yes drops the edits and shows the record as the other program left it.
    view->VIEWFORM();
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[1].text, offer);
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("TYPUS"), "dort geändert");
    EXPECT_FALSE(view->SERVER()->CHANGED());
    view->VIEWFORM();
    EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Form);
    EXPECT_EQ(stored("01000"), "dort geändert");

    // Meanwhile another program writes another field of the same record: both are kept.
    view->VIEWTABLE();
    view->SERVER()->FIELDPUT("TYPUS", "wieder hier");
    ASSERT_NO_FATAL_FAILURE(otherProgramPuts("BEFEHL", "C:ANDERS"));
    view->VIEWFORM();
    EXPECT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(view->currentView(), maker::MYDATAWINDOW::View::Form);
    EXPECT_EQ(stored("01000"), "wieder hier");
    EXPECT_EQ(befehl(), "C:ANDERS");
    EXPECT_EQ(view->SERVER()->FIELDGETTRIM("BEFEHL"), "C:ANDERS") << "the view shows the other program's value";
    delete view.data();
}

namespace {

// A way of leaving the grid's current row for its second row.
struct LeaveRow
{
    const char *name;
    void (*leave)(WDTAFESTSETZ &view);
};

void PrintTo(const LeaveRow &way, std::ostream *out)
{
    *out << way.name;
}

void arrowDown(WDTAFESTSETZ &view)
{
    QTest::keyClick(view.browseView(), Qt::Key_Down);
}

void clickSecondRow(WDTAFESTSETZ &view)
{
    QTableView *grid = view.browseView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(1, 0)).center());
}

// What the grid's editor hands over when a cell of another row was edited.
void editSecondRow(WDTAFESTSETZ &view)
{
    QAbstractItemModel *rows = view.browseView()->model();
    rows->setData(rows->index(1, view.SERVER()->FIELDPOS("TYPUS") - 1), "auf Zeile zwei");
}

class LeavingAGridRowTest : public MasterTableViewTest, public ::testing::WithParamInterface<LeaveRow>
{
protected:
    void editFirstRow(const QString &text)
    {
        QAbstractItemModel *rows = m_view->browseView()->model();
        ASSERT_TRUE(rows->setData(rows->index(0, m_view->SERVER()->FIELDPOS("TYPUS") - 1), text));
    }
    // The way of this test, and what the event loop then does.
    void leaveTheRow()
    {
        GetParam().leave(*m_view);
        QCoreApplication::processEvents();
    }
    void expectStillOnTheFirstRow()
    {
        EXPECT_EQ(m_view->SERVER()->RECNO(), 1u);
        EXPECT_EQ(m_view->browseView()->currentIndex().row(), 0);
        const QModelIndexList selected = m_view->browseView()->selectionModel()->selectedRows();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected[0].row(), 0);
    }

    QPointer<WDTAFESTSETZ> m_view;
};

} // namespace

// Every way of leaving a row writes through the same checks as the menu's moves: a lock
// another program holds and another program's change of the record keep the edits unwritten
// and the grid on the row, with the same boxes.
TEST_P(LeavingAGridRowTest, WritesOnlyARecordNoOtherProgramHoldsOrChanged)
{
    QProcess holder;
    ASSERT_NO_FATAL_FAILURE(openTableWhileLockedElsewhere(m_view, holder));
    m_view->resize(900, 600);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view));
    ASSERT_NO_FATAL_FAILURE(editFirstRow("im Raster geändert"));

    m_boxes.script({MessageResult::Cancel});
    leaveTheRow();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes()[0].caption, "Änderungen speichern");
    EXPECT_EQ(m_boxes.boxes()[0].text, "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
    EXPECT_EQ(m_boxes.boxes()[0].buttons, platform::MessageButtons::RetryCancel);
    expectStillOnTheFirstRow();
    EXPECT_EQ(m_view->SERVER()->FIELDGETTRIM("TYPUS"), "im Raster geändert");
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(stored("01000"), "vorher");
    EXPECT_EQ(stored("01101"), "vorher");

    // Another program writes the record meanwhile: its value stays; Yes reads it again.
    QProcess other;
    other.start(BMV_PEER, {m_install.dbk(), "put", "BRNT", "1", "TYPUS", "vom-anderen-Programm"});
    ASSERT_TRUE(other.waitForFinished(10000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    m_boxes.script({MessageResult::Yes});
    leaveTheRow();
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes()[1].text,
              "Das Objekt 01000 wurde inzwischen in einem anderen Programm geändert.\r\nIch habe Ihre Änderungen nicht "
              "gespeichert, damit nichts überschrieben wird.\r\n\r\nSoll ich das Objekt neu laden? Ihre Änderungen "
              "gehen dabei verloren.");
    expectStillOnTheFirstRow();
    EXPECT_EQ(stored("01000"), "vom-anderen-Programm");
    EXPECT_EQ(m_view->SERVER()->FIELDGETTRIM("TYPUS"), "vom-anderen-Programm");
    EXPECT_EQ(m_view->browseView()->model()->index(0, m_view->SERVER()->FIELDPOS("TYPUS") - 1).data().toString().trimmed(),
              "vom-anderen-Programm");

    // With no one in the way the same move writes and leaves the row.
    ASSERT_NO_FATAL_FAILURE(editFirstRow("zweiter Versuch"));
    leaveTheRow();
    EXPECT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(stored("01000"), "zweiter Versuch");
    EXPECT_EQ(m_view->SERVER()->RECNO(), 2u);
    EXPECT_EQ(m_view->browseView()->currentIndex().row(), 1);
    delete m_view.data();
}

INSTANTIATE_TEST_SUITE_P(Grid, LeavingAGridRowTest,
                         ::testing::Values(LeaveRow{"ArrowKey", arrowDown}, LeaveRow{"Click", clickSecondRow},
                                           LeaveRow{"EditOnAnotherRow", editSecondRow}),
                         [](const ::testing::TestParamInfo<LeaveRow> &row) { return std::string(row.param.name); });
