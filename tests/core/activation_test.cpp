// The CAD side asks for the application object while the program is not running: the session
// bus starts the registered program in the bus's own folder, and the program still works in
// the installation it was registered from.

#include "core/mor2000.h"

#include "maker/registry.h"
#include "maker/system.h"
#include "platform/cp1252.h"
#include "platform/automation/client.h"
#include "platform/automation/error.h"
#include "platform/automation/progid.h"
#include "platform/automation/servicefile.h"
#include "support/eventually.h"
#include "support/tempinstallation.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <set>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace platform::automation;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "core_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);   // lives until the process ends
}

// A session bus of its own, started in a folder that is not the installation's, which starts
// servers from the activation files in `services`.
class BusElsewhere
{
public:
    BusElsewhere(const QString &services, const QProcessEnvironment &environment)
    {
        QFile config(m_folder.filePath("bus.conf"));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                    "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<servicedir>%2</servicedir><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>\n")
                         .arg(m_folder.path(), services)
                         .toUtf8());
        config.close();
        m_daemon.setWorkingDirectory(m_folder.path());
        m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_daemon.setProcessEnvironment(environment);
        m_daemon.start(QStringLiteral("dbus-daemon"), {"--config-file=" + config.fileName(), "--nofork", "--print-address=1"});
        if (m_daemon.waitForReadyRead(10000))
            m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~BusElsewhere()
    {
        if (m_connection.isConnected()) {
            // The program the bus started is no child of this process.
            const QDBusReply<uint> pid =
                m_connection.interface()->servicePid(busNameForProgId(core::MOR2000::progId));
            if (pid.isValid())
                ::kill(pid_t(pid.value()), SIGKILL);
            QDBusConnection::disconnectFromBus(m_connection.name());
        }
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    bool connect()
    {
        m_connection = QDBusConnection::connectToBus(m_address, QStringLiteral("bus elsewhere"));
        return m_connection.isConnected();
    }
    const QDBusConnection &connection() const { return m_connection; }
    QString folder() const { return m_folder.path(); }
    QString address() const { return m_address; }

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
    QString m_address;
    QDBusConnection m_connection{QStringLiteral("not connected")};
};

