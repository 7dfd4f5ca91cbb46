// The application object in this process, without a bus: the registration switches, the
// service files they write and remove, and the properties.

#include "core/mor2000.h"
#include "core/programglobals.h"
#include "testshell.h"

#include "platform/automation/error.h"
#include "platform/automation/servicefile.h"
#include "platform/recordingmessageservice.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace core;
using platform::automation::Object;
using platform::automation::Value;

namespace {

// Creates the QCoreApplication only once per process, so every test's SetUp can call this. argc
// and argv are static because QCoreApplication keeps using them after its constructor returns.
void ensureApplication()
{
    static int argc = 1;
    static char name[] = "app_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

// Each test gets a fresh temporary directory that holds both the work folder and the service
// folder. m_messages collects the message boxes that were requested, and tests compare its count
// before and after a create.
class ApplicationObject : public ::testing::Test
{
protected:
    void SetUp() override { ensureApplication(); }

    // Registration happens while the object is constructed, so tests check the service files right
    // after create. The default program path and the "DBK" work folder are what the Exec line,
    // path and property expectations elsewhere are written against.
    std::unique_ptr<MOR2000> create(const QStringList &arguments,
                                    const QString &programPath = QStringLiteral("/opt/brelvane/PRG/brelvane"),
                                    const QString &workFolder = QStringLiteral("DBK"))
    {
        MOR2000::Setup setup;
        setup.arguments = arguments;
        setup.programPath = programPath;
        setup.workDirectory = m_dir.path() + u'/' + workFolder;
        setup.serviceDirectory = services();
        setup.bus = QDBusConnection(QStringLiteral("no bus"));   // never connected: nothing is served
        return std::make_unique<MOR2000>(std::move(setup));
    }

    QString services() const { return m_dir.path() + QStringLiteral("/services"); }
    // Looks only in the fixture's service folder. bothRegistered and noneRegistered check the
    // unversioned and the versioned name together, so a state where only one name is registered
    // fails both checks.
    bool registered(const QString &progId) const
    {
        return QFile::exists(platform::automation::serviceFilePath(progId, services()));
    }
    bool bothRegistered() const { return registered(MOR2000::progId) && registered(MOR2000::versionedProgId); }
    bool noneRegistered() const { return !registered(MOR2000::progId) && !registered(MOR2000::versionedProgId); }

    // Removed with its contents when the fixture is destroyed, so no service file carries over
    // from one test to the next.
    QTemporaryDir m_dir;
    platform::RecordingMessageService m_messages;
};

} // namespace

// Without switches, both names are registered, nothing asks the program to end, and no box
// appears. Every argument in the Exec line is single-quoted, and the line passes /Automation and
// /WorkDir=<work directory>, so a program started by the bus runs with this work folder.
TEST_F(ApplicationObject, RegistersAtEveryStartWithACommandThatStartsTheProgramForAutomation)
{
    const auto mor2000 = create({});
    EXPECT_FALSE(mor2000->REGISTRATIONEXIT());
    EXPECT_TRUE(m_messages.boxes().isEmpty());
    ASSERT_TRUE(bothRegistered());
    QFile file(platform::automation::serviceFilePath(MOR2000::versionedProgId, services()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.contains("Name=morvellian2000.application._15\n")) << content.constData();
    EXPECT_TRUE(content.contains("Exec='/opt/brelvane/PRG/brelvane' '/Automation' '/WorkDir=" + m_dir.path().toUtf8() +
                                 "/DBK'\n"))
        << content.constData();
}

TEST_F(ApplicationObject, RegistrationSwitchesAreWholeArgumentsInAFixedOrder)
{
    // The cases show that a switch matches only as a whole argument, with "/" or "-" and in any
    // letter case. "/UNREGISTER /REGISTER" ends unregistered, so the first switch found decides.
    // REGSERVER and UNREGSERVER act without a box. Arguments that match nothing, such as
    // "/REGISTERED" or "--register", fall back to the registration done at every start and do not
    // ask the program to end.
    const struct
    {
        QStringList arguments;
        bool registeredAfter;
        const char *message;   // nullptr: no box
        bool exits;
    } cases[] = {
        {{"/register"}, true, "Server successfully registered!", true},
        {{"-REGISTER"}, true, "Server successfully registered!", true},
        {{"/UNREGISTER", "/REGISTER"}, false, "Server successfully unregistered!", true},
        {{"-REGSERVER"}, true, nullptr, true},
        {{"/unregserver"}, false, nullptr, true},
        {{"/UNREGSERVER", "/Register"}, false, nullptr, true},
        {{"/REGISTERED", "x/UNREGISTER", "REGISTER", "--register"}, true, nullptr, false},
        {{"/Automation"}, true, nullptr, false},
    };
    for (const auto &c : cases) {
        const QString what = c.arguments.join(u' ');
        // Clearing the files first means registeredAfter reflects only this case's object. Boxes
        // accumulate across cases, which is why counts are measured against boxesBefore.
        platform::automation::removeServiceFile(MOR2000::progId, services());
        platform::automation::removeServiceFile(MOR2000::versionedProgId, services());
        const qsizetype boxesBefore = m_messages.boxes().size();
        const auto mor2000 = create(c.arguments);
        EXPECT_EQ(mor2000->REGISTRATIONEXIT(), c.exits) << what.toStdString();
        // The automation property must report the same flag as the C++ accessor.
        EXPECT_EQ(mor2000->get("REGISTRATIONEXIT"), Value(c.exits));
        EXPECT_TRUE(c.registeredAfter ? bothRegistered() : noneRegistered()) << what.toStdString();
        if (!c.message) {
            EXPECT_EQ(m_messages.boxes().size(), boxesBefore) << what.toStdString();
            continue;
        }
        ASSERT_EQ(m_messages.boxes().size(), boxesBefore + 1) << what.toStdString();
        const platform::MessageBoxRequest &box = m_messages.boxes().last();
        EXPECT_EQ(box.caption, "Command Line Switch Processing");
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.buttons, platform::MessageButtons::Ok);
        // A null owner means the box is not attached to any window.
        EXPECT_TRUE(box.owner.isNull());
    }
}

TEST_F(ApplicationObject, DebugBuildRegistersNothingAndAFailedRegistrationIsReported)
{
    // With a program path ending in ".dbg", no file is written, yet the success box is still
    // shown.
    create({"/REGISTER"}, "/opt/brelvane/PRG/BRELVANE.dbg");
    EXPECT_TRUE(noneRegistered());
    ASSERT_EQ(m_messages.boxes().size(), 1);
    EXPECT_EQ(m_messages.boxes().at(0).text, "Server successfully registered!");

    QFile blocker(services());   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Uses the normal program path, so the object tries to register at start and fails because
    // services() is now a plain file. The failure is reported but does not ask the program to end.
    const auto mor2000 = create({});
    EXPECT_FALSE(mor2000->REGISTRATIONEXIT());
    ASSERT_EQ(m_messages.boxes().size(), 2);   // one box, though both names failed
    // Unlike the switch-processing boxes, the error box has an empty caption.
    EXPECT_EQ(m_messages.boxes().at(1).caption, "");
    EXPECT_EQ(m_messages.boxes().at(1).text, "ActiveX Server Registration Error Encountered");
}

// Runs the built program (PROGRAM comes from the build) as a separate process. XDG_DATA_HOME
// points into the temporary directory, so its service files land in <dir>/dbus-1/services. The
// offscreen platform means no display is needed.
TEST_F(ApplicationObject, ProgramHandlesSilentSwitchesAndEndsWithoutAWindow)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", m_dir.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const QString services = m_dir.path() + "/dbus-1/services";
    const auto run = [&](const QString &option) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(PROGRAM), {option});
        // The 20-second limit makes a program that opens a window or keeps running fail this
        // expectation instead of hanging the test run.
        EXPECT_TRUE(program.waitForFinished(20000)) << option.toStdString();
        return program.exitCode();
    };
    // Exit code 0, together with the files appearing and then disappearing, shows that the silent
    // switches do their work and the program ends by itself.
    EXPECT_EQ(run("-REGSERVER"), 0);
    EXPECT_TRUE(QFile::exists(platform::automation::serviceFilePath(MOR2000::progId, services)));
    EXPECT_TRUE(QFile::exists(platform::automation::serviceFilePath(MOR2000::versionedProgId, services)));
    EXPECT_EQ(run("/unregserver"), 0);
    EXPECT_FALSE(QFile::exists(platform::automation::serviceFilePath(MOR2000::progId, services)));
    EXPECT_FALSE(QFile::exists(platform::automation::serviceFilePath(MOR2000::versionedProgId, services)));
}

