#include "platform/automation/claimorder.h"

#include "platform/automation/progid.h"
#include "platform/automation/servicefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::automation {

namespace {

// What a copy found of its lock file: the descriptor, or -1 and why the file cannot serve
// (German, the end of a sentence naming the file).
struct Opened
{
    int fd = -1;
    QString problem;
};

// Opens (or makes) the lock file, named by its path or by its name in the open `folder`,
// without following a link. A file of another user (a folder everybody writes to) orders
// nothing: its owner could hold every copy up.
Opened openLockFile(const QString &path, int folder = AT_FDCWD)
{
    const int fd = ::openat(folder, QFile::encodeName(path).constData(),
                            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
        switch (errno) {
        case ELOOP: return {-1, QStringLiteral("ist eine symbolische Verknüpfung")};
        case EISDIR: return {-1, QStringLiteral("ist ein Verzeichnis")};
        case ENOENT:
        case ENOTDIR: return {-1, QStringLiteral("lässt sich nicht anlegen: Den Ordner gibt es nicht")};
        case EACCES:
        case EPERM: return {-1, QStringLiteral("lässt sich nicht öffnen: Die Berechtigung fehlt")};
        case EROFS: return {-1, QStringLiteral("lässt sich nicht anlegen: Der Datenträger ist schreibgeschützt")};
        default: return {-1, QStringLiteral("lässt sich nicht öffnen (Systemfehler %1)").arg(errno)};
        }
    }
    struct stat status{};
    QString problem;
    if (::fstat(fd, &status) != 0)
        problem = QStringLiteral("lässt sich nicht prüfen (Systemfehler %1)").arg(errno);
    else if (!S_ISREG(status.st_mode))
        problem = QStringLiteral("ist keine gewöhnliche Datei");
    else if (status.st_uid != ::getuid())
        problem = QStringLiteral("gehört einem anderen Benutzer");
    if (problem.isEmpty())
        return {fd, {}};
    ::close(fd);
    return {-1, problem};
}

// The folder of the lock file in the user's data folder: copies whose runtime folders differ,
// or that have none or one that cannot take the file, meet there.
QString fallbackFolder(const QString &dataFolder)
{
    return QDir::cleanPath(dataFolder + QStringLiteral("/brelvane-automation"));
}

// Opens that folder, made for this user alone when missing: what is in place is used
// only when it is a folder of this user, not a link, that no one else may write to (another
// user could place the lock file there first, or take it away, and so turn the order off).
Opened openFallbackFolder(const QString &folder)
{
    QDir().mkpath(QFileInfo(folder).path());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        switch (errno) {
        case ELOOP: return {-1, QStringLiteral("ist eine symbolische Verknüpfung")};
        case ENOTDIR: return {-1, QStringLiteral("ist kein Verzeichnis")};
        default: return {-1, QStringLiteral("lässt sich nicht anlegen (Systemfehler %1)").arg(errno)};
        }
    }
    struct stat status{};
    QString problem;
    if (::fstat(fd, &status) != 0)
        problem = QStringLiteral("lässt sich nicht prüfen (Systemfehler %1)").arg(errno);
    else if (status.st_uid != ::getuid())
        problem = QStringLiteral("gehört einem anderen Benutzer");
    else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        problem = QStringLiteral("darf auch von anderen Benutzern beschrieben werden");
    if (problem.isEmpty())
        return {fd, {}};
    ::close(fd);
    return {-1, problem};
}

