// The line representation page and its sub-forms in the catalogue window: the sub-forms and
// the picture follow MODE, choices write MODE and the window's flags, the sub-forms write
// their fields only for what the user does, blocks come from the chooser slot and the
// parking-space preview from the drawings of the support folders.

#include "catalog/pages/linesubforms.h"
#include "catalog/pages/wdtaobjverwdarstellunglin.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "catalog/catalogpictures.h"
#include "pagefixture.h"
#include "platform/dwgpreviewwriter.h"
#include "platform/ui/dwgpreviewcontrol.h"
#include "support/cadstandin.h"

#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;

namespace {

// One-based position of the line page among the window's tabs: page() subtracts one to index
// ATABS, and TABSELECT takes the zero-based index, hence the linePosition - 1 below.
constexpr int linePosition = 3;

// Fixture whose helpers find the line page's controls by object name in its form view, so a
// renamed control fails through the EXPECT_NE in control().
class LinePageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Each row is code, FLAECHE, MODE and extra fields. The kind-2 rows cover each
        // representation the page offers plus an empty MODE, and 12000 with FLAECHE 0 serves as
        // the group row. 12104, 12108 and 12110 differ in ST_BLK and ST_ANPASS for the
        // parking-space tests.
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 2, "MARKI2", {{"RSFP1VSZ", -1}, {"RSFP1ABR", 1.5}}},
            {"12102", 2, "MARKI9", {{"RSFP1VSZ", 1}, {"RSFP3VSZ", 1}}},
            {"12103", 2, "MARKI3", {{"SYMB", "baum"}, {"SYMB2", "baum2"}}},
            {"12104", 2, "MARK10", {{"ST_BLK", "stp"}, {"ST_ANPASS", "1"}}},
            {"12105", 2, ""},
            {"12106", 1, "HA_FL", {{"SYMB", "wappen"}, {"MITSYMB", "1"}}},
            {"12107", 2, "MARKI6"},
            {"12108", 2, "MARK10", {{"ST_ANPASS", "0"}}},
            {"12109", 2, "MARKI"},
            {"12110", 2, "MARK10", {{"ST_BLK", "fehlt"}}},
            {"12111", 3, "PUNKT", {{"SYMB", "laterne"}}},
        });
    }
    // The tab at linePosition cast to the line page class; a tab of another class gives a null
    // pointer, which the EXPECT_NE in page() reports.
    WDTAOBJVERWDARSTELLUNGLIN &line() { return page<WDTAOBJVERWDARSTELLUNGLIN>(linePosition); }
    LineSubForm *subForm(const char *name) { return control<LineSubForm>(line(), name); }
    // A sub-form counts as shown only when it is both visible within the form view and enabled.
    // One that is visible but disabled, or enabled but hidden, reads as not shown.
    bool shown(const char *name) { return subForm(name)->isVisibleTo(line().formView()) && subForm(name)->isEnabled(); }
    // Object name of the checked button in the RBGSW group, or an empty string when none is
    // checked; the cases below write that as "".
    QString pressed()
    {
        QAbstractButton *button = line().RBGSW()->checkedButton();
        return button ? button->objectName() : QString();
    }
    QImage picture() { return control<QLabel>(line(), "BMPSW")->pixmap().toImage(); }
    // The expected picture is scaled to the BMPSW label's size so it can be compared pixel for
    // pixel with what picture() reads off the label.
    QImage pictureOf(const char *name)
    {
        return catalogPicture(QString::fromLatin1(name)).scaled(control<QLabel>(line(), "BMPSW")->size()).toImage();
    }
    void click(const char *name) { control<QAbstractButton>(line(), name)->click(); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(line(), name); }
};

