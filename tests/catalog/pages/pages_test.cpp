// The parameter pages inside the catalogue window on a fixture catalogue: loading a record,
// the enabling rules, the fields each page writes, switching tabs, saving and reading back.

#include "catalog/pages/wdtaobjverwart.h"
#include "catalog/pages/wdtaobjverwdarstellung.h"
#include "catalog/pages/wdtaobjverwlayer.h"

#include "acad/acadglobals.h"
#include "pagefixture.h"
#include "platform/ui/acadcolorcontrol.h"
#include "ui/mytabcontrol.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QListWidget>
#include <QTest>
#include <QValidator>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace catalog;
using namespace catalog::pages;

namespace {

// Judging by the cases below, a row's second value gives its kind (0 a group row, 1 an area, 2 a
// line, 3 a point) and the third its stored representation, and the optional map fills further
// fields of that record.
class TopologyPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        writeCatalogue({
            {"12000", 0, ""},
            {"12100", 0, ""},
            {"12101", 1, "HA_FL", {{"MITSYMB", "1"}, {"INSEL_KENN", "1"}, {"UEBERL", "1"}}},
            {"12102", 2, "MARKI6", {{"MITSYMB", "1"}, {"OBJBEF", "1"}, {"BEFEHL", "C:BAULINIE"}}},
            {"12103", 3, "PUNKT"},
        });
    }
    // The kind page is page 1 because page() counts tabs from 1 while TABSELECT counts from 0, so
    // TABSELECT(0) shows this page again.
    WDTAOBJVERWART &art() { return page<WDTAOBJVERWART>(1); }
    bool enabled(const char *name) { return control(art(), name)->isEnabled(); }
    bool checked(const char *name) { return control<QAbstractButton>(art(), name)->isChecked(); }
};

