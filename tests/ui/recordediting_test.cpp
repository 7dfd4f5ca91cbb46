/*
 * Tests a data window bound to a table server: form controls named like the table's fields show
 * the current record and write each edit into the server's record at once, while moving to another
 * record, saving or switching the view writes it to the file. SetUp creates a fresh PROJEKTE table
 * with three records in a temporary installation, and stored() reads the file back through a
 * separate server, so a test can tell a pending change from a written one. Further tests cover the
 * browse grid following the record, saving while a second process holds the record lock, copying,
 * adding and deleting records, and a copy that fails.
 */
#include "maker/myserver.h"
#include "maker/servertablemodel.h"
#include "platform/recordingmessageservice.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"
#include "ui/mydatawindow.h"

#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using maker::MYSERVER;
using platform::MessageResult;

namespace {

// A form class as the program's windows have them: controls named like the fields.
class WDTAPROJEKT_KF : public ui::MYDATAWINDOW
{
    Q_OBJECT

public:
    // The server is not owned by the window; each test declares it before the window, so it
    // outlives the window.
    explicit WDTAPROJEKT_KF(MYSERVER *server) : ui::MYDATAWINDOW(nullptr, server)
    {
        auto *layout = new QFormLayout(formView());
        for (const char *name : {"P_NAME", "P_NR", "ANLAGE"}) {
            auto *edit = new QLineEdit(formView());
            edit->setObjectName(QString::fromLatin1(name));
            layout->addRow(QString::fromLatin1(name), edit);
        }
        auto *active = new QCheckBox(QStringLiteral("Aktiv"), formView());
        active->setObjectName(QStringLiteral("AKTIV"));
        layout->addRow(active);
        // Yes/no kept as the text "1"/"0" and as the number 1/0.
        for (const char *name : {"GESPERRT", "ZAEHLT"}) {
            auto *box = new QCheckBox(QString::fromLatin1(name), formView());
            box->setObjectName(QString::fromLatin1(name));
            layout->addRow(box);
        }
        auto *info = new QPlainTextEdit(formView());
        info->setObjectName(QStringLiteral("INFO"));
        layout->addRow(QStringLiteral("Info"), info);
        // Called once all controls exist under their field names.
        bindControls();
    }

    // Both helpers return null if no child of that type carries the name.
    QLineEdit *edit(const char *name) const { return findChild<QLineEdit *>(QString::fromLatin1(name)); }
    QCheckBox *check(const char *name) const { return findChild<QCheckBox *>(QString::fromLatin1(name)); }
};

class RecordEditing : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }

    void SetUp() override
    {
        // The tests open tables by bare name such as "PROJEKTE"; TearDown clears the directory
        // again so no later test inherits it.
        maker::setWorkDirectory(m_install.dbk());
        // Each field is name, dBASE type, width and decimals: C character, N numeric, D date, L
        // logical, M memo.
        ASSERT_TRUE(MYSERVER::CREATE("PROJEKTE", {{"P_NAME", "C", 20, 0},
                                                  {"P_NR", "N", 6, 0},
                                                  {"ANLAGE", "D", 8, 0},
                                                  {"AKTIV", "L", 1, 0},
                                                  {"INFO", "M", 10, 0},
                                                  {"GESPERRT", "C", 1, 0},
                                                  {"ZAEHLT", "N", 1, 0}}));
        MYSERVER server("PROJEKTE");
        const QList<std::pair<QString, int>> projects = {{"Nord", 1001}, {"Süd", 1002}, {"West", 1003}};
        for (const auto &[name, number] : projects) {
            ASSERT_TRUE(server.APPEND());
            server.FIELDPUT("P_NAME", name);
            server.FIELDPUT("P_NR", number);
            // The day is the project number minus 1000, so 1002 gets 2 January 2026, shown later
            // as "02.01.2026".
            server.FIELDPUT("ANLAGE", QDate(2026, 1, number - 1000));
            // Only "Süd" (1002) is inactive, and only "Nord" (1001) has GESPERRT "1" and ZAEHLT 0.
            server.FIELDPUT("AKTIV", number != 1002);
            server.FIELDPUT("INFO", "Projekt " + name + "\nzweite Zeile");
            server.FIELDPUT("GESPERRT", number == 1001 ? "1" : "0");
            server.FIELDPUT("ZAEHLT", number == 1001 ? 0 : 1);
        }
        // Released before the tests open their own servers and the lock-holder process on the same
        // file.
        ASSERT_TRUE(server.UNLOCK());
    }
    void TearDown() override { maker::setWorkDirectory({}); }

    // What the file holds now, read by a server of its own.
    static QString stored(quint32 recno, const QString &field)
    {
        // A fresh server per call, so the value comes from the file and not from the buffer of the
        // server the window edits.
        MYSERVER reader("PROJEKTE", true, true);
        reader.GOTO(recno);
        return reader.FIELDGETTRIM(field);
    }

    testsupport::TempInstallation m_install;
};

} // namespace

