#include "platform/automation/peer.h"

#include "platform/automation/error.h"

#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace platform::automation::peer {

namespace {

[[noreturn]] void malformed(const QString &what)
{
    throw AutomationError(AutomationError::Kind::BadArgument,
                          QStringLiteral("malformed automation value: %1").arg(what));
}

template <typename T>
T readPayload(QDataStream &stream)
{
    T payload{};
    stream >> payload;
    if (stream.status() != QDataStream::Ok)
        malformed(QStringLiteral("cut short"));
    return payload;
}

} // namespace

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
    case ValueType::Text: return readPayload<QString>(stream);
    case ValueType::Integer: return readPayload<qint64>(stream);
    case ValueType::Float: return readPayload<double>(stream);
    case ValueType::Logical: return readPayload<bool>(stream);
    case ValueType::Date: {
        const QDate date = readPayload<QDate>(stream);
        if (!date.isNull() && !date.isValid())
            malformed(QStringLiteral("an invalid date"));
        return date;
    }
    case ValueType::Object: return pathToObject(readPayload<QString>(stream));
    }
    malformed(QStringLiteral("unknown type"));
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