TEST_F(TopologyPageTest, EnablingFollowsTheRecordAndTheTabColour)
{
    WDTAOBJVERW &window = open("ART");
    struct Case
    {
        const char *code;
        bool page, areaBoxes, command;
        const char *pressed; // the kind button shown pressed, "" none
    };
    // Each row traces one record. 12000 is a group row, so the whole page is off. 12101 is an
    // area, which turns on the symbol and overlap boxes. 12102 is a line stored with OBJBEF 1,
    // which turns on the command edit. 12103 is a point, which enables neither.
    const Case cases[] = {
        {"12000", false, false, false, ""},          // group row: red tab
        {"12100", true, false, false, ""},           // no kind chosen
        {"12101", true, true, false, "RDBFLAECHE"},
        {"12102", true, false, true, "RDBLINIE"},    // the area boxes show the stored values, disabled
        {"12103", true, false, false, "RDBPUNKT"},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        EXPECT_EQ(!art().ALLCONTROLSDISABLED(), c.page) << c.code;
        EXPECT_EQ(enabled("RDBLINIE"), c.page) << c.code;
        EXPECT_EQ(enabled("CHKSYMB"), c.areaBoxes) << c.code;
        EXPECT_EQ(enabled("CHKUEBERLAGERUNG"), c.areaBoxes) << c.code;
        EXPECT_EQ(enabled("BEFEHL"), c.command) << c.code;
        // Exactly the button named in pressed must be checked and the other two not; with "" no
        // name matches, so all three must be unchecked.
        for (const char *button : {"RDBFLAECHE", "RDBLINIE", "RDBPUNKT"})
            EXPECT_EQ(checked(button), QString::fromLatin1(button) == QString::fromLatin1(c.pressed)) << c.code;
    }
    // 12102 stored MITSYMB 1, OBJBEF 1 and the command text, so these boxes show checked and the
    // edit shows the command even where the case table found them disabled.
    go("12102");
    EXPECT_TRUE(checked("CHKSYMB"));
    EXPECT_TRUE(checked("CHKBEFEHL"));
    EXPECT_EQ(control<QLineEdit>(art(), "BEFEHL")->text(), "C:BAULINIE");
    // Loading records wrote nothing.
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

TEST_F(TopologyPageTest, ChoosingAKindWritesKindAndModeAndDerivesEveryFlag)
{
    WDTAOBJVERW &window = open("ART");
    go("12101");
    // The precondition that an area stored as HA_FL starts with the hatch flag set, so its loss
    // after the click below means something.
    ASSERT_TRUE(window.flags().LSWSCHRAFF);
    // Choosing line on an area record writes FLAECHE 2 and the line's start representation MARKI,
    // and recomputes NTOPO, the hatch flag and the line type flag from the new kind.
    control<QPushButton>(art(), "RDBLINIE")->click();
    EXPECT_EQ(field("FLAECHE").toInt(), 2);
    EXPECT_EQ(field("MODE").trimmed(), "MARKI");
    EXPECT_EQ(window.flags().NTOPO, 2);
    EXPECT_FALSE(window.flags().LSWSCHRAFF); // the area's hatch flag went with the area
    EXPECT_EQ(window.flags().LINIENTYP, 1);
    EXPECT_FALSE(enabled("CHKSYMB"));
    EXPECT_FALSE(enabled("CHKINSEL"));
    // The area switches become disabled, but their stored values are left in the record.
    EXPECT_EQ(field("MITSYMB"), "1"); // the area switches keep their values
    EXPECT_EQ(field("UEBERL"), "1");

    // Another tab and back, then save and read the file.
    window.TABSELECT(9);
    // Leaving for tab 9 and coming back reloads the page from the changed record, so the line
    // button must still be pressed.
    window.TABSELECT(0);
    EXPECT_TRUE(checked("RDBLINIE"));
    // changed() only reports edits after CHKPBSAVE has run, and PBSAVE writes them, so stored()
    // then reads the new kind back from the file.
    window.CHKPBSAVE();
    ASSERT_TRUE(window.changed());
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "FLAECHE").toInt(), 2);
    EXPECT_EQ(stored("12101", "MODE").trimmed(), "MARKI");

    // The pressed area button sets the area's start representation again.
    go("12101");
    // The first click turns the saved line back into an area. The second click, on the already
    // pressed button, must again write HA_FL and restore the hatch flag and the area boxes.
    control<QPushButton>(art(), "RDBFLAECHE")->click();
    control<QPushButton>(art(), "RDBFLAECHE")->click();
    EXPECT_EQ(field("MODE").trimmed(), "HA_FL");
    EXPECT_TRUE(window.flags().LSWSCHRAFF);
    EXPECT_TRUE(enabled("CHKSYMB"));
}

TEST_F(TopologyPageTest, SwitchesWriteTheirFieldsAndTheSymbolFlag)
{
    WDTAOBJVERW &window = open("ART");
    go("12102");
    // Switching the command off writes OBJBEF 0 but keeps the command text, and disables both the
    // edit and FTBEFEHL.
    control<QCheckBox>(art(), "CHKBEFEHL")->click();
    EXPECT_EQ(field("OBJBEF"), "0");
    EXPECT_EQ(field("BEFEHL").trimmed(), "C:BAULINIE");
    EXPECT_FALSE(enabled("BEFEHL"));
    EXPECT_FALSE(enabled("FTBEFEHL"));

    go("12101");
    // MITSYMB and LNOSYMBOL move in opposite directions on every click, shown by two clicks that
    // restore the starting values.
    control<QCheckBox>(art(), "CHKSYMB")->click();
    EXPECT_EQ(field("MITSYMB"), "0");
    EXPECT_TRUE(window.flags().LNOSYMBOL);
    control<QCheckBox>(art(), "CHKSYMB")->click();
    EXPECT_EQ(field("MITSYMB"), "1");
    EXPECT_FALSE(window.flags().LNOSYMBOL);
    control<QCheckBox>(art(), "CHKINSEL")->click();
    EXPECT_EQ(field("INSEL_KENN"), "0");
    control<QCheckBox>(art(), "CHKUEBERLAGERUNG")->click();
    EXPECT_EQ(field("UEBERL"), "0");
}