TEST_F(ApplicationObject, Properties)
{
    const auto mor2000 = create({});
    // Property names are matched regardless of case, as the reads of "lflbilopen" and
    // "ComComponent" below also show.
    EXPECT_EQ(mor2000->get("Name"), Value("Morvellian2000-ActiveXServer"));
    EXPECT_EQ(mor2000->get("DefaultValueDefinition"), Value("NAME"));
    EXPECT_EQ(mor2000->get("FULLNAME"), Value("/opt/brelvane/PRG/brelvane"));
    // Directory properties end with "/"; FULLNAME is the program path unchanged.
    EXPECT_EQ(mor2000->get("FULLNAMEDIRECTORY"), Value("/opt/brelvane/PRG/"));
    EXPECT_EQ(mor2000->get("WORKINGDIRECTORY"), Value(m_dir.path() + "/DBK/"));
    // True because the object was not started with /Automation.
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(true));
    EXPECT_EQ(mor2000->get("LFLBILOPEN"), Value(false));
    // A name that matches no property reads as false instead of throwing.
    EXPECT_EQ(mor2000->get("ABC"), Value(false));
    // APPLICATION and PARENT both hand out the object itself, not a separate wrapper.
    for (const char *name : {"APPLICATION", "PARENT"})
        EXPECT_EQ(mor2000->get(name).object().get(), static_cast<Object *>(mor2000.get())) << name;
    // Empty until setApplicationWindow is called.
    EXPECT_TRUE(mor2000->get("APPLICATIONWINDOW").isEmpty());
    // These names exist for internal use and are not exposed as members to clients.
    for (const char *hidden : {"PROCESSCOMMANDLINE", "REGISTERCOMPONENT", "UNREGISTERCOMPONENT", "START"})
        EXPECT_FALSE(mor2000->member(hidden).has_value()) << hidden;

    // DEFAULTFILEPATH: the program's folder until written; written paths lose trailing blanks
    // and end with "/"; other values are ignored.
    EXPECT_EQ(mor2000->get("DEFAULTFILEPATH"), Value("/opt/brelvane/PRG/"));
    mor2000->set("DEFAULTFILEPATH", "/home/plan/Projekte ");
    EXPECT_EQ(mor2000->get("DEFAULTFILEPATH"), Value("/home/plan/Projekte/"));
    // A non-string value leaves the stored path unchanged.
    mor2000->set("DEFAULTFILEPATH", 7);
    EXPECT_EQ(mor2000->get("DEFAULTFILEPATH"), Value("/home/plan/Projekte/"));
    // A path already ending in "/" gets no second slash.
    mor2000->set("DEFAULTFILEPATH", "/srv/");
    EXPECT_EQ(mor2000->get("DEFAULTFILEPATH"), Value("/srv/"));

    mor2000->set("LFLBILOPEN", true);
    EXPECT_EQ(mor2000->get("lflbilopen"), Value(true));
    EXPECT_TRUE(mor2000->LFLBILOPEN());
    // A string is not a logical value, so the flag keeps true.
    mor2000->set("INTERACTIVE", "ja");   // ignored
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(true));

    // The server's component: its interactive flag is the application object's.
    const Value component = mor2000->get("ComComponent");
    ASSERT_EQ(component.type(), platform::automation::ValueType::Object);
    EXPECT_EQ(mor2000->get("COMCOMPONENT").object(), component.object()) << "one component, not a copy";
    EXPECT_EQ(component.object()->get("Interactive"), Value(true));
    // Writing the flag on either object changes what the other reports, so the flag is state
    // shared by the two objects, not a copy.
    mor2000->set("INTERACTIVE", false);
    EXPECT_EQ(component.object()->get("INTERACTIVE"), Value(false));
    component.object()->set("INTERACTIVE", true);
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(true));
    // COMCOMPONENT is read only, so writing it throws instead of being silently ignored.
    EXPECT_THROW(mor2000->set("COMCOMPONENT", 1), platform::automation::AutomationError) << "read only";
}

