// The block chooser on folders of drawings with previews: what it shows when it opens, the
// choice by previews, list and buttons, a drawing it cannot show, its layout, and the
// catalogue window's standard way of asking it.

#include "catalog/wdlgdwgchoice.h"
#include "catalog/wdtaobjverw.h"

#include "maker/ui/mylistview.h"
#include "platform/dwgpreviewwriter.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "support/cuttexts.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using catalog::WDLGDWGCHOICE;

namespace {

// In the order the chooser lists them.
const char *const drawings[] = {"Abfall.dwg", "Bank.DWG", "Baum1.dwg", "Brunnen.DWG", "Garage.DWG", "Legende.DWG",
                                "Leuchte.DWG", "Nordpfeil.DWG", "Parkplatz.dwg", "Poller.DWG", "Strauch.DWG", "Zaun.DWG"};

// Returns the bytes of a drawing file whose embedded preview is a 40 by 30 picture filled with one
// colour, built by platform::dwgFileWithPreview from that picture and a name, so that each hue
// gives a preview of its own.
QByteArray drawingWithPreview(int hue)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(hue, 200, 200));
    return platform::dwgFileWithPreview(picture, "Zeichnung");
}

class BlockChooserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::ensureWidgetApplication();
        // The hue grows before each use, so the twelve drawings get hues 25, 50, up to 300, all
        // inside the HSV hue range of 0 to 359.
        int hue = 0;
        for (const char *name : drawings)
            m_install.writeFile(QStringLiteral("Blocks/") + QString::fromLatin1(name), drawingWithPreview(hue += 25));
    }
    QString blocks() const { return m_install.folder("Blocks"); }
    // Numbers are 1-based like the chooser's rows: path(1) is Abfall.dwg in Blocks, path(12) is
    // Zaun.DWG.
    QString path(int number) const { return blocks() + "/" + QString::fromLatin1(drawings[number - 1]); }

    // The frames shown, by number.
    static QList<int> shownFrames(const WDLGDWGCHOICE &dialog)
    {
        QList<int> shown;
        // The tests look at nine frames and previews, one page of the chooser, which matches the
        // scroll bar's page step of 9.
        for (int k = 1; k <= 9; ++k) {
            if (dialog.GRB(k)->isVisible())
                shown << k;
        }
        return shown;
    }
    static void pressInList(WDLGDWGCHOICE &dialog, int row)
    {
        // The row is 1-based; scrolling to the item first makes its visual rect lie inside the
        // viewport, so the press lands on it.
        QTreeWidgetItem *item = dialog.LVDWG()->topLevelItem(row - 1);
        dialog.LVDWG()->scrollToItem(item);
        // In the name column, which the list shows from its left edge.
        QTest::mousePress(dialog.LVDWG()->viewport(), Qt::LeftButton, {},
                          QPoint(10, dialog.LVDWG()->visualItemRect(item).center().y()));
    }
    static QStringList shownFiles(const WDLGDWGCHOICE &dialog)
    {
        QStringList files;
        // A preview with nothing in it gives an empty name, which the tests compare against
        // QString().
        for (int k = 1; k <= 9; ++k)
            files << dialog.OCXDWG(k)->dwgFileName();
        return files;
    }

    // Temporary installation whose Blocks folder SetUp fills with the twelve drawings.
    testsupport::TempInstallation m_install;
    // Collects the message boxes raised during a test; most tests expect it to stay empty.
    platform::RecordingMessageService m_boxes;
};

} // namespace

