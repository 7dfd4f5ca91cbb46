// The stand-in's R14 personality: preferences without sub-objects, command lines through DDE,
// and the AutoCAD application class.

#include "standinfixture.h"

#include "acad/acadsendcommand.h"
#include "acad/mapapplication.h"

#include "maker/registry.h"

#include <QFile>

using namespace acad;
using namespace std::chrono_literals;

// Under R14, each line goes through a DDE Execute with the arguments "SYSTEM", an empty string and
// the line, never through SendCommand. The caption read before each send is cached in
// gcAcadCaption.
TEST_F(StandinTest, R14TakesCommandLinesThroughDde)
{
    attach({"--personality", "r14"});
    EXPECT_EQ(globals().gcAcadVersion, "14.01");
    EXPECT_TRUE(ACADSENDCOMMAND("(F:NEU) "));
    EXPECT_TRUE(ACADSENDCOMMAND("(C:MENUINIT) "));
    EXPECT_TRUE(m_cad->calls("SendCommand").isEmpty());
    const auto executes = m_cad->calls("Execute");
    ASSERT_EQ(executes.size(), 2);
    EXPECT_EQ(executes[0].value("object").toString(), "DDE");
    EXPECT_EQ(argsOf(executes[0]), (QStringList{"SYSTEM", "", "(F:NEU) "}));
    EXPECT_EQ(argsOf(executes[1]), (QStringList{"SYSTEM", "", "(C:MENUINIT) "}));
    EXPECT_EQ(globals().gcAcadCaption, Value("AutoCAD R14 - [Drawing1.dwg]"));
}

TEST_F(StandinTest, R14PreferencesAndItsMissingPlotStyleFolder)
{
    attach({"--personality", "r14"});
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value("/opt/cad-standin/r14/support;/opt/cad-standin/r14/fonts"));
    EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value("<<Unnamed Profile>>"));
    EXPECT_TRUE(ACADSETPROP(AcadProperty::SUPPORTPATH, "/inst/SYS;"));
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value("/inst/SYS;"));

    const qsizetype entries = m_cad->journal().size();
    // R14 has no plot style folder: the read gives an empty string and the write reports true. The
    // unchanged journal size shows that neither one reached AutoCAD.
    EXPECT_EQ(ACADGETPROP(AcadProperty::PRINTERSTYLESHEETPATH), Value(""));
    EXPECT_TRUE(ACADSETPROP(AcadProperty::PRINTERSTYLESHEETPATH, "/inst/USR"));
    EXPECT_EQ(m_cad->journal().size(), entries);

    globals().retry.limit = 200ms;
    // A profile R14 does not know is given up after the 200 ms limit and reported as not written.
    EXPECT_FALSE(ACADSETPROP(AcadProperty::ACTIVEPROFILE, "Planung"));
}

TEST_F(StandinTest, R14OpensThroughTheActiveDocument)
{
    attach({"--personality", "r14"});
    QTemporaryDir dir;
    const QString plan = dir.filePath("PLAN1.DWG");
    QFile(plan).open(QIODevice::WriteOnly);
    EXPECT_TRUE(ACADCALL(AcadCall::OPEN, {plan}).done);
    const auto opens = m_cad->calls("Open");
    ASSERT_EQ(opens.size(), 1);
    // R14 opens through the active Document, not through a document list.
    EXPECT_EQ(opens[0].value("object").toString(), "Document");
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value("AutoCAD R14 - [PLAN1.DWG]"));
}

TEST_F(StandinTest, MapApplicationTypesTheEditionsStartLinesWhenItsProfileIsActive)
{
    attach({"--personality", "r14", "--map-version", "4.0"});
    // The profile is already active, so constructing MAPAPPLICATION sends the start-up lines for
    // this edition right away.
    MAPAPPLICATION morvellian("autocad.application", "<<Unnamed Profile>>", "Brelvane Morvellian 5");
    EXPECT_EQ(m_cad->commandLines(), (QStringList{"(load \"start\") ", "(s::startup) "}));
    EXPECT_EQ(morvellian.PROFIL(), "<<Unnamed Profile>>");

    MAPAPPLICATION kelmar("autocad.application", "<<Unnamed Profile>>", "Kelmar");
    // mid(2) skips the two lines sent by the first construction. The "Kelmar" edition loads its
    // ARX before the same start-up lines.
    EXPECT_EQ(m_cad->commandLines().mid(2),
              (QStringList{"(ARXLOAD \"kelmar\") ", "(load \"start\") ", "(s::startup) "}));
    EXPECT_TRUE(m_messages.boxes().isEmpty());
}