// All cases run on one window, record after record, so each case also checks that nothing of the
// previous record's state lingers.
TEST_F(LinePageTest, SubFormsPictureAndLineTypeFollowTheRecord)
{
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    struct Case
    {
        const char *code, *pressed;
        bool parking, blocks, doubleLine, triple;
        const char *picture; // "" grey
        int lineType;
        bool pageEnabled;
    };
    // LINIENTYP numbers the representation as lineSubForms does: 1 polyline, 2 double, 3 start and
    // end blocks, 4 edge signature, 5 triple, 6 parking spaces. A line with empty MODE counts as
    // 1, while group rows, areas and points get 0 and a disabled page.
    const Case cases[] = {
        {"12103", "RDBSWPOLYBLOCK", false, true, false, false, "BMPOVDARSTPOLYBLOCK", 3, true},
        {"12000", "", false, false, false, false, "BMPOVDARSTLINIE", 0, false}, // group row after blocks
        {"12101", "RDBSWDOPPELPOLY", false, false, true, false, "BMPOVDARSTDOPPPOLYLI", 2, true},
        {"12102", "RDBSWDREIPOLY", false, false, true, true, "BMPOVDARSTDREIPOLYLI", 5, true},
        {"12104", "RDBSWPOLYSTP", true, false, false, false, "BMPOVDARSTLINIESTP", 6, true},
        {"12105", "", false, false, false, false, "BMPOVDARSTLINIE", 1, true}, // empty MODE
        {"12106", "", false, false, false, false, "BMPOVDARSTLINIE", 0, false}, // area
        {"12107", "RDBSWPOLYRS", false, false, false, false, "BMPOVDARSTLINIEBLOCK", 4, true},
        {"12109", "RDBSWLINIE", false, false, false, false, "BMPOVDARSTLINIE", 1, true},
        {"12111", "", false, false, false, false, "BMPOVDARSTLINIE", 0, false}, // point
    };
    for (const Case &c : cases) {
        go(c.code);
        // open() stops the check timer, so the periodic check runs here by hand after each move,
        // before anything derived from it is read.
        window.CHKPBSAVE();
        EXPECT_EQ(pressed(), QString::fromLatin1(c.pressed)) << c.code;
        EXPECT_EQ(shown("WDTASUBSTELLPLATZ"), c.parking) << c.code;
        EXPECT_EQ(shown("WDTASUBAEBLOCK"), c.blocks) << c.code;
        EXPECT_EQ(shown("WDTASUBDOPPOLY"), c.doubleLine) << c.code;
        EXPECT_EQ(shown("WDTASUBDREIPOLY"), c.triple) << c.code;
        EXPECT_EQ(picture(), pictureOf(c.picture)) << c.code;
        EXPECT_EQ(window.flags().LINIENTYP, c.lineType) << c.code;
        EXPECT_EQ(control(line(), "RBGSW")->isEnabled(), c.pageEnabled) << c.code;
        EXPECT_EQ(line().ALLCONTROLSDISABLED(), !c.pageEnabled) << c.code;
    }
    // The same numbering when another page is current and the window alone derives it.
    window.TABSELECT(0);
    // With tab 0 current the line page is not the active one, yet MARK10 still gives 6.
    go("12104");
    EXPECT_EQ(window.flags().LINIENTYP, 6);

    // Loading wrote nothing: the start-block edit shows SYMB of lines only, and the area's
    // symbol stays; the empty MODE stays empty.
    window.TABSELECT(linePosition - 1);
    go("12103");
    EXPECT_EQ(edit("SLESWABLOCK")->text(), "baum");
    EXPECT_EQ(edit("SYMB2")->text(), "baum2");
    go("12106");
    EXPECT_EQ(edit("SLESWABLOCK")->text(), "");
    EXPECT_EQ(field("SYMB").trimmed(), "wappen");
    // Viewing rows must leave the record unchanged: the check after all the moves reports no
    // change, and the file still holds the area's symbol and the empty MODE.
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
    EXPECT_EQ(stored("12106", "SYMB").trimmed(), "wappen");
    EXPECT_EQ(stored("12105", "MODE").trimmed(), "");
}

