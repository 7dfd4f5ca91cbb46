/*
 * Drives the balance window WDTAFLBIL with its table and schema pages, the object explorer
 * WEXPLOBJTOP, the printed reports and the workbook, all over balance tables written into a
 * temporary installation. BalanceWindowTest points the maker work directory at the installation's
 * DBK folder for each test, where schemas and report templates are read, and on teardown destroys
 * windows that scheduled their own deletion. BalanceZoomTest also puts a recording CAD application
 * into the acad globals so that zoom commands can be read back as command lines. Results are
 * checked where they land: recorded message boxes, the clipboard, the recording desktop opener,
 * workbook cells, and PDF text read with pdftotext.
 */
#include "balance/ui/balancereport.h"
#include "balance/balanceschemas.h"
#include "balance/balanceworkbook.h"
#include "balance/ui/wdtaflbil.h"
#include "balance/ui/wdtaflbilschema.h"
#include "balance/ui/wdtaflbiltable.h"
#include "balance/ui/wexplobjtop.h"
#include "balancefixture.h"
#include "lockedsteps.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "maker/myserver.h"
#include "maker/registry.h"
#include "platform/recordingdesktopopener.h"
#include "platform/recordingmessageservice.h"
#include "platform/ui/qtmessageservice.h"
#include "support/cadstandin.h"
#include "support/cuttexts.h"
#include "support/familylocks.h"
#include "support/scopedenv.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"
#include "ui/mytabcontrol.h"
#include "xbase/file.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>

#include <functional>
#include <list>

using namespace balance;
using namespace balance::ui;
using testsupport::Row;

namespace {

// The registry key under which the QuickZoom setting is written and read by the zoom tests.
const QString kSettingsKey = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Projekt";

// Delivers pending DeferredDelete events, so windows closed through deleteLater are destroyed now
// and their QPointers turn null and the open count drops.
void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QStringList tabCaptions(const WDTAFLBIL &window)
{
    QStringList captions;
    for (int i = 0; i < window.tabs()->count(); ++i)
        captions << window.tabs()->tabText(i);
    return captions;
}

// The tree as indented lines.
QStringList treeLines(const QTreeWidget &tree)
{
    QStringList lines;
    // QTreeWidgetItemIterator needs a non-const tree and walks items in pre-order, parents before
    // their children.
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget *>(&tree)); *it; ++it) {
        int depth = 0;
        // Depth counts ancestors, so a top-level item gets no indent and a grandchild four blanks.
        for (const QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        lines << QString(depth * 2, u' ') + (*it)->text(0);
    }
    return lines;
}

// "Leer" without nodes; "Nutzung": Gesamt > Wohnen > 0101, Gesamt > Gewerbe > 0201.
void writeSchemas()
{
    BalanceSchemas schemas;
    ASSERT_GT(schemas.createSchema("Nutzung"), 0);
    ASSERT_TRUE(schemas.addSumNode(1, "Gesamt"));
    ASSERT_TRUE(schemas.addGroup(1, "Gesamt", "Wohnen"));
    ASSERT_TRUE(schemas.addGroup(1, "Gesamt", "Gewerbe"));
    ASSERT_TRUE(schemas.addArea(1, "Wohnen", {"0101 Wohngebiet", "0101"}, {}));
    ASSERT_TRUE(schemas.addArea(1, "Gewerbe", {"0201 Gewerbegebiet", "0201"}, {}));
    ASSERT_GT(schemas.createSchema("Leer"), 0);
}

// The text of a PDF as poppler reads it: laid out as on the page, or with "-raw" in the order
// it was written.
QString pdfText(const QString &file, const QString &mode = "-layout")
{
    // Output goes to "-" so it is read from standard output; a run over 30 seconds or a failing
    // exit yields a marker text that makes every following check fail visibly.
    QProcess process;
    process.start("pdftotext", {mode, file, "-"});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return "<pdftotext failed>";
    return QString::fromUtf8(process.readAllStandardOutput());
}

class BalanceWindowTest : public testsupport::BalanceFolderTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first so the installation and folder exist before the work
        // directory points into it.
        BalanceFolderTest::SetUp();
        testsupport::ensureWidgetApplication();
        // The DBK folder is where the schema tables and the report templates copied by
        // shipTemplates are looked up.
        maker::setWorkDirectory(m_install.dbk());
    }
    void TearDown() override
    {
        // Windows closed during the test are destroyed before the work directory is reset.
        deleteClosedWindows();
        maker::setWorkDirectory({});
    }

    // The window is opened with the area table; the length and quantity tables of the same drawing
    // are found beside it, as the tab tests show.
    QString areaTable() const { return folder() + "FL_Plan.DBF"; }
    void writeAll()
    {
        // Areas are written with two decimals, lengths and quantities with none.
        testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
        testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, testsupport::lengthRows());
        testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, testsupport::quantityRows());
    }
    void shipTemplates() const
    {
        for (const QString name : {"flbil.rpt", "Linbil.rpt", "Mengbil.rpt", "FlBilSch.rpt"}) {
            // The templates come from the source tree's BALANCE_REPORTS folder; until this runs,
            // printing reports a missing template.
            QFile shipped(QStringLiteral(BALANCE_REPORTS) + "/" + name);
            ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
            m_install.writeFile("DBK/" + name, shipped.readAll());
        }
    }
};

} // namespace

TEST_F(BalanceWindowTest, TabsFollowTheTablesThatHaveRecords)
{
    // Each case names the rows of the three tables and the tabs the window must show for them.
    struct Case
    {
        QString name;
        QList<Row> areas, lengths, quantities;
        QStringList tabs;
    };
    const QList<Case> cases{
        {"all three", testsupport::areaRows(), testsupport::lengthRows(), testsupport::quantityRows(),
         {"Schematische Darstellung Flächen", "Tabelle Flächen", "Tabelle Linien", "Tabelle Mengen"}},
        {"only quantities", {}, {}, testsupport::quantityRows(), {"Tabelle Mengen"}},
        {"lengths and quantities", {}, testsupport::lengthRows(), testsupport::quantityRows(),
         {"Tabelle Linien", "Tabelle Mengen"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // A table written with no rows has no records, and its tab is left out; the schema tab
        // comes only with the area table.
        testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, c.areas);
        testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, c.lengths);
        testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, c.quantities);
        WDTAFLBIL window(nullptr, areaTable());
        EXPECT_EQ(window.windowTitle(), "Bilanz");
        EXPECT_EQ(tabCaptions(window), c.tabs);
        // The first tab shown is always the current one.
        EXPECT_EQ(window.tabs()->currentIndex(), 0);
        EXPECT_EQ(window.excelButton()->text(), "&Excel");
        EXPECT_TRUE(m_messages.boxes().isEmpty());
    }
}

