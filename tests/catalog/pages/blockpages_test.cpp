// The two pages that show block drawings in the catalogue window: the wide and narrow
// representation page (blocks and line types of both versions) and the legend and balance
// page (legal bases, statute text, legend block, weights). Blocks are chosen through the
// window's block chooser, scripted here; their drawings lie in two support folders of the
// CAD stand-in.

#include "catalog/pages/wdtaobjverwdarstellungbs.h"
#include "catalog/pages/wdtaobjverwinfo.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "pagefixture.h"
#include "support/unstorabletext.h"
#include "ui/mytabcontrol.h"
#include "platform/dwgpreviewwriter.h"
#include "platform/ui/dwgpreviewcontrol.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;

namespace {

// wideTab and legendTab count pages the way CURRENTTAB and page() do, while TABSELECT and the tab
// control take the index one lower; the statute test checks both at once.
constexpr int wideTab = 8;
constexpr int legendTab = 11;

class BlockPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        acad::globals() = acad::AcadGlobals{};
        // BAUM.DWG is upper case in the first folder and hecke.dwg lower case in the second, while
        // the catalogue stores "baum" and "HECKE", so a found preview proves the lookup ignores
        // case and searches both folders.
        writeFile(m_first.filePath("BAUM.DWG"), drawing(Qt::darkGreen));
        writeFile(m_second.filePath("hecke.dwg"), drawing(Qt::green));
        // Plain text under a drawing's name, so that loading its record raises the program-wide
        // error box.
        writeFile(m_second.filePath("KAPUTT.DWG"), "keine Zeichnung");
        // Two line type definitions, BAUGRENZE and STRICHPUNKT, which the line type list of the
        // wide page offers.
        writeFile(m_first.filePath("plan.lin"), "*BAUGRENZE,Baugrenze\nA,2,-1\n*STRICHPUNKT,Strichpunkt\nA,3,-1,0,-1\n");
        m_cad = std::make_unique<testsupport::CadStandin>();
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
        ASSERT_TRUE(acad::ACADSETPROP(acad::AcadProperty::SUPPORTPATH, m_first.path() + ";" + m_second.path()));
        // An empty or blank m_nextBlock stands for a chooser closed without a choice.
        m_dialogs.chooseBlock = [this](QWidget *, const QStringList &folders) {
            m_chooserFolders = folders;
            return m_nextBlock;
        };
    }
    void TearDown() override
    {
        PageTest::TearDown();
        acad::globals() = acad::AcadGlobals{};
    }
    // A one-colour picture wrapped into a drawing file with a preview, so the two blocks show
    // different images.
    static QByteArray drawing(Qt::GlobalColor colour)
    {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(colour);
        return platform::dwgFileWithPreview(picture, "Block\n");
    }
    // Creates or overwrites the file; failing to open it fails the test.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The file a preview shows, by its name only ("" for none).
    static QString shown(platform::DwgPreviewControl *preview)
    {
        // Only the file name is compared, because the folders are temporary; the name keeps the
        // case found on disk, not the case stored in the record.
        return preview->dwgFileName().isEmpty() ? QString() : QFileInfo(preview->dwgFileName()).fileName();
    }

    // Both folders are removed with the fixture.
    QTemporaryDir m_first, m_second;
    std::unique_ptr<testsupport::CadStandin> m_cad;
    // The chooser's next answer, and the folders it was last given.
    QString m_nextBlock;
    QStringList m_chooserFolders;
};

// ---- wide and narrow representation ----------------------------------------------------------

class WideNarrowPageTest : public BlockPageTest
{
protected:
    void SetUp() override
    {
        BlockPageTest::SetUp();
        // Outcomes traced below: 12101 uses only the black-and-white column, 12102 only the colour
        // column, and the rest use neither. Each record that has blocks names one block that no
        // folder holds (FEHLT); 12103 names the file that is not a drawing.
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "BS_FL", {{"RS_BLK", "baum"}, {"BS_LIN_SW", "BAUGRENZE"}, {"RS_BLK_F", "FEHLT"}}},
            {"12102", 1, "FL_BS", {{"RS_BLK", "FEHLT"}, {"RS_BLK_F", "HECKE"}}},
            {"12103", 1, "BS_BS", {{"RS_BLK", "KAPUTT"}}},
            {"12104", 1, "HA_FL"},
            {"12105", 2, "MARKI"},
            {"12106", 3, "PUNKT"},
        });
    }
    WDTAOBJVERWDARSTELLUNGBS &wide() { return page<WDTAOBJVERWDARSTELLUNGBS>(wideTab); }
    QLineEdit *edit(const char *name) { return control<QLineEdit>(wide(), name); }
    platform::DwgPreviewControl *preview(const char *name) { return control<platform::DwgPreviewControl>(wide(), name); }
};

