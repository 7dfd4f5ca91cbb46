// The access functions against the stand-in's 2000 family personality.

#include "standinfixture.h"

#include "acad/acadsendcommand.h"

#include "maker/profilefile.h"
#include "maker/registry.h"

#include <QDir>
#include <QFile>

using namespace acad;
using namespace std::chrono_literals;

namespace {

// The caption the 2000 personality reports for its first drawing. Tests compare Caption reads
// against it and use it as the window title that RecordingWindows knows.
const QString caption2000 = "AutoCAD Map 2000i - [Drawing1.dwg]";
// The test expects a support path written through ACADSETPROP to end up under this key, in the
// value named "ACAD".
const QString profileKey2000 =
    "Software\\Autodesk\\AutoCAD\\R15.0\\ACAD-5001:407\\Profiles\\<<Unnamed Profile>>\\General";

// Records what is asked of the desktop's windows; knows one window.
class RecordingWindows : public TopLevelWindows
{
public:
    // Records every title asked for. Returns handle 42 only when the title equals windowTitle,
    // otherwise 0, so the handle shows whether the looked-up caption matched.
    Handle findWindow(const QString &title) override
    {
        lookedUp.append(title);
        return title == windowTitle ? 42 : 0;
    }
    // Both actions append to one list, so a test can check that maximising comes before bringing
    // the window to the front.
    void showMaximized(Handle window) override { actions.append(QString("maximised %1").arg(window)); }
    void setForeground(Handle window) override { actions.append(QString("foreground %1").arg(window)); }

    // Empty until a test sets it, so a lookup finds no window before then.
    QString windowTitle;
    QStringList lookedUp;
    QStringList actions;
};

} // namespace

// attach fills gcAcadVersion. The preferences are then read and written through the profile: a new
// support path shows up both in the property and in the registry.
TEST_F(StandinTest, PropertiesOfTheApplicationAndItsPreferences)
{
    attach();
    EXPECT_EQ(globals().gcAcadVersion, "15.06");
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value(caption2000));
    EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value("<<Unnamed Profile>>"));
    EXPECT_EQ(ACADGETPROP(AcadProperty::PRINTERSTYLESHEETPATH), Value("/opt/cad-standin/2000/plot styles"));
    // Read as text so the program's folders can be put in front of it below.
    const QString supportPath = ACADGETPROP(AcadProperty::SUPPORTPATH).text();
    EXPECT_EQ(supportPath, "/opt/cad-standin/2000/support;/opt/cad-standin/2000/fonts");

    // The program's folders go in front; AutoCAD keeps the path in its profile.
    const QString extended = "/inst/SYS;/inst/PRG;" + supportPath;
    EXPECT_TRUE(ACADSETPROP(AcadProperty::SUPPORTPATH, extended));
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(extended));
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, profileKey2000, "ACAD"), extended);
    EXPECT_TRUE(ACADSETPROP(AcadProperty::PRINTERSTYLESHEETPATH, "/inst/USR"));
    EXPECT_EQ(ACADGETPROP(AcadProperty::PRINTERSTYLESHEETPATH), Value("/inst/USR"));

    // Visible is checked on the application object directly, because reading VISIBLE through
    // ACADGETPROP gives an empty Value, as shown further down.
    EXPECT_TRUE(ACADSETPROP(AcadProperty::VISIBLE, true));
    EXPECT_EQ(m_cad->application()->get("Visible"), Value(true));

    // Members not offered ask nothing of AutoCAD.
    const qsizetype entries = m_cad->journal().size();
    // The read of VISIBLE gives an empty Value and the write of CAPTION still reports true. The
    // unchanged journal size shows that neither one reached AutoCAD.
    EXPECT_TRUE(ACADGETPROP(AcadProperty::VISIBLE).isEmpty());
    EXPECT_TRUE(ACADSETPROP(AcadProperty::CAPTION, "x"));
    EXPECT_EQ(m_cad->journal().size(), entries);
}

// With a 300 ms limit, a profile name AutoCAD rejects is tried more than twice and then reported
// as false. The active profile stays as it was, and no message box is shown.
TEST_F(StandinTest, AValueAutoCadRefusesIsGivenUpAfterTheLimitAndReportedAsNotWritten)
{
    attach();
    globals().retry.limit = 300ms;
    EXPECT_FALSE(ACADSETPROP(AcadProperty::ACTIVEPROFILE, "Gibt es nicht"));
    EXPECT_GT(m_cad->calls("ActiveProfile").size(), 2);   // repeated at once
    EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value("<<Unnamed Profile>>"));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

