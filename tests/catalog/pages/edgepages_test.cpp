// The edge signature page and the edge signature with polyline page in the catalogue window
// on a fixture catalogue: which columns apply, the contour representation and the corner
// element, the block choosers, loading without writing or moving the focus, switching tabs,
// saving and reading back.

#include "catalog/pages/wdtaobjverwdarstrspoly.h"
#include "catalog/pages/wdtaobjverwrs.h"

#include "pagefixture.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;

namespace {

const int edgePage = 6;
const int polylinePage = 9;

// Each record passed to writeCatalogue is a code, a number, a representation string and optional
// field values. The expectations below pin which representation enables which column: RS_RS
// enables both columns, US_FL and MARKI6 only the left one, HA_BS only the right one, and MARKI,
// PUNKT and the empty one neither.
class EdgePagesTest : public PageTest
{
protected:
    // 12101 fills both columns and gives them different contour choices, so one record checks both
    // columns at once. RS_ABST0 "T" presses button 1. RS_ABST0_F "F" with RSNB1ECKEF 1 presses
    // button 2. RS_ABST0 "F" with RSNB1ECKE 0, as on 12104, presses button 3.
    void SetUp() override
    {
        PageTest::SetUp();
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "RS_RS",
             {{"RS_BLK", "BAUM"}, {"RS_EINH", "2"}, {"RS_MIN", "1"}, {"RS_VSZ", "-0.5"}, {"RS_ABST0", "T"},
              {"RSNB1ECKE", 0}, {"RSECKDREH", "T"}, {"RS_BLK_F", "BAUM_F"}, {"RS_ABST0_F", "F"}, {"RSNB1ECKEF", 1},
              {"RS_EBLK_F", "ECKE_F"}}},
            {"12102", 1, "RS_RS"}, // no representation chosen yet
            {"12103", 1, "US_FL", {{"RS_ABST0", "F"}, {"RSNB1ECKE", 1}}},
            {"12104", 2, "MARKI6", {{"RS_ABST0", "F"}, {"RSNB1ECKE", 0}}},
            {"12105", 2, "MARKI"},
            {"12106", 3, "PUNKT"},
            {"12107", 1, "HA_BS", {{"RS_ABST0_F", "T"}}},
            {"12201", 1, "PS_PS",
             {{"RS_VSZ", "0.5"}, {"RS_EINH", "6"}, {"RS_PW_2", 0.35}, {"RSPOLYRI", "A"}, {"RSPOLYLT", "STRICH"}}},
            {"12202", 1, "PS_FL", {{"RSPOLYRI_F", "I"}, {"RSPOLYLT_F", "PUNKT"}}},
            {"12203", 1, "HA_PS"},
        });
    }
    // edgePage and polylinePage are passed to page() as they stand, but TABSELECT and ATABS().at
    // take them minus one. Controls are looked up by object name, so a renamed widget fails the
    // lookup rather than the expectation.
    WDTAOBJVERWRS &edge() { return page<WDTAOBJVERWRS>(edgePage); }
    bool enabled(const char *name) { return control(edge(), name)->isEnabled(); }
    QPushButton *button(const char *name) { return control<QPushButton>(edge(), name); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(edge(), name); }
    WDTAOBJVERWDARSTRSPOLY &polyline() { return page<WDTAOBJVERWDARSTRSPOLY>(polylinePage); }
    QLineEdit *polylineEdit(const char *name) { return control<QLineEdit>(polyline(), name); }
    // The pressed representation of a column: 1, 2, 3, or 0 for none.
    static int pressed(QButtonGroup *group) { return std::max(group->checkedId(), 0); }
};