TEST_F(RecordEditing, BoundFormShowsTheRecordAndWritesChangesIntoItAtOnce)
{
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    window.show();
    EXPECT_EQ(window.edit("P_NAME")->text(), "Nord");
    EXPECT_EQ(window.edit("P_NR")->text(), "1001");
    EXPECT_EQ(window.edit("ANLAGE")->text(), "01.01.2026");
    EXPECT_TRUE(window.findChild<QCheckBox *>("AKTIV")->isChecked());
    EXPECT_EQ(window.findChild<QPlainTextEdit *>("INFO")->toPlainText(), "Projekt Nord\nzweite Zeile");
    // The length limit comes from the C(20) width of the field.
    EXPECT_EQ(window.edit("P_NAME")->maxLength(), 20);

    // Typing appends to "Nord", and the server already holds "Nordost", although the file does not
    // get it until the move below.
    QTest::keyClicks(window.edit("P_NAME"), "ost");
    EXPECT_EQ(server.FIELDGETTRIM("P_NAME"), "Nordost");
    window.findChild<QCheckBox *>("AKTIV")->click();
    EXPECT_EQ(server.FIELDGET("AKTIV"), QVariant(false));
    window.findChild<QPlainTextEdit *>("INFO")->setPlainText("neu");
    EXPECT_EQ(server.FIELDGET("INFO").toString(), "neu");
    // Record 1 holds GESPERRT "1" and ZAEHLT 0, so the text field shows checked and the numeric
    // one unchecked; clicking both stores "0" and 1.
    EXPECT_TRUE(window.check("GESPERRT")->isChecked());
    EXPECT_FALSE(window.check("ZAEHLT")->isChecked());
    window.check("GESPERRT")->click();
    window.check("ZAEHLT")->click();
    EXPECT_EQ(server.FIELDGET("GESPERRT").toString(), "0");
    EXPECT_EQ(server.FIELDGET("ZAEHLT").toDouble(), 1.0);

    // Text that is no number is not written; leaving the control shows the record again.
    window.edit("P_NR")->setFocus();
    QTest::keyClicks(window.edit("P_NR"), "x");
    // The text now reads "1001x", which is no number, so the server keeps 1001 and Return puts
    // "1001" back in the control.
    EXPECT_EQ(server.FIELDGET("P_NR").toDouble(), 1001.0);
    QTest::keyClick(window.edit("P_NR"), Qt::Key_Return);
    EXPECT_EQ(window.edit("P_NR")->text(), "1001");

    window.SKIPNEXT();
    EXPECT_EQ(window.edit("P_NAME")->text(), "Süd");
    EXPECT_FALSE(window.findChild<QCheckBox *>("AKTIV")->isChecked());
    EXPECT_FALSE(window.check("GESPERRT")->isChecked());
    EXPECT_TRUE(window.check("ZAEHLT")->isChecked());
    EXPECT_EQ(stored(1, "P_NAME"), "Nordost");   // moving on wrote the record
    EXPECT_EQ(stored(1, "INFO"), "neu");
}