// A catalogue table without MODE: the kind cannot be written with its representation, so it
// is not written at all, and the user is told.
TEST_F(PageTest, KindIsNotWrittenWithoutItsRepresentation)
{
    // The catalogue table is recreated without its MODE column before any rows are written, so
    // every record lacks a place for the representation.
    maker::Structure layout = maker::catalogueLayout();
    layout.removeIf([](const maker::StructureRow &row) { return row.name == "MODE"; });
    ASSERT_TRUE(maker::MYSERVER::CREATE(m_installation.dbk() + "/BRNT.DBF", layout));
    writeCatalogue({{"12000", 0, ""}, {"12101", 1, ""}});
    WDTAOBJVERW &window = open("ART");
    go("12101");
    auto &art = page<WDTAOBJVERWART>(1);
    // The point choice is refused as a whole: FLAECHE stays 1, NTOPO stays 1, the area button
    // stays pressed, and exactly one message box explains why.
    control<QPushButton>(art, "RDBPUNKT")->click();
    EXPECT_EQ(field("FLAECHE").toInt(), 1);
    EXPECT_EQ(window.flags().NTOPO, 1);
    EXPECT_TRUE(control<QPushButton>(art, "RDBFLAECHE")->isChecked());
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Festsetzungstyp");
    EXPECT_TRUE(m_boxes.boxes().first().text.startsWith("Die Änderung konnte nicht übernommen werden!\r\n"));
}

// MODE holds two halves joined by "_": the first follows the black-and-white buttons, the second
// the colour buttons. For example, FL_FL with the black-and-white hatch chosen becomes HA_FL.
class AreaPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "FL_FL"},
            {"12102", 1, "KO_HA", {{"DARST_N_F", "1"}}},
            {"12103", 1, "XY_UM"},
            {"12104", 2, "MARKI"},
        });
    }
    WDTAOBJVERWDARSTELLUNG &area() { return page<WDTAOBJVERWDARSTELLUNG>(2); }
    // The label's pixmap is turned into an image so that pictures can be compared pixel by pixel
    // and sampled.
    QImage picture(const char *name) { return control<QLabel>(area(), name)->pixmap().toImage(); }
};

TEST_F(AreaPageTest, ChoicesComposeModeAndSetTheFlagsAtOnce)
{
    WDTAOBJVERW &window = open("DARSTELLUNG");
    go("12101");
    const QImage fill = picture("BMPSW");
    control<QRadioButton>(area(), "RDBSWSCHRAFF")->click();
    EXPECT_EQ(field("MODE").trimmed(), "HA_FL");
    EXPECT_TRUE(window.flags().LSWSCHRAFF);
    EXPECT_FALSE(window.flags().LSWUM);
    // In FL_FL both halves were FL, so after the hatch click the colour picture still shows the
    // fill that the black-and-white picture showed before, while the black-and-white picture
    // changes.
    EXPECT_NE(picture("BMPSW"), fill);
    EXPECT_EQ(picture("BMPF"), fill);

    control<QRadioButton>(area(), "RDBFNURUMGRENZUNG")->click();
    EXPECT_EQ(field("MODE").trimmed(), "HA_UM");
    EXPECT_TRUE(window.flags().LFARBUM);
    // With a colour showing only the boundary, the colour-neutral box is disabled. The
    // black-and-white neutral box stays on for hatch, and only the hatch-fill choice turns it off.
    EXPECT_FALSE(control(area(), "CHKNEUTRAL_F")->isEnabled());
    EXPECT_TRUE(control(area(), "CHKNEUTRAL_SW")->isEnabled());
    control<QRadioButton>(area(), "RDBSWSCHRAFFFUELL")->click();
    EXPECT_FALSE(control(area(), "CHKNEUTRAL_SW")->isEnabled());

    // Switching to tab 0 and back rebuilds the page from the record. After saving, the two choices
    // combine to HF_UM.
    window.TABSELECT(0);
    window.TABSELECT(1);
    EXPECT_TRUE(control<QRadioButton>(area(), "RDBSWSCHRAFFFUELL")->isChecked());
    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "MODE").trimmed(), "HF_UM");
}