// Each case loads a record and compares the enabled state of every control in the two columns
// against the record's representation and contour fields. The minimum distance applies in an
// enabled column whose RS_ABST0 is "T" or still unset. The corner element applies only where
// RS_ABST0 is "F" and RSNB1ECKE is 1.
TEST_F(EdgePagesTest, EdgeSignatureColumnsMinimumDistanceAndCornerElementFollowRecordAndFlags)
{
    WDTAOBJVERW &window = open("RS");
    struct Case
    {
        const char *code;
        bool sw, f;                 // the columns (group box, block, representation buttons)
        bool minimumSw, minimumF;   // the minimum distance's label and edit
        bool cornerSw, cornerF;     // the six controls of the corner element
        int pressedSw, pressedF;
    };
    // 12102 follows a record whose contours are open: it shows its own state, not theirs.
    const Case cases[] = {
        {"12000", false, false, false, false, false, false, 0, 0},
        {"12101", true, true, true, false, false, true, 1, 2},
        {"12104", true, false, false, false, false, false, 3, 0},
        {"12102", true, true, true, true, false, false, 0, 0},
        {"12103", true, false, false, false, true, false, 2, 0},
        {"12105", false, false, false, false, false, false, 0, 0},
        {"12106", false, false, false, false, false, false, 0, 0},
        {"12107", false, true, false, true, false, false, 0, 1},
    };
    for (const Case &c : cases) {
        go(c.code);
        // CHKPBSAVE is the check the window's timer runs. Calling it after each load lets the
        // final changed() expectation prove that no load wrote a field.
        window.CHKPBSAVE();
        for (const char *name : {"RDBSW", "FTNAMESW", "RS_BLK", "PBSUCHEDWGSW", "RS_EINH", "RS_VSZ",
                                 "FTLINIEDARSTELLUNGSW", "FTGESCHLOSSENSW", "RDBKONTURGESCHLOSSENSW",
                                 "RDBOHNEECKELEMENTSW"})
            EXPECT_EQ(enabled(name), c.sw) << c.code << " " << name;
        for (const char *name : {"RDBF", "TXTBLOCK", "RS_BLK_F", "PBSUCHEDWGF", "RS_EINH_F", "RS_VSZ_F",
                                 "FTDARSTELLUNG", "FTOHNEECK", "RDBKONTUROFFENF"})
            EXPECT_EQ(enabled(name), c.f) << c.code << " " << name;
        EXPECT_EQ(enabled("FTABSTZWISW"), c.minimumSw) << c.code;
        EXPECT_EQ(enabled("RS_MIN"), c.minimumSw) << c.code;
        EXPECT_EQ(enabled("TXTABSTZWI"), c.minimumF) << c.code;
        EXPECT_EQ(enabled("RS_MIN_F"), c.minimumF) << c.code;
        for (const char *name : {"FTDARSTELLUNGECKELEMENTSW", "FTECKBLOCKSW", "RS_EBLK_SW", "PBNEHMEEBLKSW",
                                 "PBSUCHEEBLKSW", "CHKDREHSW"})
            EXPECT_EQ(enabled(name), c.cornerSw) << c.code << " " << name;
        for (const char *name :
             {"FTDARSTELLUNGECKELEMENTF", "FTECKBLOCKF", "RS_EBLK_F", "PBNEHMEEBLKF", "PBSUCHEEBLKF", "CHKDREHF"})
            EXPECT_EQ(enabled(name), c.cornerF) << c.code << " " << name;
        EXPECT_EQ(pressed(edge().RDBSW()), c.pressedSw) << c.code;
        EXPECT_EQ(pressed(edge().RDBF()), c.pressedF) << c.code;
        // ALLCONTROLSDISABLED must be true exactly when neither column applies. For 12105 both
        // flags are false, so it is expected true.
        EXPECT_EQ(edge().ALLCONTROLSDISABLED(), !c.sw && !c.f) << c.code; // the tab is red then
    }
    // The edits show the stored text unchanged, including the sign of "-0.5". CHKDREHSW is checked
    // from RSECKDREH "T", while RSECKDREHF was never written and leaves CHKDREHF clear.
    go("12101");
    EXPECT_EQ(edit("RS_BLK")->text(), "BAUM");
    EXPECT_EQ(edit("RS_VSZ")->text(), "-0.5");
    EXPECT_EQ(edit("RS_EBLK_F")->text(), "ECKE_F");
    EXPECT_TRUE(control<QCheckBox>(edge(), "CHKDREHSW")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(edge(), "CHKDREHF")->isChecked());
    EXPECT_EQ(edit("RS_VSZ")->toolTip(), "positive Werte = Versatz nach innen, negative Werte = Versatz nach außen");

    // Another page made the line an edge signature line and tells this one.
    go("12105");
    // The flag is changed directly on the window and only takes effect through the PAGE_NOTE_FLAGS
    // notification. With LSWRS set, the MARKI record gets its left column but still not the right
    // one.
    window.flags().LSWRS = true;
    edge().NOTIFY(PAGE_NOTE_FLAGS);
    EXPECT_TRUE(enabled("RS_BLK"));
    EXPECT_FALSE(enabled("RS_BLK_F"));

    // Loading records wrote nothing.
    window.CHKPBSAVE();
    // Neither the loads nor the notification may mark the record changed. Otherwise every move
    // between records would ask to save.
    EXPECT_FALSE(window.changed());
}

