// The hatch page in the catalogue window: pattern files of the CAD program's support path
// (read through tools/cad-standin), taking patterns into the enabled column with its island
// style, colours, the hatch generator line, and a support path that cannot be read.

#include "catalog/pages/wdtaobjverwschraff.h"
#include "catalog/pages/winkelcombo.h"

#include "acad/acadaccess.h"
#include "acad/acadglobals.h"
#include "pagefixture.h"
#include "platform/ui/acadcolorcontrol.h"
#include "platform/ui/hatchpatterncontrol.h"
#include "support/cadstandin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace catalog;
using namespace catalog::pages;
using namespace std::chrono_literals;

namespace {

// Each test gets two temporary support folders, a catalogue whose HPNAME fields carry different
// style suffixes, and a reset set of CAD globals. Resetting in both SetUp and TearDown keeps the
// connection and the retry settings from carrying over between tests.
class HatchPageTest : public PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        acad::globals() = acad::AcadGlobals{};
        for (QTemporaryDir *dir : {&m_first, &m_second}) {
            // Both folders get a plan.pat with the same three patterns and a header that differs
            // only in its folder word. ZIEGEL has two line rows, which the preview later counts as
            // two families. LEER has a blank description and is listed without parentheses.
            writeFile(dir->filePath("plan.pat"),
                      QStringLiteral(";; Muster aus %1\n*SCHRAEG,Schräge Linien\n45, 0,0, 0,3\n"
                                     "*ZIEGEL,  Mauerwerk\n0, 0,0, 0,4\n90, 0,0, 4,4, 4,-4\n*LEER,   \n0,0,0,0,2\n")
                          .arg(dir == &m_first ? "eins" : "zwei"));
        }
        // The upper-case extension is still listed, and its name is unique, so it is shown without
        // a folder.
        writeFile(m_second.filePath("Extra.PAT"), QStringLiteral("*NUR_ZWEI,Nur im zweiten Ordner\n0,0,0,0,2\n"));
        writeCatalogue({
            {"12000", 0, ""},
            {"12101", 1, "HA_FL", {{"HPNAME", "SCHRAEG,_O"}, {"HPNAME_F", "ZIEGEL,_N"}}},
            {"12102", 1, "FL_HA", {{"HPNAME", "SCHRAEG,a"}, {"HPNAME_F", "ZIEGEL,_I"}}},
            {"12103", 1, "HA_HF", {{"HPNAME", "SCHRAEG"}}},
            {"12104", 2, "MARKI"},
        });
    }
    void TearDown() override
    {
        PageTest::TearDown();
        acad::globals() = acad::AcadGlobals{};
    }
    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is written as Latin-1. The expected "Schräge Linien" shows that the page reads
        // these bytes back to the same text.
        file.write(text.toLatin1());
    }
    // The connection and ACADVER must be set before open() when a test needs the support path. The
    // page reads the path while it is being opened.
    void attach(const QStringList &options = {})
    {
        m_cad = std::make_unique<testsupport::CadStandin>(options);
        acad::globals().goAcad = m_cad->application();
        acad::globals().gcAcadVersion = acad::ACADGETVARIABLE("ACADVER").text();
    }
    // The doubled separator leaves an empty entry in the path. The three listed files show that
    // the empty entry is skipped.
    void supportPath() { ASSERT_TRUE(acad::ACADSETPROP(acad::AcadProperty::SUPPORTPATH, m_first.path() + ";;" + m_second.path())); }
    WDTAOBJVERWSCHRAFF &hatch() { return page<WDTAOBJVERWSCHRAFF>(5); }
    bool enabled(const char *name) { return control(hatch(), name)->isEnabled(); }
    // Making a row current loads that file's patterns into LSTMUSTER.
    void chooseFile(int row) { hatch().LSTFILES()->setCurrentRow(row); }
    QStringList texts(QListWidget *list)
    {
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown.append(list->item(i)->text());
        return shown;
    }

    QTemporaryDir m_first, m_second;
    std::unique_ptr<testsupport::CadStandin> m_cad;
};

