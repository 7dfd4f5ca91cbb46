/*
 * Tests the widget layer: dialogs and the result they end with, commands run by the name of an
 * invokable method, the list view's captions, widths, sorting and column sizing, and the
 * explorer's mouse events and pane widths. Widgets need an application object, which the suite
 * makes once. CommandTarget counts calls so a test sees which names reached a method.
 * RecordingExplorer overrides the explorer's event methods to log each one with its item's text,
 * so real mouse input can be checked against an exact ordered list of events.
 */
#include "maker/ui/mydialogwindow.h"
#include "maker/ui/myexplorer.h"
#include "maker/ui/mylistview.h"
#include "maker/ui/windowsupport.h"
#include "maker/windowlogic.h"
#include "support/widgetapp.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QIcon>
#include <QPixmap>
#include <gtest/gtest.h>

using namespace maker;

namespace {

class Windows : public ::testing::Test
{
protected:
    // Made once and shared by every test of the suite.
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }
};

class CommandTarget : public QObject
{
    Q_OBJECT

public:
    // Q_INVOKABLE puts GOTOP in the meta-object so it can be called by name; notInvokable is left
    // out of it on purpose.
    Q_INVOKABLE void GOTOP() { ++calls; }
    void notInvokable() { ++calls; }
    // Both methods raise it, so a count that stays the same proves a name ran nothing.
    int calls = 0;
};

// A press and release reach the view as one click first, then the double-click event is sent on
// its own, so handlers see both.
void doubleClick(QWidget *viewport, QPoint at)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);
    QMouseEvent event(QEvent::MouseButtonDblClick, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
}

class RecordingExplorer : public MYEXPLORER
{
public:
    // Built with true as second argument; the pane-width test uses false, where paneLabel(1) is
    // null.
    RecordingExplorer() : MYEXPLORER(nullptr, true) {}
    QStringList events;

protected:
    // An event without an item, such as a press below the last entry, is logged with '-'.
    static QString text(QTreeWidgetItem *item) { return item ? item->text(0) : QStringLiteral("-"); }
    // Every override appends its name and the item's text to one list, so the order of all events
    // can be compared; the previous item is not recorded.
    void TREEVIEWSELECTIONCHANGED(QTreeWidgetItem *current, QTreeWidgetItem *) override
    {
        events << "TREEVIEWSELECTIONCHANGED " + text(current);
    }
    void TREEVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton) override
    {
        events << "TREEVIEWMOUSEBUTTONDOWN " + text(item);
    }
    void TREEVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item) override
    {
        events << "TREEVIEWMOUSEBUTTONDOUBLECLICK " + text(item);
    }
    void LISTVIEWMOUSEBUTTONDOWN(QTreeWidgetItem *item, Qt::MouseButton) override
    {
        events << "LISTVIEWMOUSEBUTTONDOWN " + text(item);
    }
    void LISTVIEWMOUSEBUTTONDOUBLECLICK(QTreeWidgetItem *item) override
    {
        events << "LISTVIEWMOUSEBUTTONDOUBLECLICK " + text(item);
    }
    // Column clicks report the column's name, not its index.
    void LISTVIEWCOLUMNCLICK(const QString &column) override { events << "LISTVIEWCOLUMNCLICK " + column; }
};

} // namespace

TEST_F(Windows, ModalDialogAnswersTheResultItWasEndedWith)
{
    MYDIALOGWINDOW dialog(nullptr);
    // The timer fires only once SHOW's loop runs, so ENDDIALOG(1) ends it from inside and SHOW
    // returns that result.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.ENDDIALOG(1); });
    EXPECT_EQ(dialog.SHOW(), 1);
    EXPECT_EQ(dialog.RESULT(), 1);

    // DESTROY ends the loop without a result, so SHOW gives 0.
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.DESTROY(); });
    EXPECT_EQ(dialog.SHOW(), 0);

    // Escape likewise ends it with 0.
    QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.SHOW(), 0);
}

TEST_F(Windows, ModelessDialogReturnsAtOnceAndKeepsItsResult)
{
    // False as second argument makes the dialog modeless: SHOW returns 0 at once and leaves it
    // visible, and ENDDIALOG hides it and keeps the result for RESULT.
    MYDIALOGWINDOW dialog(nullptr, false);
    EXPECT_FALSE(dialog.isModal());
    EXPECT_EQ(dialog.SHOW(), 0);
    EXPECT_TRUE(dialog.isVisible());
    dialog.ENDDIALOG(2);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.RESULT(), 2);
}