// Trace for 12101: the black-and-white column is enabled, and "baum" finds BAUM.DWG. The colour
// column is disabled, so its missing block FEHLT is never looked up and that preview stays empty.
TEST_F(WideNarrowPageTest, ColumnsApplyToTheirVersionAndPreviewsFollowTheRecord)
{
    WDTAOBJVERW &window = open("BS");
    struct Case
    {
        const char *code;
        bool blackAndWhite, colour;
        const char *previewSw, *previewF;
    };
    const Case cases[] = {
        {"12000", false, false, "", ""},
        {"12101", true, false, "BAUM.DWG", ""}, // found whatever the case of the stored name
        {"12102", false, true, "", "hecke.dwg"},
        {"12104", false, false, "", ""},
        {"12105", false, false, "", ""},
        {"12106", false, false, "", ""},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        for (const char *name : {"GRBSW", "FTBREITSW", "RS_BLK", "PBSUCHESW", "OCXSW", "FTSCHMAL_SW", "BS_LIN_SW",
                                 "PBSUCHELTP_SW"})
            EXPECT_EQ(control(wide(), name)->isEnabled(), c.blackAndWhite) << c.code << " " << name;
        for (const char *name : {"GRBF", "FTBREITF", "RS_BLK_F", "PBSUCHEF", "OCXF", "FTSCHMAL_F", "BS_LIN_F",
                                 "PBSUCHELTP_F"})
            EXPECT_EQ(control(wide(), name)->isEnabled(), c.colour) << c.code << " " << name;
        // True only when neither version column applies, as for a kind 0, 2 or 3 record or for
        // HA_FL.
        EXPECT_EQ(wide().ALLCONTROLSDISABLED(), !c.blackAndWhite && !c.colour) << c.code;
        EXPECT_EQ(shown(preview("OCXSW")), c.previewSw) << c.code;
        EXPECT_EQ(shown(preview("OCXF")), c.previewF) << c.code;
    }
    // Showing a record writes nothing back: the lower-case name stays as stored, the window is not
    // changed and no box is raised.
    go("12101");
    EXPECT_EQ(edit("RS_BLK")->text(), "baum");
    EXPECT_EQ(edit("BS_LIN_SW")->text(), "BAUGRENZE");
    EXPECT_TRUE(preview("OCXSW")->hasPreview());
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
    EXPECT_TRUE(m_boxes.boxes().isEmpty());

    // A block file that is no drawing: the program-wide handler says so, the preview stays empty.
    go("12103");
    // 12103 is visited only here, so this is the only box in the test.
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_EQ(m_boxes.boxes().first().caption, "Systemmeldung");
    EXPECT_EQ(shown(preview("OCXSW")), "");
}