TEST_F(HatchPageTest, FilesOfEverySupportFolderAndThePatternsOfTheChosenOne)
{
    attach();
    supportPath();
    open("SCHRAFFUR");
    // The two folders' plan.pat are told apart by their folders.
    const QStringList shown = texts(hatch().LSTFILES());
    // Only names that occur in more than one folder get their folder appended, with a trailing
    // slash.
    const QString first = "plan.pat (" + m_first.path() + "/)";
    const QString second = "plan.pat (" + m_second.path() + "/)";
    EXPECT_EQ(QSet<QString>(shown.begin(), shown.end()), (QSet<QString>{"Extra.PAT", first, second}));
    EXPECT_EQ(shown.size(), 3);
    EXPECT_TRUE(hatch().fileStatus()->isHidden());
    for (int row = 0; row < 3; ++row) {
        if (shown.at(row) == "Extra.PAT")
            continue;
        chooseFile(row);
        // Each row reads its own folder's file.
        EXPECT_EQ(hatch().currentPatternFile(),
                  (shown.at(row) == first ? m_first : m_second).filePath("plan.pat"));
    }
    chooseFile(int(shown.indexOf(first)));
    // The patterns are listed by name, not in file order. The display text adds the trimmed
    // description, while UserRole keeps the bare name.
    EXPECT_EQ(texts(hatch().LSTMUSTER()), (QStringList{"LEER", "SCHRAEG (Schräge Linien)", "ZIEGEL (Mauerwerk)"}));
    EXPECT_EQ(hatch().LSTMUSTER()->item(2)->data(Qt::UserRole).toString(), "ZIEGEL");

    // A write-protected file is read; an unreadable one gives an empty list.
    QFile::setPermissions(m_first.filePath("plan.pat"), QFile::ReadOwner);
    hatch().READSCHRAFFMUSTER(m_first.filePath("plan.pat"));
    EXPECT_EQ(hatch().LSTMUSTER()->count(), 3);
    QFile::setPermissions(m_first.filePath("plan.pat"), QFileDevice::Permissions{});
    hatch().READSCHRAFFMUSTER(m_first.filePath("plan.pat"));
    // The empty list is only expected when this process really cannot open the file. The
    // permissions are restored afterwards so the temporary folder can be removed.
    if (!QFile(m_first.filePath("plan.pat")).open(QIODevice::ReadOnly)) { // root reads everything
        EXPECT_EQ(hatch().LSTMUSTER()->count(), 0);
    }
    QFile::setPermissions(m_first.filePath("plan.pat"), QFile::ReadOwner | QFile::WriteOwner);
}

TEST_F(HatchPageTest, ColumnsFollowTheRepresentationAndTheChosenColumn)
{
    WDTAOBJVERW &window = open("SCHRAFFUR");
    // HA_FL hatches only the left column. So RDBFARBE is off and the right column's name and angle
    // are disabled.
    go("12101"); // HA_FL
    window.CHKPBSAVE();
    EXPECT_TRUE(enabled("RDBSW"));
    EXPECT_FALSE(enabled("RDBFARBE"));
    EXPECT_TRUE(enabled("HPNAME"));
    EXPECT_TRUE(enabled("PBCOLOR"));
    EXPECT_FALSE(enabled("HPNAME_F"));
    EXPECT_FALSE(enabled("HPANG_F"));
    EXPECT_TRUE(enabled("LSTMUSTER"));
    EXPECT_TRUE(enabled("PBSCGEN"));

    // FL_HA hatches only the right column. Nothing is editable until that column is chosen with
    // RDBFARBE.
    go("12102"); // FL_HA: nothing editable until "Farbe" is chosen
    window.CHKPBSAVE();
    EXPECT_FALSE(enabled("RDBSW"));
    EXPECT_TRUE(enabled("RDBFARBE"));
    EXPECT_FALSE(enabled("HPNAME"));
    EXPECT_FALSE(enabled("HPNAME_F"));
    control<QRadioButton>(hatch(), "RDBFARBE")->click();
    EXPECT_TRUE(enabled("HPNAME_F"));
    EXPECT_TRUE(enabled("RDBNORMAL_F"));

    for (const char *code : {"12000", "12104"}) {
        go(code);
        window.CHKPBSAVE();
        EXPECT_TRUE(hatch().ALLCONTROLSDISABLED()) << code;
    }
}

