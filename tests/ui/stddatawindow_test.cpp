/*
 * Tests the generic window that STDDATAWINDOW::open builds for any table file. The fixture creates
 * a fresh table in a temporary installation, with a character, a numeric and a logical field and
 * three records. Each test opens windows on it and drives them through their shell menu's actions,
 * the navigation methods or typed keys. Results are read from the form's child widgets, which are
 * found by field name, from the recorded message boxes, and from the table file re-read through
 * MYSERVER. Windows are held in QPointer, so a deferred delete shows up as a null pointer.
 */
#include "maker/myserver.h"
#include "maker/servertablemodel.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/unstorabletext.h"
#include "support/widgetapp.h"
#include "ui/droppedfiles.h"
#include "ui/standardshellmenu.h"
#include "ui/stddatawindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using maker::MYSERVER;
using ui::STDDATAWINDOW;

namespace {

// Each test gets its own temporary installation with a three-record Bilanz table in its dbk
// folder. The widget application is ensured once per suite because every test here builds widgets.
class StdDataWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }

    void SetUp() override
    {
        m_table = m_install.dbk() + "/Bilanz.dbf";
        // Each field spec gives name, type, length and decimals. The two decimals of FLAECHE are
        // why 20.0 later shows as "20.00".
        ASSERT_TRUE(MYSERVER::CREATE(m_table, {{"OBJEKT", "C", 10, 0}, {"FLAECHE", "N", 10, 2}, {"GEPRUEFT", "L", 1, 0}}));
        MYSERVER server(m_table);
        // GEPRUEFT is never written here, so every record keeps its initial logical value.
        for (const auto &[name, area] : {std::pair{"A1", 10.5}, {"B2", 20.0}, {"C3", 30.25}}) {
            ASSERT_TRUE(server.APPEND());
            server.FIELDPUT("OBJEKT", QString(name));
            server.FIELDPUT("FLAECHE", area);
        }
        // The result of UNLOCK is asserted, so a failed write stops the test before any window
        // reads the table.
        ASSERT_TRUE(server.UNLOCK());
    }

    // Returns null when no line edit carries that object name. This happens for the logical field,
    // whose editor is a check box.
    static QLineEdit *field(STDDATAWINDOW &window, const char *name)
    {
        return window.findChild<QLineEdit *>(QString::fromLatin1(name));
    }

    testsupport::TempInstallation m_install;
    QString m_table;
};

} // namespace

