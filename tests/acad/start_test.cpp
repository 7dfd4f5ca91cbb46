// Starting and attaching AutoCAD: the start-up itself, the installation and profile checks,
// and the support path, against the stand-in.

#include "standinfixture.h"

#include "acad/acadprofile.h"
#include "acad/acadstart.h"

#include "maker/globalstore.h"
#include "maker/profilefile.h"
#include "maker/registry.h"
#include "platform/automation/client.h"

#include <QElapsedTimer>
#include <QFile>
#include <QVariant>

using namespace acad;
using namespace std::chrono_literals;
using maker::HKEY_CURRENT_USER;
using maker::HKEY_LOCAL_MACHINE;
using testsupport::CadStandin;

namespace {

const QString autodesk = "Software\\Autodesk\\AutoCAD";
const QString release2000 = "Software\\Autodesk\\AutoCAD\\R15.0";
const QString product2000 = "ACAD-5001:407";
const QString profiles2000 = release2000 + "\\" + product2000 + "\\Profiles";
const QString profilesR14 = "Software\\Autodesk\\AutoCAD\\R14.0\\ACAD-1401:407\\Profiles";
const QString extras = "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5\\Extras";
const QString ownProfile = "Brelvane Morvellian 5";
const QString standinSupport2000 = "/opt/cad-standin/2000/support;/opt/cad-standin/2000/fonts";

// Each line carries its trailing blank, as it is sent; commandLines() is compared exactly, order
// included.
const QStringList startupLines{"(arxload \"objectdcl.arx\") ", "(vl-load-all \"start.lsp\") ",
                               "(vl-load-all \"morvellian.vlx\") ", "(F:NEU) ", "(C:MENUINIT) "};

// Only the captions are kept, so a test can compare the order and number of boxes without their
// texts.
QStringList captionsOf(const QList<platform::MessageBoxRequest> &boxes)
{
    QStringList captions;
    for (const auto &box : boxes)
        captions.append(box.caption);
    return captions;
}

} // namespace

class AcadStartTest : public StandinTest
{
protected:
    void SetUp() override
    {
        StandinTest::SetUp();
        // globals().ini holds a raw pointer into m_ini, which outlives it because both teardowns
        // reset the globals before the members are destroyed.
        m_ini = std::make_unique<maker::IniFileSpec>("Brelvane.INI", m_installation.folder("INI"));
        globals().ini = m_ini.get();
        // The trailing slash is kept as is; the log line checked in the attach test expects the
        // folder exactly in this form.
        globals().environment.sysFolder = m_installation.folder("SYS") + "/";
        globals().environment.logging = [this](const QString &line) { m_log.append(line); };
        // A short retry limit keeps failing calls quick; the test without an application raises it
        // to 60 s on purpose.
        globals().retry.limit = 300ms;
        // Five seconds of version wait cover the one-second slow start used in the bounded-wait
        // test.
        globals().start.versionWait = 5s;
    }

    void TearDown() override
    {
        maker::AxitGlobal();
        StandinTest::TearDown();
    }

    void setIni(const QString &section, const QString &key, const QString &value)
    {
        // A fatal assertion in a void helper only returns from the helper, so the calling test
        // carries on after a failed write, with the failure recorded.
        ASSERT_TRUE(m_ini->WriteString(section, key, value));
    }