TEST_F(LinePageTest, ChoicesWriteModeAndFlagsAndSurviveTabSwitchAndSave)
{
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    go("12109");
    // One click writes MODE, sets LSWRS and the number 4, and turns the picture, without waiting
    // for the periodic check.
    click("RDBSWPOLYRS");
    EXPECT_EQ(field("MODE").trimmed(), "MARKI6");
    EXPECT_TRUE(window.flags().LSWRS);
    EXPECT_EQ(window.flags().LINIENTYP, 4);
    EXPECT_EQ(picture(), pictureOf("BMPOVDARSTLINIEBLOCK"));

    // Leaving the edge signature representation clears LSWRS again.
    click("RDBSWPOLYSTP");
    EXPECT_EQ(field("MODE").trimmed(), "MARK10");
    EXPECT_FALSE(window.flags().LSWRS);
    EXPECT_EQ(window.flags().LINIENTYP, 6);
    EXPECT_TRUE(shown("WDTASUBSTELLPLATZ"));
    // The ideal width is typed before the ideal fit is chosen. Choosing it writes "0" to
    // ST_ANPASS, keeps the ideal width enabled and disables the minimum width.
    QLineEdit *ideal = edit("ST_IDLBR");
    ideal->selectAll();
    QTest::keyClicks(ideal, "2.75");
    click("RDBIDEAL");
    EXPECT_EQ(field("ST_ANPASS"), "0");
    EXPECT_TRUE(ideal->isEnabled());
    EXPECT_FALSE(edit("ST_MINBR")->isEnabled());

    // Another tab and back, save, and what another program reads from the file.
    window.TABSELECT(9);
    window.TABSELECT(linePosition - 1);
    EXPECT_EQ(pressed(), "RDBSWPOLYSTP");
    EXPECT_TRUE(control<QRadioButton>(line(), "RDBIDEAL")->isChecked());
    window.CHKPBSAVE();
    // The save below is only meaningful once the window has marked the record changed, so the test
    // stops here otherwise.
    ASSERT_TRUE(window.changed());
    window.PBSAVE();
    EXPECT_EQ(stored("12109", "MODE").trimmed(), "MARK10");
    EXPECT_EQ(stored("12109", "ST_ANPASS"), "0");
    EXPECT_DOUBLE_EQ(stored("12109", "ST_IDLBR").toDouble(), 2.75);

    // Reloaded from the file.
    go("12101");
    go("12109");
    EXPECT_EQ(pressed(), "RDBSWPOLYSTP");
    EXPECT_EQ(edit("ST_IDLBR")->text().trimmed(), "2.75");
    EXPECT_FALSE(edit("ST_MAXBR")->isEnabled());
}

// The edge signature page, not the current one, follows a change of the line representation
// at once, not only at the next periodic check.
TEST_F(LinePageTest, TheEdgeSignaturePageHearsOfAChangedRepresentation)
{
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    go("12109");
    // Tab positions are one-based like linePosition: the zero-based index of "RS" in the tab names
    // gets one added, and one is taken away again for TABSELECT and ATABS.
    const int edgePosition = int(WDTAOBJVERW::tabNames().indexOf("RS")) + 1;
    window.TABSELECT(edgePosition - 1);
    QLineEdit *edgeBlock = control<QLineEdit>(*window.ATABS().at(edgePosition - 1), "RS_BLK");
    // For plain MARKI the edge signature page keeps its block edit disabled.
    EXPECT_FALSE(edgeBlock->isEnabled());
    window.TABSELECT(linePosition - 1);
    // No CHKPBSAVE follows these clicks, so the edge page's block edit must change at the moment
    // of the click.
    click("RDBSWPOLYRS");
    EXPECT_TRUE(edgeBlock->isEnabled());
    click("RDBSWLINIE");
    EXPECT_FALSE(edgeBlock->isEnabled());
}

TEST_F(LinePageTest, SidesOfTheOffsetLinesAreNumbersAndTurnThePicture)
{
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    go("12101");
    // RSFP1VSZ -1 shows as the left side, and the stored 1.5 shows as "1.50".
    EXPECT_TRUE(control<QRadioButton>(line(), "RDBVERSLINKS")->isChecked());
    EXPECT_EQ(edit("RSFP1ABR")->text().trimmed(), "1.50");
    // Choosing the right side writes 1 and switches the picture to that side's variant.
    click("RDBVERSRECHTS");
    EXPECT_EQ(field("RSFP1VSZ").toInt(), 1);
    EXPECT_EQ(picture(), pictureOf("BMPOVDARSTDOPPPOLY"));
    QLineEdit *offset = edit("RSFP1ABR");
    offset->selectAll();
    // The edit keeps at most two decimals and refuses letters, so "12.345x" ends as 12.34, both in
    // the edit and in the field.
    QTest::keyClicks(offset, "12.345x");
    EXPECT_EQ(offset->text(), "12.34"); // the picture "999.99"
    EXPECT_DOUBLE_EQ(field("RSFP1ABR").toDouble(), 12.34);

    // 12102 stores 1 for the third line's side, so its right button is checked; the left one
    // writes -1.
    go("12102");
    EXPECT_TRUE(control<QRadioButton>(line(), "RDBVERSRECHTS3")->isChecked());
    click("RDBVERSLINKS3");
    EXPECT_EQ(field("RSFP3VSZ").toInt(), -1);
    window.CHKPBSAVE();
    window.PBSAVE();
    // The edits to 12101, made before moving to 12102, are in the file too.
    EXPECT_EQ(stored("12101", "RSFP1VSZ").toInt(), 1);
    EXPECT_DOUBLE_EQ(stored("12101", "RSFP1ABR").toDouble(), 12.34);
    EXPECT_EQ(stored("12102", "RSFP3VSZ").toInt(), -1);
}