TEST_F(StdDataWindow, ShowsAnyTableWithAFormFromItsFieldsAndTheMenu)
{
    // The last argument is the read-only flag; false gives an editable window.
    QPointer<STDDATAWINDOW> window = STDDATAWINDOW::open(nullptr, m_table, false);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), "Datenbank anzeigen: " + m_table);
    ASSERT_NE(field(*window, "OBJEKT"), nullptr);
    ASSERT_NE(field(*window, "FLAECHE"), nullptr);
    EXPECT_NE(window->findChild<QCheckBox *>("GEPRUEFT"), nullptr);
    EXPECT_EQ(field(*window, "OBJEKT")->text(), "A1");

    QStringList menus;
    for (QAction *menu : window->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, QStringList({"&Datei", "Daten&satz", "&Grafik", "&Anzeige"}));
    QStringList tips;
    // Separators are recorded as "|", so the expected list also pins the toolbar's grouping.
    for (QAction *button : window->menu()->toolBar()->actions())
        tips << (button->isSeparator() ? QStringLiteral("|") : button->toolTip());
    EXPECT_EQ(tips, QStringList({"Datei beenden", "Neuen Datensatz anlegen", "Markierten Datensatz löschen", "|",
                                 "Copy", "|", "Zum ersten Datensatz springen", "Zum vorherigen Datensatz springen",
                                 "Zum nächsten Datensatz springen", "Zum letzten Datensatz springen", "|",
                                 "Datei als Tabelle anzeigen", "Eingabemaske anzeigen",
                                 "Elemente in Zeichnung anzeigen"}));

    // The window must be shown, or isVisible on the browse view below could never be true.
    window->show();
    ui::STANDARDSHELLMENU *menu = window->menu();
    menu->action(15213)->trigger();   // "&Letzter"
    EXPECT_EQ(field(*window, "OBJEKT")->text(), "C3");
    menu->action(15211)->trigger();   // "&Vorheriger"
    EXPECT_EQ(field(*window, "FLAECHE")->text(), "20.00");
    menu->action(15212)->trigger();   // "Nä&chster"
    menu->action(15212)->trigger();   // stays on the last record
    EXPECT_EQ(field(*window, "OBJEKT")->text(), "C3");
    menu->action(15210)->trigger();   // "&Erster"
    EXPECT_EQ(field(*window, "OBJEKT")->text(), "A1");

    // The record commands belong to the program's data windows; here they do nothing.
    for (int id : {15206, 15207, 15208, 15215})
        menu->action(id)->trigger();
    // A row count still at 3 shows that none of those commands appended or removed a record.
    EXPECT_EQ(window->browseModel()->rowCount(), 3);

    // Switching back to Form afterwards matters, because the edit below goes through the form's
    // line edit.
    menu->action(15217)->trigger();   // "&Tabelle"
    EXPECT_EQ(window->currentView(), maker::MYDATAWINDOW::View::Browse);
    EXPECT_TRUE(window->browseView()->isVisible());
    menu->action(15218)->trigger();   // "&Formular"
    EXPECT_EQ(window->currentView(), maker::MYDATAWINDOW::View::Form);

    // Edits reach the file; closing ends the window and its server.
    field(*window, "OBJEKT")->setText(QString());
    QTest::keyClicks(field(*window, "OBJEKT"), "A1-neu");
    menu->action(15204)->trigger();   // "&Schliessen"
    // The close only schedules deletion, so deferred deletes are flushed before QPointer can turn
    // null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // This new server on the file sits on the first record, which shows that the typed text was
    // written to disk and not just held by the window.
    MYSERVER reader(m_table, true, true);
    EXPECT_EQ(reader.FIELDGETTRIM("OBJEKT"), "A1-neu");
}

// Text typed a character at a time that a field cannot store never reaches the file, not even
// as far as it could be stored: a move to another record, the window's close and the program's
// end are refused with the box naming the character, the window stays on the record with the
// planner's text, and the record keeps what it had. Once the text is changed, the move writes.
TEST_F(StdDataWindow, TextTheTableCannotStoreKeepsTheWindowOnItsRecordAndWritesNothing)
{
    const QString table = m_install.dbk() + "/Notizen.dbf";
    // The memo field gets a QPlainTextEdit instead of a line edit, so both editor kinds are
    // covered.
    ASSERT_TRUE(MYSERVER::CREATE(table, {{"NAME", "C", 20, 0}, {"INFO", "M", 10, 0}}));
    {
        MYSERVER server(table);
        for (const char *name : {"Erster", "Zweiter"}) {
            ASSERT_TRUE(server.APPEND());
            server.FIELDPUT("NAME", QString(name));
            server.FIELDPUT("INFO", QStringLiteral("Notiz ") + name);
        }
        ASSERT_TRUE(server.UNLOCK());
    }
    // Each case uses a fresh window and a fresh box recorder, so the box count starts at zero
    // every round. The file bytes are taken first as the baseline that nothing may change.
    for (const testsupport::UnstorableCase &c : testsupport::unstorableCases()) {
        SCOPED_TRACE(c.text.toStdString());
        const QByteArray before = testsupport::tableFileBytes(table);
        platform::RecordingMessageService boxes;
        QPointer<STDDATAWINDOW> window = STDDATAWINDOW::open(nullptr, table, false);
        ASSERT_TRUE(window);
        window->show();
        auto *info = window->findChild<QPlainTextEdit *>("INFO");
        ASSERT_NE(info, nullptr);
        // The characters are typed after the stored "Notiz Erster", which is why the expected text
        // is built the same way.
        testsupport::typeByCharacter(*info, " " + c.text);
        const QString typed = "Notiz Erster " + c.text;
        // Four attempts must all be refused: the move forward, the jump to the end, the
        // program-end offer (false means refused) and the close. Each one raises one box, giving
        // the count of 4.
        window->SKIPNEXT();
        window->GOBOTTOM();
        EXPECT_FALSE(window->offerPendingEdits());
        window->FILECLOSE();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Even after deferred deletes run, the window still exists because its close was refused.
        ASSERT_FALSE(window.isNull());
        ASSERT_EQ(boxes.boxes().size(), 4);
        for (const auto &box : boxes.boxes())
            EXPECT_EQ(box.text, testsupport::unstorableRefusal(c.character, "INFO"));
        EXPECT_EQ(info->toPlainText(), typed);
        EXPECT_EQ(field(*window, "NAME")->text(), "Erster");
        EXPECT_EQ(testsupport::tableFileBytes(table), before);

        // Restoring the stored text makes the record storable again. The move then shows the
        // second record, and the close goes through without a new box.
        info->setPlainText("Notiz Erster");
        window->SKIPNEXT();
        EXPECT_EQ(info->toPlainText(), "Notiz Zweiter");
        window->FILECLOSE();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
        EXPECT_EQ(boxes.boxes().size(), 4);
    }
    // A character field the same way.
    platform::RecordingMessageService boxes;
    QPointer<STDDATAWINDOW> window = STDDATAWINDOW::open(nullptr, table, false);
    ASSERT_TRUE(window);
    // "Erster ≥ 2" is 10 characters and fits the 20-character field, so the refusal comes from the
    // character alone.
    testsupport::typeByCharacter(*field(*window, "NAME"), " ≥ 2");
    window->SKIPNEXT();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes().at(0).text, testsupport::unstorableRefusal("≥", "NAME"));
    EXPECT_EQ(field(*window, "NAME")->text(), "Erster ≥ 2");
    // Deleting destroys the window despite the pending text. The reader then shows that
    // destruction wrote nothing either.
    delete window;
    MYSERVER reader(table);
    ASSERT_TRUE(reader.GOTO(1));
    EXPECT_EQ(reader.FIELDGETTRIM("NAME"), "Erster");
    EXPECT_EQ(reader.FIELDGET("INFO").toString(), "Notiz Erster");
}