    // The installation keys of AutoCAD Map 2000i, as its setup leaves them.
    static void installMap2000()
    {
        // The chain the installation check follows: the top CurVer names the release, the
        // release's CurVer names the product key, and that key's ProductName identifies the
        // product.
        ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, autodesk, "CurVer", "R15.0"));
        ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, release2000, "CurVer", product2000));
        ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, release2000 + "\\" + product2000, "ProductName",
                                         "AutoCAD Map 2000i"));
    }

    // The program's profile in AutoCAD, with that support path.
    static void prepareProfile(const QString &profilesKey, const QString &supportPath)
    {
        // Writing General\ACAD creates the program's profile key, which is what makes the profile
        // known (see the start-profile test) and sets its support path.
        ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, profilesKey + "\\" + ownProfile + "\\General", "ACAD",
                                         supportPath));
    }

    QStringList programFolders() const
    {
        QStringList folders;
        // This order, SYS, PRG, GFK, USR, MNU, is also the order in which the expected support
        // path and the box text list the folders.
        for (const char *name : {"SYS", "PRG", "GFK", "USR", "MNU"})
            folders.append(m_installation.folder(name));
        return folders;
    }

    // A profile with this path already holds every program folder, so the support path check has
    // nothing to add and shows no box.
    QString completeSupportPath() const { return programFolders().join(';') + ";" + standinSupport2000; }

    QString supportPathBox(const QStringList &added) const
    {
        QString text = "Der eingestellte AutoCAD-Supportpfad muß um den Eintrag\r\n";
        for (const QString &folder : added)
            text += folder + ";\r\n";
        // For example, with two folders the text is the opening line, "folder1;\r\n",
        // "folder2;\r\n", then the closing sentence after a blank line.
        return text + "erweitert werden!\r\n\r\nIch nehme diese Änderung jetzt vor!";
    }

    std::unique_ptr<maker::IniFileSpec> m_ini;
    QStringList m_log;
};

// --- the start ------------------------------------------------------------------------------

TEST_F(AcadStartTest, WithoutACadProgramTheStartGoesOnAtOnce)
{
    // The retry limit of a real start: a start-up line sent without AutoCAD would wait it out.
    globals().retry.limit = 60s;
    // "0" asks for no start at all, while the empty value attempts one that fails, which adds a
    // third box.
    for (const QString loadMap : {"0", ""}) {
        SCOPED_TRACE(loadMap.toStdString());
        setIni("System", "LoadMap", loadMap);
        // Each round gets its own recorder, so every round's boxes are counted on their own.
        platform::RecordingMessageService messages;
        QElapsedTimer clock;
        clock.start();
        ACADSTART();
        // Thirty seconds lies below the 60-second retry limit, so passing shows that no start-up
        // line waited for an application that is not there.
        EXPECT_LT(clock.elapsed(), 30000);
        EXPECT_FALSE(globals().goAcad);
        EXPECT_EQ(globals().gcAcadVersion, "");
        // No installation keys: both checks of the installation warn; without LoadMap "0" the
        // failed start does too.
        QStringList expected{"AutoCAD - Start", "AutoCAD - Start"};
        if (loadMap.isEmpty())
            expected << "Start von AutoCAD";
        EXPECT_EQ(captionsOf(messages.boxes()), expected);
        const QVariant published = maker::GetGlobal("OACAD");
        // OACAD is published even without an application: the QVariant is valid but holds an empty
        // object pointer.
        ASSERT_TRUE(published.isValid());
        EXPECT_FALSE(published.value<std::shared_ptr<platform::automation::Object>>());
    }
    // The profile is logged before any start is attempted, whatever LoadMap says.
    EXPECT_TRUE(m_log.contains("Aktuelles AutoCAD-Profil (vor AutoCAD-Start): Brelvane Morvellian 5"));
}

TEST_F(AcadStartTest, LoadMapZeroLeavesARunningAutoCadAlone)
{
    m_cad = std::make_unique<CadStandin>();
    setIni("System", "LoadMap", "0");
    ACADSTART();
    EXPECT_FALSE(globals().goAcad);
    // An empty journal shows that nothing at all was sent to the running process.
    EXPECT_TRUE(m_cad->journal().isEmpty());
    EXPECT_TRUE(m_messages.boxes().isEmpty());   // the stand-in installed a Map product
    // No start was even attempted, since no "Starte AutoCAD.Application" line was logged.
    EXPECT_TRUE(m_log.filter("Starte AutoCAD.Application").isEmpty());
}