// The test expects lower-case names to go out upper-cased, as the recorded argument of the last
// GetVariable call shows. An unknown variable reads as an empty Value.
TEST_F(StandinTest, SystemVariablesAreAskedForInUpperCase)
{
    attach();
    EXPECT_EQ(ACADGETVARIABLE("acadver"), Value("15.06"));
    EXPECT_EQ(argsOf(m_cad->calls("GetVariable").last()), QStringList{"ACADVER"});
    EXPECT_EQ(ACADGETVARIABLE("sdi"), Value(0));
    EXPECT_EQ(ACADGETVARIABLE("measurement"), Value(1));
    EXPECT_TRUE(ACADGETVARIABLE("NOSUCHVAR").isEmpty());
}

// SAVEAS gives the active drawing the name PLAN1.DWG. Opening Other.dwg then adds a second
// document. Asking for Plan1.dwg in another case activates PLAN1.DWG without a second Open, so
// Count stays 2.
TEST_F(StandinTest, OpenActivatesADocumentOfTheSamePathInsteadOfOpeningItAgain)
{
    attach();
    QTemporaryDir dir;
    const QString plan = dir.filePath("PLAN1.DWG");
    const AcadResult saved = ACADCALL(AcadCall::SAVEAS, {plan});
    EXPECT_TRUE(saved.done);
    EXPECT_TRUE(QFile::exists(plan));

    const QString other = dir.filePath("Other.dwg");
    // An empty file is enough for Open to succeed.
    QFile(other).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ACADCALL(AcadCall::OPEN, {other}).done);
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value("AutoCAD Map 2000i - [Other.dwg]"));
    EXPECT_EQ(m_cad->calls("Open").size(), 1);

    // The path is found ignoring case.
    EXPECT_TRUE(ACADCALL(AcadCall::OPEN, {dir.filePath("Plan1.dwg")}).done);
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value("AutoCAD Map 2000i - [PLAN1.DWG]"));
    EXPECT_EQ(m_cad->calls("Open").size(), 1);
    EXPECT_EQ(m_cad->application()->get("Documents").object()->get("Count"), Value(2));
}

// A file AutoCAD refuses to write is not asked for again: the refusal comes back at once.
TEST_F(StandinTest, SaveAsIntoAMissingFolderReportsThatItWasNotDone)
{
    attach();
    globals().retry.limit = 20s;
    QTemporaryDir dir;
    // The folder "fehlt" does not exist. The single SaveAs call returns done false, an empty value
    // and a refusal text, and the folder is not created by the call.
    const AcadResult saved = ACADCALL(AcadCall::SAVEAS, {dir.filePath("fehlt/PLAN1.DWG")});
    EXPECT_FALSE(saved.done);
    EXPECT_TRUE(saved.value.isEmpty());
    ASSERT_TRUE(saved.refusal);
    EXPECT_TRUE(saved.refusal->contains("cannot write")) << saved.refusal->toStdString();
    EXPECT_EQ(m_cad->calls("SaveAs").size(), 1);
    EXPECT_FALSE(QDir(dir.filePath("fehlt")).exists());
}

// LOADARX takes a full path, while LISTARX lists only the file name. ACADUNLOADARX is given two
// lower-case names and unloads only the one that is loaded.
TEST_F(StandinTest, ModulesAreListedAndOnlyLoadedOnesUnloadedUnderTheirUpperCaseName)
{
    attach();
    EXPECT_TRUE(ACADCALL(AcadCall::LOADARX, {"/inst/PRG/VELTRONA.arx"}).done);
    EXPECT_EQ(ACADCALL(AcadCall::LISTARX).names, QStringList{"VELTRONA.arx"});

    ACADUNLOADARX({"veltrona", "ravedire"});
    const auto unloads = m_cad->calls("UnloadARX");
    ASSERT_EQ(unloads.size(), 1);
    // "veltrona" goes out as "VELTRONA.ARX": the extension is added and the whole name is
    // upper-cased. "ravedire" was never loaded, so it is not asked for.
    EXPECT_EQ(argsOf(unloads.front()), QStringList{"VELTRONA.ARX"});
    EXPECT_TRUE(ACADCALL(AcadCall::LISTARX).names.isEmpty());
}

// StandinBusy leaves AutoCAD busy long enough that the Caption read is rejected more than once and
// takes at least 800 ms. It still succeeds in the end, with no message box.
TEST_F(StandinTest, BusyForAWhileThenTheCallSucceeds)
{
    attach();
    m_cad->application()->invoke("StandinBusy", {1});
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value(caption2000));
    EXPECT_GE(timer.elapsed(), 800);
    EXPECT_GT(m_cad->application()->get("StandinRejectedCalls").integer(), 1);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

