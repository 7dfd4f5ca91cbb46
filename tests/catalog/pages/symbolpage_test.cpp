// The symbol page in the catalogue window: loading a record only shows it, the user's
// choices write their fields, enabling follows the window's flags, and the preview shows the
// block's drawing found in the support folders (through tools/cad-standin).

#include "catalog/pages/wdtaobjverwart.h"
#include "catalog/pages/wdtaobjverwsymbole.h"
#include "catalog/pages/winkelcombo.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "pagefixture.h"
#include "platform/dwgpreviewwriter.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;

namespace {

class SymbolPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        acad::globals() = acad::AcadGlobals{};
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QByteArray drawing = platform::dwgFileWithPreview(picture, "Baum");
        m_installation.writeFile("Blocks/Leer/.keep", {});
        m_installation.writeFile("Blocks/Symbole/Baum.dwg", drawing);
        m_installation.writeFile("Blocks/Symbole/Kaputt.DWG", "AC1015 no drawing at all");
        m_installation.writeFile("Blocks/Geheim.DWG", drawing); // beside the support folders
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
        EXPECT_TRUE(acad::ACADSETPROP(acad::AcadProperty::SUPPORTPATH,
                                      m_installation.folder("Blocks/Leer") + ";" + m_installation.folder("Blocks/Symbole")));
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "HA_FL",
             {{"MITSYMB", "1"}, {"SYMB", "BAUM"}, {"S_WIN", "45"}, {"M_SCAL", "2"}, {"MITDLG", "0"}, {"MITTBOX", "0"}}},
            {"12102", 1, "FL_FL", {{"MITSYMB", "0"}, {"SYMB", "BAUM"}}},
            {"12103", 3, "PUNKT",
             {{"SYMB", "baum"}, {"S_WIN", "30"}, {"M_SCAL", "0"}, {"S_X_FACT", "2"}, {"S_Y_FACT", "3"},
              {"MITDLG", "1"}, {"MITTBOX", "1"}}},
            {"12104", 3, "PUNKT", {{"SYMB", "Fehlt"}, {"S_WIN", " Pause "}, {"M_SCAL", "1"}, {"S_X_FACT", "5"}}},
            {"12105", 2, "MARKI", {{"SYMB", "BAUM"}}},
        });
    }
    void TearDown() override
    {
        PageTest::TearDown();
        acad::globals() = acad::AcadGlobals{};
    }
    WDTAOBJVERWSYMBOLE &symbol() { return page<WDTAOBJVERWSYMBOLE>(4); }
    bool enabled(const char *name) { return control(symbol(), name)->isEnabled(); }
    bool checked(const char *name) { return control<QAbstractButton>(symbol(), name)->isChecked(); }
    QLineEdit *name() { return control<QLineEdit>(symbol(), "SLESYMB"); }
    WINKELCOMBO *angle() { return control<WINKELCOMBO>(symbol(), "CMBWINKEL"); }
    QString previewed() { return symbol().OCXPREVIEW()->dwgFileName(); }
    QString symbolFolder(const char *file) { return m_installation.folder("Blocks/Symbole") + "/" + file; }
    // The chooser gives these answers in turn.
    void chooseInTurn(const QStringList &blocks)
    {
        m_chooserAnswers = blocks;
        m_dialogs.chooseBlock = [this](QWidget *, const QStringList &folders) {
            m_chooserFolders = folders;
            return m_chooserAnswers.takeFirst();
        };
    }

    std::unique_ptr<testsupport::CadStandin> m_cad;
    QStringList m_chooserAnswers;
    QStringList m_chooserFolders;
};