TEST_F(Windows, CommandsRunTheInvokableOfThatNameOrNothing)
{
    CommandTarget target;
    // Only invokable methods count: an unknown name, a plain method and a slot all return false
    // and leave calls at 1.
    EXPECT_TRUE(invokeByName(target, "GOTOP"));
    EXPECT_FALSE(invokeByName(target, "DS_NEU"));
    EXPECT_FALSE(invokeByName(target, "notInvokable"));
    EXPECT_FALSE(invokeByName(target, "deleteLater"));   // slots are not commands
    EXPECT_EQ(target.calls, 1);

    QAction known, unknown;
    // Binding an unknown name is accepted, but triggering that action runs nothing, so the two
    // triggers raise calls by one.
    bindCommand(known, target, "GOTOP");
    bindCommand(unknown, target, "DS_DELETE");
    known.trigger();
    unknown.trigger();
    EXPECT_EQ(target.calls, 2);
}

TEST_F(Windows, ListViewRestoresSavedCaptionsAndKnowsTheClickedColumn)
{
    MYLISTVIEW list;
    // Columns are addressed by the name given first; the second argument is the header caption and
    // the width is optional.
    list.ADDCOLUMN("P_NAME", "Name", 120);
    list.ADDCOLUMN("Groesse", "Größe");
    // The saved captions are what RESTORECAPTION brings back, undoing the changed one.
    list.SAVECAPTION();
    list.SETCAPTION("P_NAME", "Name >");
    EXPECT_EQ(list.CAPTION("P_NAME"), "Name >");
    list.RESTORECAPTION();
    EXPECT_EQ(list.CAPTION("P_NAME"), "Name");
    EXPECT_EQ(list.CAPTION("Groesse"), "Größe");
    EXPECT_EQ(list.COLUMNWIDTH("P_NAME"), 120);
    list.SETCOLUMNWIDTH("Groesse", 0);
    EXPECT_EQ(list.COLUMNWIDTH("Groesse"), 0);
    // A name without a column gives -1.
    EXPECT_EQ(list.columnIndex("Datum"), -1);

    QStringList clicked;
    QObject::connect(&list, &MYLISTVIEW::columnClicked, [&clicked](const QString &c) { clicked << c; });
    list.show();
    QHeaderView *header = list.header();
    // Five pixels into the first section falls on P_NAME whatever its width.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    EXPECT_EQ(clicked, QStringList{"P_NAME"});
    // The last clicked column stays known after the signal.
    EXPECT_EQ(list.SYMLVCLICKED(), "P_NAME");
}

TEST_F(Windows, ListViewSortsNumbersByValueAndTextsByText)
{
    MYLISTVIEW list;
    list.ADDCOLUMN("P_NAME", "Name");
    list.ADDCOLUMN("Groesse", "Größe");
    const QList<std::pair<QString, qint64>> rows = {{"b.dwg", 100}, {"a.dwg", 9}, {"c.dwg", 20}};
    for (const auto &[name, size] : rows) {
        auto *item = new QTreeWidgetItem(&list);
        item->setText(0, name);
        // Sizes are stored as numbers, so they sort by value: 9, 20, 100; as text they would sort
        // 100, 20, 9.
        item->setData(1, Qt::DisplayRole, size);
    }
    auto column = [&list](int c) {
        QStringList texts;
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            texts << list.topLevelItem(i)->text(c);
        return texts;
    };
    list.SORTITEMS("Groesse", Qt::AscendingOrder);
    EXPECT_EQ(column(1), QStringList({"9", "20", "100"}));
    list.SORTITEMS("P_NAME", Qt::DescendingOrder);
    EXPECT_EQ(column(0), QStringList({"c.dwg", "b.dwg", "a.dwg"}));

    const int before = list.COLUMNWIDTH("P_NAME");
    // A 200-letter name wider than the column, which AUTOSIZE must widen.
    list.topLevelItem(0)->setText(0, QString(200, QLatin1Char('W')));
    list.AUTOSIZE();
    EXPECT_GT(list.COLUMNWIDTH("P_NAME"), before);

    // The same widths as the item delegate's own measure of every entry.
    list.topLevelItem(1)->setText(1, "Größe in Quadratmetern");
    // An empty text and a column filled only in some rows add cases to the measure.
    list.topLevelItem(2)->setText(0, "");
    list.ADDCOLUMN("Datum", "Geändert am");
    list.topLevelItem(0)->setText(2, "01.12.2026");
    list.topLevelItem(1)->setText(2, "01.12.2026");
    // More texts than the measure lays out, the widest with fewer letters than others.
    for (int i = 0; i < 40; ++i)
        new QTreeWidgetItem(&list, {QString(30, u'i') + QString::number(i)});
    new QTreeWidgetItem(&list, {QString(20, u'W')});
    // Measures after adding 41 rows of varying width.
    list.AUTOSIZE();
    QList<int> measured;
    for (int c = 0; c < list.columnCount(); ++c)
        measured << list.columnWidth(c);
    // Each column is shrunk and resized by Qt's own measure; equal widths show AUTOSIZE computes
    // the same width as resizeColumnToContents.
    for (int c = 0; c < list.columnCount(); ++c) {
        list.setColumnWidth(c, 5);
        list.resizeColumnToContents(c);
        EXPECT_EQ(list.columnWidth(c), measured.at(c)) << c;
    }

    // Icons on every entry of a column widen it as the delegate draws them.
    QPixmap picture(16, 16);
    picture.fill(Qt::red);
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        list.topLevelItem(i)->setIcon(0, QIcon(picture));
    list.AUTOSIZE();
    const int withIcons = list.columnWidth(0);
    EXPECT_GT(withIcons, measured.at(0));
    list.setColumnWidth(0, 5);
    list.resizeColumnToContents(0);
    EXPECT_EQ(list.columnWidth(0), withIcons);
}