class BlockChoiceTest : public LinePageTest
{
protected:
    void SetUp() override
    {
        LinePageTest::SetUp();
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
        ASSERT_TRUE(acad::ACADSETPROP(acad::AcadProperty::SUPPORTPATH, m_first.path() + ";" + m_second.path()));
        // Set before open(), since the window receives m_dialogs at construction. Each call
        // records its owner and folders and returns the next scripted answer, or an empty string
        // once the script is used up.
        m_dialogs.chooseBlock = [this](QWidget *owner, const QStringList &folders) {
            m_owners.append(owner);
            m_folders = folders;
            return m_answers.isEmpty() ? QString() : m_answers.takeFirst();
        };
    }
    void TearDown() override
    {
        // The window is destroyed first, then the CAD globals go back to a default AcadGlobals, so
        // no window is left using them.
        PageTest::TearDown();
        acad::globals() = acad::AcadGlobals{};
    }
    static void writeDrawing(const QString &path, QColor colour)
    {
        // A 40 by 30 image in one colour becomes the drawing's preview, so each drawing's preview
        // has its own colour.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(colour);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(platform::dwgFileWithPreview(image, "body"));
    }

    // The two folders of the support path, in that order.
    QTemporaryDir m_first, m_second;
    std::unique_ptr<testsupport::CadStandin> m_cad;
    QStringList m_answers;
    QList<QWidget *> m_owners;
    QStringList m_folders;
};

TEST_F(BlockChoiceTest, StartAndEndBlocksComeFromTheChooser)
{
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    go("12103");
    // A blank answer counts as a cancelled choice: SYMB keeps "baum".
    m_answers = {"  ", "ahorn"};
    click("PBSWABLOCK"); // cancelled: nothing changes
    EXPECT_EQ(field("SYMB").trimmed(), "baum");
    click("PBSWABLOCK");
    EXPECT_EQ(field("SYMB").trimmed(), "ahorn");
    EXPECT_EQ(edit("SLESWABLOCK")->text(), "ahorn");
    // Both clicks reached the chooser. Each time it was owned by the blocks sub-form and given the
    // window's two support folders.
    ASSERT_EQ(m_owners.size(), 2);
    EXPECT_EQ(m_owners.first(), subForm("WDTASUBAEBLOCK"));
    EXPECT_EQ(m_folders, window.SUPPORTPATH());
    EXPECT_EQ(m_folders.size(), 2);

    // This button copies the start block into the end block field and its edit without asking the
    // chooser.
    click("PBNEHMEABLOCK");
    EXPECT_EQ(field("SYMB2").trimmed(), "ahorn");
    EXPECT_EQ(edit("SYMB2")->text().trimmed(), "ahorn");
    m_answers = {"linde"};
    click("PBSWEBLOCK");
    EXPECT_EQ(field("SYMB2").trimmed(), "linde");

    // Typing into the start-block edit writes SYMB directly, and the saved file holds both the
    // typed and the chosen name.
    QLineEdit *start = edit("SLESWABLOCK");
    start->selectAll();
    QTest::keyClicks(start, "eiche");
    EXPECT_EQ(field("SYMB").trimmed(), "eiche");
    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12103", "SYMB").trimmed(), "eiche");
    EXPECT_EQ(stored("12103", "SYMB2").trimmed(), "linde");
}