TEST_F(WideNarrowPageTest, ChosenBlocksAndLineTypesAreWrittenAndSurviveSaveAndReload)
{
    WDTAOBJVERW &window = open("BS");
    go("12102");
    // The chooser is asked with the window's support folders, its answer is written to the field,
    // edit and preview follow, and the focus moves to the block edit.
    m_nextBlock = "BAUM";
    control<QPushButton>(wide(), "PBSUCHEF")->click();
    EXPECT_EQ(m_chooserFolders, window.SUPPORTPATH());
    EXPECT_EQ(field("RS_BLK_F").trimmed(), "BAUM");
    EXPECT_EQ(edit("RS_BLK_F")->text(), "BAUM");
    EXPECT_EQ(shown(preview("OCXF")), "BAUM.DWG");
    EXPECT_EQ(window.focusWidget(), static_cast<QWidget *>(edit("RS_BLK_F")));

    // Nothing chosen, or a name its field cannot hold: nothing changes.
    m_nextBlock = "  ";
    control<QPushButton>(wide(), "PBSUCHEF")->click();
    m_nextBlock = QString(41, u'X');
    control<QPushButton>(wide(), "PBSUCHEF")->click();
    EXPECT_EQ(field("RS_BLK_F").trimmed(), "BAUM");
    ASSERT_EQ(m_boxes.boxes().size(), 1);
    EXPECT_TRUE(m_boxes.boxes().first().text.contains("ist länger als 40 Zeichen"));

    // The line type of the colour version from the window's list; a cancelled choice keeps it.
    onNextDialog([](QDialog *dialog) {
        auto *list = dialog->findChild<QListWidget *>("AUSWAHL");
        list->setCurrentItem(list->findItems("STRICHPUNKT", Qt::MatchExactly).value(0));
        dialog->accept();
    });
    control<QPushButton>(wide(), "PBSUCHELTP_F")->click();
    EXPECT_EQ(field("BS_LIN_F").trimmed(), "STRICHPUNKT");
    // A rejected list leaves the field and the edit at the earlier choice.
    onNextDialog([](QDialog *dialog) { dialog->reject(); });
    control<QPushButton>(wide(), "PBSUCHELTP_F")->click();
    EXPECT_EQ(field("BS_LIN_F").trimmed(), "STRICHPUNKT");
    EXPECT_EQ(edit("BS_LIN_F")->text(), "STRICHPUNKT");

    // Leaving the page and coming back shows the unsaved block again.
    window.TABSELECT(0);
    window.TABSELECT(wideTab - 1);
    EXPECT_EQ(shown(preview("OCXF")), "BAUM.DWG");
    window.CHKPBSAVE();
    window.PBSAVE();
    // stored reads the table file, so these lines prove the save reached it.
    EXPECT_EQ(stored("12102", "RS_BLK_F").trimmed(), "BAUM");
    EXPECT_EQ(stored("12102", "BS_LIN_F").trimmed(), "STRICHPUNKT");

    // A new window reads everything from the file, preview included.
    m_window.reset();
    open("BS");
    go("12102");
    EXPECT_EQ(edit("RS_BLK_F")->text(), "BAUM");
    EXPECT_EQ(edit("BS_LIN_F")->text(), "STRICHPUNKT");
    EXPECT_EQ(shown(preview("OCXF")), "BAUM.DWG");
}

// ---- legend and balance --------------------------------------------------------------------------

class LegendPageTest : public BlockPageTest
{
protected:
    void SetUp() override
    {
        BlockPageTest::SetUp();
        // 12101 has its statute switch off and its block switch on, with a block that is found, a
        // statute text with Windows line breaks, weight 5 and a description. 12102 has the reverse
        // switches and a block that is not found.
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "HA_FL",
             {{"RECHT", "§ 9 Abs. 1 Nr. 1 BauGB"}, {"LEGPUTSATZ", "0"}, {"LEGSATZUNG", "Zeile 1\r\nZeile 2"},
              {"LEGPUTBLK", "1"}, {"LEGBLOCK", "BAUM"}, {"WERT1", 5}, {"BESCHR", "Beschreibung"}}},
            {"12102", 2, "MARKI", {{"LEGPUTSATZ", "1"}, {"LEGPUTBLK", "0"}, {"LEGBLOCK", "FEHLT"}}},
            {"12103", 3, "PUNKT"},
            {"12104", 0, ""}, // no kind chosen yet
        });
    }
    WDTAOBJVERWINFO &legend() { return page<WDTAOBJVERWINFO>(legendTab); }
    // get defaults to a line edit; pass another control type for checkboxes, text boxes or
    // previews.
    template <class Control = QLineEdit>
    Control *get(const char *name)
    {
        return control<Control>(legend(), name);
    }
    bool enabled(const char *name) { return get<QWidget>(name)->isEnabled(); }
    // Selecting all and inserting replaces the whole text in one edit, so each test value is
    // judged as a whole, not letter by letter.
    void retype(const char *name, const QString &text)
    {
        get(name)->selectAll();
        get(name)->insert(text);
        QCoreApplication::processEvents(); // the refusal is told once the edit is done
    }
};