TEST_F(AcadStartTest, AttachesARunningAutoCadAndTypesTheStartUpLines)
{
    struct Case
    {
        const char *name;
        const char *acadVersion;   // INI System/ACADVERSION
        const char *unload;        // TB_BASIS_UNLOAD
        int show;                  // ShowAcadOnStartup, 0: none
        QString logLine;
    };
    // ACADVERSION "15" turns into a versioned ProgID in the log line, while an empty value logs
    // the unversioned one.
    const Case cases[] = {
        {"defaults", "", nullptr, 0, "Starte AutoCAD.Application (ohne Versionsinfo)"},
        {"versioned, unload, shown", "15", "1", 1, "Starte AutoCAD.Application.15"},
        {"shown only with 1", "", "0", 2, "Starte AutoCAD.Application (ohne Versionsinfo)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round prepares the complete support path, so no restart, copy or box may happen.
        prepareProfile(profiles2000, completeSupportPath());
        setIni("System", "ACADVERSION", c.acadVersion);
        if (c.unload) {
            ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, extras, "TB_BASIS_UNLOAD", c.unload));
        }
        // A show value of 0 writes nothing; 2 is written but hides the application just as absence
        // does, since only 1 shows it.
        if (c.show) {
            ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, "SOFTWARE\\Talvoro\\Brelvane\\Morvellian5",
                                             "ShowAcadOnStartup", c.show));
        }
        m_cad = std::make_unique<CadStandin>();
        // Starting out visible lets the check below prove that the start actively hides the
        // application whenever the setting is not 1.
        m_cad->application()->set("Visible", true);   // hidden unless the setting says 1
        // Clearing the log makes the logLine check refer to this round only.
        m_log.clear();
        platform::RecordingMessageService messages;

        ACADSTART();

        ASSERT_TRUE(globals().goAcad);
        EXPECT_EQ(globals().gcAcadVersion, "15.06");
        EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value(ownProfile));
        EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(completeSupportPath()));
        EXPECT_EQ(m_cad->application()->get("Visible"), Value(c.show == 1));
        QStringList lines = startupLines;
        // Only TB_BASIS_UNLOAD "1" puts the arxunload line in front; "0" leaves the lines
        // unchanged.
        if (c.unload && QString(c.unload) == "1")
            lines.prepend("(arxunload \"tbbasis\") ");
        EXPECT_EQ(m_cad->commandLines(), lines);
        EXPECT_TRUE(m_cad->calls("Quit").isEmpty());
        EXPECT_TRUE(m_cad->calls("CopyProfile").isEmpty());
        EXPECT_TRUE(messages.boxes().isEmpty());
        EXPECT_TRUE(m_log.contains(c.logLine));
        EXPECT_TRUE(m_log.contains("Prüfe Supportpfad mit Ausgangsverzeichnis: " + globals().environment.sysFolder));
        // The published OACAD global holds the very object the start stored in goAcad.
        EXPECT_EQ(maker::GetGlobal("OACAD").value<std::shared_ptr<platform::automation::Object>>(), globals().goAcad);
        m_cad.reset();
        globals().goAcad.reset();
    }
}

TEST_F(AcadStartTest, StartsAutoCadCreatesTheProfileAndRestartsItOnceForTheSupportPath)
{
    installMap2000();
    // With no process running, ACADSTART has to start the application through the bus, and it does
    // so again after the quit.
    CadStandin registered({}, CadStandin::Start::OnDemand);
    ASSERT_FALSE(CHKOLEOPEN());

    ACADSTART();

    ASSERT_TRUE(globals().goAcad);
    EXPECT_TRUE(CHKOLEOPEN());
    // The first AutoCAD made a copy of its active profile for the program and was told the folders.
    const auto copies = registered.calls("CopyProfile");
    ASSERT_EQ(copies.size(), 1);
    // With no profile prepared, the program's profile is copied from the active unnamed one.
    EXPECT_EQ(argsOf(copies[0]), (QStringList{"<<Unnamed Profile>>", ownProfile}));
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].caption, "AutoCAD Support-Pfad");
    EXPECT_EQ(m_messages.boxes()[0].text, supportPathBox(programFolders()));
    // It was quit once; the AutoCAD started again has the program's folders in front.
    EXPECT_EQ(registered.calls("Quit").size(), 1);
    EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value(ownProfile));
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(completeSupportPath()));
    EXPECT_EQ(registered.commandLines(), startupLines);
    // A single extension log line shows that the restarted process kept the path and needed no
    // second extension.
    EXPECT_EQ(m_log.filter("AcadSupportPath wird ergänzt um: ").size(), 1);
}