// An installation registered from its work directory, as a start there does, with an
// installed CAD program the start-up does not start (LoadMap=0): no box stops the start-up.
// Answers the environment the bus starts the program with.
QProcessEnvironment registeredInstallation(testsupport::TempInstallation &installation)
{
    installation.writeFile("DBK/Brelvane.INI", "[System]\r\nLoadMap=0\r\n");
    installation.writeFile("SYS/VERSION.DAT", "5 050702\r\n");
    const QString autodesk = "Software\\Autodesk\\AutoCAD";
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk, "CurVer", "R15.0"));
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0", "CurVer", "ACAD-5001:407"));
    EXPECT_TRUE(maker::RegistryWrite(maker::HKEY_LOCAL_MACHINE, autodesk + "\\R15.0\\ACAD-5001:407", "ProductName",
                                     "AutoCAD Map 2000i"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", installation.root() + "/xdg");
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess registration;
    registration.setProcessEnvironment(environment);
    registration.setWorkingDirectory(installation.dbk());
    registration.start(QStringLiteral(PROGRAM), {"-REGSERVER"});
    EXPECT_TRUE(registration.waitForFinished(20000));
    EXPECT_EQ(registration.exitCode(), 0);
    return environment;
}

TEST(Activation, TheProgramTheBusStartsWorksInTheInstallationItWasRegisteredFrom)
{
    ensureApplication();
    testsupport::TempInstallation installation;
    const QProcessEnvironment environment = registeredInstallation(installation);

    BusElsewhere bus(installation.root() + "/xdg/dbus-1/services", environment);
    ASSERT_TRUE(bus.connect());
    std::shared_ptr<Object> application;
    ASSERT_NO_THROW(application = getOrStartObject(core::MOR2000::progId, bus.connection()));
    EXPECT_EQ(application->get("WORKINGDIRECTORY"), Value(installation.dbk() + "/"));
    EXPECT_TRUE(QFile::exists(installation.dbk() + "/PROJEKTE.DBF"));
    EXPECT_EQ(QDir(bus.folder()).entryList({"*.DBF", "*.dbf"}, QDir::Files), QStringList());
}

// The CAD side on a session of its own: its first call starts the program through the bus and
// must be answered, not refused because the program is still starting.
TEST(Activation, AClientThatStartsTheProgramAndCallsAtOnceIsAnswered)
{
    ensureApplication();
    testsupport::TempInstallation installation;
    const QProcessEnvironment environment = registeredInstallation(installation);
    QTemporaryDir elsewhere;
    QTemporaryDir runtime;
    QProcessEnvironment session = environment;
    session.insert("XDG_RUNTIME_DIR", runtime.path());

    // The program the bus started is no child of the session: it is ended by hand afterwards.
    const QString script = QStringLiteral(
        "\"$1\" Morvellian2000.Application GetSystemInfo s:DBK-PFAD; status=$?\n"
        "pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:morvellian2000.application | "
        "awk '/uint32/ {print $2}')\n"
        "[ -n \"$pid\" ] && kill \"$pid\"\n"
        "exit $status\n");
    QProcess client;
    client.setProcessEnvironment(session);
    client.setWorkingDirectory(elsewhere.path());
    client.start(QStringLiteral("dbus-run-session"),
                 {"--", "sh", "-c", script, "session", QStringLiteral(AUTOMATE)});
    ASSERT_TRUE(client.waitForFinished(120000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(client.readAllStandardOutput()).trimmed(), "s:" + installation.dbk() + "/");
}

// The processes of the program that work in the installation of `dbk`, however they were
// started: in that folder by the planner, or by the bus with the folder on the command line.
std::set<qint64> copiesIn(const QString &dbk)
{
    const QString program = QFileInfo(QStringLiteral(PROGRAM)).canonicalFilePath();
    const QByteArray workDirSwitch = (core::MOR2000::workDirectorySwitch + dbk).toUtf8();
    std::set<qint64> copies;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || QFile::symLinkTarget("/proc/" + entry + "/exe") != program)
            continue;
        QFile commandLine("/proc/" + entry + "/cmdline");
        const bool namesIt =
            commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(workDirSwitch);
        if (namesIt || QFileInfo(QFile::symLinkTarget("/proc/" + entry + "/cwd")) == QFileInfo(dbk))
            copies.insert(pid);
    }
    return copies;
}

// Whether a process of this user runs with `argument` on its command line.
bool processWithArgument(const QString &argument)
{
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine("/proc/" + entry + "/cmdline");
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().split('\0').contains(argument.toUtf8()))
            return true;
    }
    return false;
}

// Two copies of the program and the CAD side on a session of their own: the copy the planner
// starts and the copies the bus starts for the CAD side.
class Copies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ensureApplication();
        m_environment = registeredInstallation(m_installation);
        m_environment.insert("XDG_RUNTIME_DIR", m_runtime.path());
        ASSERT_NO_FATAL_FAILURE(prepareActivation(services()));
        m_bus = std::make_unique<BusElsewhere>(services(), busEnvironment(m_environment));
        ASSERT_TRUE(m_bus->connect());
        m_environment.insert("DBUS_SESSION_BUS_ADDRESS", m_bus->address());
    }
    void TearDown() override
    {
        for (QProcess *copy : {&m_first, &m_second, &m_client}) {
            copy->kill();
            copy->waitForFinished();
        }
        for (const qint64 pid : copiesIn(m_installation.dbk()))
            ::kill(pid_t(pid), SIGKILL);
    }

    // Changes the activation files the bus will read.
    virtual void prepareActivation(const QString &) {}
    // The environment the bus starts its copies with.
    virtual QProcessEnvironment busEnvironment(const QProcessEnvironment &environment) const { return environment; }
    QString services() const { return m_installation.root() + "/xdg/dbus-1/services"; }

    // A copy the planner starts in the installation's work directory.
    void startByHand(QProcess &copy, const QStringList &arguments = {}, const QProcessEnvironment &environment = {})
    {
        copy.setProcessEnvironment(environment.isEmpty() ? m_environment : environment);
        copy.setWorkingDirectory(m_installation.dbk());
        copy.start(QStringLiteral(PROGRAM), arguments);
        ASSERT_TRUE(copy.waitForStarted());
    }
    std::optional<qint64> ownerOfTheName() const
    {
        const QDBusReply<uint> pid = m_bus->connection().interface()->servicePid(busNameForProgId(core::MOR2000::progId));
        return pid.isValid() ? std::optional<qint64>(pid.value()) : std::nullopt;
    }
    bool ownsTheName(const QProcess &copy) const
    {
        return testsupport::eventually([&] { return ownerOfTheName() == copy.processId(); });
    }
    // What the CAD side's add-on asks: the work directory of the copy that answers.
    QString askTheWorkDirectory()
    {
        m_client.setProcessEnvironment(m_environment);
        m_client.start(QStringLiteral(AUTOMATE), {"Morvellian2000.Application", "GetSystemInfo", "s:DBK-PFAD"});
        if (!m_client.waitForFinished(120000))
            return QStringLiteral("no answer");
        return QString::fromUtf8(m_client.readAllStandardOutput() + m_client.readAllStandardError()).trimmed();
    }
    QString expectedAnswer() const { return "s:" + m_installation.dbk() + "/"; }

    testsupport::TempInstallation m_installation;
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    std::unique_ptr<BusElsewhere> m_bus;
    QProcess m_first;
    QProcess m_second;
    QProcess m_client;
};

