/*
 * Tests window helpers on real Qt widgets under a shared widget application. It covers the tab
 * control's page and name bookkeeping, centering a dialog, painting at once, and the drawing
 * chooser and open dialog with their request and answer types. It also covers dialog-unit sizing
 * from a font, the check for clipped texts on forms, and a progress dialog that keeps the window
 * thread running while work runs. Most tests build widgets on the stack and inspect geometry or
 * recorded requests. The open-dialog test drives a real QFileDialog from a zero timer, because the
 * dialog blocks in its own loop.
 */
#include "support/cuttexts.h"
#include "support/widgetapp.h"
#include "ui/dialogcenter.h"
#include "ui/dialogunits.h"
#include "ui/mytabcontrol.h"
#include "ui/wdlganimation.h"
#include "ui/windowutilities.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ui;

namespace {

class Windows : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { testsupport::ensureWidgetApplication(); }
};

} // namespace

TEST_F(Windows, TabControlRemembersEveryAppendedPageAndName)
{
    MYTABCONTROL tabs;
    EXPECT_TRUE(tabs.ATABS().isEmpty());
    EXPECT_TRUE(tabs.ANAMESYM().isEmpty());
    tabs.SETIMAGELIST({QIcon(), QIcon()});

    auto *info = new QLabel("Info");
    auto *drawings = new QLabel("Zeichnungen");
    // APPENDTAB records the name and page even when the control refuses the page. That is why
    // ATABS and ANAMESYM stay three long, with a null in the middle, while count() is two.
    EXPECT_TRUE(tabs.APPENDTAB("TAB_INFO", "Information", info, 1));
    EXPECT_FALSE(tabs.APPENDTAB("Raster", "Rasterdaten", nullptr, 2));   // refused by the control
    EXPECT_TRUE(tabs.APPENDTAB("Zeichnungen", "Zeichnungen", drawings));

    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.ANAMESYM(), QStringList({"TAB_INFO", "Raster", "Zeichnungen"}));
    ASSERT_EQ(tabs.ATABS().size(), 3);
    EXPECT_EQ(tabs.ATABS()[0], info);
    EXPECT_EQ(tabs.ATABS()[1], nullptr);
    EXPECT_EQ(tabs.ATABS()[2], drawings);

    // SELECTTAB matches names regardless of case. Selecting the refused page fails and leaves the
    // current page as it was.
    EXPECT_TRUE(tabs.SELECTTAB("zeichnungen"));
    EXPECT_EQ(tabs.CURRENTPAGE(), drawings);
    EXPECT_FALSE(tabs.SELECTTAB("Raster"));
    EXPECT_EQ(tabs.CURRENTPAGE(), drawings);
}

TEST_F(Windows, CenterPlacesTheDialogInTheMiddleOfTheDesktopKeepingItsSize)
{
    QDialog dialog;
    dialog.resize(301, 200);
    const QRect desktop = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(CENTER(dialog));
    EXPECT_EQ(dialog.size(), QSize(301, 200));
    // Leftover space is halved by a shift, so odd remainders round down. For example, on a
    // 1920-wide desktop, (1920 - 301) >> 1 = 1619 >> 1 = 809.
    EXPECT_EQ(dialog.pos(), QPoint((desktop.width() - 301) >> 1, (desktop.height() - 200) >> 1));
}

// Counts its paintings.
class PaintCounter : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

TEST_F(Windows, ForcePaintPaintsAtOnceWithoutTheEventLoop)
{
    PaintCounter window;
    window.resize(200, 100);
    window.show();
    // Processing events first lets the paint caused by show() happen, so the baseline already
    // counts it.
    QCoreApplication::processEvents();
    const int before = window.paints;
    window.update();   // pending until the event loop runs
    EXPECT_EQ(window.paints, before);
    // FORCEPAINT returns its argument and paints synchronously: one more paint arrives with no
    // event processing in between.
    EXPECT_EQ(&ui::FORCEPAINT(window), &window);
    EXPECT_EQ(window.paints, before + 1);
}