// Trace: 12000 leaves the whole page off. 12101 enables the block group but not the statute text;
// 12102 the reverse; 12103 and 12104 only the base controls.
TEST_F(LegendPageTest, EveryObjectEnablesThePageAndTheSwitchesTheirDependents)
{
    WDTAOBJVERW &window = open("INFO");
    struct Case
    {
        const char *code;
        bool page, statute, block;
    };
    const Case cases[] = {
        {"12000", false, false, false},
        {"12101", true, false, true},
        {"12102", true, true, false},
        {"12103", true, false, false},
        {"12104", true, false, false},
    };
    for (const Case &c : cases) {
        go(c.code);
        window.CHKPBSAVE();
        EXPECT_EQ(legend().ALLCONTROLSDISABLED(), !c.page) << c.code;
        for (const char *name : {"TXTRECHT", "RECHT", "TXTRECHT2", "RECHT2", "CHKSATZUNG", "CHKBLOCK", "FTWERTE",
                                 "FTWERT1", "WERT1", "FTWERT2", "WERT2", "FTWERT3", "WERT3"})
            EXPECT_EQ(enabled(name), c.page) << c.code << " " << name;
        EXPECT_EQ(enabled("LEGSATZUNG"), c.statute) << c.code;
        for (const char *name : {"SLEBLOCK", "PBBLOCK", "OCXPREVIEW"})
            EXPECT_EQ(enabled(name), c.block) << c.code << " " << name;
    }
    // The description row never shows.
    for (const char *name : {"TXT5", "TXT6", "FTINFO", "BESCHR"})
        EXPECT_TRUE(get<QWidget>(name)->isHidden()) << name;

    go("12101");
    EXPECT_FALSE(get<QCheckBox>("CHKSATZUNG")->isChecked());
    // The stored "\r\n" shows as one line break.
    EXPECT_EQ(get<QPlainTextEdit>("LEGSATZUNG")->toPlainText(), "Zeile 1\nZeile 2");
    EXPECT_TRUE(get<QCheckBox>("CHKBLOCK")->isChecked());
    EXPECT_EQ(get("SLEBLOCK")->text(), "BAUM");
    EXPECT_EQ(shown(get<platform::DwgPreviewControl>("OCXPREVIEW")), "BAUM.DWG");
    EXPECT_EQ(get("RECHT")->text(), "§ 9 Abs. 1 Nr. 1 BauGB");
    EXPECT_EQ(get("WERT1")->text(), "5");
    go("12102");
    // A block that is not found still shows its name, but no preview.
    EXPECT_EQ(get("SLEBLOCK")->text(), "FEHLT");
    EXPECT_EQ(shown(get<platform::DwgPreviewControl>("OCXPREVIEW")), "");
}