TEST_F(BalanceWindowTest, WithoutBalanceDataTheWindowSaysSoAndCloses)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, {});
    const int before = WDTAFLBIL::openCount();
    // The window is created on the heap because it deletes itself; the QPointer shows when that
    // has happened.
    QPointer<WDTAFLBIL> window = new WDTAFLBIL(nullptr, areaTable());
    EXPECT_EQ(WDTAFLBIL::openCount(), before + 1);
    // With no records at all, SHOW puts up the box and leaves the window hidden.
    window->SHOW();
    EXPECT_FALSE(window->isVisible());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Brelvane - Bilanzierung");
    EXPECT_EQ(m_messages.boxes().at(0).text, "Keine Bilanzdaten vorhanden!\r\nIch kann keine Bilanz anzeigen.");
    deleteClosedWindows();
    // After the deferred deletion the window is gone and the count is back where it was.
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(WDTAFLBIL::openCount(), before);
}

TEST_F(BalanceWindowTest, TheWindowCountsWhileItExistsHoweverItIsClosed)
{
    writeAll();
    const int before = WDTAFLBIL::openCount();
    QPointer<WDTAFLBIL> closedByUser = new WDTAFLBIL(nullptr, areaTable());
    // The third argument opens the window on top, as the zoom tests use it.
    auto *deleted = new WDTAFLBIL(nullptr, areaTable(), true);
    EXPECT_EQ(WDTAFLBIL::openCount(), before + 2);
    // Deleting directly lowers the count at once, without deferred deletion.
    delete deleted;
    EXPECT_EQ(WDTAFLBIL::openCount(), before + 1);
    closedByUser->SHOW();
    // Closing by the user only schedules deletion; the count drops once deleteClosedWindows runs.
    closedByUser->close();
    deleteClosedWindows();
    EXPECT_TRUE(closedByUser.isNull());
    EXPECT_EQ(WDTAFLBIL::openCount(), before);
}

TEST_F(BalanceWindowTest, PagesListEveryRecordAndCopyTheirBalance)
{
    writeAll();
    WDTAFLBIL window(nullptr, areaTable());
    // One table page for each of the three tables.
    ASSERT_EQ(window.pages().size(), 3);
    const QAbstractItemModel *list = window.pages().at(0)->list()->model();
    ASSERT_EQ(list->rowCount(), 3);
    // The area list has one column more than the quantity list checked below.
    EXPECT_EQ(list->columnCount(), 12);
    EXPECT_EQ(list->headerData(2, Qt::Horizontal), "Fläche (m²)");
    EXPECT_EQ(list->headerData(3, Qt::Horizontal), "Fläche (ha)");
    // The hectare column is square metres divided by 10000 with two places, e.g. 800 m² give 0.08.
    EXPECT_EQ(list->index(1, 3).data(), "0.08");
    EXPECT_EQ(list->index(1, 3).data(Qt::TextAlignmentRole), int(Qt::AlignRight | Qt::AlignVCenter));
    EXPECT_EQ(list->index(2, 0).data(), "0201");
    EXPECT_EQ(window.pages().at(2)->list()->model()->columnCount(), 11);
    // Each column holds its caption and its widest value (the codes, "Fläche (m²)", "Wert 1").
    EXPECT_EQ(testsupport::cutTexts(window), "");

    for (WDTAFLBILTABLE *page : window.pages()) {
        // Each page copies its own balance, and the clipboard must equal clipboardText of that
        // same balance.
        ASSERT_TRUE(page->PBKOPIEREN());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), clipboardText(page->balance()));
    }
    // Each copy confirms with one box, in page order.
    ASSERT_EQ(m_messages.boxes().size(), 3);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Flächenbilanz");
    EXPECT_EQ(m_messages.boxes().at(0).text,
              "Das Ergebnis für die Flächenbilanz wurde\r\nin die Windows-Zwischenablage kopiert!");
    EXPECT_EQ(m_messages.boxes().at(1).text,
              "Das Ergebnis für die Längenbilanz wurde\r\nin die Windows-Zwischenablage kopiert!");
    EXPECT_EQ(m_messages.boxes().at(2).caption, "Mengenbilanz");
}

