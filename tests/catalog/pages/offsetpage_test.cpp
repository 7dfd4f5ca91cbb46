// The offset polylines page in the catalogue window: which column applies to which object,
// the four bound numbers through the page protocol, and a representation chosen on the area
// page reaching this page at the next periodic check.

#include "catalog/pages/wdtaobjverwvp.h"

#include "pagefixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;

namespace {

// One-based tab position of the offset page; page() and TABSELECT both take it minus one.
constexpr int offsetTab = 7;

class OffsetPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // The first half of an area's MODE governs the black-and-white column and the second half
        // the colour column. PO_HA enables only black-and-white, HA_US only colour, US_PO both and
        // HA_FL neither. 12101 holds numbers for both columns.
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "PO_HA", {{"RS_VSZP2", 1.5}, {"RS_PW_2", 0.35}, {"RS_VSZP1", 2}, {"RS_PW_1", 0.5}}},
            {"12102", 1, "HA_US"},
            {"12103", 1, "US_PO"},
            {"12104", 1, "HA_FL"},
            {"12105", 2, "MARKI"},
            {"12106", 3, "PUNKT"},
        });
    }
    WDTAOBJVERWVP &offset() { return page<WDTAOBJVERWVP>(offsetTab); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(offset(), name); }
};

TEST_F(OffsetPageTest, ColumnsApplyToOffsetPolylinesAndBoundarySignatures)
{
    WDTAOBJVERW &window = open("VP");
    struct Case
    {
        const char *code;
        bool blackAndWhite, colour;
    };
    const Case cases[] = {
        {"12000", false, false}, // group row
        {"12101", true, false},  {"12102", false, true}, {"12103", true, true},
        {"12104", false, false}, // an area drawn otherwise
        {"12105", false, false}, {"12106", false, false},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        // GRB5 and the names ending in 2 make up the black-and-white column, GRB4 and the names
        // ending in 1 the colour column; each control follows its column's flag.
        for (const char *name : {"GRB5", "TXTVERSATZ1", "RS_VSZP2", "TXTBREITE1", "RS_PW_2"})
            EXPECT_EQ(control(offset(), name)->isEnabled(), c.blackAndWhite) << c.code << " " << name;
        for (const char *name : {"GRB4", "TXTVERSATZF", "RS_VSZP1", "TXTBREITEF", "RS_PW_1"})
            EXPECT_EQ(control(offset(), name)->isEnabled(), c.colour) << c.code << " " << name;
        EXPECT_EQ(offset().ALLCONTROLSDISABLED(), !c.blackAndWhite && !c.colour) << c.code; // the tab's colour
    }
    // The dummy box stays hidden and disabled, and the whole walk over the rows marks nothing
    // changed.
    auto *dummy = control(offset(), "CHKDUMMY");
    EXPECT_TRUE(dummy->isHidden());
    EXPECT_FALSE(dummy->isEnabled());
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

TEST_F(OffsetPageTest, NumbersGoIntoTheRecordAndSurviveTabSwitchSaveAndReload)
{
    WDTAOBJVERW &window = open("VP");
    go("12101");
    // Stored numbers show with two decimals.
    EXPECT_EQ(edit("RS_VSZP2")->text(), "1.50");
    EXPECT_EQ(edit("RS_PW_2")->text(), "0.35");
    EXPECT_EQ(edit("RS_VSZP1")->text(), "2.00");
    EXPECT_EQ(edit("RS_PW_1")->text(), "0.50");

    edit("RS_VSZP2")->selectAll();
    QTest::keyClicks(edit("RS_VSZP2"), "2.25");
    edit("RS_PW_2")->selectAll();
    QTest::keyClicks(edit("RS_PW_2"), "0.7");
    edit("RS_VSZP1")->selectAll();
    QTest::keyClicks(edit("RS_VSZP1"), "9"); // the colour column does not apply
    EXPECT_DOUBLE_EQ(window.table()->FIELDGET("RS_VSZP2").toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(window.table()->FIELDGET("RS_PW_2").toDouble(), 0.7);
    // The colour column's edit is disabled for PO_HA, so the typed 9 never reaches the record and
    // RS_VSZP1 keeps 2.
    EXPECT_DOUBLE_EQ(window.table()->FIELDGET("RS_VSZP1").toDouble(), 2);

    window.TABSELECT(0);
    window.TABSELECT(offsetTab - 1);
    EXPECT_EQ(edit("RS_VSZP2")->text(), "2.25");
    window.CHKPBSAVE();
    ASSERT_TRUE(window.changed());
    window.PBSAVE();
    EXPECT_DOUBLE_EQ(stored("12101", "RS_VSZP2").toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(stored("12101", "RS_PW_2").toDouble(), 0.7);

    // Destroying the window and opening a new one makes the page read 12101 from the file; 0.7
    // comes back formatted as "0.70".
    m_window.reset();
    open("VP");
    go("12101");
    EXPECT_EQ(edit("RS_VSZP2")->text(), "2.25");
    EXPECT_EQ(edit("RS_PW_2")->text(), "0.70");
    EXPECT_EQ(edit("RS_PW_1")->text(), "0.50");
}

TEST_F(OffsetPageTest, ARepresentationChosenOnTheAreaPageAppliesAtTheNextCheck)
{
    // Opened on another page, so the offset page is not current when the area representation
    // changes.
    WDTAOBJVERW &window = open("DARSTELLUNG");
    go("12104");
    window.CHKPBSAVE();
    EXPECT_TRUE(offset().ALLCONTROLSDISABLED());
    // The area page's button writes HA_PO at once. The offset page picks up the new colour-column
    // flag only at the following check.
    window.ATABS().at(1)->formView()->findChild<QRadioButton *>("RDBFVPOLY")->click();
    EXPECT_EQ(field("MODE").trimmed(), "HA_PO");
    window.CHKPBSAVE();
    EXPECT_FALSE(edit("RS_VSZP2")->isEnabled());
    EXPECT_TRUE(edit("RS_VSZP1")->isEnabled());
}

} // namespace