// Moving through the records only shows them: nothing is written and the focus stays where
// the user left it, also on a record whose legend block is found.
TEST_F(LegendPageTest, LoadingWritesNothingAndLeavesTheFocus)
{
    WDTAOBJVERW &window = open("INFO");
    // The focus is set away from the page first, so any load that moved it would show.
    window.typusEdit()->setFocus();
    for (const char *code : {"12102", "12101", "12000", "12101", "12103"}) {
        go(code);
        EXPECT_EQ(window.focusWidget(), static_cast<QWidget *>(window.typusEdit())) << code;
    }
    // Showing 12101 on the wide page, whose block is found, and then the legend page must still
    // leave the record unchanged.
    window.TABSELECT(wideTab - 1);
    go("12101");
    window.TABSELECT(legendTab - 1);
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

// Each switch writes its "1" or "0" flag at once and enables or disables its dependants. Switching
// the block off keeps the block name and its preview.
TEST_F(LegendPageTest, SwitchesWriteTheirFlagsAndTheBlockComesOnlyFromTheChooser)
{
    WDTAOBJVERW &window = open("INFO");
    go("12101");
    get<QCheckBox>("CHKSATZUNG")->click();
    EXPECT_EQ(field("LEGPUTSATZ"), "1");
    EXPECT_TRUE(enabled("LEGSATZUNG"));
    get<QCheckBox>("CHKBLOCK")->click();
    EXPECT_EQ(field("LEGPUTBLK"), "0");
    EXPECT_FALSE(enabled("SLEBLOCK"));
    EXPECT_FALSE(enabled("PBBLOCK"));
    EXPECT_EQ(field("LEGBLOCK").trimmed(), "BAUM");
    EXPECT_EQ(shown(get<platform::DwgPreviewControl>("OCXPREVIEW")), "BAUM.DWG");
    get<QCheckBox>("CHKBLOCK")->click();
    EXPECT_EQ(field("LEGPUTBLK"), "1");

    // Typing into the block edit is not possible; the chooser sets the block.
    EXPECT_TRUE(get("SLEBLOCK")->isReadOnly());
    get("SLEBLOCK")->setFocus();
    // Keys typed into the read-only edit leave the text as it was.
    QTest::keyClicks(get("SLEBLOCK"), "X");
    EXPECT_EQ(get("SLEBLOCK")->text(), "BAUM");
    // An empty chooser answer leaves the stored block.
    m_nextBlock = "";
    get<QPushButton>("PBBLOCK")->click();
    EXPECT_EQ(field("LEGBLOCK").trimmed(), "BAUM");
    // The focus is moved away first, so the check below proves that choosing a block moves the
    // focus to the block edit.
    window.typusEdit()->setFocus();
    m_nextBlock = "HECKE";
    get<QPushButton>("PBBLOCK")->click();
    EXPECT_EQ(m_chooserFolders, window.SUPPORTPATH());
    EXPECT_EQ(field("LEGBLOCK").trimmed(), "HECKE");
    EXPECT_EQ(get("SLEBLOCK")->text(), "HECKE");
    // HECKE is found only in the second folder, under its lower-case file name.
    EXPECT_EQ(shown(get<platform::DwgPreviewControl>("OCXPREVIEW")), "hecke.dwg");
    EXPECT_EQ(window.focusWidget(), static_cast<QWidget *>(get("SLEBLOCK")));

    // The statute text, a legal basis, another tab, save and a new window.
    auto *statute = get<QPlainTextEdit>("LEGSATZUNG");
    statute->moveCursor(QTextCursor::End);
    QTest::keyClicks(statute, " und mehr");
    get("RECHT2")->setFocus();
    QTest::keyClicks(get("RECHT2"), "BauNVO");
    // Switching tabs keeps unsaved typing on the page.
    window.TABSELECT(0);
    window.TABSELECT(legendTab - 1);
    EXPECT_EQ(get("RECHT2")->text(), "BauNVO");
    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "LEGBLOCK").trimmed(), "HECKE");
    EXPECT_EQ(stored("12101", "LEGPUTSATZ"), "1");
    // The multi-line edit's lines are stored with the Windows line break.
    EXPECT_EQ(stored("12101", "LEGSATZUNG"), "Zeile 1\r\nZeile 2 und mehr");
    EXPECT_EQ(stored("12101", "RECHT2").trimmed(), "BauNVO");
    // The hidden description is stored back untouched; it is compared without trimming.
    EXPECT_EQ(stored("12101", "BESCHR"), "Beschreibung");

    m_window.reset();
    open("INFO");
    go("12101");
    EXPECT_TRUE(get<QCheckBox>("CHKSATZUNG")->isChecked());
    EXPECT_EQ(get("SLEBLOCK")->text(), "HECKE");
    EXPECT_EQ(get<QPlainTextEdit>("LEGSATZUNG")->toPlainText(), "Zeile 1\nZeile 2 und mehr");
}