TEST_F(BalanceWindowTest, TheWorkbookButtonWritesAllPagesAndOpensOrTellsWhereTheWorkbookIs)
{
    writeAll();
    // The recording opener catches the request to open the workbook instead of starting a program.
    platform::RecordingDesktopOpener desktop;
    WDTAFLBIL window(nullptr, areaTable());
    // The workbook is named after the drawing and written beside the tables.
    window.PBEXCEL();
    EXPECT_EQ(desktop.openedFiles(), QStringList{folder() + "Plan.xlsx"});
    EXPECT_TRUE(QFile::exists(folder() + "Plan.xlsx"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());

    // With opening failing, the window falls back to a box naming the workbook's path.
    desktop.opens = false;
    window.PBEXCEL();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(m_messages.boxes().at(0).text.contains(folder() + "Plan.xlsx"));
}

// A desktop without any program: the freedesktop.org folders are empty, no desktop
// environment is named.
class DesktopWithoutPrograms
{
public:
    DesktopWithoutPrograms()
    {
        // Every freedesktop.org data and config search path points at the same empty temporary
        // folder.
        for (const char *name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"})
            m_environment.emplace_back(name, m_empty.path().toLocal8Bit());
        // nullopt unsets the variables that would name a desktop environment.
        for (const char *name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            m_environment.emplace_back(name, std::nullopt);
    }

private:
    // Declared before the environment entries, so the empty folder is destroyed only after them.
    QTemporaryDir m_empty;
    // A std::list never moves its elements when more are added, so each entry stays where it was
    // built.
    std::list<testsupport::ScopedEnv> m_environment;
};

// The workbook is written, and where no program takes it the box says so before the button
// returns, owned by the window (so that it stays above a window kept on top).
TEST_F(BalanceWindowTest, WithoutAProgramForWorkbooksTheWindowItselfSaysWhereTheWorkbookIs)
{
    writeAll();
    DesktopWithoutPrograms desktop;
    WDTAFLBIL window(nullptr, areaTable(), true);
    window.SHOW();
    window.PBEXCEL();
    EXPECT_TRUE(QFile::exists(folder() + "Plan.xlsx"));
    ASSERT_EQ(m_messages.boxes().size(), 1);
    const platform::MessageBoxRequest &box = m_messages.boxes().at(0);
    // The box is owned by the window itself, so it stays above a window kept on top.
    EXPECT_EQ(box.owner, &window);
    EXPECT_EQ(box.text, "Die Bilanz wurde in die Arbeitsmappe\r\n" + folder() +
                            "Plan.xlsx\r\ngeschrieben. Für diesen Dateityp ist kein Programm eingerichtet, das sie öffnen kann.");
}

// The CAD side replaces the balance window (its SHOWFLBIL deletes the old one) while the box
// is still open: the box goes with the window and nothing blocks the new one.
TEST_F(BalanceWindowTest, TheNoProgramBoxGoesWithItsWindowAndLeavesTheNextOneFree)
{
    writeAll();
    DesktopWithoutPrograms desktop;
    // Real boxes are needed here so that a modal widget exists; the previous service is returned
    // and restored at the end.
    platform::QtMessageService realBoxes;
    platform::MessageService *recording = platform::installMessageService(&realBoxes);
    auto *window = new WDTAFLBIL(nullptr, areaTable(), true);
    window->SHOW();
    QPointer<QWidget> box;
    // While PBEXCEL waits in the box's modal loop, this timer looks every 20 ms for the box and
    // then deletes the window under it.
    QTimer replace;
    QObject::connect(&replace, &QTimer::timeout, [&] {
        if (!window || !QApplication::activeModalWidget())
            return;
        box = QApplication::activeModalWidget();
        EXPECT_EQ(box->parentWidget(), window);
        delete window;
        window = nullptr;
    });
    replace.start(20);
    // A last resort after 20 seconds closes any box still open, so a box that never goes cannot
    // hang the test.
    QTimer::singleShot(20000, [&] {
        if (QWidget *open = QApplication::activeModalWidget())
            open->close();
    });
    window->PBEXCEL();
    replace.stop();
    // A null window means the timer found the box and replaced the window.
    EXPECT_EQ(window, nullptr) << "the box never came";
    // The box went with its owner window.
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    WDTAFLBIL next(nullptr, areaTable(), true);
    next.SHOW();
    // The next window opens without any leftover modal box blocking it.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    platform::installMessageService(recording);
}

TEST_F(BalanceWindowTest, ReportsPrintTheShippedTemplatesAndAMissingTemplateIsReported)
{
    writeAll();
    WDTAFLBIL window(nullptr, areaTable());
    // Templates have not been shipped yet, so printing names the missing flbil.rpt.
    window.pages().at(0)->PBDRUCKEN();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().at(0).caption, "Flächenbilanz");
    EXPECT_TRUE(m_messages.boxes().at(0).text.startsWith("Die Druckvorlage flbil.rpt fehlt oder ist fehlerhaft"));

    shipTemplates();
    struct Case
    {
        int page;
        QStringList lines;   // each must appear, in this order
    };
    const QList<Case> cases{
        {0,
         {"Flächenbilanz", "Einzelnachweis der Flächen", "0101", "Wohngebiet", "1200.00", "0.12", "0201",
          "Kumulierter Nachweis der Flächen", "0101", "Wohngebiet", "2000.00", "0.20", "0201", "500.00", "0.05"}},
        {1, {"Längenbilanz", "Einzelnachweis der Längen", "1500", "1.50", "Kumulierter Nachweis", "4000", "4.00"}},
        {2, {"Mengenbilanz", "Einzelnachweis der Mengen", "EFH", "12.50", "Kumulierter Nachweis", "0901", "5"}},
    };
    for (const Case &c : cases) {
        const WDTAFLBILTABLE *page = window.pages().at(c.page);
        // The page's title labels the failures of this case.
        SCOPED_TRACE(textsOf(page->mode()).title.toStdString());
        platform::reports::Report report = balanceReport(m_install.dbk(), page->balance());
        ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
        const QString pdf = folder() + "report.pdf";
        ASSERT_TRUE(report.writePdf(pdf, balancePrintTexts(page->mode()).title));
        const QString text = pdfText(pdf);
        // U+2026, the horizontal ellipsis, marks text that was cut short to fit its column.
        EXPECT_FALSE(text.contains(QChar(0x2026))) << "a heading or value cut short:\n" << text.toStdString();
        qsizetype at = 0;
        for (const QString &line : c.lines) {
            // Each line is searched from the end of the previous match, so e.g. the second "0101"
            // must come after "Kumulierter Nachweis der Flächen".
            const qsizetype found = text.indexOf(line, at);
            EXPECT_GE(found, 0) << line.toStdString() << "\n" << text.toStdString();
            if (found >= 0)
                at = found + line.size();
        }
    }
}

namespace {

class BalanceZoomTest : public BalanceWindowTest
{
protected:
    void SetUp() override
    {
        BalanceWindowTest::SetUp();
        testsupport::usePrivateSessionBus();
        // The globals are reset first so no earlier test's state leaks in.
        acad::globals() = acad::AcadGlobals{};
        m_cad = std::make_unique<testsupport::CadStandin>();
        // The recording CAD application receives every command the windows send.
        acad::globals().goAcad = m_cad->application();
        // The version is read back through the same variable call the code under test uses.
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
    }
    void TearDown() override
    {
        // The globals are cleared before m_cad is destroyed, so they never refer to a destroyed
        // application.
        acad::globals() = acad::AcadGlobals{};
        BalanceWindowTest::TearDown();
    }

    QStringList zoomLines() const
    {
        QStringList lines;
        // Only the object zoom commands count; other command lines the application recorded are
        // skipped.
        for (const QString &line : m_cad->commandLines()) {
            if (line.startsWith("(C:OBJZEIG"))
                lines << line;
        }
        return lines;
    }

    std::unique_ptr<testsupport::CadStandin> m_cad;
};

} // namespace

TEST_F(BalanceZoomTest, AutoZoomOnTopZoomsAtOnceOtherwiseTheShowButtonDoes)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2,
                                   {{"0101", "Wohngebiet", 10, "1A"}, {"0102", "Mischgebiet", 20, "2B\") (x"}});
    // QuickZoom "0" starts with automatic zoom off.
    ASSERT_TRUE(maker::RegistryWrite(platform::Hive::CurrentUser, kSettingsKey, "QuickZoom", "0"));

    WDTAFLBIL onTop(nullptr, areaTable(), true);
    EXPECT_FALSE(onTop.zoomBox()->isHidden());
    EXPECT_FALSE(onTop.QUICKZOOM());
    WDTAFLBILTABLE *page = onTop.pages().at(0);
    // The show button stays disabled until a row is chosen.
    EXPECT_FALSE(page->showButton()->isEnabled());
    page->LISTVIEWMOUSEBUTTONDOWN(0);
    EXPECT_TRUE(page->showButton()->isEnabled());
    // Without automatic zoom a click only selects.
    EXPECT_TRUE(zoomLines().isEmpty());
    page->PBZEIGEN();
    // The handle is sent quoted in an OBJZEIG command.
    EXPECT_EQ(zoomLines(), QStringList{"(C:OBJZEIG \"1A\") "});

    // Clicking the box turns automatic zoom on and stores "1"; the show button is then disabled as
    // clicks zoom by themselves.
    onTop.zoomBox()->click();
    EXPECT_EQ(maker::RegistryReadString(platform::Hive::CurrentUser, kSettingsKey, "QuickZoom"), "1");
    EXPECT_FALSE(page->showButton()->isEnabled());
    page->LISTVIEWMOUSEBUTTONDOWN(0);
    // Now a click zooms at once, giving the second command.
    EXPECT_EQ(zoomLines().size(), 2);
    // A handle that is no AutoCAD handle never reaches AutoCAD.
    page->LISTVIEWMOUSEBUTTONDOWN(1);
    EXPECT_EQ(page->selectedHandle(), "2B\") (x");
    EXPECT_EQ(zoomLines().size(), 2);

    // Opened from the drawings page: no box, and a click never zooms.
    WDTAFLBIL ordinary(nullptr, areaTable());
    EXPECT_TRUE(ordinary.zoomBox()->isHidden());
    ordinary.pages().at(0)->LISTVIEWMOUSEBUTTONDOWN(0);
    // The ordinary window sends nothing, so the count stays at 2.
    EXPECT_EQ(zoomLines().size(), 2);
}