TEST_F(BlockChooserTest, OpensOnTheFirstPageWithTheFirstDrawingChosen)
{
    // The second argument lists the folders to look in, here only Blocks.
    WDLGDWGCHOICE dialog(nullptr, {blocks()});
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Datei für Block wählen...");

    maker::MYLISTVIEW *list = dialog.LVDWG();
    ASSERT_EQ(list->topLevelItemCount(), 12);
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(1), "Pfad");
    EXPECT_EQ(list->headerItem()->text(3), "Dummy");
    // The hidden column holds each row's 1-based number, checked as column 2 below.
    EXPECT_TRUE(list->isColumnHidden(list->columnIndex("Nummer")));
    for (int row = 1; row <= 12; ++row) {
        const QTreeWidgetItem *item = list->topLevelItem(row - 1);
        EXPECT_EQ(item->text(0), drawings[row - 1]);
        EXPECT_EQ(item->text(1), blocks());
        EXPECT_EQ(item->text(2), QString::number(row));
    }

    // The scroll bar value is the number of the drawing in preview 1, so it runs from 1 to 12 and
    // pages by the nine previews.
    EXPECT_EQ(dialog.VSCDWG()->minimum(), 1);
    EXPECT_EQ(dialog.VSCDWG()->maximum(), 12);
    EXPECT_EQ(dialog.VSCDWG()->pageStep(), 9);
    for (int k = 1; k <= 9; ++k) {
        EXPECT_EQ(dialog.OCXDWG(k)->dwgFileName(), path(k));
        EXPECT_TRUE(dialog.OCXDWG(k)->hasPreview()) << k;
    }
    // Only the frame around preview 1 shows; the cases below show that a frame marks the preview
    // last clicked.
    EXPECT_EQ(shownFrames(dialog), QList<int>{1});
    // Here the choice is the full path; DWG() later gives the base name in capitals without
    // extension.
    EXPECT_EQ(dialog.CHOSENDWG(), path(1));
    ASSERT_EQ(list->selectedItems().size(), 1);
    EXPECT_EQ(list->selectedItems().first(), list->topLevelItem(0));
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(BlockChooserTest, ChoiceFollowsTheLastClickAndOnlyCancellingEmptiesIt)
{
    using Act = std::function<void(WDLGDWGCHOICE &)>;
    // Returns an action clicking preview k, so a case can combine it with further steps.
    const auto clickPreview = [](int k) { return [k](WDLGDWGCHOICE &d) { QTest::mouseClick(d.OCXDWG(k), Qt::LeftButton); }; };
    struct Case
    {
        const char *what;
        Act act;
        QList<int> framesAfter; // when the act leaves the dialog open
        // Expected DWG(): base name in capitals, no folder or extension, empty when the choice was
        // given up.
        const char *dwg;
    };
    const Case cases[] = {
        {"OK right away", [](WDLGDWGCHOICE &) {}, {1}, "ABFALL"},
        {"a preview, then Abbrechen",
         [&](WDLGDWGCHOICE &d) {
             // The clicked preview does not survive Abbrechen: the result is still empty.
             clickPreview(3)(d);
             d.button("PBABBRUCH")->click();
         },
         {}, ""},
        {"the close box", [](WDLGDWGCHOICE &d) { d.close(); }, {}, ""},
        {"Escape", [](WDLGDWGCHOICE &d) { QTest::keyClick(&d, Qt::Key_Escape); }, {}, ""},
        {"double click on a preview",
         [](WDLGDWGCHOICE &d) {
             // A single click and then a double click on preview 5 close the dialog with Garage
             // chosen.
             QTest::mouseClick(d.OCXDWG(5), Qt::LeftButton);
             QTest::mouseDClick(d.OCXDWG(5), Qt::LeftButton);
             QTest::mouseRelease(d.OCXDWG(5), Qt::LeftButton);
         },
         {}, "GARAGE"},
        {"an empty preview on the last page",
         [&](WDLGDWGCHOICE &d) {
             // Value 12 puts Zaun in preview 1 and leaves previews 2 to 9 empty; clicking empty
             // preview 4 moves the frame there, and OK then yields an empty name.
             d.VSCDWG()->setValue(12);
             clickPreview(4)(d);
         },
         {4}, ""},
        {"a list item", [](WDLGDWGCHOICE &d) { pressInList(d, 11); }, {1}, "STRAUCH"},
        {"a preview, then a page down",
         [&](WDLGDWGCHOICE &d) {
             // After the page down the frame stays at position 2 and the choice stays Bank.
             clickPreview(2)(d);
             d.VSCDWG()->triggerAction(QAbstractSlider::SliderPageStepAdd);
         },
         {2}, "BANK"},
        {"keys in the list only move its selection",
         [](WDLGDWGCHOICE &d) {
             // The list gets focus so the arrow keys reach it; two presses leave the choice at
             // Abfall.
             d.LVDWG()->setFocus();
             QTest::keyClick(d.LVDWG(), Qt::Key_Down);
             QTest::keyClick(d.LVDWG(), Qt::Key_Down);
         },
         {1}, "ABFALL"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WDLGDWGCHOICE dialog(nullptr, {blocks()});
        dialog.show();
        c.act(dialog);
        // Cases that closed the dialog skip the frame check and OK; those left open are confirmed
        // with OK, so every case ends closed.
        if (dialog.isVisible()) {
            EXPECT_EQ(shownFrames(dialog), c.framesAfter);
            dialog.button("PBOK")->click();
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.DWG(), QString::fromUtf8(c.dwg));
    }
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(BlockChooserTest, ListClickShowsThatDrawingFirstAndPagingKeepsTheChoice)
{
    WDLGDWGCHOICE dialog(nullptr, {blocks()});
    dialog.show();
    // Choosing row 11 sets the scroll value to 11, so Strauch and Zaun fill previews 1 and 2 and
    // the other seven are empty.
    pressInList(dialog, 11);
    EXPECT_EQ(dialog.VSCDWG()->value(), 11);
    EXPECT_EQ(shownFiles(dialog), QStringList({path(11), path(12)}) + QStringList(7, QString()));
    // After a list choice the chosen value is the bare file name, not a path as when the dialog
    // opens.
    EXPECT_EQ(dialog.CHOSENDWG(), "Strauch.DWG");

    // One step back shows Poller first, so Strauch moves to preview 2, yet the frame stays on
    // preview 1 and the choice is unchanged.
    dialog.VSCDWG()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(dialog.OCXDWG(1)->dwgFileName(), path(10));
    EXPECT_EQ(dialog.CHOSENDWG(), "Strauch.DWG");
    EXPECT_EQ(shownFrames(dialog), QList<int>{1});
}

TEST_F(BlockChooserTest, SameNameInTwoFoldersIsListedTwiceAndEitherPreviewSelectsTheFirst)
{
    const QString other = m_install.folder("Mehr");
    m_install.writeFile("Mehr/bank.dwg", drawingWithPreview(300));
    // bank.dwg in Mehr sorts right after Bank.DWG in Blocks, giving 13 rows with the two banks in
    // rows 2 and 3.
    WDLGDWGCHOICE dialog(nullptr, {blocks(), other});
    dialog.show();
    ASSERT_EQ(dialog.LVDWG()->topLevelItemCount(), 13);
    EXPECT_EQ(dialog.LVDWG()->topLevelItem(1)->text(1), blocks());
    EXPECT_EQ(dialog.LVDWG()->topLevelItem(2)->text(1), other);
    // Previews 2 and 3 show the two banks; clicking either selects row 2 (index 1).
    for (int k : {2, 3}) {
        QTest::mouseClick(dialog.OCXDWG(k), Qt::LeftButton);
        ASSERT_EQ(dialog.LVDWG()->selectedItems().size(), 1);
        EXPECT_EQ(dialog.LVDWG()->selectedItems().first(), dialog.LVDWG()->topLevelItem(1)) << k;
    }
    // The choice still follows the last click, preview 3, which is the drawing in Mehr.
    EXPECT_EQ(dialog.CHOSENDWG(), other + "/bank.dwg");
    EXPECT_EQ(dialog.DWG(), "BANK");
}

TEST_F(BlockChooserTest, DrawingItCannotShowIsReportedLeftEmptyAndCanStillBeChosenInTheList)
{
    // A file named like a drawing whose content is plain text.
    m_install.writeFile("Kaputt/Defekt.dwg", "keine Zeichnung");
    m_install.writeFile("Kaputt/Gut.dwg", drawingWithPreview(120));
    WDLGDWGCHOICE dialog(nullptr, {m_install.folder("Kaputt")});
    dialog.show();
    // Opening raises exactly one box, for the file it cannot show.
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Systemmeldung");
    EXPECT_EQ(m_boxes.boxes().first().text, "Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!");
    // Preview 1 is left without a file name, while Gut still shows in preview 2.
    EXPECT_EQ(dialog.OCXDWG(1)->dwgFileName(), "");
    EXPECT_TRUE(dialog.OCXDWG(2)->hasPreview());
    EXPECT_EQ(dialog.LVDWG()->topLevelItemCount(), 2);

    // The list still holds the broken file, and choosing it there gives its name.
    pressInList(dialog, 1);
    dialog.button("PBOK")->click();
    EXPECT_EQ(dialog.DWG(), "DEFEKT");
}

TEST_F(BlockChooserTest, NoDrawingsLeaveEverythingEmptyAndOkChoosesNothing)
{
    // No drawings are written into either folder.
    WDLGDWGCHOICE dialog(nullptr, {m_install.folder("Fehlt"), m_install.folder("SYS")});
    dialog.show();
    EXPECT_EQ(dialog.LVDWG()->topLevelItemCount(), 0);
    EXPECT_EQ(shownFiles(dialog), QStringList(9, QString()));
    // Frame 1 shows even with nothing to show.
    EXPECT_EQ(shownFrames(dialog), QList<int>{1});
    dialog.button("PBOK")->click();
    EXPECT_EQ(dialog.DWG(), "");
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(BlockChooserTest, ControlsLieInsideTheDialogWithNoTextCut)
{
    WDLGDWGCHOICE dialog(nullptr, {blocks()});
    // Checked before show(); an empty result means no control's text is reported cut.
    EXPECT_EQ(testsupport::cutTexts(dialog), "");
    // Only direct children are checked; windows are skipped because their geometry is in screen
    // coordinates, not the dialog's.
    for (const QWidget *control : dialog.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isWindow()) {
            EXPECT_TRUE(dialog.rect().contains(control->geometry())) << control->objectName().toStdString();
        }
    }
    // Each preview inside its frame, the frames inside the preview group.
    const QRect group = dialog.findChild<QGroupBox *>("GRBVORANSICHT")->geometry();
    for (int k = 1; k <= 9; ++k) {
        EXPECT_TRUE(dialog.GRB(k)->geometry().contains(dialog.OCXDWG(k)->geometry())) << k;
        EXPECT_TRUE(group.contains(dialog.GRB(k)->geometry())) << k;
    }
    EXPECT_TRUE(dialog.button("PBOK")->isDefault());
}

TEST_F(BlockChooserTest, CatalogueWindowAsksItModallyAndGetsTheBlockName)
{
    QWidget owner;
    QString shownTitle;
    // chooseBlock blocks in a modal loop, so the timer polls every 5 ms from within that loop and
    // answers once the chooser is the active modal widget.
    QTimer answer;
    answer.setInterval(5);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<WDLGDWGCHOICE *>(QApplication::activeModalWidget());
        // Until the chooser appears, the timer simply fires again.
        if (!dialog)
            return;
        // Stopped first so that it answers only once.
        answer.stop();
        shownTitle = dialog->windowTitle();
        pressInList(*dialog, 8);
        dialog->button("PBOK")->click();
    });
    answer.start();
    const catalog::CatalogDialogs dialogs = catalog::CatalogDialogs::standard();
    // Fehlt contributes no rows, so row 8 is Nordpfeil from Blocks.
    EXPECT_EQ(dialogs.chooseBlock(&owner, {m_install.folder("Fehlt"), blocks()}), "NORDPFEIL");
    EXPECT_EQ(shownTitle, "Datei für Block wählen...");
    EXPECT_EQ(owner.cursor().shape(), Qt::ArrowCursor); // the wait pointer is gone again
}