TEST_F(BlockChoiceTest, ParkingSpacePreviewOnlyForADrawingOfTheSupportFolders)
{
    // The parking block lies only in the second folder, spelled in other capitals than the
    // record's "stp". The first folder holds two good drawings and one file that is not a drawing.
    writeDrawing(m_second.filePath("STP.dwg"), Qt::blue);
    writeDrawing(m_first.filePath("pkw.DWG"), Qt::red);
    writeDrawing(m_first.filePath("baum.DWG"), Qt::green);
    QFile damaged(m_first.filePath("kaputt.DWG"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("no drawing");
    damaged.close();
    WDTAOBJVERW &window = open("DARSTELL_LIN");
    // The window is shown and made active so that the focus check below means something.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto *parking = qobject_cast<WDTASUBSTELLPLATZ *>(subForm("WDTASUBSTELLPLATZ"));
    ASSERT_NE(parking, nullptr);
    go("12110"); // "fehlt" is in no folder
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), "");
    EXPECT_FALSE(parking->OCXPREVIEW()->hasPreview());
    // Focus goes to the type edit before the move, and processEvents lets any deferred focus
    // change run before the test checks that the focus stayed there.
    window.typusEdit()->setFocus();
    go("12104"); // "stp": in the second folder only, found ignoring case
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), m_second.filePath("STP.dwg"));
    EXPECT_TRUE(parking->OCXPREVIEW()->hasPreview());
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), window.typusEdit()); // a record move keeps the focus

    // One answer per following click, in order: a block, a cancel, the tree block, a name that
    // climbs out of the first folder into the second by its directory name, and the damaged file.
    m_answers = {"pkw", "", "baum", "../" + m_second.path().section('/', -1) + "/STP", "kaputt"};
    click("PBSUCHEDWG");
    EXPECT_EQ(field("ST_BLK").trimmed(), "pkw");
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), m_first.filePath("pkw.DWG"));
    click("PBSUCHEDWG"); // cancelled
    EXPECT_EQ(field("ST_BLK").trimmed(), "pkw");
    click("PBSUCHEDWGBAUM");
    EXPECT_EQ(field("ST_BAUMBLK").trimmed(), "baum");
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), m_first.filePath("pkw.DWG")); // no preview for the tree
    click("PBSUCHEDWG"); // a name reaching outside the support folders shows nothing
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), "");
    // Leaving the support folders clears the preview without a message box.
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
    click("PBSUCHEDWG"); // a damaged drawing is reported and shows nothing
    EXPECT_EQ(parking->OCXPREVIEW()->dwgFileName(), "");
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Systemmeldung");
}

// 12108 stores the ideal fit, 12110 no fit and 12104 the optimal fit. The empty case follows an
// ideal one, so the kept enabling of the widths can be seen.
TEST_F(LinePageTest, AnEmptyFitKeepsTheWidthsAsTheyWere)
{
    open("DARSTELL_LIN");
    go("12108"); // "0": the ideal width
    EXPECT_TRUE(edit("ST_IDLBR")->isEnabled());
    EXPECT_FALSE(edit("ST_MINBR")->isEnabled());
    go("12110"); // empty
    // With no fit stored, neither radio is checked and the width edits stay as 12108 left them.
    EXPECT_FALSE(control<QRadioButton>(line(), "RDBOPTIMAL")->isChecked());
    EXPECT_FALSE(control<QRadioButton>(line(), "RDBIDEAL")->isChecked());
    EXPECT_TRUE(edit("ST_IDLBR")->isEnabled());
    EXPECT_FALSE(edit("ST_MAXBR")->isEnabled());
    // "1" selects the optimal fit: the ideal width is disabled and the minimum width enabled.
    go("12104"); // "1"
    EXPECT_FALSE(edit("ST_IDLBR")->isEnabled());
    EXPECT_TRUE(edit("ST_MINBR")->isEnabled());
}

// The edge signature page is found by its tab name, whatever class it has.
TEST(PageOfTab, FindsThePageByItsTabNameInTheList)
{
    // Bare CatalogPage objects, one per tab name in the window's order, owned by the vector;
    // pageOfTab sees only their names.
    testsupport::ensureWidgetApplication();
    std::vector<std::unique_ptr<CatalogPage>> owned;
    QList<CatalogPage *> pages;
    for (const QString &name : WDTAOBJVERW::tabNames()) {
        owned.push_back(std::make_unique<CatalogPage>(nullptr, name));
        pages.append(owned.back().get());
    }
    // Indices are zero-based: RS is the sixth tab, DARSTELL_LIN the third and INFO the eleventh.
    EXPECT_EQ(pageOfTab(pages, "RS"), pages.at(5));
    EXPECT_EQ(pageOfTab(pages, "DARSTELL_LIN"), pages.at(2));
    EXPECT_EQ(pageOfTab(pages, "INFO"), pages.at(10));
    // The match is case-sensitive, and a list cut off before RS gives a null pointer rather than
    // another page.
    EXPECT_EQ(pageOfTab(pages, "rs"), nullptr);
    EXPECT_EQ(pageOfTab(pages.mid(0, 5), "RS"), nullptr);
}

} // namespace