TEST_F(AcadStartTest, ASupportPathAutoCadDoesNotKeepEndsTheRestartsWithAWarning)
{
    installMap2000();
    CadStandin registered({"--support-path-not-persisting"}, CadStandin::Start::OnDemand);

    ACADSTART();

    ASSERT_TRUE(globals().goAcad);
    EXPECT_EQ(registered.calls("Quit").size(), 1);
    // The first box extends the path, the second extends it again in the restarted process, and
    // the third warns and stops further restarts, so Quit is called only once.
    EXPECT_EQ(captionsOf(m_messages.boxes()),
              (QStringList{"AutoCAD Support-Pfad", "AutoCAD Support-Pfad", "AutoCAD Supportpfad"}));
    EXPECT_EQ(m_messages.boxes().last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(m_messages.boxes().last().text,
              "Der AutoCAD-Supportpfad ist auch nach dem Neustart von AutoCAD Map nicht vollständig.\r\n"
              "Ich starte AutoCAD Map nicht noch einmal neu. Bitte überprüfen Sie das AutoCAD-Profil \"Brelvane "
              "Morvellian 5\"!");
    // This AutoCAD has the folders for its session, and the start goes on.
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(completeSupportPath()));
    EXPECT_EQ(registered.commandLines(), startupLines);
}

TEST_F(AcadStartTest, R14IsToldItWillBeRestartedAndTakesTheLinesThroughDde)
{
    prepareProfile(profilesR14, "/opt/cad-standin/r14/support");
    CadStandin registered({"--personality", "r14"}, CadStandin::Start::OnDemand);
    // ACADVERSION "14" selects the R14 path of the start.
    setIni("System", "ACADVERSION", "14");

    ACADSTART();

    ASSERT_TRUE(globals().goAcad);
    EXPECT_EQ(globals().gcAcadVersion, "14.01");
    // No AutoCAD 2000 is installed: the installation check warns twice.
    EXPECT_EQ(captionsOf(m_messages.boxes()),
              (QStringList{"AutoCAD - Start", "AutoCAD - Start", "AutoCAD Support-Pfad", "AutoCAD Supportpfad"}));
    EXPECT_EQ(m_messages.boxes()[3].text,
              "Die Änderungen im Supportpfad werden erst nach einem Neustart von AutoCAD Map wirksam.\r\n"
              "Ich entferne jetzt AutoCAD Map aus dem Speicher und lade es dann neu.");
    EXPECT_EQ(registered.calls("Quit").size(), 1);
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH),
              Value(programFolders().join(';') + ";/opt/cad-standin/r14/support"));
    // No SendCommand was used, yet the lines were recorded, so they took the other route named by
    // the test.
    EXPECT_TRUE(registered.calls("SendCommand").isEmpty());
    EXPECT_EQ(registered.commandLines(), startupLines);
}