TEST_F(AreaPageTest, HalvesThatNoButtonShowsAreKeptAndNeutralBoxesLeaveModeAlone)
{
    WDTAOBJVERW &window = open("DARSTELLUNG");
    go("12102"); // black-and-white "keine": no visible choice, the grey picture
    // checkedId of -1 means no button in the black-and-white group is pressed, because KO has no
    // button of its own.
    EXPECT_EQ(area().RBGSW()->checkedId(), -1);
    EXPECT_EQ(picture("BMPSW").pixelColor(3, 3), QColor(192, 192, 192));
    EXPECT_TRUE(window.flags().LSWKO);
    EXPECT_TRUE(control<QCheckBox>(area(), "CHKNEUTRAL_F")->isChecked());
    // Only the colour half changes, so the unshown KO half survives as KO_FL.
    control<QRadioButton>(area(), "RDBFFFUELL")->click();
    EXPECT_EQ(field("MODE").trimmed(), "KO_FL");

    // The neutral box writes DARST_N_F and clears LFARBNEUTRAL without touching MODE.
    control<QCheckBox>(area(), "CHKNEUTRAL_F")->click();
    EXPECT_EQ(field("DARST_N_F"), "0");
    EXPECT_FALSE(window.flags().LFARBNEUTRAL);
    EXPECT_EQ(field("MODE").trimmed(), "KO_FL");

    // The unknown XY half has no button and shows the grey picture. Clicking the colour hatch
    // replaces only the second half, giving XY_HA.
    go("12103"); // an unknown code: grey picture, and its half stays when the other side is clicked
    EXPECT_EQ(picture("BMPSW").pixelColor(3, 3), QColor(192, 192, 192));
    control<QRadioButton>(area(), "RDBFSCHRAFF")->click();
    EXPECT_EQ(field("MODE").trimmed(), "XY_HA");
}

TEST_F(AreaPageTest, OnlyAreasEnableThePage)
{
    WDTAOBJVERW &window = open("DARSTELLUNG");
    // Of a group row, an area and a line, only the area (kind 1) enables the page. Loading all
    // three must still leave nothing to save.
    for (const auto &[code, on] : {std::pair{"12000", false}, std::pair{"12101", true}, std::pair{"12104", false}}) {
        go(code);
        window.CHKPBSAVE();
        EXPECT_EQ(area().ALLCONTROLSDISABLED(), !on) << code;
    }
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

class LayerPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        // Colours are stored right-aligned in three characters, as "  3", and L_N_NAM holds a dot,
        // which typing would not allow.
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "KO_FL", {{"L_G_NAM", "bg-wohnen"}, {"L_G_FAR", "  3"}, {"L_N_NAM", "alt.name"}}},
            {"12102", 2, "MARKI9"},
            {"12103", 3, "PUNKT"},
            {"12104", 2, "MARKI7"},
        });
    }
    WDTAOBJVERWLAYER &layer() { return page<WDTAOBJVERWLAYER>(10); }
    bool setEnabled(const char *group) { return control(layer(), group)->isEnabled(); }
};

TEST_F(LayerPageTest, SetsFollowTheObject)
{
    WDTAOBJVERW &window = open("LAYER");
    struct Case
    {
        const char *code;
        bool boundaries, blackAndWhite, colour, neutral;
    };
    // Each row gives the expected enabling of the four sets (boundaries, black-and-white, colour,
    // neutral) for one record. Which sets apply depends on the kind and, for lines, on the MARKI
    // number.
    const Case cases[] = {
        {"12000", false, false, false, false},
        {"12101", true, false, true, false},
        {"12102", true, false, true, true},
        // A line mode the program does not know, after a line whose colour set applies: as
        // the plain polyline, whatever the record before left.
        {"12104", false, false, false, true},
        {"12103", false, false, false, true},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        EXPECT_EQ(setEnabled("GRBGRENZEN"), c.boundaries) << c.code;
        EXPECT_EQ(control(layer(), "L_G_NAM")->isEnabled(), c.boundaries) << c.code;
        EXPECT_EQ(setEnabled("GRBSW"), c.blackAndWhite) << c.code;
        EXPECT_EQ(setEnabled("GRBFARBE"), c.colour) << c.code;
        EXPECT_EQ(control(layer(), "CMBL_F_LSTARK")->isEnabled(), c.colour) << c.code;
        EXPECT_EQ(setEnabled("GRBNEUTRAL"), c.neutral) << c.code;
    }
    // A stored name with a forbidden character is shown as it is, without a warning.
    go("12101");
    // Pending events are processed so that any queued name check would already have shown its box
    // before the check that no box appeared.
    QCoreApplication::processEvents();
    EXPECT_EQ(control<QLineEdit>(layer(), "L_N_NAM")->text(), "alt.name");
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
}

