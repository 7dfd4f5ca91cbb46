// Program-wide values: folders beside the work directory, version text, settings, quit.

#include "core/programglobals.h"
#include "core/settingskeys.h"
#include "app/startup.h"

#include "maker/globalstore.h"
#include "maker/registry.h"
#include "platform/automation/client.h"
#include "support/cadstandin.h"
#include "support/tempinstallation.h"
#include "support/widgetapp.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Only the last path component that matches DBK, ignoring case, is replaced. For example,
// root/DBK/Alt/DBK/ gives root/DBK/Alt/SYS/. A component such as DBKneu does not match, so that
// path comes back unchanged with a trailing slash. Every result ends in "/".
TEST(ProgramGlobals, SiblingFoldersReplaceOnlyTheLastDbkAndKeepTheSpelling)
{
    testsupport::TempInstallation installation;
    const QString root = installation.root();
    // Creates the nested DBK folder, so the row with two DBK components runs against real folders.
    QDir().mkpath(root + "/DBK/Alt/DBK");
    struct Case
    {
        QString workDirectory;
        QString sys;
    };
    const Case cases[]{
        {root + "/DBK", root + "/SYS/"},
        {root + "/DBK/", root + "/SYS/"},
        {root + "/dbk/", root + "/SYS/"},          // found ignoring case, spelled as it is
        {root + "/DBK/Alt/DBK/", root + "/DBK/Alt/SYS/"},
        {"/Daten/Planung/DBK", "/Daten/Planung/SYS/"},
        {"/Daten/Planung/DBKneu", "/Daten/Planung/DBKneu/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(core::siblingFolder(c.workDirectory, "SYS"), c.sys) << c.workDirectory.toStdString();
}

TEST(ProgramGlobals, InitglobalsSetsTheFoldersAndPublishesTheSharedValues)
{
    testsupport::TempInstallation installation;
    // With the registry setting 3, EDITFONT takes the INI's [Fonts] EditFont entry, whose family
    // is Monospace.
    installation.writeFile("DBK/BRELVANE.INI", "[Fonts]\r\nEditFont=Monospace,11,-1,5,400,0,0,0,0,0\r\n");
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Extras"), "Allgemein-EditFont", "3");
    core::INITGLOBALS(installation.dbk());
    const core::ProgramGlobals &g = core::program();
    EXPECT_EQ(g.gcDBKPath, installation.dbk() + "/");
    EXPECT_EQ(g.gcGFKPath, installation.folder("GFK") + "/");
    EXPECT_EQ(g.gcMNUPath, installation.folder("MNU") + "/");
    EXPECT_EQ(maker::GetGlobal("CGFKPATH").toString(), g.gcGFKPath);
    EXPECT_EQ(maker::GetGlobal("EDITFONT").value<QFont>().family(), "Monospace");
    EXPECT_TRUE(maker::GetGlobal("GLEDITSELECTALL").toBool());
    EXPECT_EQ(core::GETVER(), "");   // no VERSION.DAT
    // g still refers to the same object, so the checks that follow read the state DESTROYGLOBALS
    // leaves. That state has the ini and auto-inc objects cleared and EDITFONT no longer
    // published.
    core::DESTROYGLOBALS();
    EXPECT_EQ(g.goIni, nullptr);
    EXPECT_EQ(g.goAutoInc, nullptr);
    EXPECT_FALSE(maker::GetGlobal("EDITFONT").isValid());
}

TEST(ProgramGlobals, EditFontOnlyForItsTwoSettings)
{
    // Each value gets its own installation and ends with DESTROYGLOBALS, so no EDITFONT can carry
    // over from one round into the next.
    for (const char *setting : {"", "1", "4"}) {
        testsupport::TempInstallation installation;
        maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Extras"), "Allgemein-EditFont", setting);
        core::INITGLOBALS(installation.dbk());
        EXPECT_FALSE(maker::GetGlobal("EDITFONT").isValid()) << setting;
        core::DESTROYGLOBALS();
    }
    testsupport::TempInstallation installation;
    // Setting 2 needs no INI entry and gives a 10-point font. Settings 2 and 3 are the only two
    // that publish EDITFONT.
    maker::RegistryWrite(maker::HKEY_CURRENT_USER, core::settingsKey("Extras"), "Allgemein-EditFont", "2");
    core::INITGLOBALS(installation.dbk());
    EXPECT_EQ(maker::GetGlobal("EDITFONT").value<QFont>().pointSize(), 10);
    core::DESTROYGLOBALS();
}

TEST(ProgramGlobals, FileTypesAreTheDesktopsRegisteredExtensionsEachOnce)
{
    // Relies on the desktop of the machine running the test having pdf and txt registered.
    const QStringList types = core::GETFILETYPES();
    EXPECT_TRUE(types.contains("*.pdf"));
    EXPECT_TRUE(types.contains("*.txt"));
    for (const QString &type : types)
        EXPECT_TRUE(type.startsWith("*.") && type.size() > 2) << type.toStdString();
    QStringList once = types;
    once.removeDuplicates();
    EXPECT_EQ(once.size(), types.size());
}

TEST(ProgramGlobals, WaitSecondsWaitsThatLongWhileTimersRun)
{
    testsupport::ensureWidgetApplication();
    bool timerRan = false;
    QTimer::singleShot(50, [&] { timerRan = true; });
    QElapsedTimer clock;
    clock.start();
    // The 50 ms timer fires during the 0.3 s wait, which shows that WAITSECONDS keeps processing
    // events while it waits.
    core::WAITSECONDS(0.3);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_TRUE(timerRan);
    clock.restart();
    // A negative duration returns at once, well under the one-second bound.
    core::WAITSECONDS(-1);   // nothing to wait for
    EXPECT_LT(clock.elapsed(), 1000);
}

// The quit asks a running companion server to quit; none running is no error.
TEST(ProgramQuit, AsksTheCompanionServerToQuit)
{
    testsupport::ensureCoreApplication();
    testsupport::usePrivateSessionBus();
    // With no companion running, QUIT must neither fail nor wait.
    app::QUIT();

    QProcess companion;
    companion.start(COMPANION_SERVER, {"--progid", "ZAZOZavi.Application"});
    bool served = false;
    // Polls up to 100 times at 50 ms, about 5 s in all, until the companion answers for its ProgID
    // on the private bus.
    for (int i = 0; i < 100 && !served; ++i) {
        try {
            platform::automation::getActiveObject("ZAZOZavi.Application");
            served = true;
        } catch (const std::exception &) {
            QThread::msleep(50);
        }
    }
    ASSERT_TRUE(served);
    // The second QUIT has a companion to ask, which must then exit within 5 s.
    app::QUIT();
    EXPECT_TRUE(companion.waitForFinished(5000));
}

} // namespace