TEST_F(BalanceZoomTest, TheExplorerListsTheObjectsByKindAndZoomsOnSelection)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2,
                                   {{"0101", "Wohngebiet", 1234.5, "1A"}, {"", "ohne Schlüssel", 1, "1B"}});
    // The empty length table gives no node of its own.
    testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, {});
    testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, {{"0901", "", 1, "C1"}});

    WEXPLOBJTOP explorer(nullptr, folder(), "Plan");
    EXPECT_EQ(explorer.windowTitle(), "Brelvane-Objekte");
    QTreeWidget *tree = explorer.treeView();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Brelvane-Objekte");
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->child(0)->text(0), "Flächen");
    EXPECT_EQ(root->child(1)->text(0), "Punkte");
    ASSERT_EQ(root->child(0)->childCount(), 1);
    // An area is listed as code, designation and area with two places in m².
    EXPECT_EQ(root->child(0)->child(0)->text(0), "0101 Wohngebiet (1234.50m²)");
    // The quantity row has an empty designation, leaving the code followed by a blank.
    EXPECT_EQ(root->child(1)->child(0)->text(0), "0901 ");

    // Selecting a kind node does not zoom; only an object does.
    tree->setCurrentItem(root->child(0));
    EXPECT_TRUE(zoomLines().isEmpty());
    tree->setCurrentItem(root->child(1)->child(0));
    EXPECT_EQ(zoomLines(), QStringList{"(C:OBJZEIG \"C1\") "});

    explorer.SHOW();
    explorer.move(120, 80);
    // HIDE keeps the position it had, and SHOW brings the explorer back there after the move in
    // between.
    explorer.HIDE();
    explorer.move(0, 0);
    explorer.SHOW();
    EXPECT_EQ(explorer.pos(), QPoint(120, 80));
}

// A table the explorer cannot open is named with the reason; the other kinds are listed.
TEST_F(BalanceWindowTest, TheExplorerTellsWhichTableItCannotOpenAndWhy)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, {{"0101", "Wohngebiet", 10, "1A"}});
    testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, {{"0901", "Baum", 1, "C1"}});
    const QString lines = folder() + "LI_Plan.DBF";
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<maker::MYSERVER>()> spoil;
        maker::ServerError kind;
    } cases[] = {
        {"damaged",
         [&] {
             QFile file(lines);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             // A few bytes in place of the table make it unreadable as a table.
             file.write("\x03kaputt");
             return std::unique_ptr<maker::MYSERVER>();
         },
         maker::ServerError::Corrupt},
        {"held exclusively elsewhere",
         [&] {
             testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, testsupport::lengthRows());
             // The second open keeps the table held for as long as the returned server lives.
             auto holder = std::make_unique<maker::MYSERVER>(lines, false);
             EXPECT_TRUE(holder->USED());
             return holder;
         },
         maker::ServerError::Locked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The holder lives to the end of the iteration, so the table stays held while the explorer
        // opens.
        const std::unique_ptr<maker::MYSERVER> holder = c.spoil();
        // A fresh recording service per case, so only this case's boxes are counted.
        platform::RecordingMessageService messages;
        WEXPLOBJTOP explorer(nullptr, folder(), "Plan");
        QTreeWidgetItem *root = explorer.treeView()->topLevelItem(0);
        // The areas and points are still listed although the lengths failed.
        ASSERT_EQ(root->childCount(), 2);
        EXPECT_EQ(root->child(0)->text(0), "Flächen");
        EXPECT_EQ(root->child(1)->text(0), "Punkte");
        // The box comes with the window, not before its maker knows it.
        EXPECT_TRUE(messages.boxes().isEmpty());
        explorer.SHOW();
        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_EQ(messages.boxes()[0].owner, &explorer);
        EXPECT_EQ(messages.boxes()[0].caption, "Brelvane-Objekte");
        EXPECT_EQ(messages.boxes()[0].icon, platform::MessageIcon::Warning);
        const QString text = messages.boxes()[0].text;
        // The text names the table, the failure reason for its kind and the full path.
        EXPECT_TRUE(text.startsWith("Ich kann die Tabelle LI_Plan.DBF nicht öffnen, ihre Objekte fehlen in der Liste!\r\n"
                                    + maker::failureText(c.kind) + "\r\n(Datei " + lines))
            << text.toStdString();
    }
}

