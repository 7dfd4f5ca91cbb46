/*
 * Drives the input and choice dialogs as a user would: each test schedules keystrokes or clicks
 * that run once the modal SHOW loop has started, then checks what SHOW returns (1 confirmed, 2
 * cancelled) and the dialog's result accessor. Cancelling empties the text result, or gives record
 * 0 for a record choice. A guard timer per SHOW rejects a dialog that the scheduled action leaves
 * open. The widget application is set up once for the whole suite.
 */
#include "maker/myserver.h"
#include "maker/ui/wdlgauswahl.h"
#include "maker/ui/wdlgeingabe.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace maker;

namespace {

// Runs the action once the dialog is up; a dialog the action fails to close is
// cancelled after a while, so a broken test fails instead of hanging.
void whenShown(QDialog &dialog, std::function<void()> act)
{
    // A zero-delay single shot fires only when an event loop runs, that is, inside SHOW, so the
    // action meets the dialog already shown.
    QTimer::singleShot(0, std::move(act));
    auto *guard = new QTimer(&dialog);
    guard->setSingleShot(true);
    QObject::connect(guard, &QTimer::timeout, &dialog, &QDialog::reject);
    // Deleting the guard once the dialog finishes keeps a stale timer from rejecting a later SHOW
    // of the same dialog, as the reused dialogs below do.
    QObject::connect(&dialog, &QDialog::finished, guard, &QObject::deleteLater);
    guard->start(5000);
}

// Finds a button by its visible text, or nullptr if none matches. The tests call click on the
// result directly.
QPushButton *button(QDialog &dialog, const QString &text)
{
    for (QPushButton *candidate : dialog.findChildren<QPushButton *>()) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

class Dialogs : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }
};

} // namespace

TEST_F(Dialogs, InputIsTheTypedTextWhenConfirmed)
{
    // The third argument true gives the line edit password echo, checked below. With false it
    // echoes normally.
    WDLGEINGABE dialog(nullptr, "Bitte geben Sie das Passwort für die Topobase ein", true);
    auto *edit = dialog.findChild<QLineEdit *>("EINGABE");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    whenShown(dialog, [edit] {
        QTest::keyClicks(edit, "geheim 1");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // Return in the line edit confirms the dialog like OK.
    EXPECT_EQ(dialog.SHOW(), 1);
    EXPECT_EQ(dialog.EINGABE(), "geheim 1");
    EXPECT_EQ(dialog.RESULT(), 1);
}

TEST_F(Dialogs, InputIsEmptyWhenCancelled)
{
    WDLGEINGABE dialog(nullptr, "Bitte neue Schlüsselnummer eingeben", false);
    auto *edit = dialog.findChild<QLineEdit *>("EINGABE");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
    whenShown(dialog, [&dialog, edit] {
        QTest::keyClicks(edit, "0101");
        button(dialog, "Abbrechen")->click();
    });
    // The typed "0101" is dropped on cancel, so EINGABE is empty.
    EXPECT_EQ(dialog.SHOW(), 2);
    EXPECT_EQ(dialog.EINGABE(), "");
    EXPECT_EQ(dialog.RESULT(), 2);
}

TEST_F(Dialogs, ChoiceGivesTheChosenText)
{
    WDLGAUSWAHL dialog(nullptr, "Linientyp wählen...", {"CONTINUOUS", "DASHED", "HIDDEN"});
    EXPECT_EQ(dialog.windowTitle(), "Linientyp wählen...");
    auto *list = dialog.findChild<QListWidget *>("AUSWAHL");
    ASSERT_NE(list, nullptr);
    whenShown(dialog, [&dialog, list] {
        list->setCurrentRow(1);
        button(dialog, "OK")->click();
    });
    EXPECT_EQ(dialog.SHOW(), 1);
    EXPECT_EQ(dialog.AUSWAHL(), "DASHED");

    // The same dialog is shown again. Double-clicking the third item confirms it without OK.
    whenShown(dialog, [list] {
        const QRect item = list->visualItemRect(list->item(2));
        // QTest::mouseDClick does not reach item views in Qt 6.4; the events a real
        // double click brings are sent by hand.
        QWidget *viewport = list->viewport();
        const QPoint at = item.center();
        // The click selects the item first, then the press and the hand-made double-click event
        // follow in the order a real double click delivers them.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mousePress(viewport, Qt::LeftButton, {}, at);
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &doubleClick);
    });
    EXPECT_EQ(dialog.SHOW(), 1);
    EXPECT_EQ(dialog.AUSWAHL(), "HIDDEN");
}

TEST_F(Dialogs, ChoiceIsEmptyWhenCancelled)
{
    WDLGAUSWAHL dialog(nullptr, "Titel", {"A", "B"});
    whenShown(dialog, [&dialog] { button(dialog, "Abbrechen")->click(); });
    EXPECT_EQ(dialog.SHOW(), 2);
    EXPECT_EQ(dialog.AUSWAHL(), "");
    EXPECT_EQ(dialog.RESULT(), 2);
}

TEST_F(Dialogs, ChoiceOfRecordsGivesTheRecordNumber)
{
    testsupport::TempInstallation inst;
    const QString table = inst.dbk() + "/SCHEMA.DBF";
    ASSERT_TRUE(MYSERVER::CREATE(table, {{"NAME", "C", 10, 0}}));
    MYSERVER server(table);
    for (const char *name : {"Wohnen", "Gewerbe", "Verkehr"}) {
        ASSERT_TRUE(server.APPEND());
        server.FIELDPUT("NAME", QString::fromLatin1(name));
    }
    ASSERT_TRUE(server.UNLOCK());
    ASSERT_TRUE(server.CREATEORDER("NAME", {}, "UPPER(NAME)"));   // Gewerbe, Verkehr, Wohnen
    ASSERT_TRUE(server.GOTO(1));

    WDLGAUSWAHL dialog(nullptr, "Bilanzschema wählen", server);
    auto *grid = dialog.findChild<QTableView *>("AUSWAHL");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), "Gewerbe");
    whenShown(dialog, [&dialog, grid] {
        grid->setCurrentIndex(grid->model()->index(1, 0));
        button(dialog, "OK")->click();
    });
    EXPECT_EQ(dialog.SHOW(), 1);
    // Row 1 in UPPER(NAME) order is Verkehr, the third record appended. AUSWAHL stays empty for a
    // record choice, and the server is back on the record it was on before, record 1.
    EXPECT_EQ(dialog.RECORD(), 3u);
    EXPECT_EQ(dialog.AUSWAHL(), "");
    EXPECT_EQ(server.RECNO(), 1u);

    whenShown(dialog, [&dialog] { button(dialog, "Abbrechen")->click(); });
    EXPECT_EQ(dialog.SHOW(), 2);
    // Cancelling a record choice gives record 0.
    EXPECT_EQ(dialog.RECORD(), 0u);
}
