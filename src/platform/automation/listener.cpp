/*
 * Accepts callers on a local stream socket and hands each one to the `accepted` callback. listen()
 * sets the socket up in a private temporary folder and renames it into place. It then takes a
 * reserve eventfd and lets a read notifier drive acceptWaiting(). acceptWaiting() accepts until
 * the queue is empty. When the process has no descriptors left, refuseOne() gives up the reserve
 * to accept one caller, sends it the refusal and closes it. If even the reserve cannot be had,
 * pause() silences the notifier for pauseMs and then retries.
 */
#include "platform/automation/listener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::automation::peer {

namespace {

bool addressFor(const QByteArray &path, sockaddr_un &address)
{
    // Zeroing leaves sun_path NUL-terminated, and the >= test keeps its last byte for that
    // terminator, so a path exactly as long as sun_path is refused.
    address = {};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

int acceptNext(int socket)
{
    return ::accept4(socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

} // namespace

Listener::Listener(QByteArray refusal, std::function<void(int)> accepted, QObject *parent)
    : QObject(parent), m_refusal(std::move(refusal)), m_accepted(std::move(accepted))
{
}

Listener::~Listener()
{
    if (m_socket < 0)
        return;
    ::close(m_socket);
    QFile::remove(m_path);
    if (m_reserve >= 0)
        ::close(m_reserve);
}

bool Listener::listen(const QString &path, int backlog)
{
    // Records the failed step with errno's text and closes a half-made socket, so address()
    // answers empty afterwards.
    const auto failed = [this](const QString &what) {
        m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        if (m_socket >= 0)
            ::close(m_socket);
        m_socket = -1;
        return false;
    };
    // Bound in a folder of this user's alone, given its mode there, then moved into place.
    const QTemporaryDir privateFolder(QFileInfo(path).dir().filePath(QStringLiteral(".brelvane-listen-XXXXXX")));
    // The folder and its remains are deleted when privateFolder leaves scope, after the socket has
    // been renamed out of it.
    if (!privateFolder.isValid())
        return failed(QStringLiteral("no private folder beside ") + path);
    const QByteArray bound = QFile::encodeName(privateFolder.filePath(QStringLiteral("s")));
    const QByteArray target = QFile::encodeName(path);
    sockaddr_un address{};
    sockaddr_un targetAddress{};
    // Both paths are checked before any socket exists; errno is set by hand so the failure text
    // reads as a name that is too long.
    if (!addressFor(bound, address) || !addressFor(target, targetAddress)) {
        errno = ENAMETOOLONG;
        return failed(path);
    }
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return failed(QStringLiteral("socket"));
    if (::bind(m_socket, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return failed(QStringLiteral("bind"));
    // The mode is restricted before listen() turns on connecting.
    if (::chmod(bound.constData(), S_IRWXU) != 0 || ::listen(m_socket, backlog) != 0)
        return failed(QStringLiteral("listen"));
    // The folder lies beside the target, so the rename stays on one file system and moves the
    // socket without a window where it is missing.
    if (::rename(bound.constData(), target.constData()) != 0)
        return failed(path);
    m_path = path;
    // A failure to get the reserve here is not fatal: refuseOne() and pause() try again.
    reserve();
    m_notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &Listener::acceptWaiting);
    return true;
}

void Listener::acceptWaiting()
{
    for (;;) {
        const int connection = acceptNext(m_socket);
        if (connection >= 0) {
            // Taking a caller ends the refusing state, so a later shortage warns once more.
            m_refusing = false;
            m_accepted(connection);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:   // that caller gave up while it waited
            continue;
        case EAGAIN:
            return;
        case EMFILE:
        case ENFILE: {
            if (!m_refusing)
                qWarning("automation: no file descriptor left; direct callers are refused until some are free");
            m_refusing = true;
            // Refused loops, since the queue may hold more callers or descriptors may be free
            // again; NobodyWaits returns; NoReserve pauses.
            const Refusal refusal = refuseOne();
            if (refusal == Refusal::Refused)
                continue;
            if (refusal == Refusal::NoReserve)
                pause();
            return;
        }
        default:
            // Any other accept error silences the notifier for a while instead of letting it wake
            // the loop again and again.
            pause();
            return;
        }
    }
}

// Takes the first waiting caller with the reserve descriptor, tells it why it cannot be served
// and lets it go. (Without a free descriptor the kernel says so before it looks at the queue.)
Listener::Refusal Listener::refuseOne()
{
    if (m_reserve < 0 && !reserve())
        return Refusal::NoReserve;
    ::close(m_reserve);
    m_reserve = -1;
    const int connection = acceptNext(m_socket);
    // Saved because send, close and reserve below may change errno.
    const int acceptError = errno;
    if (connection >= 0) {
        // A caller that cannot take these bytes at once hears nothing but the end.
        (void)::send(connection, m_refusal.constData(), size_t(m_refusal.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::close(connection);
    }
    // Retaken at once so the next refusal finds it; if this fails, the next refuseOne() tries
    // again first.
    reserve();
    if (connection >= 0 || acceptError == ECONNABORTED || acceptError == EINTR)
        return Refusal::Refused;
    // Any error other than an empty queue is handled like a missing reserve, which makes the
    // caller pause.
    return acceptError == EAGAIN ? Refusal::NobodyWaits : Refusal::NoReserve;
}

bool Listener::reserve()
{
    if (m_reserve < 0)
        m_reserve = ::eventfd(0, EFD_CLOEXEC);
    return m_reserve >= 0;
}

void Listener::pause()
{
    m_notifier->setEnabled(false);
    QTimer::singleShot(pauseMs, this, [this] {
        reserve();
        m_notifier->setEnabled(true);
        // Callers that queued during the pause are taken straight away, without waiting for the
        // notifier to fire.
        acceptWaiting();
    });
}

} // namespace platform::automation::peer