// A table the window cannot open is named with the reason, in a box and in the log; the
// kinds it can open are shown.
TEST_F(BalanceWindowTest, TheWindowTellsWhichTableItCannotOpenAndShowsTheOthers)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2, testsupport::areaRows());
    testsupport::writeBalanceTable(folder(), "LI", "Plan", 0, testsupport::lengthRows());
    const QString quantities = folder() + "ME_Plan.DBF";
    const struct
    {
        const char *name;
        std::function<std::unique_ptr<QProcess>()> spoil;
        maker::ServerError kind;
    } cases[] = {
        {"damaged",
         [&] {
             QFile file(quantities);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("\x03kaputt");
             return std::unique_ptr<QProcess>();
         },
         maker::ServerError::Corrupt},
        {"held exclusively by another program",
         [&] {
             testsupport::writeBalanceTable(folder(), "ME", "Plan", 0, testsupport::quantityRows());
             auto other = std::make_unique<QProcess>();
             // The peer program holds the quantity table exclusively; the test waits for its
             // "open" line so the lock is in place before the window opens.
             other->start(QStringLiteral(BMV_PEER), {m_install.dbk(), "hold", quantities, "exclusive"});
             EXPECT_TRUE(other->waitForReadyRead(30000));
             EXPECT_EQ(other->readLine().trimmed(), "open");
             return other;
         },
         maker::ServerError::Locked},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QProcess> other = c.spoil();
        platform::RecordingMessageService messages;
        QStringList log;
        {
            // The fourth argument collects the window's log lines.
            WDTAFLBIL window(nullptr, areaTable(), true, {[&log](const QString &line) { log << line; }});
            EXPECT_EQ(tabCaptions(window),
                      QStringList({"Schematische Darstellung Flächen", "Tabelle Flächen", "Tabelle Linien"}));
            EXPECT_EQ(window.tabs()->currentIndex(), 0);
            // The box comes with the window, not while it is being built.
            EXPECT_TRUE(messages.boxes().isEmpty());
            window.SHOW();
            EXPECT_TRUE(window.isVisible());
        }
        ASSERT_EQ(messages.boxes().size(), 1);
        EXPECT_EQ(messages.boxes()[0].caption, "Brelvane - Bilanzierung");
        EXPECT_EQ(messages.boxes()[0].icon, platform::MessageIcon::Warning);
        const QString text = messages.boxes()[0].text;
        const QString expected = "Ich kann die Tabelle ME_Plan.DBF nicht öffnen, ihre Objekte fehlen in der Bilanz!\r\n"
                                 + maker::failureText(c.kind) + "\r\n(Datei " + quantities;
        EXPECT_TRUE(text.startsWith(expected)) << text.toStdString();
        // The failure is logged exactly once for the quantity table.
        EXPECT_EQ(log.filter("ME_Plan.DBF").size(), 1) << log.join('\n').toStdString();
        // The log line carries the box text with its line breaks turned into blanks.
        EXPECT_TRUE(log.filter("ME_Plan.DBF").value(0).startsWith(QString(expected).replace("\r\n", " ")));
        if (other) {
            // The test ends the peer's input and waits for it, so the next case starts with the
            // table free.
            other->closeWriteChannel();
            EXPECT_TRUE(other->waitForFinished(30000));
        }
    }
}

TEST_F(BalanceWindowTest, TheSchemaPageSumsTheAreasByTheChosenSchemaAndPrintsThem)
{
    writeAll();
    writeSchemas();
    WDTAFLBIL window(nullptr, areaTable());
    WDTAFLBILSCHEMA *page = window.schemaPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(window.tabs()->currentWidget(), page);
    // The window starts on "Leer", which has no nodes, so the tree is empty and all three areas
    // are outside the schema.
    EXPECT_EQ(page->schemaBox()->currentText(), "Leer");
    EXPECT_TRUE(treeLines(*page->tree()).isEmpty());
    EXPECT_EQ(page->infoText()->text(), "3 Flächen vorhanden, 3 Flächen nicht im Schema enthalten!");

    page->schemaBox()->setCurrentIndex(1);
    // The new index is handed on explicitly, choosing the "Nutzung" schema.
    page->LISTBOXSELECT(1);
    page->tree()->expandAll();
    // Sum and group nodes are upper-cased with their totals; WOHNEN is 800 + 1200 = 2000 and
    // GESAMT 2000 + 500 = 2500.
    EXPECT_EQ(treeLines(*page->tree()),
              QStringList({"GESAMT    (2500.00 m²)", "  GEWERBE    (500.00 m²)", "    Gewerbegebiet    (500.00 m²)",
                           "  WOHNEN    (2000.00 m²)", "    Wohngebiet    (800.00 m²)",
                           "    Wohngebiet    (1200.00 m²)"}));
    EXPECT_EQ(page->infoText()->text(), "3 Flächen vorhanden");

    // The workbook takes the chosen schema's balance as its fourth sheet.
    platform::RecordingDesktopOpener desktop;
    window.PBEXCEL();
    QProcess python;
    // openpyxl reads the sheet names; index 3 is the fourth sheet.
    python.start("/usr/bin/python3", {"-c", "import openpyxl, sys; print(openpyxl.load_workbook(sys.argv[1]).sheetnames[3])",
                                      folder() + "Plan.xlsx"});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), "Flächenbilanzschema");

    shipTemplates();
    const QString pdf = m_install.folder("DBK") + "/schema.pdf";
    platform::reports::Report report = schemaReport(m_install.dbk(), page->rows());
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    const platform::reports::PrintTexts texts = balancePrintTexts(BalanceKind::Areas);
    ASSERT_TRUE(report.writePdf(pdf, texts.title));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Flächenbilanz")) << text.toStdString();
    // The print must not show the table folder.
    EXPECT_FALSE(text.contains(folder())) << text.toStdString();
    const QStringList printed = {"GESAMT (2500.00 m²)", "GEWERBE (500.00 m²)", "Gewerbegebiet (500.00 m²)",
                                 "WOHNEN (2000.00 m²)", "Wohngebiet (800.00 m²)", "Wohngebiet (1200.00 m²)"};
    // Simplifying joins the layout's wide gaps into single blanks so the node texts can be
    // matched.
    QString simplified = text.simplified();
    qsizetype at = 0;
    for (const QString &line : printed) {
        at = simplified.indexOf(line, at);
        EXPECT_GE(at, 0) << line.toStdString() << "\n" << text.toStdString();
    }

    // The print button previews under the area balance's title, whatever the drawing.
    QString previewTitle;
    QTimer closer;
    // During the modal preview this timer, every 10 ms, records the preview's title and closes it
    // so PBDRUCKEN returns.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget *preview = QApplication::activeModalWidget()) {
            previewTitle = preview->windowTitle();
            preview->close();
            closer.stop();
        }
    });
    closer.start(10);
    page->PBDRUCKEN();
    EXPECT_EQ(previewTitle, "Flächenbilanz");
}