TEST_F(AcadStartTest, TheStartWaitsForTheVersionOnlyWithinItsBound)
{
    installMap2000();
    prepareProfile(profiles2000, completeSupportPath());
    {
        // A one-second slow start stays within the five-second versionWait set in SetUp.
        m_cad = std::make_unique<CadStandin>(QStringList{"--slow-start", "1"});
        ACADSTART();
        EXPECT_EQ(globals().gcAcadVersion, "15.06");
        EXPECT_EQ(m_cad->commandLines(), startupLines);
        EXPECT_TRUE(m_messages.boxes().isEmpty());
    }
    {
        m_cad.reset();
        m_cad = std::make_unique<CadStandin>(QStringList{"--slow-start", "60"});
        // Resetting the globals drops the first round's attachment and version, so the INI pointer
        // and limits are set again, this time with a version wait of 500 ms that a 60-second slow
        // start exceeds.
        globals() = AcadGlobals{};
        globals().ini = m_ini.get();
        globals().retry.limit = 300ms;
        globals().start.versionWait = 500ms;
        ACADSTART();
        EXPECT_FALSE(globals().goAcad);
        EXPECT_EQ(globals().gcAcadVersion, "");
        EXPECT_TRUE(m_cad->commandLines().isEmpty());
        // The fixture's recorder stayed empty in the first block, so this single box belongs to
        // the failed start.
        ASSERT_EQ(m_messages.boxes().size(), 1);
        EXPECT_EQ(m_messages.boxes()[0].caption, "Start von AutoCAD");
        EXPECT_EQ(m_messages.boxes()[0].text, "AutoCAD Map hat nach dem Start nicht rechtzeitig geantwortet.\r\n"
                                              "Ich arbeite ohne AutoCAD Map weiter.");
    }
}

TEST_F(AcadStartTest, TheStartProfileComesFromTheSettingsThenTheIniFile)
{
    // With neither setting present, the program's own profile name is the default.
    EXPECT_EQ(acadStartProfile(), ownProfile);
    setIni("ACAD", "Profil", "Planung");
    EXPECT_EQ(acadStartProfile(), "Planung");
    // The Extras value wins over the INI entry written before it.
    ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, extras, "ACAD-Profil", "Büro"));
    EXPECT_EQ(acadStartProfile(), "Büro");
}

TEST_F(AcadStartTest, OnlyAProfileAutoCadKnowsIsWrittenAsItsStartProfile)
{
    installMap2000();
    // LoadMap "0" limits ACADSTART to the checks, so only the profiles key is observed.
    setIni("System", "LoadMap", "0");
    ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, profiles2000, "", "<<Unnamed Profile>>"));
    ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, profiles2000 + "\\<<Unnamed Profile>>\\General", "ACAD", "x"));
    ACADSTART();
    // The program's profile key does not exist yet, so the active profile is left as the unnamed
    // one.
    EXPECT_EQ(maker::RegistryReadString(HKEY_CURRENT_USER, profiles2000, ""), "<<Unnamed Profile>>");

    // Once the profile key exists, the next start writes it as the active profile.
    prepareProfile(profiles2000, "x");
    ACADSTART();
    EXPECT_EQ(maker::RegistryReadString(HKEY_CURRENT_USER, profiles2000, ""), ownProfile);
}

// --- the installation check ---------------------------------------------------------------