// A client is told the folders the program itself uses, also when the work directory is
// not named DBK or holds DBK further up.
TEST_F(ApplicationObject, SystemInfoNamesTheFoldersTheProgramUses)
{
    const QString root = m_dir.path();
    // In each case, the last path component named DBK is replaced by the requested name.
    // "DBK/Plan/DBK" gives root/DBK/Plan/SYS/, and "DBK/Tabellen" gives root/SYS/Tabellen/. With
    // no DBK component at all, as in "Tabellen", the result is the work folder itself with a
    // trailing "/".
    const struct
    {
        const char *workFolder;
        QString sys;
    } cases[] = {
        {"DBK", root + "/SYS/"},
        {"Tabellen", root + "/Tabellen/"},
        {"DBK/Tabellen", root + "/SYS/Tabellen/"},
        {"DBK/Plan/DBK", root + "/DBK/Plan/SYS/"},
    };
    for (const auto &c : cases) {
        const auto mor2000 = create({}, QStringLiteral("/opt/brelvane/PRG/brelvane"), QString::fromLatin1(c.workFolder));
        const QString work = root + u'/' + QString::fromLatin1(c.workFolder);
        EXPECT_EQ(mor2000->invoke("GETSYSTEMINFO", {"SYS-PFAD"}), Value(c.sys)) << c.workFolder;
        // Checking the table against siblingFolder as well ties GETSYSTEMINFO to that function.
        // The GFK check relies on the same rule without a table of its own.
        EXPECT_EQ(c.sys, siblingFolder(work, QStringLiteral("SYS"))) << c.workFolder;
        EXPECT_EQ(mor2000->invoke("GETSYSTEMINFO", {"GFK-PFAD"}), Value(siblingFolder(work, QStringLiteral("GFK"))))
            << c.workFolder;
    }
}