// A group of groups beside a group of areas: Bauflächen is first needed only when the walk
// over the entries reaches Wohnen's entry, after Grünflächen, so it is the later sibling and
// comes first on the screen, in the workbook and on paper; every group keeps its total.
TEST_F(BalanceWindowTest, AGroupOfGroupsComesAsTheWalkOverTheEntriesFirstNeedsIt)
{
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 2,
                                   {{"0901", "Parkanlage", 300, "9A"},
                                    {"0201", "Gewerbegebiet", 500, "2B"},
                                    {"0101", "Wohngebiet", 1200, "1A"}});
    BalanceSchemas schemas;
    ASSERT_GT(schemas.createSchema("Nutzungsart"), 0);
    ASSERT_TRUE(schemas.addSumNode(1, "Plangebiet"));
    ASSERT_TRUE(schemas.addGroup(1, "Plangebiet", "Bauflächen"));
    ASSERT_TRUE(schemas.addGroup(1, "Bauflächen", "Wohnen"));
    ASSERT_TRUE(schemas.addGroup(1, "Bauflächen", "Gewerbe"));
    ASSERT_TRUE(schemas.addGroup(1, "Plangebiet", "Grünflächen"));
    ASSERT_TRUE(schemas.addArea(1, "Wohnen", {"0101 Wohngebiet", "0101"}, {}));
    ASSERT_TRUE(schemas.addArea(1, "Gewerbe", {"0201 Gewerbegebiet", "0201"}, {}));
    ASSERT_TRUE(schemas.addArea(1, "Grünflächen", {"0901 Parkanlage", "0901"}, {}));

    WDTAFLBIL window(nullptr, areaTable());
    WDTAFLBILSCHEMA *page = window.schemaPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->schemaBox()->currentText(), "Nutzungsart");
    page->tree()->expandAll();
    const QStringList expected{"PLANGEBIET    (2000.00 m²)", "BAUFLÄCHEN    (1700.00 m²)", "GEWERBE    (500.00 m²)",
                               "Gewerbegebiet    (500.00 m²)", "WOHNEN    (1200.00 m²)",
                               "Wohngebiet    (1200.00 m²)", "GRÜNFLÄCHEN    (300.00 m²)",
                               "Parkanlage    (300.00 m²)"};
    // Tree depth of each expected line, 1 for the sum node.
    const QList<int> levels{1, 2, 3, 4, 3, 4, 2, 3};
    QStringList onScreen;
    for (qsizetype i = 0; i < expected.size(); ++i)
        onScreen << QString((levels[i] - 1) * 2, u' ') + expected[i];
    EXPECT_EQ(treeLines(*page->tree()), onScreen);

    // The workbook's fourth sheet: from row 5 on, each text in the column of its level.
    platform::RecordingDesktopOpener desktop;
    window.PBEXCEL();
    const QJsonObject sheet = testsupport::readWorkbook(folder() + "Plan.xlsx")["cells"].toObject()["Flächenbilanzschema"].toObject();
    for (qsizetype i = 0; i < expected.size(); ++i) {
        // The column is the level, the row counts from 5, e.g. "GEWERBE" at index 2 and level 3
        // lands in C7.
        const QString cell = QString(QChar(u'A' + levels[i] - 1)) + QString::number(5 + i);
        EXPECT_EQ(sheet[cell].toString(), expected[i]) << cell.toStdString();
    }

    // The print, in the same order.
    shipTemplates();
    const QString pdf = folder() + "schema.pdf";
    platform::reports::Report report = schemaReport(m_install.dbk(), page->rows());
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    ASSERT_TRUE(report.writePdf(pdf, "Flächenbilanz"));
    const QString text = pdfText(pdf);
    QStringList printed;
    for (const QString &line : text.split(u'\n')) {
        // Only the node lines carry " m²)", so headings and other page text are left out.
        if (line.contains(" m²)"))
            printed << line.simplified();
    }
    QStringList wanted;
    for (const QString &line : expected)
        wanted << line.simplified();
    EXPECT_EQ(printed, wanted) << text.toStdString();
}

// A printed balance is a document a planner hands on: every value is whole on paper, the
// longest designation a table holds, building types as long as their field, and sums of ten
// integer digits with their decimals. A value wider than its column wraps at blanks or is set
// in a smaller font; read back in the order it was written, each value reads whole.
TEST_F(BalanceWindowTest, EveryPrintedValueIsWhole)
{
    shipTemplates();
    writeSchemas();
    const QString longName = "Fläche für Maßnahmen zum Schutz, zur Pflege und zur Entwicklung von Boden, Natur und "
                             "Landschaft mit Bindungen für Bepflanzungen und für die Erhaltung von Bäumen, Sträuchern "
                             "und sonstigen Bepflanzungen sowie von Gewässern";
    // The designation must fit the 220 characters of the BEZEICHN field.
    ASSERT_LE(longName.size(), 220);
    // Three items of 999999999.99 sum to 2999999999.97, and with 12.34 the total is 3000000012.31.
    const QList<Row> rows{
        {"0101", longName, 999999999.99, "1A", 1, 0, 0, 0, "Mehrfamilienhaus (Mittelgang)", 12.5},
        {"0101", longName, 999999999.99, "1B", 2, 0, 0, 0, "Gebäude für Ältere (Wohnheim)", 40},
        {"0101", longName, 999999999.99, "1C", 3, 0, 0, 0, "Reihenhaus (Mittelhaus) Nord", 1},
        {"0201", "Gewerbegebiet", 12.34, "2A", 4},
    };
    struct Case
    {
        const char *kind;
        BalanceKind balanceKind;
        QStringList values;
    };
    const QList<Case> cases{
        {"FL", BalanceKind::Areas, {longName, "999999999.99", "2999999999.97", "3000000012.31", "300000.00"}},
        {"LI", BalanceKind::Lengths, {longName, "999999999.99", "2999999999.97", "3000000012.31", "3000000.01"}},
        {"ME", BalanceKind::Quantities,
         {longName, "999999999.99", "2999999999.97", "3000000012.31", "Mehrfamilienhaus (Mittelgang)",
          "Gebäude für Ältere (Wohnheim)", "Reihenhaus (Mittelhaus) Nord"}},
    };
    const QString pdf = folder() + "report.pdf";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        testsupport::writeBalanceTable(folder(), c.kind, "Plan", 2, rows);
        platform::reports::Report report = balanceReport(m_install.dbk(), read(c.kind, c.balanceKind));
        ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
        ASSERT_TRUE(report.writePdf(pdf, balancePrintTexts(c.balanceKind).title));
        // Read in written order, a wrapped value's parts follow one another, and simplifying joins
        // them with blanks.
        const QString text = pdfText(pdf, "-raw");
        EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
        for (const QString &value : c.values)
            EXPECT_TRUE(text.simplified().contains(value)) << value.toStdString() << "\n" << text.toStdString();
    }

    WDTAFLBIL window(nullptr, areaTable());
    WDTAFLBILSCHEMA *page = window.schemaPage();
    page->schemaBox()->setCurrentIndex(1);
    page->LISTBOXSELECT(1);
    platform::reports::Report report = schemaReport(m_install.dbk(), page->rows());
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    ASSERT_TRUE(report.writePdf(pdf, "Flächenbilanz"));
    const QString text = pdfText(pdf, "-raw");
    EXPECT_FALSE(text.contains(QChar(0x2026))) << text.toStdString();
    for (const QString value : {"GESAMT (3000000012.31 m²)", "WOHNEN (2999999999.97 m²)", "GEWERBE (12.34 m²)",
                                "Gewerbegebiet (12.34 m²)"})
        EXPECT_TRUE(text.simplified().contains(value)) << value.toStdString() << "\n" << text.toStdString();
    // Each of the three items prints the long designation with its area.
    EXPECT_EQ(text.simplified().count(longName + " (999999999.99 m²)"), 3) << text.toStdString();
}