TEST_F(SymbolPageTest, LoadingShowsTheRecordAndWritesNothing)
{
    WDTAOBJVERW &window = open("SBL");
    go("12103");
    EXPECT_EQ(name()->text(), "baum");
    EXPECT_EQ(angle()->currentText(), "30");
    EXPECT_FALSE(checked("CHKGUMMI"));
    EXPECT_TRUE(checked("RDBNUMERISCH"));
    EXPECT_EQ(control<QLineEdit>(symbol(), "S_X_FACT")->text().trimmed(), "2");
    EXPECT_FALSE(checked("CHKEINFUEGEN"));
    EXPECT_TRUE(checked("CHKTEXT"));
    // The block's drawing as the disk spells it, from the second support folder.
    EXPECT_EQ(previewed(), symbolFolder("Baum.dwg"));
    EXPECT_TRUE(symbol().OCXPREVIEW()->hasPreview());
    EXPECT_EQ(control<QLabel>(symbol(), "FTBILD")->text(), symbolFolder("Baum.dwg"));

    // The angle set on the screen in other capitals and with blanks: the box is emptied and
    // the stored text stays as it is.
    go("12104");
    EXPECT_TRUE(checked("CHKGUMMI"));
    EXPECT_TRUE(angle()->currentText().isEmpty());
    EXPECT_FALSE(enabled("CMBWINKEL"));
    EXPECT_EQ(field("S_WIN").trimmed(), "Pause");
    EXPECT_TRUE(checked("RDBMASSSTAB"));
    EXPECT_FALSE(enabled("S_X_FACT"));
    EXPECT_EQ(control<QLineEdit>(symbol(), "S_X_FACT")->text().trimmed(), "5");
    EXPECT_TRUE(previewed().isEmpty()); // no support folder holds "Fehlt"
    EXPECT_TRUE(control(symbol(), "FTBILD")->isHidden());
    EXPECT_TRUE(control(symbol(), "CHKSYMBOL")->isHidden());

    for (const char *code : {"12101", "12102", "12105", "12000", "12104"})
        go(code);
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(SymbolPageTest, EnablingFollowsKindSymbolAngleAndScaling)
{
    WDTAOBJVERW &window = open("SBL");
    struct Case
    {
        const char *code;
        bool page, options, angle, factors;
    };
    const Case cases[] = {
        {"12101", true, true, true, false},    // an area with its symbol, scaling on the screen
        {"12102", false, false, false, false}, // an area without symbol
        {"12103", true, false, true, true},    // a point: no insert options
        {"12104", true, false, false, false},  // angle on the screen, scaling by the drawing
        {"12105", false, false, false, false}, // a line
        {"12000", false, false, false, false}, // a group row
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        EXPECT_EQ(!symbol().ALLCONTROLSDISABLED(), c.page) << c.code;
        for (const char *control : {"SLESYMB", "PBSUCHEDWG", "OCXPREVIEW", "GBWINKEL", "CHKGUMMI", "RDBBILDSCHIRM"})
            EXPECT_EQ(enabled(control), c.page) << c.code << " " << control;
        for (const char *control : {"GBOPTION", "CHKEINFUEGEN", "CHKTEXT"})
            EXPECT_EQ(enabled(control), c.options) << c.code << " " << control;
        EXPECT_EQ(enabled("CMBWINKEL"), c.angle) << c.code;
        EXPECT_EQ(enabled("TXTWINKEL"), c.angle) << c.code;
        for (const char *control : {"TXT1", "TXTY", "S_X_FACT", "S_Y_FACT"})
            EXPECT_EQ(enabled(control), c.factors) << c.code << " " << control;
        EXPECT_FALSE(enabled("CHKSYMBOL"));
        EXPECT_FALSE(enabled("FTBILD"));
    }
}

// The page follows the symbol box of the topology page at once, both ways, without waiting
// for the next record.
TEST_F(SymbolPageTest, SymbolSwitchedOnTheTopologyPageAppliesAtOnce)
{
    WDTAOBJVERW &window = open("SBL");
    auto &art = page<WDTAOBJVERWART>(1);
    auto *symbolBox = control<QCheckBox>(art, "CHKSYMB");
    for (const auto &[code, before] : {std::pair{"12101", true}, std::pair{"12102", false}}) {
        go(code);
        window.CHKPBSAVE();
        EXPECT_EQ(checked("CHKSYMBOL"), before) << code;
        EXPECT_EQ(symbol().ALLCONTROLSDISABLED(), !before) << code;
        window.TABSELECT(0);
        symbolBox->click();
        EXPECT_EQ(field("MITSYMB"), before ? "0" : "1") << code;
        EXPECT_EQ(symbol().ALLCONTROLSDISABLED(), before) << code;
        EXPECT_EQ(checked("CHKSYMBOL"), !before) << code;
        window.CHKIMAGES();
        EXPECT_EQ(symbol().ALLCONTROLSDISABLED(), before) << code;
        window.TABSELECT(3);
        EXPECT_EQ(symbol().ALLCONTROLSDISABLED(), before) << code;
    }
}

TEST_F(SymbolPageTest, ChoicesWriteTheirFieldsAndSurviveTabSwitchSaveAndReload)
{
    WDTAOBJVERW &window = open("SBL");
    go("12101");
    control<QCheckBox>(symbol(), "CHKEINFUEGEN")->click();
    EXPECT_EQ(field("MITDLG"), "1");
    control<QCheckBox>(symbol(), "CHKTEXT")->click();
    EXPECT_EQ(field("MITTBOX"), "1");

    // " 90" from the list is stored trimmed.
    const int ninety = angle()->findText(" 90");
    ASSERT_GE(ninety, 0);
    angle()->setCurrentIndex(ninety);
    emit angle()->activated(ninety);
    EXPECT_EQ(field("S_WIN").trimmed(), "90");
    QTest::keyClicks(angle()->lineEdit(), "5 ");
    EXPECT_EQ(field("S_WIN").trimmed(), "905");

    // The angle on the screen, and back to "0" whatever was stored before.
    control<QCheckBox>(symbol(), "CHKGUMMI")->click();
    EXPECT_EQ(field("S_WIN").trimmed(), "pause");
    EXPECT_TRUE(angle()->currentText().isEmpty());
    EXPECT_FALSE(enabled("CMBWINKEL"));
    EXPECT_FALSE(enabled("TXTWINKEL"));
    control<QCheckBox>(symbol(), "CHKGUMMI")->click();
    EXPECT_EQ(field("S_WIN").trimmed(), "0");
    EXPECT_EQ(angle()->currentText(), "0");
    EXPECT_TRUE(enabled("CMBWINKEL"));

    // Numeric scaling opens the factors; the others keep them as stored.
    control<QRadioButton>(symbol(), "RDBNUMERISCH")->click();
    EXPECT_EQ(field("M_SCAL"), "0");
    EXPECT_TRUE(enabled("S_X_FACT"));
    auto *xFactor = control<QLineEdit>(symbol(), "S_X_FACT");
    xFactor->selectAll();
    QTest::keyClicks(xFactor, "1.5");
    EXPECT_EQ(field("S_X_FACT").trimmed(), "1.5");
    control<QRadioButton>(symbol(), "RDBMASSSTAB")->click();
    EXPECT_EQ(field("M_SCAL"), "1");
    EXPECT_FALSE(enabled("S_X_FACT"));
    EXPECT_EQ(field("S_X_FACT").trimmed(), "1.5");

    // A typed name that differs only in case or blanks is the same block.
    name()->setSelection(3, 1);
    QTest::keyClicks(name(), "m ");
    EXPECT_EQ(name()->text(), "BAUm ");
    EXPECT_EQ(field("SYMB").trimmed(), "BAUM");
    name()->selectAll();
    QTest::keyClicks(name(), "Eiche ");
    EXPECT_EQ(field("SYMB").trimmed(), "Eiche");
    EXPECT_EQ(previewed(), symbolFolder("Baum.dwg")); // not reloaded while typing

    window.TABSELECT(0);
    window.TABSELECT(3);
    EXPECT_EQ(name()->text(), "Eiche");
    EXPECT_TRUE(checked("RDBMASSSTAB"));
    EXPECT_TRUE(previewed().isEmpty());
    window.CHKPBSAVE();
    ASSERT_TRUE(window.changed());
    window.PBSAVE();
    const std::pair<const char *, const char *> expected[] = {
        {"SYMB", "Eiche"}, {"S_WIN", "0"}, {"M_SCAL", "1"}, {"S_X_FACT", "1.5"}, {"MITDLG", "1"}, {"MITTBOX", "1"}};
    for (const auto &[fieldName, value] : expected)
        EXPECT_EQ(stored("12101", fieldName).trimmed(), value) << fieldName;

    go("12103");
    go("12101");
    EXPECT_EQ(name()->text(), "Eiche");
    EXPECT_EQ(angle()->currentText(), "0");
    EXPECT_FALSE(checked("CHKEINFUEGEN"));
    EXPECT_TRUE(checked("CHKTEXT"));
    EXPECT_EQ(control<QLineEdit>(symbol(), "S_X_FACT")->text().trimmed(), "1.5");
}

TEST_F(SymbolPageTest, ChosenBlockIsWrittenAndPreviewedAndCancelWritesNothing)
{
    chooseInTurn({"  KAPUTT  ", "BAUM", "  "});
    WDTAOBJVERW &window = open("SBL");
    go("12104");
    control<QPushButton>(symbol(), "PBSUCHEDWG")->click();
    EXPECT_EQ(m_chooserFolders, window.SUPPORTPATH());
    EXPECT_EQ(field("SYMB").trimmed(), "KAPUTT");
    EXPECT_EQ(name()->text(), "KAPUTT");
    // A damaged drawing: the preview stays empty and the user is told.
    EXPECT_TRUE(previewed().isEmpty());
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Systemmeldung");
    EXPECT_EQ(m_boxes.boxes().first().text, "Ungültiges Dateiformat\r\nIch kann die Voransicht nicht anzeigen!");

    control<QPushButton>(symbol(), "PBSUCHEDWG")->click();
    EXPECT_EQ(field("SYMB").trimmed(), "BAUM");
    EXPECT_EQ(previewed(), symbolFolder("Baum.dwg"));

    control<QPushButton>(symbol(), "PBSUCHEDWG")->click();
    EXPECT_EQ(field("SYMB").trimmed(), "BAUM");
    EXPECT_EQ(name()->text(), "BAUM");
    EXPECT_EQ(previewed(), symbolFolder("Baum.dwg"));
}

// Names reaching outside the support folders show nothing, even when such a file exists.
TEST_F(SymbolPageTest, PreviewReadsNoFileOutsideTheSupportFolders)
{
    open("SBL");
    go("12103");
    ASSERT_FALSE(previewed().isEmpty());
    for (const char *outside : {"../Geheim", "..\\Geheim", "/etc/passwd", ".."}) {
        name()->setText(QString::fromLatin1(outside));
        symbol().SHOWVORANSICHT();
        EXPECT_TRUE(previewed().isEmpty()) << outside;
        EXPECT_FALSE(symbol().OCXPREVIEW()->hasPreview()) << outside;
    }
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

// Loading a record leaves the focus where the user put it; a chosen block puts it on the name.
TEST_F(SymbolPageTest, OnlyTheChooserMovesTheFocus)
{
    chooseInTurn({"Baum"});
    WDTAOBJVERW &window = open("SBL");
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.typusEdit()->setFocus();
    ASSERT_TRUE(window.typusEdit()->hasFocus());
    for (const char *code : {"12103", "12101", "12104"}) {
        go(code);
        symbol().NOTIFY(PAGE_NOTE_RECHECK);
        EXPECT_TRUE(window.typusEdit()->hasFocus()) << code;
    }
    control<QPushButton>(symbol(), "PBSUCHEDWG")->click();
    EXPECT_TRUE(name()->hasFocus());
}

} // namespace
