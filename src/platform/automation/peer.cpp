#include "platform/automation/peer.h"

#include "platform/automation/error.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::automation::peer {

namespace {

[[noreturn]] void malformed(const QString &what)
{
    throw AutomationError(AutomationError::Kind::BadArgument,
                          QStringLiteral("Ungültiger Automationswert: %1").arg(what));
}

template <typename T>
T readPayload(QDataStream &stream)
{
    T payload{};
    stream >> payload;
    if (stream.status() != QDataStream::Ok)
        malformed(QStringLiteral("Er bricht vorzeitig ab."));
    return payload;
}

bool processIsGone(qint64 pid)
{
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// When the process started, in seconds since the epoch (Linux's /proc); nothing when unknown.
std::optional<qint64> processStart(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    QFile system(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly) || !system.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "pid (name) state ..." where the name may hold anything: the fields follow the last ')'.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    constexpr int startTimeField = 22 - 3;   // field 22, counted from field 3 on
    if (fields.size() <= startTimeField)
        return std::nullopt;
    const qint64 ticksSinceBoot = fields.at(startTimeField).toLongLong();
    for (const QByteArray &entry : system.readAll().split('\n'))
        if (entry.startsWith("btime "))
            return entry.mid(6).trimmed().toLongLong() + ticksSinceBoot / ::sysconf(_SC_CLK_TCK);
    return std::nullopt;
}

// A server's socket is made after its process started: one older than the process that has
// its process id now was left by an earlier process of that id, or the wall clock was set
// forward since it was made (a resumed virtual machine), so the age alone decides nothing.
bool predatesProcess(const struct stat &socket, qint64 pid)
{
    const std::optional<qint64> started = processStart(pid);
    return started && qint64(socket.st_mtim.tv_sec) < *started;
}

// Whether a connection to the socket is refused: no server listens on it any more. A server
// that listens but is slow to accept still counts as listening.
bool nobodyListens(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    const bool refused =
        ::connect(probe, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    ::close(probe);
    return refused;
}

} // namespace

QString runtimeFolder()
{
    const QString xdgRuntimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(xdgRuntimeDir))
        return QDir::cleanPath(xdgRuntimeDir);
    const QString tmpDir = qEnvironmentVariable("TMPDIR");
    return QDir::cleanPath(tmpDir.isEmpty() ? QStringLiteral("/tmp") : tmpDir);
}

QString socketName(qint64 pid, quint64 random)
{
    return QStringLiteral("brelvane-automation-%1-%2").arg(pid).arg(random, 16, 16, QLatin1Char('0'));
}

int removeStaleSockets(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^brelvane-automation-(\\d+)-[0-9a-f]{16}$"));
    int removed = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::System | QDir::Hidden)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat status{};
        if (::lstat(path.constData(), &status) != 0 || !S_ISSOCK(status.st_mode) || status.st_uid != ::getuid())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const bool stale = processIsGone(pid) || (predatesProcess(status, pid) && nobodyListens(path));
        if (stale && ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

QByteArray frame(const QByteArray &body)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), bytes.data());
    return bytes + body;
}

std::optional<QByteArray> takeFrame(QByteArray &buffer)
{
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > maxFrameSize)
        throw AutomationError(AutomationError::Kind::Transport,
                              QStringLiteral("a message of %1 bytes is more than the connection takes").arg(length));
    if (quint64(buffer.size()) < 4 + quint64(length))
        return std::nullopt;
    QByteArray body = buffer.mid(4, length);
    buffer.remove(0, 4 + length);
    return body;
}

void writeFrame(int socket, const QByteArray &body)
{
    const QByteArray bytes = frame(body);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t sent = ::send(socket, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (sent >= 0) {
            written += sent;
        } else if (errno == EAGAIN) {
            pollfd writable{socket, POLLOUT, 0};
            ::poll(&writable, 1, -1);
        } else if (errno != EINTR) {
            return;
        }
    }
}

void writeValue(QDataStream &stream, const Value &value, const ObjectToPath &objectToPath)
{
    stream << quint8(value.type());
    switch (value.type()) {
    case ValueType::Empty: break;
    case ValueType::Text: stream << value.text(); break;
    case ValueType::Integer: stream << value.integer(); break;
    case ValueType::Float: stream << value.number(); break;
    case ValueType::Logical: stream << value.logical(); break;
    case ValueType::Date: stream << value.date(); break;
    case ValueType::Object: stream << objectToPath(value.object()); break;
    }
}

Value readValue(QDataStream &stream, const PathToObject &pathToObject)
{
    switch (static_cast<ValueType>(readPayload<quint8>(stream))) {
    case ValueType::Empty: return {};
    case ValueType::Text: {
        QString text = readPayload<QString>(stream);
        requireWholeCharacters(text);
        return text;
    }
    case ValueType::Integer: return readPayload<qint64>(stream);
    case ValueType::Float: return readPayload<double>(stream);
    case ValueType::Logical: return readPayload<bool>(stream);
    case ValueType::Date: {
        // A date travels as its Julian day; the empty date has a day of its own. Any other
        // day outside the calendar would arrive as an invalid date, which reads as the empty
        // one: refused, so that nothing stores an empty date for it.
        const qint64 day = readPayload<qint64>(stream);
        if (day == QDate().toJulianDay())
            return QDate();
        const QDate date = QDate::fromJulianDay(day);
        if (!date.isValid())
            throw AutomationError(AutomationError::Kind::BadArgument,
                                  QStringLiteral("Der julianische Tag %1 ist kein Datum, das sich speichern lässt.").arg(day));
        return date;
    }
    case ValueType::Object: return pathToObject(readPayload<QString>(stream));
    }
    malformed(QStringLiteral("Diesen Werttyp gibt es nicht."));
}

void requireWholeCharacters(const QString &text)
{
    // A quote of such a text in an answer would carry the half back, which a strict reader
    // cannot decode.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            malformed(QStringLiteral("Ein Text enthält ein halbes Zeichen (die %1. von %2 UTF-16-Einheiten).")
                          .arg(i + 1)
                          .arg(text.size()));
    }
}

bool peerIsSameUser(qintptr socketDescriptor, qint64 *pid)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0
        || size != sizeof credentials)
        return false;
    if (pid)
        *pid = credentials.pid;
    return credentials.uid == getuid();
}

} // namespace platform::automation::peer