TEST_F(StandinTest, MapApplicationReadsThroughUsers1AndPutsItsValueBack)
{
    attach({"--personality", "r14", "--map-version", "4.0", "--menu-groups", "ACAD,BRELVANE"});
    MAPAPPLICATION map;
    // USERS1 is given a value with escaped quotes, so the test can check that it comes back
    // unchanged after MAPVERSION and ISMENU use it.
    ASSERT_TRUE(ACADSENDCOMMAND("(setvar \"users1\" \"vorher \\\"x\\\"\") "));

    EXPECT_EQ(map.MAPVERSION(), "4.0");
    EXPECT_EQ(ACADGETVARIABLE("USERS1"), Value("vorher \"x\""));
    EXPECT_TRUE(map.ISMENU("brelvane"));
    // A menu name containing a quote and a parenthesis does not break out of its string: each
    // Execute below is read as exactly one input.
    EXPECT_FALSE(map.ISMENU("Fehlt\") (command \"_quit"));
    EXPECT_EQ(ACADGETVARIABLE("USERS1"), Value("vorher \"x\""));
    for (const QJsonObject &entry : m_cad->calls("Execute"))
        EXPECT_EQ(entry.value("inputs").toArray().size(), 1) << argsOf(entry).last().toStdString();

    map.LOADARX("veltrona.arx");
    // The same ARX in another case is loaded only once, and ISARX finds it ignoring case.
    map.LOADARX("VELTRONA.ARX");
    EXPECT_EQ(m_cad->calls("LoadARX").size(), 1);
    EXPECT_TRUE(map.ISARX("Veltrona.Arx"));

    map.Quit();
    // After Quit, PROFIL is empty and the AutoCAD process ends.
    EXPECT_TRUE(map.PROFIL().isEmpty());
    EXPECT_TRUE(m_cad->waitForExit());
}

TEST_F(StandinTest, MapApplicationRestartsAutoCadOnceToMakeItsProfileActive)
{
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_CURRENT_USER,
                                     "Software\\Autodesk\\AutoCAD\\R14.0\\ACAD-1401:407\\Profiles\\Planung\\General",
                                     "ACAD", "/inst/SYS;"));
    // The Planung profile was written to the registry before this AutoCAD starts. Constructing
    // MAPAPPLICATION makes it active, shows one message box and quits AutoCAD once. The AutoCAD
    // started again gets the start-up lines and keeps running.
    testsupport::CadStandin registered({"--personality", "r14"}, testsupport::CadStandin::Start::OnDemand);
    MAPAPPLICATION map("autocad.application", "Planung", "Brelvane Morvellian 5");

    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "Brelvane");
    EXPECT_EQ(m_messages.boxes()[0].text,
              "Ich habe in AutoCAD das Profil 'Planung'\r\nals aktuelles Benutzerprofil gesetzt!");
    EXPECT_EQ(registered.calls("Quit").size(), 1);
    // The AutoCAD started again has the profile active and gets the start-up lines.
    EXPECT_EQ(registered.commandLines(), (QStringList{"(load \"start\") ", "(s::startup) "}));
    EXPECT_TRUE(registered.isRunning());
}

TEST_F(StandinTest, MapApplicationWithAProfileAutoCadRefusesGivesUpWithoutLines)
{
    attach({"--personality", "r14"});
    globals().retry.limit = 200ms;
    // With a 200 ms limit, an unknown profile is given up without lines or messages, and AutoCAD
    // is left running.
    MAPAPPLICATION map("autocad.application", "Planung", "Brelvane Morvellian 5");
    EXPECT_TRUE(m_cad->commandLines().isEmpty());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    EXPECT_TRUE(m_cad->isRunning());
}

TEST_F(StandinTest, GetMapVersionUsesTheAccessFunctions)
{
    attach({"--map-version", "5.0"});
    EXPECT_EQ(GETMAPVERSION(), "5.0");
    // The version comes back through USERS1, and USERS1 is then cleared with a second line. Once
    // AutoCAD has gone, the result is "?".
    EXPECT_EQ(m_cad->commandLines(), (QStringList{"(setvar \"users1\" (map_version)) ", "(setvar \"users1\" \"\") "}));

    m_cad->application()->invoke("StandinGone", {});
    ASSERT_TRUE(m_cad->waitForExit());
    EXPECT_EQ(GETMAPVERSION(), "?");
}

TEST_F(StandinTest, DockableContainersThatCannotBeHadEndQuietly)
{
    // Without attach there is no AutoCAD, and neither call throws.
    EXPECT_NO_THROW(ACADLOADTREE());
    EXPECT_NO_THROW(ACADSETBRSERVER(Value()));
}