TEST_F(AcadStartTest, TheCurrentVersionBecomesAMapProductOfTheRelease2000)
{
    // Both product keys are installed under R15.0 in every case that installs the release; only
    // their ProductName tells the plain product from the Map product.
    const QString plainKey = "ACAD-0001:407";
    const QString mapKey = "ACAD-5001:407";
    struct Case
    {
        const char *name;
        QString curVer;          // of Software\Autodesk\AutoCAD
        bool release2000;        // R15.0 installed
        QString current2000;     // CurVer of R15.0
        bool result;
        QString wantedCurVer, wantedCurrent2000;
        QStringList texts;
    };
    const QString older = "Sie haben zuletzt mit einer alten AutoCAD-Version gearbeitet.\r\n"
                          "Ich habe die AutoCAD 2000 - Produktfamilie als aktuelle Version gesetzt!";
    const QString madeCurrent = "Die zuletzt geöffnete Sitzung war keine AutoCAD Map- oder LDT-Sitzung.\r\n"
                                "Ich habe AutoCAD Map 2000 aktuell gesetzt!";
    // Only the plain case and the R14 case rewrite a CurVer, each with one box; with nothing
    // installed the check fails, shows two boxes and writes no keys.
    const Case cases[] = {
        {"Map current", "R15.0", true, mapKey, true, "R15.0", mapKey, {}},
        {"R14 last", "R14.0", true, mapKey, true, "R15.0", mapKey, {older}},
        {"plain AutoCAD current", "R15.0", true, plainKey, true, "R15.0", mapKey, {madeCurrent}},
        {"nothing installed", "", false, "", false, "", "",
         {"Ich habe keine gültige AutoCAD Map oder LDDT-Version gefunden!\r\nBitte überprüfen Sie die Installation!",
          "Ich habe keine gültige AutoCAD Map-Version gefunden!\r\nBitte überprüfen Sie die Installation!"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the machine hive file gives each case empty machine keys.
        QFile::remove(m_installation.localMachineHiveFile());
        if (!c.curVer.isEmpty()) {
            ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, autodesk, "CurVer", c.curVer));
        }
        if (c.release2000) {
            ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, release2000, "CurVer", c.current2000));
            ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, release2000 + "\\" + plainKey, "ProductName", "AutoCAD 2000"));
            ASSERT_TRUE(maker::RegistryWrite(HKEY_LOCAL_MACHINE, release2000 + "\\" + mapKey, "ProductName", "AutoCAD Map 2000"));
        }
        platform::RecordingMessageService messages;
        EXPECT_EQ(CHKACADCURVER(), c.result);
        EXPECT_EQ(maker::RegistryReadString(HKEY_LOCAL_MACHINE, autodesk, "CurVer"), c.wantedCurVer);
        EXPECT_EQ(maker::RegistryReadString(HKEY_LOCAL_MACHINE, release2000, "CurVer"), c.wantedCurrent2000);
        QStringList texts;
        for (const auto &box : messages.boxes()) {
            texts.append(box.text);
            EXPECT_EQ(box.caption, "AutoCAD - Start");
        }
        EXPECT_EQ(texts, c.texts);
    }
}

// --- profile and support path -------------------------------------------------------------