TEST_F(LayerPageTest, WithR14TheLineWeightsAndPlotBoxesAreNotShown)
{
    // The version is read while the page is built, so it is set before open and the defaults are
    // restored right after. The hidden controls therefore reflect construction time.
    acad::globals().gcAcadVersion = "14.01";
    open("LAYER");
    acad::globals() = acad::AcadGlobals{};
    // G, S, F and N are the four sets. Only the line-weight combo and the plot box are hidden,
    // while each set's line-weight label stays visible.
    for (const char *set : {"G", "S", "F", "N"}) {
        EXPECT_TRUE(control(layer(), QStringLiteral("CMBL_%1_LSTARK").arg(set))->isHidden()) << set;
        EXPECT_TRUE(control(layer(), QStringLiteral("CHKPLOT_%1").arg(set))->isHidden()) << set;
        EXPECT_FALSE(control(layer(), QStringLiteral("TXTLTSTAERKE_%1").arg(set))->isHidden()) << set;
    }
}

TEST_F(LayerPageTest, TypedAndPastedNamesLoseForbiddenCharactersOneWarningEach)
{
    open("LAYER");
    go("12101");
    auto *name = control<QLineEdit>(layer(), "L_G_NAM");
    name->clear();
    // "bg " shows no warning because the trailing blank is trimmed before the check. Once "gruen"
    // follows, the blank is inside the name, so it triggers one warning and is removed, leaving
    // "bggruen".
    QTest::keyClicks(name, "bg ");
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_boxes.boxes().isEmpty()); // a trailing blank is trimmed before the check
    QTest::keyClicks(name, "gruen");
    QCoreApplication::processEvents();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().at(0).caption, "Layername");
    EXPECT_EQ(m_boxes.boxes().at(0).text, "Das Zeichen ' ' ist nicht zulässig!");
    EXPECT_EQ(name->text(), "bggruen");
    EXPECT_EQ(field("L_G_NAM").trimmed(), "bggruen");

    // The pasted text holds two forbidden characters, which give two more boxes, ',' before '.'.
    // Both are dropped, leaving "bggruenabc" in the field.
    name->insert("a.b,c");
    QCoreApplication::processEvents();
    ASSERT_EQ(m_boxes.boxes().size(), 3);
    EXPECT_EQ(m_boxes.boxes().at(1).text, "Das Zeichen ',' ist nicht zulässig!");
    EXPECT_EQ(m_boxes.boxes().at(2).text, "Das Zeichen '.' ist nicht zulässig!");
    EXPECT_EQ(field("L_G_NAM").trimmed(), "bggruenabc");
}