TEST_F(EdgePagesTest, EdgeSignatureRepresentationsAndRotationWriteTheirFieldsAndAreStored)
{
    WDTAOBJVERW &window = open("RS");
    // A record without a representation: its first choice is written.
    go("12102");
    // 12102 had no representation in either column. Choosing one on the right writes only the
    // right column's pair of fields and leaves the left column blank and unpressed.
    button("RDBKONTUROFFENF")->click();
    EXPECT_EQ(field("RS_ABST0_F"), "F");
    EXPECT_EQ(field("RSNB1ECKEF").toInt(), 1);
    EXPECT_EQ(field("RS_ABST0").trimmed(), "");
    EXPECT_EQ(pressed(edge().RDBSW()), 0);
    // Without this check the window would not know the record changed. The stored value read after
    // the next move shows the choice reached the file.
    window.CHKPBSAVE(); // as the window's timer does; the move then asks to save

    go("12101");
    EXPECT_EQ(stored("12102", "RS_ABST0_F"), "F");
    // An open contour writes RS_ABST0 "F" and RSNB1ECKE 1. This disables the minimum distance and
    // enables the corner element, as the table in the previous test requires.
    button("RDBKONTUROFFENSW")->click();
    EXPECT_EQ(field("RS_ABST0"), "F");
    EXPECT_EQ(field("RSNB1ECKE").toInt(), 1);
    EXPECT_FALSE(enabled("RS_MIN"));
    EXPECT_TRUE(enabled("RS_EBLK_SW"));
    EXPECT_TRUE(enabled("CHKDREHSW"));

    // The box starts checked from "T", so one click clears it, and the field gets a blank rather
    // than "F". The right box starts clear and writes "T".
    control<QCheckBox>(edge(), "CHKDREHSW")->click();
    EXPECT_EQ(field("RSECKDREH"), " ");
    control<QCheckBox>(edge(), "CHKDREHF")->click();
    EXPECT_EQ(field("RSECKDREHF"), "T");

    // Without a corner element, RS_ABST0 stays "F" and only RSNB1ECKE drops to 0. So the corner
    // controls and the minimum distance are both off.
    button("RDBOHNEECKELEMENTSW")->click();
    EXPECT_EQ(field("RS_ABST0"), "F");
    EXPECT_EQ(field("RSNB1ECKE").toInt(), 0);
    EXPECT_FALSE(enabled("RS_EBLK_SW"));
    EXPECT_FALSE(enabled("RS_MIN"));

    button("RDBKONTURGESCHLOSSENF")->click();
    EXPECT_EQ(field("RS_ABST0_F"), "T");
    EXPECT_EQ(field("RSNB1ECKEF").toInt(), 0);
    EXPECT_TRUE(enabled("RS_MIN_F"));
    EXPECT_FALSE(enabled("RS_EBLK_F"));
    // Pressing a right-hand button must not release the left column's button 3. Each column's
    // buttons form their own group.
    EXPECT_EQ(pressed(edge().RDBSW()), 3); // the columns' buttons exclude each other only within a column

    // Another tab and back, then save and read the file.
    window.TABSELECT(0);
    window.TABSELECT(edgePage - 1);
    EXPECT_EQ(pressed(edge().RDBSW()), 3);
    EXPECT_EQ(pressed(edge().RDBF()), 1);
    EXPECT_FALSE(control<QCheckBox>(edge(), "CHKDREHSW")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(edge(), "CHKDREHF")->isChecked());
    // PBSAVE writes only after the check has marked the record changed; the ASSERT guards that
    // precondition. The five stored fields then match what the clicks wrote.
    window.CHKPBSAVE();
    ASSERT_TRUE(window.changed());
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "RS_ABST0"), "F");
    EXPECT_EQ(stored("12101", "RSNB1ECKE").toInt(), 0);
    EXPECT_EQ(stored("12101", "RSECKDREH"), " ");
    EXPECT_EQ(stored("12101", "RS_ABST0_F"), "T");
    EXPECT_EQ(stored("12101", "RSECKDREHF"), "T");
}