TEST_F(Windows, TheDrawingChooserAsksForDrawingsAndAnswersTheChosenFile)
{
    QWidget owner;
    QList<ui::FileDialogRequest> asked;
    QString chosen = "/plan/DBK/Hauptstraße.dwg";
    // The injected dialog checks that the owner is passed through, records each request and
    // answers with whatever chosen holds. Clearing chosen then shows that an empty answer comes
    // back as an empty name.
    const ui::FileDialog dialog = [&](QWidget *dialogOwner, const ui::FileDialogRequest &request) {
        EXPECT_EQ(dialogOwner, &owner);
        asked.append(request);
        return ui::FileDialogAnswer{chosen, 1};
    };
    EXPECT_EQ(ui::GETDWGFILENAME(&owner, dialog), "/plan/DBK/Hauptstraße.dwg");
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].save);
    EXPECT_EQ(asked[0].filters, QStringList{"AutoCAD-Zeichnungen (*.DWG *.dwg)"});
    chosen.clear();
    EXPECT_EQ(ui::GETDWGFILENAME(&owner, dialog), "");
}

TEST_F(Windows, AnOpenDialogOffersToOpenReadOnlyWhenAsked)
{
    QTemporaryDir folder;
    const QString table = folder.filePath("ORTE.DBF");
    QFile(table).open(QIODevice::WriteOnly);
    for (const bool offered : {true, false}) {
        SCOPED_TRACE(offered ? "offered" : "not offered");
        bool boxFound = false;
        // The zero timer fires inside the modal dialog's own event loop while showFileDialog
        // blocks. It looks for the read-only check box, ticks it if present, selects the table and
        // accepts.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            if (auto *box = dialog->findChild<QCheckBox *>()) {
                boxFound = box->text() == "Schreibgeschützt öffnen" && box->isVisibleTo(dialog);
                box->setChecked(true);
            }
            dialog->selectFile(table);
            static_cast<QDialog *>(dialog)->accept();   // the dialog's own check of the name
        });
        FileDialogRequest request;
        request.save = false;
        request.filters = {"dBASE-Tabellen (*.dbf *.DBF)"};
        request.offerReadOnly = offered;
        const FileDialogAnswer answer = showFileDialog(nullptr, request);
        EXPECT_EQ(answer.file, table);
        EXPECT_EQ(boxFound, offered);
        // The answer reports read-only only when the box was offered; otherwise it is false
        // whatever the callback did.
        EXPECT_EQ(answer.readOnly, offered);
    }
}