// The texts each balance print is put out under: title, print file, caption, status text.
TEST(BalancePrintTexts, EachKindHasItsTitlePrintFileCaptionAndStatus)
{
    const struct
    {
        BalanceKind kind;
        platform::reports::PrintTexts texts;
    } cases[] = {
        {BalanceKind::Areas, {"Flächenbilanz", "Flächenbilanz.prn", "Drucken", "Drucke Flächenbilanz..."}},
        {BalanceKind::Lengths, {"Längenbilanz", "Längenbilanz.prn", "Drucken", "Drucke Längenbilanz..."}},
        {BalanceKind::Quantities, {"Mengenbilanz", "Mengenbilanz.prn", "Drucken", "Drucke Mengenbilanz..."}},
    };
    for (const auto &c : cases) {
        const platform::reports::PrintTexts texts = balancePrintTexts(c.kind);
        EXPECT_EQ(texts.title, c.texts.title);
        EXPECT_EQ(texts.printFile, c.texts.printFile);
        EXPECT_EQ(texts.caption, c.texts.caption);
        EXPECT_EQ(texts.statusText, c.texts.statusText);
    }
}

TEST_F(BalanceWindowTest, TheSchemaPrintWithoutItsTemplateSaysSo)
{
    writeAll();
    WDTAFLBIL window(nullptr, areaTable());
    // FlBilSch.rpt has not been shipped, so the schema print names it.
    window.schemaPage()->PBDRUCKEN();
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_TRUE(m_messages.boxes()[0].text.startsWith("Die Druckvorlage FlBilSch.rpt fehlt oder ist fehlerhaft:\r\n"));
}

TEST_F(BalanceZoomTest, TheSchemaPageZoomsToASelectedAreaOnTopWithAutoZoom)
{
    writeAll();
    writeSchemas();
    ASSERT_TRUE(maker::RegistryWrite(platform::Hive::CurrentUser, kSettingsKey, "QuickZoom", "1"));
    // Only the window kept on top zooms, so both loops together must send exactly one command.
    for (const bool onTop : {false, true}) {
        WDTAFLBIL window(nullptr, areaTable(), onTop);
        WDTAFLBILSCHEMA *page = window.schemaPage();
        page->schemaBox()->setCurrentIndex(1);
        page->LISTBOXSELECT(1);
        QTreeWidgetItem *sum = page->tree()->topLevelItem(0);
        // Selecting a group first sends nothing.
        page->tree()->setCurrentItem(sum->child(1));        // WOHNEN
        page->tree()->setCurrentItem(sum->child(1)->child(1)); // Wohngebiet 1200, handle 1A
    }
    EXPECT_EQ(zoomLines(), QStringList{"(C:OBJZEIG \"1A\") "});
}

TEST_F(BalanceWindowTest, PrintedAreasAndLengthsHaveTheirTablesDecimals)
{
    shipTemplates();
    struct Case
    {
        const char *kind;
        BalanceKind balanceKind;
        int decimals;
        QStringList present, absent;
    };
    const QList<Case> cases{
        {"FL", BalanceKind::Areas, 0, {"1200 ", "2000 ", "0.12", "0.20"}, {"1200.0"}},
        {"FL", BalanceKind::Areas, 3, {"1200.000", "2000.000", "0.12"}, {"1200.00 "}},
        {"LI", BalanceKind::Lengths, 1, {"1500.0 ", "4000.0 ", "1.50"}, {"1500.00"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.kind).arg(c.decimals).toStdString());
        const QList<Row> &rows = c.balanceKind == BalanceKind::Areas ? testsupport::areaRows() : testsupport::lengthRows();
        testsupport::writeBalanceTable(folder(), c.kind, "Plan", c.decimals, rows);
        platform::reports::Report report = balanceReport(m_install.dbk(), read(c.kind, c.balanceKind));
        ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
        const QString pdf = folder() + "report.pdf";
        ASSERT_TRUE(report.writePdf(pdf, balancePrintTexts(c.balanceKind).title));
        const QString text = pdfText(pdf);
        for (const QString &wanted : c.present)
            EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
        for (const QString &unwanted : c.absent)
            EXPECT_FALSE(text.contains(unwanted)) << unwanted.toStdString() << "\n" << text.toStdString();
    }
}