TEST_F(RecordEditing, BrowseViewFollowsTheRecordAndChoosingARowMovesThere)
{
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    window.show();
    window.VIEWTABLE();
    QTableView *grid = window.browseView();
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->currentIndex().row(), 0);

    window.GOBOTTOM();
    EXPECT_EQ(grid->currentIndex().row(), 2);
    // Grid rows count from 0 and record numbers from 1, so row 1 is record 2.
    grid->setCurrentIndex(grid->model()->index(1, 0));
    EXPECT_EQ(server.RECNO(), 2u);
    window.VIEWFORM();
    EXPECT_EQ(window.edit("P_NAME")->text(), "Süd");
}

TEST_F(RecordEditing, SaveWritesTheRecordUnderItsLockAndReleasesIt)
{
    platform::RecordingMessageService boxes;
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    QTest::keyClicks(window.edit("P_NAME"), "-Ost");
    // Typing changed only the server's record; the file still holds the old name until SAVERECORD.
    EXPECT_EQ(stored(1, "P_NAME"), "Nord");
    EXPECT_TRUE(window.SAVERECORD());
    EXPECT_EQ(stored(1, "P_NAME"), "Nord-Ost");
    EXPECT_FALSE(server.ISLOCKED());
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(RecordEditing, SaveIsRefusedWhileAnotherProgramHoldsTheRecordAndTheChangesStay)
{
    QProcess holder;
    holder.start(QStringLiteral(LOCKHOLDER), {m_install.dbk() + "/PROJEKTE.DBF", "1"});
    // Waits until the helper prints "locked", so record 1 is surely locked before the window tries
    // to save.
    ASSERT_TRUE(holder.waitForReadyRead(10000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readLine().trimmed(), "locked");

    platform::RecordingMessageService boxes;
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    window.show();
    QTest::keyClicks(window.edit("P_NAME"), "-Ost");
    EXPECT_FALSE(window.SAVERECORD());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].caption, "Änderungen speichern");
    EXPECT_EQ(boxes.boxes()[0].text, "Datensatz konnte nicht gesperrt werden, Daten nicht gespeichert!");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(stored(1, "P_NAME"), "Nord");
    EXPECT_EQ(server.FIELDGETTRIM("P_NAME"), "Nord-Ost");   // still pending, not lost
    EXPECT_EQ(window.edit("P_NAME")->text(), "Nord-Ost");

    // Switching the view warns the same way and still switches.
    window.VIEWTABLE();
    EXPECT_EQ(window.currentView(), maker::MYDATAWINDOW::View::Browse);
    // A second warning box, one per refused write.
    EXPECT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(stored(1, "P_NAME"), "Nord");

    // Closing the helper's input ends its read loop, so it exits and its lock goes with it; the
    // save then succeeds without a new box.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_TRUE(window.SAVERECORD());
    EXPECT_EQ(stored(1, "P_NAME"), "Nord-Ost");
    EXPECT_EQ(boxes.boxes().size(), 2);
}