TEST_F(Windows, ExplorerDeliversPaneEventsToMethodsOfTheSameNames)
{
    RecordingExplorer explorer;
    explorer.resize(600, 400);
    // project is a child of root, which is expanded so project has a visible rectangle to click.
    auto *root = new QTreeWidgetItem(explorer.treeView(), {"Projekte"});
    auto *project = new QTreeWidgetItem(root, {"Nord"});
    root->setExpanded(true);
    explorer.listView()->ADDCOLUMN("P_NAME", "Name");
    new QTreeWidgetItem(explorer.listView(), {"Nord"});
    explorer.show();
    // Item rectangles and clicks are only valid once the window is shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    // Drops whatever showing the window logged, so only the clicks below are compared.
    explorer.events.clear();

    QWidget *tree = explorer.treeView()->viewport();
    QTest::mouseClick(tree, Qt::LeftButton, {}, explorer.treeView()->visualItemRect(project).center());
    // Clicking root after project moves the selection, so a mouse-down and a selection change come
    // before the double-click.
    doubleClick(tree, explorer.treeView()->visualItemRect(root).center());
    QWidget *list = explorer.listView()->viewport();
    const QPoint onEntry = explorer.listView()->visualItemRect(explorer.listView()->topLevelItem(0)).center();
    QTest::mouseClick(list, Qt::LeftButton, {}, onEntry);
    doubleClick(list, QPoint(onEntry.x(), list->height() - 3));   // below the only entry
    QHeaderView *header = explorer.listView()->header();
    // Five pixels into the header hits the first column, P_NAME.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(5, header->height() / 2));

    // Each press logs one mouse-down, the double-click event only its double-click; only the tree
    // logs selection changes.
    const QStringList expected = {
        "TREEVIEWMOUSEBUTTONDOWN Nord",      "TREEVIEWSELECTIONCHANGED Nord",
        "TREEVIEWMOUSEBUTTONDOWN Projekte",  "TREEVIEWSELECTIONCHANGED Projekte",
        "TREEVIEWMOUSEBUTTONDOUBLECLICK Projekte",
        "LISTVIEWMOUSEBUTTONDOWN Nord",      "LISTVIEWMOUSEBUTTONDOWN -",
        "LISTVIEWMOUSEBUTTONDOUBLECLICK -",  "LISTVIEWCOLUMNCLICK P_NAME",
    };
    // Compared as joined text so a mismatch prints both whole lists.
    EXPECT_EQ(explorer.events.join("\n").toStdString(), expected.join("\n").toStdString());
}

TEST_F(Windows, ExplorerPaneWidthsFollowTheSplitter)
{
    MYEXPLORER explorer(nullptr, false);
    // With false as second argument there is no label over pane 1.
    EXPECT_EQ(explorer.paneLabel(1), nullptr);
    explorer.resize(900, 400);
    explorer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&explorer));
    // The panes share the width between them: for a total of 891, pane 1 set to 297 leaves 594 for
    // pane 2.
    const int total = explorer.PANEWIDTH(1) + explorer.PANEWIDTH(2);
    explorer.SETPANEWIDTH(1, total / 3);
    EXPECT_EQ(explorer.PANEWIDTH(1), total / 3);
    EXPECT_EQ(explorer.PANEWIDTH(2), total - total / 3);
}

#include "windows_test.moc"