// Half-way quotients whose binary value lies below the half: 150 m² are 0.015 ha, and as a
// double a little less. The list, the clipboard and the printed report all round the exact
// decimal half away from zero, items and sums alike; the workbook holds the quotient in full
// precision, as its cells take numbers.
TEST_F(BalanceWindowTest, HalfWayQuotientsAreRoundedAlikeInEveryOutput)
{
    shipTemplates();
    // Areas without decimals: 150, 1050 and 2050 m² give 0.015, 0.105 and 0.205 ha.
    testsupport::writeBalanceTable(folder(), "FL", "Plan", 0,
                                   {{"0101", "Wohngebiet", 150, "1A", 1},
                                    {"0201", "Gewerbegebiet", 1050, "2A", 2},
                                    {"0201", "Gewerbegebiet", 2050, "2B", 3}});
    const BalanceList areas = read("FL", BalanceKind::Areas);
    ASSERT_EQ(areas.items.size(), 3);

    // The screen's list.
    const QStringList itemQuotients{"0.02", "0.11", "0.21"};
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(listCells(areas, areas.items[i]).contains(itemQuotients[i])) << i;

    // The clipboard: items, then the sums per code.
    const QString copied = clipboardText(areas);
    // The items, then the per-code sums: 0201 is 1050 + 2050 = 3100 m², 0.31 ha.
    for (const QString line : {"\t150\t0.02\t", "\t1050\t0.11\t", "\t2050\t0.21\t", "0101\tWohngebiet\t150\t0.02\r\n",
                                "0201\tGewerbegebiet\t3100\t0.31\r\n"})
        EXPECT_TRUE(copied.contains(line)) << line.toStdString() << "\n" << copied.toStdString();

    // The workbook: the quotients as numbers in full precision.
    QString error;
    const QString book = workbookFile(areaTable());
    ASSERT_TRUE(writeBalanceWorkbook(book, workbookTitleName(areaTable()), {areas}, &error)) << error.toStdString();
    const QJsonObject cells = testsupport::readWorkbook(book)["cells"].toObject()["Flächenbilanz"].toObject();
    // Rows 7 to 9 hold the items and D17 the sum for code 0201.
    EXPECT_EQ(cells["D7"].toDouble(), 0.015);
    EXPECT_EQ(cells["D8"].toDouble(), 0.105);
    EXPECT_EQ(cells["D9"].toDouble(), 0.205);
    EXPECT_EQ(cells["D17"].toDouble(), 0.31);

    // The printed report: items, code sums and the total (3250 m²: 0.33).
    platform::reports::Report report = balanceReport(m_install.dbk(), areas);
    ASSERT_TRUE(report.isValid()) << report.errorText().toStdString();
    const QString pdf = folder() + "report.pdf";
    ASSERT_TRUE(report.writePdf(pdf, balancePrintTexts(BalanceKind::Areas).title));
    const QString text = pdfText(pdf);
    for (const QString wanted : {"0.02", "0.11", "0.21", "0.31", "0.33"})
        EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString() << "\n" << text.toStdString();
    // These are what rounding the binary doubles would print.
    for (const QString binary : {"0.01", "0.10", "0.20"})
        EXPECT_FALSE(text.contains(binary)) << binary.toStdString() << "\n" << text.toStdString();
}

// Another copy changed a table the balance window reads, and another program holds that
// table's index write lock. At the opening the schema page names the lock: the window is not
// shown with a schema summed as if it had no nodes. In the open window, choosing a schema or
// a listed object asks Wiederholen or Abbrechen naming the table; Abbrechen leaves the page as
// it was, and Wiederholen once the lock is gone does the step.
TEST_F(BalanceWindowTest, AnotherProgramsLockOnATableAnOpenWindowReadsAsksWiederholen)
{
    writeAll();
    writeSchemas();
    // The thread's lock wait is the window's wait, so each lock attempt gives up quickly; it is
    // reset at the end.
    xbase::setThreadLockWait(std::chrono::milliseconds(maker::windowLockWaitMs));
    const auto changedElsewhereAndLocked = [](const QString &table, QProcess &holder) {
        // Another server appends a record with 999.0 in the first field and commits, so the table
        // has changed since it was last read.
        maker::MYSERVER other(table);
        EXPECT_TRUE(other.APPEND() && other.FIELDPUT(1, 999.0) && other.COMMIT() && other.UNLOCK())
            << other.STATUS().toStdString();
        // chopped(4) drops ".DBF", so the holder process locks the table's .CDX index.
        return testsupport::holdLock(holder, testsupport::familyLockHolder({table.chopped(4) + ".CDX"}));
    };
    // The schema nodes table lives in the DBK folder.
    const QString nodes = m_install.dbk() + "/FLBILDEF.DBF";
    {
        QProcess holder;
        ASSERT_TRUE(changedElsewhereAndLocked(nodes, holder));
        WDTAFLBIL window(nullptr, areaTable());
        // Opened under the lock, the window reports it instead of showing the schema as empty.
        EXPECT_EQ(window.lockedOut(), "Die Tabelle FLBILDEF.DBF ist von einem anderen Programm gesperrt.");
        holder.closeWriteChannel();
        ASSERT_TRUE(holder.waitForFinished(10000));
    }

    WDTAFLBIL window(nullptr, areaTable());
    // With the holder finished, the window opens without a lock message.
    ASSERT_TRUE(window.lockedOut().isEmpty());
    WDTAFLBILSCHEMA *schemaPage = window.schemaPage();
    WDTAFLBILTABLE *areaPage = window.pages().at(0);
    const struct
    {
        const char *step;
        QString table;
        std::function<void()> run;
        std::function<QString()> shown;
        QString done;   // what the page shows once the step is done
    } steps[] = {
        {"a schema chosen", nodes,
         [&] {
             schemaPage->schemaBox()->setCurrentIndex(1);
             schemaPage->LISTBOXSELECT(1);
         },
         [&] {
             // The schema, the info text and the number of top-level tree items together show
             // whether the step ran.
             return schemaPage->schemaBox()->currentText() + u'|' + schemaPage->infoText()->text() + u'|' +
                    QString::number(schemaPage->tree()->topLevelItemCount());
         },
         "Nutzung|3 Flächen vorhanden|1"},
        {"an object chosen", areaTable(), [&] { areaPage->LISTVIEWMOUSEBUTTONDOWN(1); },
         [&] { return areaPage->selectedHandle(); }, "1F"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        // The state before the step, which giving up must leave unchanged.
        const QString before = step.shown();
        const QString box = testsupport::lockedTableBox("Flächenbilanz", QFileInfo(step.table).baseName());
        // Each step is tried once answering Abbrechen and once answering Wiederholen.
        for (const bool giveUp : {true, false}) {
            testsupport::BoxHook boxes;
            QProcess holder;
            ASSERT_TRUE(changedElsewhereAndLocked(step.table, holder));
            testsupport::answerLockBoxes(boxes, holder, giveUp);
            QElapsedTimer answering;
            answering.start();
            step.run();
            // Each wait lasts a quarter of a second at most; the rest is room for a loaded machine.
            EXPECT_LT(answering.elapsed(), 2000);
            holder.closeWriteChannel();
            // The holder may already have ended while the boxes were answered.
            ASSERT_TRUE(holder.state() == QProcess::NotRunning || holder.waitForFinished(10000));
            // Giving up sees the box twice, retrying once.
            EXPECT_EQ(testsupport::retryBoxes(boxes), giveUp ? QStringList({box, box}) : QStringList({box}));
            EXPECT_EQ(boxes.beyondScript, 0);
            EXPECT_EQ(step.shown().toStdString(), (giveUp ? before : step.done).toStdString());
        }
    }
    xbase::setThreadLockWait(std::nullopt);
}