// A path as the descriptors of processes name it: its folder with every link resolved.
QString asDescriptorsNameIt(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QFileInfo(file.path()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(path) : folder + u'/' + file.fileName();
}

// The lock files a copy with these environment values uses, judged from outside: the runtime
// folder's when it is a regular file of this user or can be made there, and the data
// folder's.
QStringList lockFilesOf(const QString &xdgRuntimeDir, const QString &dataFolder, const QString &name)
{
    QStringList files;
    if (QDir::isAbsolutePath(xdgRuntimeDir)) {
        const QString path = QDir(xdgRuntimeDir).filePath(name);
        struct stat status{};
        const bool usable = ::lstat(QFile::encodeName(path).constData(), &status) == 0
                                ? S_ISREG(status.st_mode) && status.st_uid == ::getuid()
                                : errno == ENOENT && QFileInfo(xdgRuntimeDir).isDir();
        if (usable)
            files.append(asDescriptorsNameIt(path));
    }
    files.append(asDescriptorsNameIt(QDir(fallbackFolder(dataFolder)).filePath(name)));
    return files;
}

std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point until)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Takes the lock of kind `operation` (LOCK_SH, LOCK_EX) when `free()` allows, trying again
// until `limit` has passed.
bool lockWithin(int fd, int operation, std::chrono::milliseconds limit, const std::function<bool()> &free = [] { return true; })
{
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (free()) {
            if (::flock(fd, operation | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
        }
        if (std::chrono::steady_clock::now() >= until)
            return false;
        QThread::msleep(20);
    }
}

QStringList argumentsOf(const QString &process)
{
    QFile file(process + QStringLiteral("/cmdline"));
    QStringList arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    QList<QByteArray> parts = file.readAll().split('\0');
    if (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    for (qsizetype i = 1; i < parts.size(); ++i)
        arguments.append(QString::fromLocal8Bit(parts.at(i)));
    return arguments;
}

// The lock files the process uses, from the environment it was started with: a copy of
// another session and data folder has its own and is ordered there.
QStringList lockFilesOfProcess(const QString &process, const QString &name)
{
    QFile file(process + QStringLiteral("/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString xdgRuntimeDir;
    QString xdgDataHome;
    QString home;
    for (const QByteArray &variable : file.readAll().split('\0')) {
        if (variable.startsWith("XDG_RUNTIME_DIR="))
            xdgRuntimeDir = QFile::decodeName(variable.mid(16));
        else if (variable.startsWith("XDG_DATA_HOME="))
            xdgDataHome = QFile::decodeName(variable.mid(14));
        else if (variable.startsWith("HOME="))
            home = QFile::decodeName(variable.mid(5));
    }
    // As QDir::homePath() reads it there.
    home = QDir::cleanPath(home.isEmpty() ? QDir::rootPath() : home);
    return lockFilesOf(xdgRuntimeDir, userDataFolder(xdgDataHome, home), name);
}

// How many descriptors of the process are open on the file, also when it was removed since
// (a cleaner of the temporary folder) and the copies after it lock a new one.
int descriptorsOn(const QString &process, const QString &file)
{
    const QString removed = file + QStringLiteral(" (deleted)");
    int count = 0;
    const QDir descriptors(process + QStringLiteral("/fd"));
    for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
        if (target == file || target == removed)
            ++count;
    }
    return count;
}

QString descriptorPath(int fd)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
}

} // namespace

ClaimOrder::ClaimOrder(const QString &progId, Starter starter, ClaimsByHand claimsByHand, std::chrono::milliseconds limit)
    : m_starter(starter),
      m_claimsByHand(std::move(claimsByHand)),
      m_name(busNameForProgId(progId) + QStringLiteral(".start"))
{
    const QString xdgRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString runtimeProblem =
        QStringLiteral("Es gibt keinen Laufzeitordner (XDG_RUNTIME_DIR ist leer oder kein absoluter Pfad).");
    if (QDir::isAbsolutePath(xdgRuntimeDir)) {
        const QString path = QDir(xdgRuntimeDir).filePath(m_name);
        const Opened runtime = openLockFile(path);
        if (runtime.fd >= 0)
            m_files.push_back({runtime.fd, descriptorPath(runtime.fd)});
        else
            runtimeProblem = path + u' ' + runtime.problem + u'.';
    }
    const bool runtimeServes = !m_files.empty();
    // Every copy also locks the file in the data folder: copies with another runtime folder,
    // or none, meet there.
    const QString folder = fallbackFolder(userDataFolder());
    const QString path = QDir(folder).filePath(m_name);
    const Opened folderOpened = openFallbackFolder(folder);
    const Opened fallback = folderOpened.fd >= 0 ? openLockFile(m_name, folderOpened.fd) : Opened{};
    if (folderOpened.fd >= 0)
        ::close(folderOpened.fd);
    if (fallback.fd >= 0)
        m_files.push_back({fallback.fd, descriptorPath(fallback.fd)});
    const QString fallbackProblem = QStringLiteral("%1 %2.").arg(folderOpened.fd >= 0 ? path : folder,
                                                                 folderOpened.fd >= 0 ? fallback.problem
                                                                                      : folderOpened.problem);
    if (!runtimeServes && fallback.fd >= 0)
        m_note = QStringLiteral("Programmstarts werden über %1 geordnet: %2").arg(path, runtimeProblem);
    else if (!runtimeServes)
        m_note = QStringLiteral("Programmstarts werden nicht geordnet: %1 %2").arg(runtimeProblem, fallbackProblem);
    else if (fallback.fd < 0)
        m_note = QStringLiteral("Programmstarts werden nur über %1 geordnet: %2")
                     .arg(m_files.front().path, fallbackProblem);
    if (m_starter != Starter::User)
        return;
    // The second descriptors tell copies the bus starts that this one is past its locks (has
    // them, or gave up waiting for them): before them, they take this copy for one still
    // loading its libraries, and wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    for (const LockFile &file : m_files)
        lockWithin(file.fd, LOCK_SH, leftUntil(until));
    for (const LockFile &file : m_files)
        m_marks.push_back(openLockFile(file.path).fd);
}

ClaimOrder::~ClaimOrder()
{
    for (const int mark : m_marks)
        if (mark >= 0)
            ::close(mark);
    for (const LockFile &file : m_files)
        ::close(file.fd);
}

bool ClaimOrder::awaitTurn(std::chrono::milliseconds limit)
{
    if (m_starter != Starter::Bus)
        return true;
    const auto until = std::chrono::steady_clock::now() + limit;
    // In the order every copy takes them: no two copies wait for each other crosswise.
    for (const LockFile &file : m_files)
        if (!lockWithin(file.fd, LOCK_EX, leftUntil(until), [this] { return !copyOfTheUserOnItsWay(); }))
            return false;
    return true;
}

void ClaimOrder::claimed()
{
    for (const LockFile &file : m_files)
        ::flock(file.fd, LOCK_UN);
}

bool ClaimOrder::usesOneOfMine(const QStringList &lockFiles) const
{
    return std::any_of(m_files.cbegin(), m_files.cend(), [&](const LockFile &file) { return lockFiles.contains(file.path); });
}

// A process of this program file and user that the user started, using one of this copy's
// lock files, that has not yet marked itself in one of them: it cannot be told from one that
// has not come to its main() yet.
bool ClaimOrder::copyOfTheUserOnItsWay() const
{
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString self = QString::number(::getpid());
    const QDir processes(QStringLiteral("/proc"));
    for (const QString &pid : processes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString process = processes.filePath(pid);
        // Another user's process shows no program file here.
        if (QFile::symLinkTarget(process + QStringLiteral("/exe")) != program || !m_claimsByHand(argumentsOf(process))
            || !usesOneOfMine(lockFilesOfProcess(process, m_name)))
            continue;
        const bool marked = std::any_of(m_files.cbegin(), m_files.cend(),
                                        [&](const LockFile &file) { return descriptorsOn(process, file.path) >= 2; });
        if (!marked)
            return true;
    }
    return false;
}

} // namespace platform::automation