TEST_F(HatchPageTest, StylesAreReadInEveryFormAndNothingIsWrittenByOpening)
{
    WDTAOBJVERW &window = open("SCHRAFFUR");
    const auto pressed = [this](const char *name) { return control<QRadioButton>(hatch(), name)->isChecked(); };
    go("12102");
    // The suffixes are read as styles: ",a" and ",_O" press the outer style, ",_I" ignore and
    // ",_N" normal. A name without a comma presses no style.
    EXPECT_TRUE(pressed("RDBAUSSEN")); // the older ",a"
    EXPECT_TRUE(pressed("RDBIGNORE_F"));
    EXPECT_EQ(field("HPNAME").trimmed(), "SCHRAEG,a");
    go("12101");
    EXPECT_TRUE(pressed("RDBAUSSEN"));
    EXPECT_TRUE(pressed("RDBNORMAL_F"));
    go("12103"); // no style: every radio released, nothing appended
    for (const char *name : {"RDBIGNORE", "RDBAUSSEN", "RDBNORMAL", "RDBIGNORE_F", "RDBAUSSEN_F", "RDBNORMAL_F"})
        EXPECT_FALSE(pressed(name)) << name;
    EXPECT_EQ(field("HPNAME").trimmed(), "SCHRAEG");
    window.CHKPBSAVE();
    EXPECT_FALSE(window.changed());

    // A style click cuts the name at its comma and appends the new suffix.
    go("12101");
    // The click replaces "_O" by "_I" and keeps the pattern name before the comma.
    control<QRadioButton>(hatch(), "RDBIGNORE")->click();
    EXPECT_EQ(field("HPNAME").trimmed(), "SCHRAEG,_I");
    EXPECT_EQ(control<QLineEdit>(hatch(), "HPNAME")->text(), "SCHRAEG,_I");
}

TEST_F(HatchPageTest, DoubleClickTakesAPatternIntoTheEnabledColumnOnly)
{
    attach();
    supportPath();
    WDTAOBJVERW &window = open("SCHRAFFUR");
    chooseFile(1);
    go("12103"); // HA_HF: both columns hatch
    auto *colourName = control<QLineEdit>(hatch(), "HPNAME_F");

    // With the left column chosen, taking a pattern writes it with the outer suffix, writes "255"
    // into HPCOLOR and leaves the right column empty. The preview shows the current file with the
    // pattern name in parentheses.
    hatch().takePattern("ZIEGEL"); // "s/w" chosen: the black-and-white column, outer style pressed
    EXPECT_EQ(field("HPNAME").trimmed(), "ZIEGEL,_O");
    EXPECT_TRUE(control<QRadioButton>(hatch(), "RDBAUSSEN")->isChecked());
    EXPECT_EQ(field("HPCOLOR").trimmed(), "255");
    EXPECT_TRUE(field("HPNAME_F").trimmed().isEmpty());
    auto *preview = control<platform::HatchPatternControl>(hatch(), "OLEHATCHSW");
    EXPECT_EQ(preview->Pattern(), hatch().currentPatternFile() + "(ZIEGEL)");
    ASSERT_TRUE(preview->shownPattern());
    EXPECT_EQ(preview->shownPattern()->families.size(), 2);

    control<QRadioButton>(hatch(), "RDBFARBE")->click();
    control<QRadioButton>(hatch(), "RDBNORMAL_F")->click();
    QListWidgetItem *schraeg = hatch().LSTMUSTER()->item(1);
    // item(1) is SCHRAEG in the sorted list LEER, SCHRAEG, ZIEGEL. The double-click goes to the
    // chosen right column with its pressed normal style.
    emit hatch().LSTMUSTER()->itemDoubleClicked(schraeg);
    EXPECT_EQ(field("HPNAME_F").trimmed(), "SCHRAEG,_N");
    EXPECT_EQ(colourName->text(), "SCHRAEG,_N");
    EXPECT_EQ(field("HPCOLOR_F").trimmed(), "255");
    EXPECT_EQ(field("HPNAME").trimmed(), "ZIEGEL,_O");

    // A column whose version has no hatch takes nothing.
    m_boxes.script({platform::MessageResult::Yes}); // the save question for 12103
    go("12101"); // HA_FL with "Farbe" still chosen
    // HA_FL has no hatch in the right column, so taking a pattern there changes neither name.
    hatch().takePattern("ZIEGEL");
    EXPECT_EQ(field("HPNAME_F").trimmed(), "ZIEGEL,_N");
    EXPECT_EQ(field("HPNAME").trimmed(), "SCHRAEG,_O");

    // A name whose suffix would not fit the field is refused.
    go("12103");
    control<QRadioButton>(hatch(), "RDBSW")->click();
    // Thirty-nine characters plus the three-character suffix ",_O" make forty-two. The refusal is
    // the second box, captioned "Schraffur", and HPNAME keeps its value.
    hatch().takePattern(QString(39, u'M'));
    ASSERT_EQ(m_boxes.boxes().size(), 2);
    EXPECT_EQ(m_boxes.boxes().first().text, "Soll ich die geänderten Daten speichern?");
    EXPECT_EQ(m_boxes.boxes().last().caption, "Schraffur");
    EXPECT_EQ(field("HPNAME").trimmed(), "ZIEGEL,_O");

    window.CHKPBSAVE();
    window.PBSAVE();
    EXPECT_EQ(stored("12103", "HPNAME_F").trimmed(), "SCHRAEG,_N");
    EXPECT_EQ(stored("12103", "HPCOLOR"), "255");
}