// Each of the two calls gives up after the 300 ms limit, so together they take at least 600 ms but
// stay well under 4 s. Giving up shows no message box.
TEST_F(StandinTest, BusyPastTheLimitGivesAnEmptyResultWithoutAMessage)
{
    attach();
    globals().retry.limit = 300ms;
    m_cad->application()->invoke("StandinBusy", {5});
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ACADGETVARIABLE("ACADVER").isEmpty());
    EXPECT_FALSE(ACADSETPROP(AcadProperty::VISIBLE, true));
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_LT(timer.elapsed(), 4000);
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(StandinTest, AnErrorOnAMemberIsRepeatedUntilItSucceeds)
{
    attach();
    // StandinFail makes the next three GetVariable calls fail. The last four recorded calls should
    // be three failures followed by one success.
    m_cad->application()->invoke("StandinFail", {"GetVariable", 3});
    EXPECT_EQ(ACADGETVARIABLE("SDI"), Value(0));
    const auto calls = m_cad->calls("GetVariable");
    ASSERT_GE(calls.size(), 4);
    // Walks the three entries before the last one.
    for (qsizetype i = calls.size() - 4; i < calls.size() - 1; ++i)
        EXPECT_TRUE(calls[i].value("failed").toBool());
    EXPECT_FALSE(calls.last().value("failed").toBool());
}

// Once the process has exited, every access function returns an empty or false result in under 5
// s, even though the limit is 60 s. A gone AutoCAD is not retried.
TEST_F(StandinTest, AnAutoCadThatHasGoneFailsAtOnce)
{
    attach();   // with the full limit of 60 s
    m_cad->application()->invoke("StandinGone", {});
    ASSERT_TRUE(m_cad->waitForExit());
    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(ACADGETPROP(AcadProperty::CAPTION).isEmpty());
    EXPECT_TRUE(ACADGETVARIABLE("ACADVER").isEmpty());
    EXPECT_FALSE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_FALSE(ACADCALL(AcadCall::QUIT).done);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(StandinTest, QuitEndsAutoCad)
{
    attach();
    EXPECT_TRUE(ACADCALL(AcadCall::QUIT).done);
    EXPECT_TRUE(m_cad->waitForExit());
}

// With no AutoCAD running the check fails. Once one runs, an empty ACADVERSION or "15" succeeds,
// while "16" fails and leaves goAcad unset.
TEST_F(StandinTest, ChkOleOpenAsksForTheProgIdTheIniNames)
{
    // The INI is written with CRLF line ends and an empty ACADVERSION entry.
    m_installation.writeFile("INI/BRELVANE.INI", "[System]\r\nACADVERSION=\r\n");
    maker::IniFileSpec ini("BRELVANE.INI", m_installation.folder("INI"));
    // ini is local to this test, so globals().ini points at it only while the test runs.
    globals().ini = &ini;
    EXPECT_FALSE(CHKOLEOPEN());

    // m_cad is created without attach, so any connection is made by CHKOLEOPEN itself.
    m_cad = std::make_unique<testsupport::CadStandin>();
    EXPECT_TRUE(CHKOLEOPEN());
    ASSERT_TRUE(ini.WriteString("System", "ACADVERSION", "15"));
    EXPECT_TRUE(CHKOLEOPEN());
    ASSERT_TRUE(ini.WriteString("System", "ACADVERSION", "16"));
    EXPECT_FALSE(CHKOLEOPEN());
    EXPECT_FALSE(globals().goAcad);
}

// Before attach, the product name and the release are both empty, which leaves only the separator.
TEST_F(StandinTest, GetAcadVersionNamesTheCurrentProductFromItsInstallationKeys)
{
    EXPECT_EQ(GETACADVERSION(), ", Release ");
    attach();
    EXPECT_EQ(GETACADVERSION(), "AutoCAD Map 2000i, Release 15.06");
}

TEST_F(StandinTest, ShowFindsTheWindowByAutoCadsCaptionOrTheCachedOne)
{
    RecordingWindows windows;
    globals().windows = &windows;

    // Neither a caption nor a cached one: nothing is looked up.
    EXPECT_EQ(ACADHANDLE(), 0u);
    EXPECT_TRUE(windows.lookedUp.isEmpty());

    attach();
    windows.windowTitle = caption2000;
    // ACADSHOW looks up the current caption exactly once, then maximises window 42 and brings it
    // to the front, in that order.
    ACADSHOW();
    EXPECT_EQ(windows.lookedUp, QStringList{caption2000});
    EXPECT_EQ(windows.actions, (QStringList{"maximised 42", "foreground 42"}));

    // AutoCAD gone: the caption cached by the last command sent still finds its window.
    ASSERT_TRUE(ACADSENDCOMMAND("br "));
    m_cad->application()->invoke("StandinGone", {});
    ASSERT_TRUE(m_cad->waitForExit());
    // With no AutoCAD to ask, the handle comes from the caption cached by ACADSENDCOMMAND. When
    // the window's title changes, that cached caption finds nothing and the result is 0.
    EXPECT_EQ(ACADHANDLE(), 42u);
    windows.windowTitle = "AutoCAD Map 2000i - [anders.dwg]";
    EXPECT_EQ(ACADHANDLE(), 0u);
}