TEST_F(EdgePagesTest, EdgeSignatureTypedValuesGoIntoTheirFieldsAsTyped)
{
    WDTAOBJVERW &window = open("RS");
    // 12102 has no representation, so both RS_MIN and RS_MIN_F are enabled and can take typed
    // keys.
    go("12102"); // both minimum distances apply
    // Values such as "x1" and "+1" are included to show the fields take the text as typed, without
    // conversion. Stored fields are compared trimmed because they come back padded.
    const std::pair<const char *, const char *> typed[] = {
        {"RS_BLK", "HECKE"}, {"RS_EINH", "3.5"}, {"RS_MIN", "x1"}, {"RS_VSZ", "-2"},
        {"RS_BLK_F", "HECKE_F"}, {"RS_EINH_F", "4"}, {"RS_MIN_F", "0.25"}, {"RS_VSZ_F", "+1"},
    };
    for (const auto &[name, text] : typed) {
        edit(name)->clear();
        QTest::keyClicks(edit(name), text);
    }
    window.TABSELECT(0);
    window.TABSELECT(edgePage - 1);
    window.CHKPBSAVE();
    window.PBSAVE();
    for (const auto &[name, text] : typed)
        EXPECT_EQ(stored("12102", name).trimmed(), text) << name;
}

TEST_F(EdgePagesTest, EdgeSignatureBlockChoosersAndTakeOverArrows)
{
    QStringList answers = {"", "   ", "Baum 2", "Ecke", "Farbbaum"};
    QList<QWidget *> owners;
    QList<QStringList> folders;
    // Each call to the chooser records its owner and folders and hands out the next answer in
    // order. The empty and the all-blank answers both leave RS_BLK as it was.
    m_dialogs.chooseBlock = [&](QWidget *owner, const QStringList &supportFolders) {
        owners.append(owner);
        folders.append(supportFolders);
        return answers.takeFirst();
    };
    WDTAOBJVERW &window = open("RS");
    go("12101");
    button("PBSUCHEDWGSW")->click(); // cancelled
    button("PBSUCHEDWGSW")->click(); // blank
    EXPECT_EQ(field("RS_BLK").trimmed(), "BAUM");
    EXPECT_EQ(edit("RS_BLK")->text(), "BAUM");
    button("PBSUCHEDWGSW")->click();
    EXPECT_EQ(field("RS_BLK").trimmed(), "Baum 2");
    EXPECT_EQ(edit("RS_BLK")->text(), "Baum 2");
    // Only the three choosers opened so far consumed answers. The page owns the dialog and gets
    // the window's SUPPORTPATH folders.
    ASSERT_EQ(owners.size(), 3);
    EXPECT_EQ(owners.first(), &edge());
    EXPECT_EQ(folders.first(), window.SUPPORTPATH());

    // The corner element of the black-and-white column applies once the contour is open with it.
    button("RDBKONTUROFFENSW")->click();
    // The arrow copies the current RS_BLK into RS_EBLK_SW without opening a chooser, so "Ecke" is
    // still the next answer.
    button("PBNEHMEEBLKSW")->click();
    EXPECT_EQ(field("RS_EBLK_SW").trimmed(), "Baum 2");
    EXPECT_EQ(edit("RS_EBLK_SW")->text(), "Baum 2");
    button("PBSUCHEEBLKSW")->click();
    EXPECT_EQ(field("RS_EBLK_SW").trimmed(), "Ecke");
    // Choosing the right signature block must leave that column's corner block "ECKE_F" untouched.
    button("PBSUCHEDWGF")->click();
    EXPECT_EQ(field("RS_BLK_F").trimmed(), "Farbbaum");
    EXPECT_EQ(field("RS_EBLK_F").trimmed(), "ECKE_F");

    // The arrow with an empty signature block empties the corner block.
    edit("RS_BLK")->selectAll();
    QTest::keyClick(edit("RS_BLK"), Qt::Key_Backspace);
    EXPECT_EQ(field("RS_BLK").trimmed(), "");
    button("PBNEHMEEBLKSW")->click();
    EXPECT_EQ(field("RS_EBLK_SW").trimmed(), "");
    EXPECT_EQ(edit("RS_EBLK_SW")->text(), "");
    // All five answers used means exactly five choosers opened. Neither arrow click opened one.
    EXPECT_TRUE(answers.isEmpty());
}