// Typed a character at a time, a statute text the catalogue table cannot store is refused
// whole by "Übernehmen", by the question before another object and by another tab: the file
// keeps every byte, and the page stays bound with the typed text to be changed.
TEST_F(LegendPageTest, AStatuteTextTheTableCannotStoreIsRefusedWholeAndStaysToBeChanged)
{
    WDTAOBJVERW &window = open("INFO");
    go("12102");
    const QString file = window.table()->FILESPEC();
    auto *statute = get<QPlainTextEdit>("LEGSATZUNG");
    ASSERT_TRUE(statute->isEnabled());
    // The raw bytes of the table file, compared after each refusal.
    const QByteArray before = testsupport::tableFileBytes(file);
    const auto refusedOnce = [&](const testsupport::UnstorableCase &c, qsizetype boxesBefore) {
        EXPECT_EQ(testsupport::tableFileBytes(file), before);
        EXPECT_EQ(statute->toPlainText(), c.text);
        ASSERT_EQ(m_boxes.boxes().size(), boxesBefore + 1);
        EXPECT_EQ(m_boxes.boxes().last().caption, "Objektverwaltung");
        EXPECT_EQ(m_boxes.boxes().last().text, testsupport::unstorableRefusal(c.character, "LEGSATZUNG"));
    };
    // unstorableCases gives each text together with the character that makes it unstorable; the
    // refusal text names that character and the field.
    for (const testsupport::UnstorableCase &c : testsupport::unstorableCases()) {
        SCOPED_TRACE(c.text.toStdString());
        statute->clear();
        // Typed one character at a time, so the refusal cannot rely on a single paste.
        testsupport::typeByCharacter(*statute, c.text);
        qsizetype boxes = m_boxes.boxes().size();
        window.PBSAVE();
        refusedOnce(c, boxes);

        boxes = m_boxes.boxes().size();
        // The refused switch keeps the legend page both as the window's tab and as the tab
        // control's index.
        window.TABSELECT(0);
        EXPECT_EQ(window.CURRENTTAB(), legendTab);
        EXPECT_EQ(window.TABCONTROL()->currentIndex(), legendTab - 1);
        refusedOnce(c, boxes);

        // The scripted Yes answers the save question, which is itself recorded as a box. Counting
        // it first leaves exactly one more box for the refusal.
        m_boxes.script({platform::MessageResult::Yes}); // "Soll ich die geänderten Daten speichern?"
        boxes = m_boxes.boxes().size() + 1;
        EXPECT_FALSE(window.SAVERECORD());
        refusedOnce(c, boxes);
    }

    statute->clear();
    // A comma and a line break are storable: the save raises no box, the file gets "\r\n" and the
    // edit keeps "\n".
    testsupport::typeByCharacter(*statute, "GRZ 0,4 und mehr\nEins");
    const qsizetype boxes = m_boxes.boxes().size();
    window.PBSAVE();
    EXPECT_EQ(m_boxes.boxes().size(), boxes);
    EXPECT_EQ(stored("12102", "LEGSATZUNG"), "GRZ 0,4 und mehr\r\nEins");
    EXPECT_EQ(statute->toPlainText(), "GRZ 0,4 und mehr\nEins");
}

TEST_F(LegendPageTest, WeightsTakeOnlyWholeNumbersTheirFieldsHold)
{
    WDTAOBJVERW &window = open("INFO");
    go("12101");
    get("WERT2")->setFocus();
    // Typing a valid weight writes the table field at once, before any save.
    QTest::keyClicks(get("WERT2"), "42");
    EXPECT_EQ(window.table()->FIELDGET("WERT2").toInt(), 42);
    EXPECT_TRUE(m_boxes.boxes().isEmpty());

    // Tried in turn: a fraction, a value above 999, a value below -99, a word and a decimal comma.
    // Each refusal restores the shown 5, leaves the field as it was and raises one box.
    const char *const refusedTexts[] = {"12.5", "1000", "-100", "zwei", "4,5"};
    for (const char *refused : refusedTexts) {
        retype("WERT1", refused);
        EXPECT_EQ(get("WERT1")->text(), "5") << refused;
        EXPECT_EQ(window.table()->FIELDGET("WERT1").toInt(), 5) << refused;
    }
    ASSERT_EQ(m_boxes.boxes().size(), qsizetype(std::size(refusedTexts)));
    for (const platform::MessageBoxRequest &box : m_boxes.boxes()) {
        EXPECT_EQ(box.caption, "Wertigkeit");
        EXPECT_EQ(box.text, "Die Wertigkeit muß eine ganze Zahl von -99 bis 999 sein!");
    }
    // A lone minus sign may stand while typing; leaving it shows the stored weight again.
    retype("WERT3", "-");
    // Leaving the edit is simulated by the signal. 12101 stores no WERT3, so the field reads 0 and
    // the edit shows that again.
    emit get("WERT3")->editingFinished();
    EXPECT_EQ(get("WERT3")->text(), "0");
    // Both ends of the range, -99 and 999, are taken without a box.
    retype("WERT3", "-99");
    EXPECT_EQ(window.table()->FIELDGET("WERT3").toInt(), -99);
    retype("WERT1", "999");
    EXPECT_EQ(window.table()->FIELDGET("WERT1").toInt(), 999);
    EXPECT_EQ(m_boxes.boxes().size(), qsizetype(std::size(refusedTexts)));

    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12101", "WERT1").toInt(), 999);
    EXPECT_EQ(stored("12101", "WERT2").toInt(), 42);
    EXPECT_EQ(stored("12101", "WERT3").toInt(), -99);
}

} // namespace
