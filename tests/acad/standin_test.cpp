// The stand-in's own faults and its installation in the settings store.

#include "standinfixture.h"

#include "maker/registry.h"
#include "platform/automation/client.h"
#include "platform/automation/progid.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

using namespace acad;

namespace {
const QString profiles = "Software\\Autodesk\\AutoCAD\\R15.0\\ACAD-5001:407\\Profiles";
}

TEST_F(StandinTest, InstallsItsProductKeysWithoutReplacingExistingOnes)
{
    ASSERT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, "Software\\Autodesk\\AutoCAD", "CurVer", "R14.0"));
    attach();
    const maker::Class_HKLM machine;
    EXPECT_EQ(machine.GetString("Software\\Autodesk\\AutoCAD", "CurVer"), "R14.0");
    EXPECT_EQ(machine.GetString("Software\\Autodesk\\AutoCAD\\R15.0", "CurVer"), "ACAD-5001:407");
    EXPECT_EQ(machine.GetString("Software\\Autodesk\\AutoCAD\\R15.0\\ACAD-5001:407", "ProductName"), "AutoCAD Map 2000i");
    const maker::Class_HKCU user;
    // The empty value name reads the key's default value, which holds the name of the active
    // profile.
    EXPECT_EQ(user.GetString(profiles, ""), "<<Unnamed Profile>>");
    // Exactly one name is listed under the profiles key, so the installation added the unnamed
    // profile and nothing else.
    EXPECT_EQ(user.Get_SubKey_ValueNames(profiles), QStringList{"<<Unnamed Profile>>"});
}

TEST_F(StandinTest, ProfilesAreCopiedAndMadeActiveInTheSettingsStore)
{
    attach();
    // The Profiles collection is reached through Preferences, one automation get after another, as
    // a client of the real application would.
    const auto profileObject = m_cad->application()->get("Preferences").object()->get("Profiles").object();
    // The copy must exist before it can be made active on the next line.
    profileObject->invoke("CopyProfile", {"<<Unnamed Profile>>", "Brelvane Morvellian 5"});
    EXPECT_TRUE(ACADSETPROP(AcadProperty::ACTIVEPROFILE, "Brelvane Morvellian 5"));
    // Activating a profile through automation is what rewrites the default value of the profiles
    // key in the user hive.
    EXPECT_EQ(maker::RegistryReadString(maker::HKEY_CURRENT_USER, profiles, ""), "Brelvane Morvellian 5");
    EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value("/opt/cad-standin/2000/support;/opt/cad-standin/2000/fonts"));
}

TEST_F(StandinTest, ASlowStartReadsAnEmptyAcadverForAWhile)
{
    attach({"--slow-start", "1"});
    EXPECT_EQ(globals().gcAcadVersion, "");
    // Polling every 50 ms for up to 5 s leaves ample room for a one-second delay; if the deadline
    // passes, the check below fails with the last value read.
    const QDeadlineTimer deadline(5000);
    while (ACADGETVARIABLE("ACADVER") != Value("15.06") && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(ACADGETVARIABLE("ACADVER"), Value("15.06"));
}

TEST_F(StandinTest, ASupportPathThatDoesNotPersistIsLostWithARestart)
{
    for (const bool persists : {true, false}) {
        QStringList options;
        if (!persists)
            options << "--support-path-not-persisting";
        attach(options);
        // The bool goes through arg as an integer, giving "/inst/SYS;1;" in the first round and
        // "/inst/SYS;0;" in the second, so a value left over from round one cannot satisfy round
        // two.
        const QString wanted = QString("/inst/SYS;%1;").arg(persists);
        ASSERT_TRUE(ACADSETPROP(AcadProperty::SUPPORTPATH, wanted));
        EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH), Value(wanted));
        // The first process must quit and be gone before the second attach, so the next process
        // reads the support path from storage and not from a live session.
        ASSERT_TRUE(ACADCALL(AcadCall::QUIT).done);
        ASSERT_TRUE(m_cad->waitForExit());

        attach();
        // The comparison becomes a bool, so the expectation reads: the value survives the restart
        // exactly when the first process wrote it through.
        EXPECT_EQ(ACADGETPROP(AcadProperty::SUPPORTPATH) == Value(wanted), persists);
        ASSERT_TRUE(ACADCALL(AcadCall::QUIT).done);
        ASSERT_TRUE(m_cad->waitForExit());
    }
}

TEST_F(StandinTest, FaultsFromTheCommandLine)
{
    // "Caption:2" makes the first two Caption requests fail; the three recorded calls below are
    // those two failures and the successful read that follows them.
    attach({"--busy", "1", "--fail", "Caption:2"});
    // ACADVER was read after the busy second.
    EXPECT_EQ(globals().gcAcadVersion, "15.06");
    EXPECT_EQ(ACADGETPROP(AcadProperty::CAPTION), Value("AutoCAD Map 2000i - [Drawing1.dwg]"));
    EXPECT_EQ(m_cad->calls("Caption").size(), 3);
}

TEST_F(StandinTest, RegisteredItIsStartedByTheBusWhenAskedFor)
{
    testsupport::CadStandin registered({"--personality", "r14"}, testsupport::CadStandin::Start::OnDemand);
    EXPECT_FALSE(CHKOLEOPEN());
    auto application = platform::automation::getOrStartObject("AutoCAD.Application");
    EXPECT_EQ(application->get("Version"), Value("14.01"));
    EXPECT_TRUE(CHKOLEOPEN());
    // It was installed into this test's settings store.
    EXPECT_EQ(GETACADVERSION(), "AutoCAD R14, Release 14.01");
    // Only the get above reached the application, since GETACADVERSION answered from the settings
    // store.
    EXPECT_EQ(registered.calls("Version").size(), 1);

    application->invoke("Quit", {});
    // The proxy is released along with the quit, so no client reference remains while waiting for
    // the process to exit.
    application.reset();
    EXPECT_TRUE(registered.waitForExit());
}

// The stand-in serves one session: when its bus goes away, it ends too, whoever started it.
TEST_F(StandinTest, EndsWhenItsBusGoesAway)
{
    QProcess bus;
    // --print-address=1 makes the daemon write its address to standard output, which the loop
    // below waits for as one complete line.
    bus.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
    while (!bus.canReadLine())
        ASSERT_TRUE(bus.waitForReadyRead(10000)) << "the bus never told its address";
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QProcess standin;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
    standin.setProcessEnvironment(environment);
    standin.start(QStringLiteral(CAD_STANDIN), QStringList{});
    ASSERT_TRUE(standin.waitForStarted());
    {
        // A named connection lets the test drop it by name further down, before the bus dies.
        QDBusConnection client = QDBusConnection::connectToBus(address, "standin-bus-test");
        const QDeadlineTimer serving(10000);
        // The name it publishes last: the stand-in is up and serving, not between two names.
        while (!client.interface()->isServiceRegistered(platform::automation::busNameForProgId("AutoCAD.Application"))) {
            ASSERT_FALSE(serving.hasExpired()) << "the stand-in never served its bus";
            QThread::msleep(20);
        }
    }
    // The test's own client leaves first, and the process is still running afterwards, so the bus
    // going away is the only thing that ends it.
    QDBusConnection::disconnectFromBus("standin-bus-test");
    EXPECT_EQ(standin.state(), QProcess::Running);

    bus.kill();
    bus.waitForFinished();
    EXPECT_TRUE(standin.waitForFinished(5000))
        << "the stand-in outlived its bus: " << standin.readAllStandardError().toStdString();
    EXPECT_EQ(standin.exitStatus(), QProcess::NormalExit);
}