// Notifications only show: they write no field and leave the focus where the user is.
TEST_F(EdgePagesTest, NotificationsNeitherWriteNorMoveTheFocus)
{
    // The window has to be shown and active, or hasFocus would stay false whatever the page does.
    WDTAOBJVERW &window = open("ART");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    struct Case
    {
        int position;
        const char *code, *sameKind, *first;
    };
    for (const Case &c : {Case{edgePage, "12101", "12102", "RS_BLK"}, Case{polylinePage, "12201", "12202", "RS_VSZ"}}) {
        // The record is loaded while the first tab is current, so the focus check below sees what
        // showing the page does, not what loading does.
        window.TABSELECT(0);
        go(c.code);
        window.CHKPBSAVE();
        window.TABSELECT(c.position - 1);
        CatalogPage &page = *window.ATABS().at(c.position - 1);
        // Shown, the page puts the focus in its first edit.
        EXPECT_TRUE(control(page, c.first)->hasFocus()) << c.position;
        auto *typing = control<QLineEdit>(page, "RS_EINH");
        // This stands for the user having moved into another edit. Every step that follows must
        // leave the focus there.
        typing->setFocus();
        ASSERT_TRUE(typing->hasFocus());
        window.CHKPBSAVE();
        page.NOTIFY(PAGE_NOTE_FLAGS);
        // Moving to a record of the same kind reloads the page while it is visible. processEvents
        // lets any queued focus change run before the check.
        window.NOTIFY(PAGE_NOTE_RECORD);
        go(c.sameKind);
        window.CHKPBSAVE();
        QCoreApplication::processEvents();
        EXPECT_TRUE(typing->hasFocus()) << c.position;
    }
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

TEST_F(EdgePagesTest, PolylineColumnsFollowThePolylineRepresentation)
{
    WDTAOBJVERW &window = open("RSPOLY");
    // The window is shown because isVisible is false for every widget of an unshown window.
    // Without it the hidden-row checks would pass whatever the page did.
    window.show();
    struct Case
    {
        const char *code;
        bool sw, f;
    };
    // PS_PS enables both polyline columns, PS_FL only the left one, HA_PS only the right one. Edge
    // signature and other records enable neither.
    const Case cases[] = {
        {"12000", false, false}, {"12201", true, true},   {"12202", true, false}, {"12203", false, true},
        {"12101", false, false}, {"12104", false, false}, {"12106", false, false},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        for (const char *name :
             {"RBGSW", "FTABSTANDSW", "RS_VSZ", "FTLINIESW", "FTIDEALSW", "RS_EINH", "FTLBREITESW", "RS_PW_2"})
            EXPECT_EQ(control(polyline(), name)->isEnabled(), c.sw) << c.code << " " << name;
        for (const char *name :
             {"RBG_F", "FTABSTAND_F", "RS_VSZ_F", "FTLINIE_F", "FTIDEAL_F", "RS_EINH_F", "FTLBREITE_F", "RS_PW_1"})
            EXPECT_EQ(control(polyline(), name)->isEnabled(), c.f) << c.code << " " << name;
        EXPECT_EQ(polyline().ALLCONTROLSDISABLED(), !c.sw && !c.f) << c.code;
        // The side and the line type are never offered, whatever the record holds.
        for (const char *name : {"FTRANDSIGSW", "RDBINNENSW", "RDBAUSSENSW", "FTLINIENTYPSW", "RSPOLYLT",
                                 "PBSUCHELTSW", "FTRANDSIG_F", "RDBINNEN_F", "RDBAUSSEN_F", "FTLINIENTYP_F",
                                 "RSPOLYLT_F", "PBSUCHELT_F"})
            EXPECT_FALSE(control(polyline(), name)->isVisible()) << c.code << " " << name;
    }
    go("12201");
    EXPECT_EQ(polylineEdit("RS_VSZ")->text(), "0.5");
    EXPECT_EQ(polylineEdit("RS_PW_2")->text(), "0.35");
    // The tooltip gives the opposite sign convention to the edge page's RS_VSZ. This is so even
    // though the two pages edit the same field.
    EXPECT_EQ(polylineEdit("RS_VSZ")->toolTip(),
              "positive Werte = Versatz nach außen, negative Werte = Versatz nach innen");
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

TEST_F(EdgePagesTest, PolylineWidthsAndSharedDistancesAreWrittenAndStored)
{
    WDTAOBJVERW &window = open("RSPOLY");
    go("12201");
    const std::pair<const char *, const char *> typed[] = {
        {"RS_VSZ", "-1"},  {"RS_EINH", "8"},     {"RS_PW_2", "0.5"},
        {"RS_VSZ_F", "2"}, {"RS_EINH_F", "7.5"}, {"RS_PW_1", "0.25"},
    };
    for (const auto &[name, text] : typed) {
        polylineEdit(name)->clear();
        QTest::keyClicks(polylineEdit(name), text);
    }
    // The record buffer already holds the typed widths before any tab change or save. Typing
    // writes straight through to the fields.
    EXPECT_DOUBLE_EQ(window.table()->FIELDGET("RS_PW_1").toDouble(), 0.25);
    EXPECT_DOUBLE_EQ(window.table()->FIELDGET("RS_PW_2").toDouble(), 0.5);

    // The edge signature page shows the shared distance and length.
    window.TABSELECT(edgePage - 1);
    EXPECT_EQ(edit("RS_VSZ")->text(), "-1");
    EXPECT_EQ(edit("RS_EINH_F")->text(), "7.5");
    window.TABSELECT(polylinePage - 1);
    window.CHKPBSAVE();
    window.PBSAVE();
    // Moving away and back reloads the edits from the file. Values are compared as numbers so that
    // the stored number format does not matter.
    go("12202");
    go("12201");
    for (const auto &[name, text] : typed) {
        EXPECT_DOUBLE_EQ(stored("12201", name).toDouble(), QString::fromLatin1(text).toDouble()) << name;
        EXPECT_DOUBLE_EQ(polylineEdit(name)->text().toDouble(), QString::fromLatin1(text).toDouble()) << name;
    }
    // The save must keep RSPOLYRI and RSPOLYLT, even though their controls are never shown.
    EXPECT_EQ(stored("12201", "RSPOLYRI"), "A");
    EXPECT_EQ(stored("12201", "RSPOLYLT").trimmed(), "STRICH");
}

} // namespace