TEST_F(ApplicationObject, VisibleFollowsTheApplicationWindow)
{
    // /Automation makes the object start non-interactive. VISIBLE only takes effect while a window
    // is attached, and showing or hiding that window also sets INTERACTIVE to match.
    const auto mor2000 = create({"/Automation"});
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(false));   // started by the bus for a client
    mor2000->set("VISIBLE", true);
    EXPECT_EQ(mor2000->get("VISIBLE"), Value(false));   // no window yet

    auto shell = std::make_unique<testsupport::TestShell>();
    mor2000->setApplicationWindow(shell.get());
    mor2000->set("VISIBLE", true);
    EXPECT_EQ(mor2000->get("VISIBLE"), Value(true));
    EXPECT_TRUE(shell->m_visible);
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(true));
    mor2000->set("VISIBLE", 0);   // not logical: ignored
    EXPECT_TRUE(shell->m_visible);
    mor2000->set("VISIBLE", false);
    EXPECT_FALSE(shell->m_visible);
    EXPECT_EQ(mor2000->get("INTERACTIVE"), Value(false));

    const Value window = mor2000->get("APPLICATIONWINDOW");
    ASSERT_EQ(window.type(), platform::automation::ValueType::Object);
    // The window face is its own automation object; with the test shell, the active document name
    // reads as an empty string.
    EXPECT_EQ(window.object()->get("ACTIVEDOCUMENTNAME"), Value(""));
    shell.reset();   // the shell is gone: it is no longer handed out, and a held face refuses
    EXPECT_TRUE(mor2000->get("APPLICATIONWINDOW").isEmpty());
    EXPECT_THROW(window.object()->get("ACTIVEDOCUMENTNAME"), platform::automation::AutomationError);
    // Once the shell is destroyed, VISIBLE behaves as it did before any window was attached:
    // writes are ignored and it reads false.
    mor2000->set("VISIBLE", true);
    EXPECT_EQ(mor2000->get("VISIBLE"), Value(false));
}
