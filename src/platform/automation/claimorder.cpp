#include "platform/automation/claimorder.h"

#include "platform/automation/peer.h"
#include "platform/automation/progid.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::automation {

namespace {

// The lock file, opened; -1 when it cannot be used. A file of another user (the temporary
// folder is everybody's) orders nothing: its owner could hold every copy up.
int openLockFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat status{};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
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

// The runtime folder the process uses, from the environment it was started with: a copy
// with another folder (another session) has its own lock file and is ordered there.
QString runtimeFolderOf(const QString &process)
{
    QFile file(process + QStringLiteral("/environ"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString xdgRuntimeDir;
    QString tmpDir;
    for (const QByteArray &variable : file.readAll().split('\0')) {
        if (variable.startsWith("XDG_RUNTIME_DIR="))
            xdgRuntimeDir = QFile::decodeName(variable.mid(16));
        else if (variable.startsWith("TMPDIR="))
            tmpDir = QFile::decodeName(variable.mid(7));
    }
    return peer::runtimeFolder(xdgRuntimeDir, tmpDir);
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

} // namespace

ClaimOrder::ClaimOrder(const QString &progId, Starter starter, ClaimsByHand claimsByHand, std::chrono::milliseconds limit)
    : m_starter(starter),
      m_claimsByHand(std::move(claimsByHand)),
      m_folder(peer::runtimeFolder()),
      m_fd(openLockFile(QDir(m_folder).filePath(busNameForProgId(progId) + QStringLiteral(".start"))))
{
    if (m_fd >= 0)
        m_file = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(m_fd));
    // The second descriptor tells copies the bus starts that this one is past its lock (has
    // it, or gave up waiting for it): before it, they take this copy for one still loading
    // its libraries, and wait.
    if (m_fd >= 0 && m_starter == Starter::User) {
        lockWithin(m_fd, LOCK_SH, limit);
        m_mark = openLockFile(m_file);
    }
}

ClaimOrder::~ClaimOrder()
{
    for (const int fd : {m_mark, m_fd})
        if (fd >= 0)
            ::close(fd);
}

bool ClaimOrder::awaitTurn(std::chrono::milliseconds limit)
{
    if (m_fd < 0 || m_starter != Starter::Bus)
        return true;
    return lockWithin(m_fd, LOCK_EX, limit, [this] { return !copyOfTheUserOnItsWay(); });
}

void ClaimOrder::claimed()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}

// A process of this program file and user that the user started, with this runtime folder,
// that has not yet marked itself: it cannot be told from one that has not come to its main()
// yet.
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
        if (QFile::symLinkTarget(process + QStringLiteral("/exe")) != program || runtimeFolderOf(process) != m_folder
            || !m_claimsByHand(argumentsOf(process)))
            continue;
        if (descriptorsOn(process, m_file) < 2)
            return true;
    }
    return false;
}

} // namespace platform::automation