TEST_F(AcadStartTest, SupportFoldersAreMatchedAsWholeEntries)
{
    const QStringList folders{"/inst/SYS", "/inst/PRG"};
    struct Case
    {
        QString supportPath;
        QStringList missing;
    };
    // A trailing slash and "./" still match, while a prefix such as "/inst/SYS2", a subfolder or a
    // different letter case does not, so those folders count as missing.
    const Case cases[] = {
        {"/inst/SYS;/inst/PRG", {}},
        {"/inst/PRG/;/opt/x;/inst/./SYS", {}},
        {"/inst/SYS2;/inst/PRG/old", {"/inst/SYS", "/inst/PRG"}},
        {"/inst/sys;/inst/PRG", {"/inst/SYS"}},
        {"", {"/inst/SYS", "/inst/PRG"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(missingSupportFolders(c.supportPath, folders), c.missing) << c.supportPath.toStdString();
    // Added folders go in front, in the order given, joined by ';' ahead of the existing path.
    EXPECT_EQ(extendedSupportPath("/opt/x", {"/inst/PRG", "/inst/MNU"}), "/inst/PRG;/inst/MNU;/opt/x");
}

TEST_F(AcadStartTest, TheSupportPathGetsTheMissingProgramFoldersInFront)
{
    attach();
    const QStringList all = programFolders();
    const QString dgm = m_installation.folder("DGM");
    struct Case
    {
        const char *name;
        QString supportPath;
        bool veltrona;
        QStringList added;
    };
    // all[1] is PRG and all[4] is MNU; DGM counts only once veltrona.arx lies in it.
    const Case cases[] = {
        {"complete, DGM without its module", all.join(';') + ";/opt/x", false, {}},
        {"PRG and MNU missing", all[0] + ";" + all[2] + ";" + all[3] + ";/opt/x", false, {all[1], all[4]}},
        {"SYS in lower case and as a prefix only", all[0].toLower() + ";" + all[0] + "2;" + all.mid(1).join(';'), false,
         {all[0]}},
        {"DGM with its module", all.join(';'), true, {dgm}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The module file is written only for the last case, so the earlier cases see DGM without
        // it.
        if (c.veltrona)
            m_installation.writeFile("DGM/veltrona.arx", "");
        ASSERT_TRUE(ACADSETPROP(AcadProperty::SUPPORTPATH, c.supportPath));
        platform::RecordingMessageService messages;
        // Counting SupportPath calls beforehand lets the complete case prove it made exactly one
        // read and no write.
        const qsizetype callsBefore = m_cad->calls("SupportPath").size();

        // The check returns true only when nothing had to be added.
        EXPECT_EQ(ChkAcadSupportPath(globals().environment.sysFolder, ownProfile), c.added.isEmpty());

        if (c.added.isEmpty()) {
            EXPECT_TRUE(messages.boxes().isEmpty());
            EXPECT_EQ(m_cad->calls("SupportPath").size(), callsBefore + 1);   // read only
            EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(c.supportPath));
        } else {
            ASSERT_EQ(messages.boxes().size(), 1);
            EXPECT_EQ(messages.boxes()[0].text, supportPathBox(c.added));
            // The new path is the added folders in order, followed by ';' and the old path, for
            // example "PRG;MNU;" followed by the path set above.
            EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(c.added.join(';') + ";" + c.supportPath));
        }
    }
}

TEST_F(AcadStartTest, ASupportPathThatCannotBeReadIsLeftAlone)
{
    attach();
    m_cad->application()->invoke("StandinFail", {"SupportPath", -1});
    // The check still returns true, so the start goes on, and every recorded SupportPath call is a
    // get, so nothing was written.
    EXPECT_TRUE(ChkAcadSupportPath(globals().environment.sysFolder, ownProfile));
    for (const QJsonObject &call : m_cad->calls("SupportPath"))
        EXPECT_EQ(call.value("op").toString(), "get");
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes()[0].icon, platform::MessageIcon::Warning);
    EXPECT_EQ(m_messages.boxes()[0].text,
              "Ich konnte den AutoCAD-Supportpfad nicht lesen und habe ihn nicht geändert.\r\n"
              "Bitte prüfen Sie, ob er die Ordner von Brelvane Morvellian 5 enthält!");
}

TEST_F(AcadStartTest, ThePlotStyleFolderFollowsTheSetting)
{
    attach();
    // With every program folder present, the check touches only the plot style folder here.
    ASSERT_TRUE(ACADSETPROP(AcadProperty::SUPPORTPATH, programFolders().join(';')));
    const QString own = "/opt/cad-standin/2000/plot styles";
    struct Case
    {
        const char *setting;
        const char *folder;   // ACAD-Plotstiltabelleverzeichnis
        QString wanted;
    };
    const Case cases[] = {
        {"1", "", own},
        {"0", "", m_installation.folder("USR")},
        {"2", "/daten/plotstile", "/daten/plotstile"},
        {"", "", "/daten/plotstile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting);
        ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, extras, "ACAD-Plotstiltabelle", c.setting));
        ASSERT_TRUE(maker::RegistryWrite(HKEY_CURRENT_USER, extras, "ACAD-Plotstiltabelleverzeichnis", c.folder));
        EXPECT_TRUE(ChkAcadSupportPath(globals().environment.sysFolder, ownProfile));
        EXPECT_EQ(ACADGETPROP(AcadProperty::PRINTERSTYLESHEETPATH), Value(c.wanted));
    }
}

TEST_F(AcadStartTest, AProfileR14DoesNotAcceptIsReportedAsNotActive)
{
    attach({"--personality", "r14"});
    // The R14 personality refuses the unknown profile, so the active one stays the unnamed
    // profile.
    EXPECT_FALSE(CHKACADPROFILE("Planung"));
    EXPECT_EQ(ACADGETPROP(AcadProperty::ACTIVEPROFILE), Value("<<Unnamed Profile>>"));
    globals().gcAcadVersion = "13.0";
    // With gcAcadVersion forced to 13.0, the check fails even for the profile that is already
    // active.
    EXPECT_FALSE(CHKACADPROFILE("<<Unnamed Profile>>"));
}