// The four line-type factors take the picture "9.99": one digit, the point, two decimals.
TEST_F(LayerPageTest, LineTypeFactorsTakeOnlyTheirPicture)
{
    open("LAYER");
    go("12101");
    auto *boundaries = control<QLineEdit>(layer(), "LTSCALE");
    boundaries->selectAll();
    // Over a selected text, the letters are refused, "1" fills the single digit before the point,
    // and "2345" is refused because no point has come yet.
    QTest::keyClicks(boundaries, "abc12345");
    EXPECT_EQ(boundaries->text(), "1");
    // ".25" fits the two decimals, so the final "7" is refused.
    QTest::keyClicks(boundaries, ".257");
    EXPECT_EQ(boundaries->text(), "1.25");
    EXPECT_EQ(field("LTSCALE").trimmed(), "1.25");

    for (const char *name : {"LTSCALE", "LTSCALE_S", "LTSCALE_F", "LTSCALE_N"}) {
        const QValidator *picture = control<QLineEdit>(layer(), name)->validator();
        ASSERT_NE(picture, nullptr) << name;
        // "12" has two digits before the point and "1,5" uses a comma, so both are invalid. An
        // unfinished "2." and a bare "3" are already acceptable.
        for (const auto &[typed, state] : {std::pair{"abc12345", QValidator::Invalid}, std::pair{"12", QValidator::Invalid},
                                           std::pair{"1,5", QValidator::Invalid}, std::pair{"0.75", QValidator::Acceptable},
                                           std::pair{"2.", QValidator::Acceptable}, std::pair{"3", QValidator::Acceptable}}) {
            QString text = QString::fromLatin1(typed);
            int position = 0;
            EXPECT_EQ(picture->validate(text, position), state) << name << " " << typed;
        }
    }
}

TEST_F(LayerPageTest, ColoursComeFromTheChooserOrAreTypedAsOneTo255)
{
    WDTAOBJVERW &window = open("LAYER");
    go("12101");
    auto *colour = control<QLineEdit>(layer(), "L_G_FAR");
    EXPECT_EQ(colour->text(), "  3");

    // The chooser is set to answer 42. The field then stores " 42", padded to three characters,
    // while the edit shows the number without padding.
    pickColourInNextChooser(42);
    control<QPushButton>(layer(), "PBLAYERCLRGRENZEN")->click();
    EXPECT_EQ(field("L_G_FAR"), " 42");
    EXPECT_EQ(colour->text(), "42");
    // Cancelling the chooser must leave the stored colour unchanged.
    onNextDialog([](QDialog *dialog) { dialog->findChild<QPushButton *>("PBCANCEL")->click(); });
    control<QPushButton>(layer(), "PBLAYERCLRGRENZEN")->click();
    EXPECT_EQ(field("L_G_FAR"), " 42");

    colour->selectAll();
    // 300 lies outside 1 to 255, so one box appears, the field keeps " 42" and the edit returns to
    // 42. A valid 7 is then stored as "  7".
    QTest::keyClicks(colour, "300");
    emit colour->editingFinished();
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Layerfarbe");
    EXPECT_EQ(field("L_G_FAR"), " 42");
    EXPECT_EQ(colour->text().trimmed(), "42");
    colour->selectAll();
    QTest::keyClicks(colour, "7");
    emit colour->editingFinished();
    EXPECT_EQ(field("L_G_FAR"), "  7");

    auto *weight = control<QComboBox>(layer(), "CMBL_G_LSTARK");
    weight->setCurrentIndex(weight->findText("2.11 mm"));
    // setCurrentIndex does not emit activated, so the signal is sent by hand. "2.11 mm" is stored
    // as 211.
    emit weight->activated(weight->currentIndex());
    EXPECT_EQ(field("L_G_LSTARK").toInt(), 211);
    control<QCheckBox>(layer(), "CHKPLOT_G")->click();
    EXPECT_EQ(field("L_G_PLOT").toInt(), 1);

    // The line-type chooser is answered with its first row, which must be "continuous".
    onNextDialog([](QDialog *dialog) {
        dialog->findChild<QListWidget *>("AUSWAHL")->setCurrentRow(0);
        dialog->accept();
    });
    control<QPushButton>(layer(), "PBSUCHELTPGRENZEN")->click();
    EXPECT_EQ(field("L_G_LTP").trimmed(), "continuous");

    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "L_G_FAR"), "  7");
    EXPECT_EQ(stored("12101", "L_G_LSTARK").toInt(), 211);
    // Moving to 12102 and back reloads 12101 from the saved file, so the weight and plot box show
    // what was stored.
    go("12102");
    go("12101");
    EXPECT_EQ(weight->currentText(), "2.11 mm");
    EXPECT_TRUE(control<QCheckBox>(layer(), "CHKPLOT_G")->isChecked());
}

} // namespace