TEST_F(HatchPageTest, ColourButtonAllowsByLayerAndAnglesComeInFifteenDegrees)
{
    open("SCHRAFFUR");
    go("12101");
    auto *angle = control<WINKELCOMBO>(hatch(), "HPANG");
    // Twenty-four entries in steps of fifteen degrees run from 0 to 345.
    EXPECT_EQ(angle->count(), 24);
    EXPECT_EQ(angle->itemText(23), "345");

    pickColourInNextChooser(256);
    control<QPushButton>(hatch(), "PBCOLOR")->click();
    // Colour 256 is accepted as well as the ordinary indexes. The field stores a colour
    // right-aligned in three characters, as "  7", while the edit shows it bare.
    EXPECT_EQ(field("HPCOLOR"), "256");
    pickColourInNextChooser(7);
    control<QPushButton>(hatch(), "PBCOLOR")->click();
    EXPECT_EQ(field("HPCOLOR"), "  7");
    EXPECT_EQ(control<QLineEdit>(hatch(), "HPCOLOR")->text(), "7");
}

TEST_F(HatchPageTest, HatchGeneratorLineReachesTheCadProgram)
{
    attach();
    open("SCHRAFFUR");
    go("12101");
    control<QPushButton>(hatch(), "PBSCGEN")->click();
    // The button sends the generator command to the CAD program without showing any message.
    EXPECT_TRUE(m_cad->commandLines().contains("brgen "));
    EXPECT_TRUE(m_boxes.boxes().isEmpty());
}

TEST_F(HatchPageTest, ACadProgramThatDoesNotAnswerLeavesAnEmptyListSoon)
{
    // The CAD program is told to fail the SupportPath request. Opening must still finish in well
    // under the sixty-second retry limit, and leave that limit as it was.
    attach({"--fail", "SupportPath"});
    ASSERT_EQ(acad::globals().retry.limit, 60000ms);
    QElapsedTimer clock;
    clock.start();
    open("SCHRAFFUR");
    EXPECT_LT(clock.elapsed(), 20000); // far below the one minute of the retry limit
    EXPECT_EQ(hatch().LSTFILES()->count(), 0);
    EXPECT_FALSE(hatch().fileStatus()->isHidden());
    EXPECT_EQ(hatch().fileStatus()->text(), "Der AutoCAD-Supportpfad konnte nicht gelesen werden.");
    EXPECT_EQ(acad::globals().retry.limit, 60000ms);

    // Without a CAD program the failure is told at once.
    acad::globals().goAcad.reset();
    hatch().PBLISTE();
    EXPECT_FALSE(hatch().fileStatus()->isHidden());
}

} // namespace