TEST_F(Windows, DialogUnitsScaleWithTheFontsAverageLetterAndHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(9);
    const QFontMetrics metrics(font);
    const QSize cell = dialogUnitsToPixels(font, {4, 8});
    // Four horizontal units are one average letter, eight vertical units one line.
    EXPECT_NEAR(cell.width(), metrics.horizontalAdvance(QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ")) / 52.0, 1.0);
    EXPECT_EQ(cell.height(), metrics.height());

    QFont larger = font;
    larger.setPointSize(18);
    const QSize form = dialogUnitsToPixels(font, {320, 200});
    const QSize largerForm = dialogUnitsToPixels(larger, {320, 200});
    // Doubling the point size must enlarge a 320 by 200 form by more than half in both directions,
    // which a fixed pixel size would fail.
    EXPECT_GT(largerForm.width(), form.width() * 3 / 2);
    EXPECT_GT(largerForm.height(), form.height() * 3 / 2);

    QDialog dialog;
    dialog.setFont(font);
    // The dialog's own font is used, so its size equals the one computed for that font above.
    resizeToDialogUnits(dialog, {320, 200});
    EXPECT_EQ(dialog.size(), form);
}

TEST_F(Windows, TheTextCheckFindsCutButtonsLabelsTabsAndHeaders)
{
    QWidget window;
    window.resize(400, 460);
    auto *button = new QPushButton(QStringLiteral("&Abbrechen"), &window);
    button->setObjectName(QStringLiteral("PB_ABBRUCH"));
    // Each widget starts too narrow for its text: a 30-pixel button, a 40-pixel label and a
    // 12-pixel header section.
    button->setGeometry(0, 0, 30, 24);
    auto *label = new QLabel(QStringLiteral("Verzeichnis für Zeichnungen"), &window);
    label->setGeometry(0, 30, 40, 20);
    auto *tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 60, 120, 80);
    for (const char *caption : {"&Projektinformationen", "&Zeichnungen", "&Rasterdaten"})
        tabs->addTab(new QWidget, QString::fromUtf8(caption));
    auto *list = new QTreeWidget(&window);
    list->setGeometry(0, 150, 300, 100);
    list->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Geändert am"), QString()});
    list->header()->resizeSection(1, 12);
    // Two bars too narrow for their three tabs: one that scrolls shows each tab whole when it
    // is current, one that does not leaves its last tab beyond its end.
    const auto threeTabs = [&window](QRect place, bool scrolls, const QStringList &captions) {
        auto *bar = new QTabWidget(&window);
        bar->setGeometry(place);
        bar->setUsesScrollButtons(scrolls);
        for (const QString &caption : captions)
            bar->addTab(new QWidget, caption);
        return bar;
    };
    threeTabs({0, 260, 200, 80}, true, {"&Erste Seite", "&Zweite Seite", "&Dritte Seite"});
    QTabWidget *fixed = threeTabs({0, 350, 200, 80}, false, {"&Vierte Seite", "&Fünfte Seite", "&Sechste Seite"});

    // Texts are reported with buttons prefixed by their object name. "Name" sits in a wide enough
    // section and must be absent. Of the narrow bars, only the fixed one's last tab counts as cut.
    const std::string cut = testsupport::cutTexts(window);
    EXPECT_NE(cut.find("PB_ABBRUCH: &Abbrechen"), std::string::npos) << cut;
    EXPECT_NE(cut.find("Verzeichnis für Zeichnungen"), std::string::npos) << cut;
    EXPECT_NE(cut.find("&Rasterdaten"), std::string::npos) << cut;
    EXPECT_NE(cut.find("Geändert am"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("Name"), std::string::npos) << cut;
    EXPECT_NE(cut.find("&Sechste Seite"), std::string::npos) << cut;
    for (const char *whole : {"&Erste Seite", "&Zweite Seite", "&Dritte Seite", "&Vierte Seite", "&Fünfte Seite"})
        EXPECT_EQ(cut.find(whole), std::string::npos) << whole << ": " << cut;

    // Giving each widget its size hint or enough width must clear every report, so the check stays
    // quiet when all texts fit.
    button->setGeometry(0, 0, button->sizeHint().width(), 24);
    label->setGeometry(0, 30, label->sizeHint().width(), 20);
    tabs->setGeometry(0, 60, 390, 80);
    list->header()->resizeSection(1, 120);
    fixed->setGeometry(0, 350, 390, 80);
    EXPECT_EQ(testsupport::cutTexts(window), "");
}

TEST_F(Windows, WorkUnderTheCopyDialogKeepsTheDialogAndItsOwnerOpen)
{
    QWidget owner;
    owner.show();
    ui::WDLGANIMATION progress(&owner, QStringLiteral("Kopieren..."));
    progress.SHOW();
    QList<bool> closed;
    QTimer attempt;
    // Every 10 ms the timer tries to close both windows. It can only fire if RUN keeps the window
    // thread's events flowing during the 150 ms of work.
    QObject::connect(&attempt, &QTimer::timeout, [&] { closed << owner.close() << progress.close(); });
    attempt.start(10);
    progress.RUN([] { QThread::msleep(150); });
    attempt.stop();
    EXPECT_FALSE(closed.isEmpty()) << "the window thread went on while the work ran";
    // Every attempt made while the work ran was refused, by both the owner and the progress
    // dialog.
    EXPECT_FALSE(closed.contains(true));
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(progress.isVisible());
    progress.ENDDIALOG();
    EXPECT_TRUE(owner.close()) << "once the work is done the owner closes again";
}