// The CAD side calls while the planner's copy is still starting: the call waits for the end
// of the start-up and is answered there; the bus starts no copy of its own.
TEST_F(Copies, ACallDuringStartUpIsAnsweredByThePlannersCopy)
{
    startByHand(m_first);
    ASSERT_TRUE(ownsTheName(m_first));
    EXPECT_EQ(askTheWorkDirectory(), expectedAnswer());
    EXPECT_EQ(copiesIn(m_installation.dbk()), std::set<qint64>{m_first.processId()});
}

// The planner's copy, started with a small share of file descriptors, takes as many as the
// system allows it.
TEST_F(Copies, TheProgramRaisesItsDescriptorLimitToTheHardLimit)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    constexpr rlim_t share = 256;
    ASSERT_GT(limit.rlim_max, share) << "the hard limit leaves nothing to raise";
    m_first.setChildProcessModifier([] {
        rlimit lowered{};
        ::getrlimit(RLIMIT_NOFILE, &lowered);
        lowered.rlim_cur = share;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    });
    startByHand(m_first);
    ASSERT_TRUE(ownsTheName(m_first));
    // "Max open files            <soft>               <hard>               files"
    QFile limits(QStringLiteral("/proc/%1/limits").arg(m_first.processId()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    QStringList openFiles;
    for (const QByteArray &line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files"))
            openFiles = QString::fromLatin1(line.mid(14)).split(u' ', Qt::SkipEmptyParts);
    ASSERT_EQ(openFiles.size(), 3);
    EXPECT_EQ(openFiles.at(0), QString::number(limit.rlim_max));
}

// The copies the bus starts for the CAD side wait until a file appears.
class CopiesTheBusStartsLate : public Copies
{
protected:
    void prepareActivation(const QString &folder) override
    {
        for (const QString &name : QDir(folder).entryList({"*.service"})) {
            QFile file(folder + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QString text = QString::fromUtf8(file.readAll());
            file.close();
            text.replace("Exec=", "Exec=/bin/sh -c 'while [ ! -e \"$0\" ]; do sleep 0.05; done; exec \"$@\"' '" +
                                      m_startSignal + "' ");
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
        }
    }
    void letThemStart() const
    {
        QFile signal(m_startSignal);
        ASSERT_TRUE(signal.open(QIODevice::WriteOnly));
    }

    const QString m_startSignal = m_runtime.filePath("start");
};

// The CAD side called while no copy had the names, and the bus started a copy for it; the
// planner's copy, starting at the same moment, took the names before that one: it answers
// the call, and the copy the bus started ends without a window.
TEST_F(CopiesTheBusStartsLate, TheCopyThePlannerStartedAnswersAndTheBusStartedOneEnds)
{
    m_client.setProcessEnvironment(m_environment);
    m_client.start(QStringLiteral(AUTOMATE), {"Morvellian2000.Application", "GetSystemInfo", "s:DBK-PFAD"});
    ASSERT_TRUE(m_client.waitForStarted());
    ASSERT_TRUE(testsupport::eventually([&] { return processWithArgument(m_startSignal); }));

    startByHand(m_first);
    ASSERT_TRUE(ownsTheName(m_first));
    ASSERT_NO_FATAL_FAILURE(letThemStart());
    ASSERT_TRUE(m_client.waitForFinished(120000));
    EXPECT_EQ(QString::fromUtf8(m_client.readAllStandardOutput() + m_client.readAllStandardError()).trimmed(),
              expectedAnswer());
    // The copy the bus started has run (it no longer waits) and ended by itself.
    EXPECT_TRUE(testsupport::eventually([&] {
        return !processWithArgument(m_startSignal)
               && copiesIn(m_installation.dbk()) == std::set<qint64>{m_first.processId()};
    }));
}

// A copy the planner starts, held inside the construction of its application object: the
// offscreen platform reads its screens from a file, here a pipe that waits for the test to
// write them. Nothing in the program knows of it.
class PlannersCopyWaitingForItsScreens
{
public:
    explicit PlannersCopyWaitingForItsScreens(const QString &folder) : m_pipe(folder + "/screens.json")
    {
        EXPECT_EQ(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
    }
    ~PlannersCopyWaitingForItsScreens()
    {
        if (m_writer >= 0)
            ::close(m_writer);
    }

    QProcessEnvironment environment(QProcessEnvironment environment) const
    {
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + m_pipe);
        return environment;
    }
    // Whether the copy has come to the pipe: from now on it waits for the screens.
    bool waitsForTheScreens()
    {
        if (m_writer < 0)
            m_writer = ::open(QFile::encodeName(m_pipe).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return m_writer >= 0;
    }
    void letItGoOn()
    {
        if (m_writer < 0)
            return;
        const QByteArray screens = R"({"screens": [{"name": "S", "x": 0, "y": 0, "width": 1280, "height": 800}]})";
        // A copy that died while held would end this test program instead of failing it.
        const auto previous = std::signal(SIGPIPE, SIG_IGN);
        EXPECT_EQ(::write(m_writer, screens.constData(), size_t(screens.size())), screens.size());
        std::signal(SIGPIPE, previous);
        ::close(m_writer);
        m_writer = -1;
    }

private:
    QString m_pipe;
    int m_writer = -1;
};

// Whether the activation file of the ProgID starts the program at once again: a copy of the
// program has registered itself, the last step before it claims the names.
bool registeredAgain(const QString &services)
{
    QFile file(platform::automation::serviceFilePath(core::MOR2000::progId, services));
    return file.open(QIODevice::ReadOnly) && !file.readAll().contains("while [");
}

// A copy the planner starts, stopped the moment its program file is loaded, before the
// dynamic linker has loaded a single library: it is traced from its start, and let go.
class PlannersCopyStoppedAtItsStart
{
public:
    PlannersCopyStoppedAtItsStart(const QString &folder, const QProcessEnvironment &environment)
    {
        // Everything the child needs is made before it is forked: it may only make system calls.
        const QByteArray program = QByteArrayLiteral(PROGRAM);
        const QByteArray directory = QFile::encodeName(folder);
        std::vector<QByteArray> variables;
        for (const QString &entry : environment.toStringList())
            variables.push_back(entry.toLocal8Bit());
        std::vector<char *> envp;
        for (QByteArray &variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        char *argv[] = {const_cast<char *>(program.constData()), nullptr};

        m_pid = ::fork();
        if (m_pid == 0) {
            // Untraced it would run on, and the wait below would last as long as it.
            if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && ::chdir(directory.constData()) == 0)
                ::execve(argv[0], argv, envp.data());
            ::_exit(127);
        }
        int status = 0;
        m_stopped = m_pid > 0 && ::waitpid(m_pid, &status, 0) == m_pid && WIFSTOPPED(status);
    }
    ~PlannersCopyStoppedAtItsStart()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        letItGoOn();
        ::waitpid(m_pid, nullptr, 0);
    }

    bool stopped() const { return m_stopped; }
    qint64 pid() const { return m_pid; }
    void letItGoOn()
    {
        if (std::exchange(m_stopped, false))
            ::ptrace(PTRACE_DETACH, m_pid, nullptr, nullptr);
    }

private:
    pid_t m_pid = -1;
    bool m_stopped = false;
};

// The CAD side called while no copy had the names, and the bus started a copy for it; the
// planner had started the program a moment before, and that copy is still starting when the
// bus's copy is ready to claim the names. The bus's copy leaves them to the planner's: that
// one answers the call, and the bus's copy ends without a window.
class CallWhileThePlannersCopyStarts : public CopiesTheBusStartsLate
{
protected:
    // The CAD side calls, the bus starts its copy; `holdThePlannersCopy` starts the planner's
    // copy and answers its process id once it is held on its way to the claim; then the
    // bus's copy goes on to its claim, which it must not make while the planner's is held.
    qint64 callWhileThePlannersCopyIsHeld(const std::function<qint64()> &holdThePlannersCopy)
    {
        m_client.setProcessEnvironment(m_environment);
        m_client.start(QStringLiteral(AUTOMATE), {"Morvellian2000.Application", "GetSystemInfo", "s:DBK-PFAD"});
        EXPECT_TRUE(m_client.waitForStarted());
        EXPECT_TRUE(testsupport::eventually([&] { return processWithArgument(m_startSignal); }));

        const qint64 planners = holdThePlannersCopy();
        EXPECT_GT(planners, 0);
        letThemStart();
        EXPECT_TRUE(testsupport::eventually([&] { return registeredAgain(services()); }));
        QDeadlineTimer observed(2000);
        while (!observed.hasExpired() && !ownerOfTheName())
            QThread::msleep(20);
        EXPECT_EQ(ownerOfTheName(), std::nullopt);
        return planners;
    }
    // The call is answered by that copy, which owns the name, and the other copy has ended.
    void expectAnsweredByTheOneCopy(qint64 pid)
    {
        ASSERT_TRUE(m_client.waitForFinished(120000));
        EXPECT_EQ(QString::fromUtf8(m_client.readAllStandardOutput() + m_client.readAllStandardError()).trimmed(),
                  expectedAnswer());
        EXPECT_EQ(ownerOfTheName(), pid);
        EXPECT_TRUE(testsupport::eventually([&] {
            return !processWithArgument(m_startSignal) && copiesIn(m_installation.dbk()) == std::set<qint64>{pid};
        }));
    }
};

TEST_F(CallWhileThePlannersCopyStarts, StillLoadingItsLibraries)
{
    PlannersCopyStoppedAtItsStart copy(m_installation.dbk(), m_environment);
    const qint64 planners = callWhileThePlannersCopyIsHeld([&] { return copy.stopped() ? copy.pid() : 0; });
    copy.letItGoOn();
    expectAnsweredByTheOneCopy(planners);
}

TEST_F(CallWhileThePlannersCopyStarts, ConstructingItsApplicationObject)
{
    PlannersCopyWaitingForItsScreens held(m_runtime.path());
    const qint64 planners = callWhileThePlannersCopyIsHeld([&] {
        startByHand(m_first, {}, held.environment(m_environment));
        return testsupport::eventually([&] { return held.waitsForTheScreens(); }) ? m_first.processId() : 0;
    });
    held.letItGoOn();
    expectAnsweredByTheOneCopy(planners);
}

// The planner's copy dies on its way: the bus's copy waits no longer and answers the call.
TEST_F(CallWhileThePlannersCopyStarts, ThatDiesOnItsWay)
{
    PlannersCopyWaitingForItsScreens held(m_runtime.path());
    callWhileThePlannersCopyIsHeld([&] {
        startByHand(m_first, {}, held.environment(m_environment));
        return testsupport::eventually([&] { return held.waitsForTheScreens(); }) ? m_first.processId() : 0;
    });
    m_first.kill();
    ASSERT_TRUE(m_first.waitForFinished());
    const std::set<qint64> copies = copiesIn(m_installation.dbk());
    ASSERT_EQ(copies.size(), 1u);
    // Well within the bound of its wait (a minute): it saw the copy go.
    EXPECT_TRUE(testsupport::eventually([&] { return ownerOfTheName() == *copies.begin(); }));
    expectAnsweredByTheOneCopy(*copies.begin());
}

// The runtime folder cannot take the lock file of the start order: something else is in its
// place, or one side has no runtime folder at all while the other has one.
enum class RuntimeFolder { StartIsAFolder, StartIsADanglingLink, StartIsAnotherUsersFile, NoneForThePlannersCopy, NoneForTheBus };

class CallWhileThePlannersCopyStartsBeside : public CallWhileThePlannersCopyStarts,
                                             public ::testing::WithParamInterface<RuntimeFolder>
{
protected:
    void SetUp() override
    {
        // Only the superuser can give a file to another user.
        if (GetParam() == RuntimeFolder::StartIsAnotherUsersFile && ::geteuid() != 0)
            GTEST_SKIP() << "needs the superuser";
        ASSERT_NO_FATAL_FAILURE(CallWhileThePlannersCopyStarts::SetUp());
        m_installation.writeFile("DBK/Brelvane.INI", "[System]\r\nLoadMap=0\r\nLogging=1\r\n");
        switch (GetParam()) {
        case RuntimeFolder::StartIsAFolder: ASSERT_TRUE(QDir().mkdir(start())); break;
        case RuntimeFolder::StartIsADanglingLink: ASSERT_TRUE(QFile::link(m_runtime.filePath("nirgends"), start())); break;
        case RuntimeFolder::StartIsAnotherUsersFile: {
            const QByteArray path = QFile::encodeName(start());
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
            ASSERT_EQ(::chown(path.constData(), anotherUser, anotherUser), 0);
            break;
        }
        default: break;
        }
    }
    QProcessEnvironment busEnvironment(const QProcessEnvironment &environment) const override
    {
        QProcessEnvironment copy = environment;
        if (GetParam() == RuntimeFolder::NoneForTheBus)
            copy.remove("XDG_RUNTIME_DIR");
        return copy;
    }
    QProcessEnvironment plannersEnvironment(const QProcessEnvironment &environment) const
    {
        QProcessEnvironment copy = environment;
        if (GetParam() == RuntimeFolder::NoneForThePlannersCopy)
            copy.remove("XDG_RUNTIME_DIR");
        return copy;
    }
    QString start() const { return m_runtime.filePath(busNameForProgId(core::MOR2000::progId) + ".start"); }
    // What the planner's copy logs of the order, "" when the runtime folder served it.
    QString expectedNote() const
    {
        const QString orderedThrough = "Programmstarts werden über " + m_installation.root() + "/xdg/brelvane-automation/"
                                       + busNameForProgId(core::MOR2000::progId) + ".start geordnet: ";
        switch (GetParam()) {
        case RuntimeFolder::StartIsAFolder: return orderedThrough + start() + " ist ein Verzeichnis.";
        case RuntimeFolder::StartIsADanglingLink: return orderedThrough + start() + " ist eine symbolische Verknüpfung.";
        case RuntimeFolder::StartIsAnotherUsersFile: return orderedThrough + start() + " gehört einem anderen Benutzer.";
        case RuntimeFolder::NoneForThePlannersCopy:
            return orderedThrough + "Es gibt keinen Laufzeitordner (XDG_RUNTIME_DIR ist leer oder kein absoluter Pfad).";
        case RuntimeFolder::NoneForTheBus: return {};
        }
        return {};
    }
    // The log's messages about the order of the starts, without time stamp and computer name.
    QStringList notesInTheLog() const
    {
        QFile log(m_installation.dbk() + "/" + maker::ComputerName() + ".LOG");
        if (!log.open(QIODevice::ReadOnly))
            return {"no log"};
        QStringList messages;
        for (const QString &line : platform::fromWindows1252(log.readAll()).split("\r\n", Qt::SkipEmptyParts))
            if (line.section('\t', 1).startsWith("Programmstarts"))
                messages << line.section('\t', 1);
        return messages;
    }
    // What was in the runtime folder's place of the file: its kind and owner.
    QString entryInPlace() const
    {
        struct stat status{};
        if (::lstat(QFile::encodeName(start()).constData(), &status) != 0)
            return "none";
        return QString("%1 %2").arg(status.st_mode & S_IFMT).arg(status.st_uid);
    }

    static constexpr uid_t anotherUser = 65534;
};

// The copies order their claims through the file in the data folder as well: the planner's
// copy answers the call, the bus's copy ends, the planner's log says where and why, and what
// was in the runtime folder's place is left as it was.
TEST_P(CallWhileThePlannersCopyStartsBeside, ThePlannersCopyAnswersAndLogsWhereTheStartsAreOrdered)
{
    const QString inPlace = entryInPlace();
    PlannersCopyWaitingForItsScreens held(m_installation.root());
    const qint64 planners = callWhileThePlannersCopyIsHeld([&] {
        startByHand(m_first, {}, plannersEnvironment(held.environment(m_environment)));
        return testsupport::eventually([&] { return held.waitsForTheScreens(); }) ? m_first.processId() : 0;
    });
    held.letItGoOn();
    expectAnsweredByTheOneCopy(planners);

    EXPECT_EQ(notesInTheLog().join('\n').toStdString(), expectedNote().toStdString());
    if (inPlace != "none") {
        EXPECT_EQ(entryInPlace().toStdString(), inPlace.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(, CallWhileThePlannersCopyStartsBeside,
                         ::testing::Values(RuntimeFolder::StartIsAFolder, RuntimeFolder::StartIsADanglingLink,
                                           RuntimeFolder::StartIsAnotherUsersFile, RuntimeFolder::NoneForThePlannersCopy,
                                           RuntimeFolder::NoneForTheBus),
                         [](const ::testing::TestParamInfo<RuntimeFolder> &folder) {
                             switch (folder.param) {
                             case RuntimeFolder::StartIsAFolder: return "StartIsAFolder";
                             case RuntimeFolder::StartIsADanglingLink: return "StartIsADanglingLink";
                             case RuntimeFolder::StartIsAnotherUsersFile: return "StartIsAnotherUsersFile";
                             case RuntimeFolder::NoneForThePlannersCopy: return "NoneForThePlannersCopy";
                             case RuntimeFolder::NoneForTheBus: return "NoneForTheBus";
                             }
                             return "";
                         });

// A second copy the planner starts while the first serves: the first keeps the CAD side, its
// direct socket included; when it ends, the second has the names at once, answers on both
// roads, and the bus starts no third copy.
TEST_F(Copies, ASecondCopyTakesTheCadSideOverWhenTheFirstEnds)
{
    startByHand(m_first);
    ASSERT_TRUE(ownsTheName(m_first));
    ASSERT_EQ(askTheWorkDirectory(), expectedAnswer());
    startByHand(m_second);
    // The second waits in its box telling the planner so, with the names queued for.
    ASSERT_TRUE(testsupport::eventually([&] {
        const QDBusReply<QStringList> queued = m_bus->connection().interface()->call(
            "ListQueuedOwners", busNameForProgId(core::MOR2000::progId));
        return queued.isValid() && queued.value().size() == 2;
    }));
    const auto peerAddress = [this] {
        const QDBusMessage reply = m_bus->connection().call(QDBusMessage::createMethodCall(
            busNameForProgId(core::MOR2000::progId), "/automation", "org.brelvane.Automation", "PeerAddress"));
        return reply.arguments().value(0).toString();
    };
    const QString firstSocket = peerAddress();
    EXPECT_TRUE(firstSocket.contains(QString("-%1-").arg(m_first.processId()))) << firstSocket.toStdString();
    EXPECT_EQ(askTheWorkDirectory(), expectedAnswer());
    EXPECT_EQ(ownerOfTheName(), m_first.processId());
    EXPECT_TRUE(QFileInfo::exists(firstSocket));

    m_first.kill();
    ASSERT_TRUE(m_first.waitForFinished());
    ASSERT_TRUE(ownsTheName(m_second));
    EXPECT_EQ(askTheWorkDirectory(), expectedAnswer());
    const QString secondSocket = peerAddress();
    EXPECT_TRUE(secondSocket.contains(QString("-%1-").arg(m_second.processId()))) << secondSocket.toStdString();
    EXPECT_EQ(copiesIn(m_installation.dbk()), std::set<qint64>{m_second.processId()});
}

} // namespace