TEST_F(RecordEditing, CopyAppendsEveryFieldOfTheRecordAndStandsOnTheCopy)
{
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    window.show();
    window.SKIPNEXT();
    QTest::keyClicks(window.edit("P_NAME"), "2");   // a pending change is copied too
    ASSERT_TRUE(window.DS_COPY());

    // The copy is appended as record 4 and becomes the current record.
    EXPECT_EQ(server.RECNO(), 4u);
    EXPECT_EQ(server.LASTREC(), 4u);
    EXPECT_EQ(window.edit("P_NAME")->text(), "Süd2");
    EXPECT_EQ(window.edit("P_NR")->text(), "1002");
    EXPECT_EQ(window.edit("ANLAGE")->text(), "02.01.2026");
    EXPECT_FALSE(window.findChild<QCheckBox *>("AKTIV")->isChecked());
    EXPECT_EQ(window.findChild<QPlainTextEdit *>("INFO")->toPlainText(), "Projekt Süd\nzweite Zeile");
    EXPECT_EQ(window.browseModel()->rowCount(), 4);
    // The grid row is looked up through the model rather than assumed to be 3.
    EXPECT_EQ(window.browseView()->currentIndex().row(), window.browseModel()->rowOfRecord(4));

    ASSERT_TRUE(window.SAVERECORD());
    EXPECT_EQ(stored(4, "P_NAME"), "Süd2");
    // The memo is stored with CR LF line ends, while the control shows a plain "\n".
    EXPECT_EQ(stored(4, "INFO"), "Projekt Süd\r\nzweite Zeile");
    // The pending edit was written to record 2 as well, not only to its copy.
    EXPECT_EQ(stored(2, "P_NAME"), "Süd2");
}

TEST_F(RecordEditing, NewRecordIsBlankAndDeleteAsksFirst)
{
    platform::RecordingMessageService boxes;
    MYSERVER server("PROJEKTE");
    WDTAPROJEKT_KF window(&server);
    window.show();

    ASSERT_TRUE(window.DS_NEU());
    EXPECT_EQ(server.RECNO(), 4u);
    EXPECT_EQ(window.edit("P_NAME")->text(), "");
    EXPECT_EQ(window.edit("ANLAGE")->text(), "");
    QTest::keyClicks(window.edit("P_NAME"), "Neu");
    ASSERT_TRUE(window.SAVERECORD());
    EXPECT_EQ(stored(4, "P_NAME"), "Neu");

    window.GOTOP();
    // Scripted answers: the first delete is refused by No, so the row count stays 4, and the
    // second is confirmed by Yes.
    boxes.script({MessageResult::No, MessageResult::Yes});
    EXPECT_FALSE(window.DS_DELETE());
    EXPECT_EQ(window.browseModel()->rowCount(), 4);
    EXPECT_TRUE(window.DS_DELETE());
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[0].caption, "Datensatz löschen");
    EXPECT_EQ(boxes.boxes()[0].text, "Sind Sie sicher, daß Sie den markierten Datensatz löschen wollen?");
    EXPECT_EQ(boxes.boxes()[0].icon, platform::MessageIcon::Question);
    EXPECT_EQ(boxes.boxes()[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(window.browseModel()->rowCount(), 3);
    // Record 1 drops out of the browse model but stays in the file, marked deleted.
    EXPECT_EQ(window.browseModel()->rowOfRecord(1), -1);
    MYSERVER reader("PROJEKTE", true, true);
    reader.GOTO(1);
    EXPECT_TRUE(reader.DELETED());
}

#include "recordediting_test.moc"

// A copy that cannot be completed (a dBASE III memo file is read only) is dropped whole: no
// half copy reaches the file at the next move.
TEST_F(RecordEditing, ACopyThatFailsLeavesNoRecordBehind)
{
    // Python's dbf package writes a dBASE III table with one memo field and one record, in
    // Windows-1252.
    const QString script = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'P_NAME C(20); INFO M', dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Alt', 'Notiz'))
t.close()
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, m_install.dbk() + "/ALT.DBF"});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();

    MYSERVER server("ALT", true, false, "DBFNTX");
    ASSERT_TRUE(server.USED()) << server.STATUS().toStdString();
    ui::MYDATAWINDOW window(nullptr, &server);
    // The copy fails, and neither the following move nor a fresh reader finds a second record.
    EXPECT_FALSE(window.DS_COPY());
    server.GOTOP();   // a move writes what is pending
    EXPECT_EQ(server.LASTREC(), 1u);
    MYSERVER reader("ALT", true, true, "DBFNTX");
    EXPECT_EQ(reader.RECCOUNT(), 1u);
}