TEST_F(StdDataWindow, ReadOnlyTableOnlyShowsAndASecondWindowOnTheSameTableOpens)
{
    QPointer<STDDATAWINDOW> window = STDDATAWINDOW::open(nullptr, m_table, true);
    ASSERT_TRUE(window);
    EXPECT_TRUE(field(*window, "OBJEKT")->isReadOnly());
    EXPECT_FALSE(window->findChild<QCheckBox *>("GEPRUEFT")->isEnabled());

    // A second, writable window opens while the read-only one is still alive on the same table,
    // and it reads the same first record.
    QPointer<STDDATAWINDOW> second = STDDATAWINDOW::open(nullptr, m_table, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(field(*second, "OBJEKT")->text(), "A1");
    delete second;
    delete window;
}

TEST_F(StdDataWindow, DroppedFileThatCannotBeOpenedGivesItsMessageAndNoWindow)
{
    // The damaged file has a table's extension but not a table's header; the text file has
    // neither.
    const QString damaged = m_install.writeFile("USR/kaputt.DBF", "kein dBASE-Kopf");
    const QString text = m_install.writeFile("USR/notiz.txt", "x");
    platform::RecordingMessageService boxes;
    // Counting top-level table windows would catch a failed open that still left a hidden window
    // behind.
    auto tableWindows = [] {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += qobject_cast<STDDATAWINDOW *>(widget) ? 1 : 0;
        return count;
    };
    ASSERT_EQ(tableWindows(), 0);

    QList<QPointer<STDDATAWINDOW>> opened;
    // Three files are dropped but only two reach the callback, so the text file never gets to
    // open. Its box, the second one recorded with its own caption, comes from DROP, while the
    // damaged table's open returns null after its error box.
    ui::DROP({damaged, text, m_table}, nullptr,
             [&opened](const QString &file) { opened << STDDATAWINDOW::open(nullptr, file, false); });

    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[0].isNull());
    ASSERT_FALSE(opened[1].isNull());
    EXPECT_EQ(opened[1]->windowTitle(), "Datenbank anzeigen: " + m_table);
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[0].caption, "Fehler");
    EXPECT_EQ(boxes.boxes()[0].text, "Ich konnte die Datei " + damaged + " nicht öffnen!");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(boxes.boxes()[1].caption, "File Open Error");
    EXPECT_EQ(tableWindows(), 1);   // only the good table's window
    // Only the good window needs deleting, since opened[0] is already null.
    delete opened[1];
}
